// Millisecond ticks of a monotonic clock (any thread, also real-time safe).
#pragma once

#include <cstdint>

// Milliseconds of the monotonic clock (POSIX: CLOCK_MONOTONIC; Win32: the system tick count),
// wrapping in 32 bits.
uint32_t getTickCount();

// getTickCount() minus *start, wrapping in 32 bits; the tick count itself when start is null.
uint32_t getElapsedMilliseconds(const uint32_t* start);

// now - start in 32-bit wrapping arithmetic.
inline uint32_t elapsedTicks(uint32_t now, uint32_t start) { return now - start; }
