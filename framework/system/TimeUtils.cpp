/*
 * Subtracts ticks across a counter wrap: start 0xFFFFFFF0, now 0x10 gives 32.
 */
#include "framework/system/TimeUtils.h"

uint32_t getElapsedMilliseconds(const uint32_t* start) {
    uint32_t now = getTickCount();
    return start ? elapsedTicks(now, *start) : now;
}
