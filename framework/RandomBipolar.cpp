/*
 * Draws from one shared atomic state; a failed exchange reloads state, so the product is
 * recomputed before the next try.
 */
#include "framework/RandomBipolar.h"

#include <atomic>
#include <cstdint>

namespace {
std::atomic<uint32_t> g_state{333333333u};
}  // namespace

float frameworkRandomBipolar() {
    uint32_t state = g_state.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = state * 3u;
    } while (!g_state.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return float(double(int32_t(next)) * (1.0 / 2147483648.0));
}
