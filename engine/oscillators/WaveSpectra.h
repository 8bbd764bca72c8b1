// The harmonics of every wave of the wavetable set, level by level, as the wavetable kernel reads
// them: what a synced wavetable's restarts need to start its strongest top partials afresh exactly.
// Built once per process (thread-safely, on first use) and read-only afterwards; the oscillator's
// constructor makes the first use, so a render never builds them.
#pragma once

#include "engine/oscillators/Wavetables.h"

namespace wave_spectra {

// Levels 0 to 5, the ones a pitch reads; each holds its harmonics up to 0.4 of its length.
inline constexpr int kLevels = 6;
inline constexpr int harmonicsOf(int level) { return 2 * (kWaveCycle >> level) / 5; }

// Harmonic k of a level sounds re cos(k theta) - im sin(k theta), theta the phase in radians: the
// real part of (re + i im) e^(i k theta).
struct Harmonic {
    float re;
    float im;
};

// Any thread: harmonics 1 to harmonicsOf(level) of a level (0..5) of `wave`, the first float of a
// wave of the set (waveSamples), from index 0.
const Harmonic* harmonics(const float* wave, int level);

}  // namespace wave_spectra
