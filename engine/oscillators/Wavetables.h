// The built-in wavetable set: 68 tables of 64 single-cycle waves, read-only data generated at
// build time (engine/wavegen) and compiled into the engine.
//
// A wave is 256 floats: the seven-level mip pyramid of one 128-sample cycle. Level L holds
// 128 >> L samples from float 0, 128, 192, 224, 240, 248, 252 (the DspContext's mipLevels);
// floats 254 and 255 are 0. Wave b of table a starts at float (a x 64 + b) x 256.
#pragma once

#include <cstdint>

#include "engine/oscillators/WavetableNames.h"

inline constexpr int kWavesPerTable = 64;
inline constexpr int kWaveCycle = 128;
inline constexpr int kWaveFloats = 256;
inline constexpr int kWavetableFloats = kWavetableCount * kWavesPerTable * kWaveFloats;

// Any thread: the 256 floats of wave `wave` (0..63) of table `table` (0..67); not range-checked.
const float* waveSamples(int32_t table, int32_t wave);
// Any thread: the name of table `index`, or the empty text for any index outside 0..67.
const char* wavetableName(int32_t index);
