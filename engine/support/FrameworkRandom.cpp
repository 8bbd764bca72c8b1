/*
 * Steps one process-wide atomic state; the compare-exchange retries when another thread got in
 * first, so concurrent draws take successive states.
 */
#include "engine/support/FrameworkRandom.h"

#include <atomic>
#include <cstdint>

namespace {
std::atomic<uint32_t> state{333333333u};
}  // namespace

float frameworkRandomBipolar() {
    uint32_t current = state.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = current * 3u;
    } while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
    // The first draw is 999999999 / 2^31, about 0.466.
    return static_cast<float>(static_cast<int32_t>(next)) * (1.0f / 2147483648.0f);
}
