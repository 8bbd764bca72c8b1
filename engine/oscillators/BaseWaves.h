// The band-limited base waves that the saw, triangle and sine oscillator shapes read.
//
// Each wave is one 2048-sample cycle plus a copy of sample 0, so linear interpolation never
// needs a wrap. The saw and the triangle come in 19 levels with fewer and fewer harmonics; a
// 128-entry level table per shape picks the level for a pitch position. Built once per process
// (thread-safely, on first use) and read-only afterwards; the oscillator's constructor makes the
// first use, so a render never builds them.
#pragma once

#include <cstdint>

namespace base_waves {

inline constexpr int kCycle = 2048;            // samples per cycle; each wave stores kCycle + 1
inline constexpr int kLevelCount = 19;         // saw and triangle levels 0 (full) to 18 (darkest)
inline constexpr int kLevelEntries = 128;      // level-table entries, by 60 + 64 x pitch
inline constexpr int kFractionSteps = 256;

// Any thread (the audio thread once built): read-only views of the tables.
// Shape 2 (saw), 3 (triangle) or 4 (sine): its 128 level pointers. Other shapes give the sine's.
const float* const* levelTable(int shape);
const float* sawLevel(int level);
const float* triangleLevel(int level);
const float* sine();
// 256 interpolation fractions, entry i = i / 256.
const float* fractionRamp();

}  // namespace base_waves

// Any thread, off the audio thread: builds the base waves if no one has yet.
void buildBaseWaves();

// Any thread: in-place complex radix-2 transform of n (a power of two) values in split arrays, unscaled;
// direction +1 turns by exp(+i theta), -1 by exp(-i theta).
void fft(float* re, float* im, int n, int direction);
