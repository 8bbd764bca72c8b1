/*
 * Reads the monotonic clock as 32-bit milliseconds, which wrap around after about 49.7 days, and
 * measures elapsed time with them.
 */
#include "framework/TimeUtils.h"

#include <ctime>

uint32_t getTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t getElapsedMilliseconds(const uint32_t* start) {
    uint32_t now = getTickCount();
    // A null start yields the raw tick count.
    return start ? elapsedTicks(now, *start) : now;
}
