// How the wavetable oscillators read a wave: the interpolator between the samples of a mip
// level, and which level (or which two, crossfaded) a pitch reads.
//
// The levels hold their harmonics up to 0.3 of their length whole and fade them out by 0.4
// (engine/wavegen). The interpolator passes the first part unchanged and removes the images of
// everything below 0.4 by more than 95 dB, so no level folds anything audible back however high
// its pitch. Near the top of each level's octave the next level is faded in, so a pitch that
// crosses from one level to the next changes the timbre smoothly rather than in one step.
#pragma once

#include "engine/DspContext.h"

namespace wavetable_kernel {

inline constexpr int kTaps = 16;
inline constexpr int kRowBits = 8;
inline constexpr int kRows = 1 << kRowBits;
// Tap k of a row weighs the sample k - kCentre places from the addressed one.
inline constexpr int kCentre = 7;
// The highest level a pitch reads: level 6 holds two samples, too few for any harmonic.
inline constexpr int kTopLevel = kMipLevelCount - 2;
// The part of each level's octave, at its top, over which the next level fades in.
inline constexpr float kBlendZone = 0.25f;

// The taps for a fraction j / kRows of a sample after the addressed one, and their change to
// the next row's; between rows the taps are interpolated (taps + u x slopes, u the rest of the
// fraction in 0..1), which keeps the read position exact to far below hearing.
struct alignas(64) Row {
    float taps[kTaps];
    float slopes[kTaps];
};

// Any thread (built once per process on first use): kRows rows; every row's taps sum to 0.25.
const Row* rows();

// The level a pitch reads, and the weight of the level above it (0 outside the blend zone).
struct MipBlend {
    int level;
    float upperWeight;
};
// Audio thread: for a pitch in -1..1.
MipBlend mipBlend(const DspContext& dsp, float pitch);

}  // namespace wavetable_kernel
