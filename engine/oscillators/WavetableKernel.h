// How the wavetable oscillators read a wave: the interpolator between the samples of a mip
// level, and which level (or which two, crossfaded) a pitch reads.
//
// The levels hold their harmonics up to 0.3 of their length whole and fade them out by 0.4
// (engine/wavegen). The interpolator passes the first part unchanged and removes the images of
// everything below 0.4 by more than 95 dB, so no level folds anything audible back however high
// its pitch. Near the top of each level's octave the next level is faded in, so a pitch that
// crosses from one level to the next changes the timbre smoothly rather than in one step.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/voice/DspContext.h"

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
// The pitch's octaves above level 0's, and the blend of a level below the top it falls in.
inline float mipOctaves(const DspContext& dsp, float pitch) { return (pitch - dsp.mipBasePitch) * 10.666667f; }
// The lower level fades out evenly in decibels, to kFadeDepth at the top of its octave, where
// the next level takes over: a straight fade of the amplitude would take its last tens of
// decibels (the lower level's top octave, which the next level lacks) in the last few cents.
inline constexpr float kFadeDepth = 96.0f;
inline MipBlend mipBlendAt(int level, float octaves) {
    const float into = (octaves - static_cast<float>(level) - (1.0f - kBlendZone)) * (1.0f / kBlendZone);
    if (!(into > 0.0f)) return {level, 0.0f};
    return {level, 1.0f - std::exp2(into * (-kFadeDepth / 6.0206f))};
}
// Audio thread: for a pitch in -1..1. Inline: every wavetable block asks.
inline MipBlend mipBlend(const DspContext& dsp, float pitch) {
    const float octaves = mipOctaves(dsp, pitch);
    if (!(octaves > 0.0f)) return {0, 0.0f};
    if (octaves >= static_cast<float>(kTopLevel)) return {kTopLevel, 0.0f};
    return mipBlendAt(static_cast<int>(octaves), octaves);
}

// Any thread: one sample, the taps at the fraction u between two rows (taps + u x slopes) over
// w[0..15], tap k and tap k + 8 together and those eight sums pairwise, so the sum is not one long
// chain of dependent additions. Every block form below gives exactly these results.
inline float kernelSum(const Row& row, float u, const float* w) {
    float s[8];
    for (int k = 0; k < 8; ++k)
        s[k] = (row.taps[k] + u * row.slopes[k]) * w[k] + (row.taps[k + 8] + u * row.slopes[k + 8]) * w[k + 8];
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// Which step the block forms below run: the widest this processor has; AVX2's, which processors
// with AVX2 and not AVX-512 run; or the SSE step of processors without AVX. All give the same sums.
enum class Width : uint8_t { widest, avx2, sse };

// Audio thread: a block of kControlBlock samples, sample i weighing taps[i][0..15] by rows[i] at
// fraction u[i]. Its wide step is AVX's (avx2 runs it too).
void kernelBlock(const Row* const* rows, const float* u, const float* const* taps, float* out,
                 Width width = Width::widest);

// Audio thread: the block of one level for the phases phase + (i + 1) step (i < kControlBlock),
// read from a stretch of the level: window[0] is the sample kCentre before the one `phase`
// addresses, and the window holds every sample the block reads. indexShift is the level's, rows
// is rows(). Where the processor has AVX2 the positions are worked out several samples a step;
// sse: what processors without AVX run (sample by sample, then kernelBlock's SSE step).
void windowBlock(const Row* rows, const float* window, uint32_t phase, uint32_t step, uint32_t indexShift, float* out,
                 Width width = Width::widest);

// A block's waves (kWaveFloats each, their levels side by side): `first`, or `first` and
// `second` mixed by their weights.
struct LevelWaves {
    const float* first;
    const float* second;  // null when only `first` is read
    float firstWeight;
    float secondWeight;
};

// Audio thread: windowBlock over one level of the waves. The block reads a short stretch of the
// level, so that stretch is copied once, the two waves already mixed by their weights (the kernel
// is linear), and the kernel runs over plain memory with no wrapping indices; one wave whose
// stretch does not wrap is read where it lies. False, with nothing written, when the stretch is
// longer than 64 samples (only at rates far below the usual). width as for windowBlock.
bool levelBlock(const Row* rows, const LevelWaves& waves, const MipLevel& level, uint32_t phase, uint32_t step,
                float* out, Width width = Width::widest);

// The most samples of a level a block form reads in one stretch.
inline constexpr uint32_t kWindow = 64;

// Audio thread: the samples of one level of the waves that reads at the phases from `from` to
// `from + span` weigh (span below 2^32), the two waves mixed by their weights as levelBlock mixes
// them: element 0 is the sample kCentre before the one `from` addresses. Where one wave holds them
// unwrapped they are read where they lie; else they are copied into `window` (kWindow + 8 floats,
// 32-byte aligned). Null, with nothing written, when they are more than kWindow samples.
const float* levelStretch(const LevelWaves& waves, const MipLevel& level, uint32_t from, uint64_t span,
                          float* window);

// Audio thread: levelBlock (the widest) without the call that chooses the processor's step.
using LevelBlockStep = bool (*)(const Row* rows, const LevelWaves& waves, const MipLevel& level, uint32_t phase,
                                uint32_t step, float* out);
extern const LevelBlockStep levelBlockHere;

// Audio thread: levelBlock of `level` and of `upper` (the level above it) crossfaded, each sample
// lower + (upper - lower) x upperWeight, in one pass whose two levels' sums run side by side.
// False, with nothing written, when either stretch is too long. width as for windowBlock.
bool blendBlock(const Row* rows, const LevelWaves& waves, const MipLevel& level, const MipLevel& upper,
                float upperWeight, uint32_t phase, uint32_t step, float* out, Width width = Width::widest);

// Audio thread: blendBlock (the widest) without the call that chooses the processor's step.
using BlendBlockStep = bool (*)(const Row* rows, const LevelWaves& waves, const MipLevel& level,
                                const MipLevel& upper, float upperWeight, uint32_t phase, uint32_t step, float* out);
extern const BlendBlockStep blendBlockHere;

}  // namespace wavetable_kernel
