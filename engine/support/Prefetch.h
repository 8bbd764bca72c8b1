// Asking for a delay line's cache lines before a block reads them. Between two small host blocks
// the voices evict an effect's lines; its first samples, each waiting on the one before, would
// otherwise meet those misses one after another.
#pragma once

#include <cstdint>

inline constexpr int32_t kCacheLineFloats = 16;  // a 64-byte cache line

// Audio thread: the lines of a power-of-two line (mask = length - 1) that 32 samples from position
// `from` on touch (three at most). Forced inline: GCC takes a function made of prefetches alone
// for one without effect and drops the calls to it.
[[gnu::always_inline]] inline void prefetchLines(const float* samples, int32_t mask, int32_t from) {
    for (int32_t line = 0; line < 3; ++line) __builtin_prefetch(samples + ((from + line * kCacheLineFloats) & mask), 1);
}
