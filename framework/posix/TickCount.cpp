// Millisecond ticks of CLOCK_MONOTONIC.
#include <ctime>

#include "framework/system/TimeUtils.h"

uint32_t getTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned differences still hold across it.
    return static_cast<uint32_t>(ms);
}
