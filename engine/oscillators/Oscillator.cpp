#include "engine/oscillators/Oscillator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "engine/oscillators/BaseWaves.h"
#include "engine/oscillators/PulseSteps.h"
#include "engine/oscillators/WaveSpectra.h"
#include "engine/oscillators/WavetableKernel.h"
#include "engine/oscillators/Wavetables.h"
#include "engine/support/WidePaths.h"

// The fields every table or wavetable block reads share two cache lines.
static_assert(offsetof(Oscillator, dsp) + sizeof(Oscillator::dsp) <= 128);

namespace {

constexpr int kBlock = kControlBlock;
constexpr uint32_t kBlockTime = 256u * kBlock;  // one block in 1/256 sample
constexpr uint32_t kSampleMask = ~0xFFu;

// The pulse's clock and edge times wrap at 2^32 (about 6.3 minutes at 44.1 kHz), so they are
// compared by signed difference; that holds while every edge lies less than 2^31 ahead. The
// longest period is kept below that (it only binds below 0.02 Hz at 44.1 kHz and 48 kHz).
constexpr float kMaxPeriod = 2147418112.0f;  // 2^31 - 2^16
// A phase step of half a cycle per sample is the most any rate can use (only reached by the
// highest pitches at rates below 42 kHz, where the table lookup would otherwise overflow).
constexpr float kMaxStep = 2147483648.0f;     // 2^31
constexpr float kMaxStep31 = 1073741824.0f;   // the same for the 31-bit FM phase

inline bool before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// Whether a 32-bit phase from `phase` passes 2^32 in a block of `step`s: most blocks end no
// cycle, and this spares them the search for where one ended.
inline bool blockWraps(uint32_t phase, uint32_t step) {
    return ((uint64_t{phase} + uint64_t{kBlock} * step) >> 32) != 0;
}

// A leaky integrator left alone (a silent pulse, the flat part of a very slow one) decays
// towards the denormal range; far below hearing it is simply zero.
inline void flushTiny(float& state) {
    if (std::abs(state) < 1e-20f) state = 0.0f;
}

// -1..1; NaN counts as the lowest pitch so no lookup is ever out of range.
inline float clampPitch(float x) {
    if (!(x > -1.0f)) return -1.0f;
    return x > 1.0f ? 1.0f : x;
}

inline float clampUnit(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

inline float pulsePeriod(const DspContext& dsp, float pitch) {
    return std::min(std::max(dsp.periodAt(clampPitch(pitch)), 1.0f), kMaxPeriod);
}

inline uint32_t stepInRange(float step) { return static_cast<uint32_t>(std::min(std::max(step, 0.0f), kMaxStep)); }

inline uint32_t phaseStep(const DspContext& dsp, float clampedPitch) { return stepInRange(dsp.stepWithin(clampedPitch)); }

// Where a phase that wrapped in sample i crossed zero, in 1/65536 sample: 65535 - 256 phase /
// divisor, with divisor the phase step / 256, the quotient limited to the sample (it can reach
// a whole sample through the truncated divisor). The top 24 bits are the time in 1/256 sample.
inline uint32_t wrapTime(int i, uint32_t phaseAfter, uint32_t divisor) {
    const uint64_t fraction = std::min<uint64_t>((uint64_t{phaseAfter} << 8) / std::max(divisor, 1u), 65535u);
    return 65536u * static_cast<uint32_t>(i) + (65535u - static_cast<uint32_t>(fraction));
}

// Sync events are 1 + their position in the sample, in 1/65536 sample: finer than the steps'
// rows, so a restart keeps its master's period as closely as the phases hold it.
constexpr int32_t kSyncUnits = 65536;

// The phase of a table shape or wavetable after a sync event e: the part of the sample after
// the event, at the current step.
inline uint32_t restartPhase(uint32_t step, int32_t event) {
    return static_cast<uint32_t>((uint64_t{step} * static_cast<uint32_t>(kSyncUnits - event)) >> 16);
}

// The samples between a sync event e and the sample it marks, 0..1.
inline float sinceEvent(int32_t event) { return static_cast<float>(kSyncUnits - event) * (1.0f / kSyncUnits); }

inline int32_t syncEvent(int32_t* offsets, int i) {
    const int32_t e = offsets[i];
    offsets[i] = 0;
    return e < 0 ? 0 : e > kSyncUnits ? kSyncUnits : e;
}

// The samples of a block whose sync offsets are not 0, as bits.
inline uint32_t syncEventSamples(const int32_t* offsets) {
#if defined(__SSE2__) || defined(_M_X64)
    static_assert(kBlock == 16, "four loads of four offsets");
    const auto empty = [&](int i) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + i)), _mm_setzero_si128());
    };
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(empty(0), empty(4)), _mm_packs_epi32(empty(8), empty(12)));
    return static_cast<uint32_t>(_mm_movemask_epi8(bytes)) ^ 0xFFFFu;
#else
    uint32_t samples = 0;
    for (int i = 0; i < kBlock; ++i) samples |= offsets[i] != 0 ? 1u << i : 0u;
    return samples;
#endif
}

// Saw, triangle and sine: linear interpolation in a 2049-sample base wave.
inline float baseWaveValue(const float* wave, const float* ramp, uint32_t phase) {
    const uint32_t n = phase >> 21;
    const float fraction = ramp[(phase >> 13) & 255];
    return wave[n] + (wave[n + 1] - wave[n]) * fraction;
}

namespace wk = wavetable_kernel;

// Where a phase reads a level: the row of its fraction, and the rest of the fraction (0..1).
// rows is wk::rows(), which the oscillator looks up once.
struct KernelPosition {
    const wk::Row* rows;
    uint32_t rowShift;
    float rest;  // 2^-rowShift, built from its exponent rather than divided

    KernelPosition(const MipLevel& level, const wk::Row* kernelRows)
        : rows(kernelRows),
          rowShift(level.indexShift - wk::kRowBits),
          rest(std::bit_cast<float>((127u - rowShift) << 23)) {}
    const wk::Row& row(uint32_t phase) const { return rows[(phase >> rowShift) & (wk::kRows - 1)]; }
    float fraction(uint32_t phase) const { return static_cast<float>(phase & ((1u << rowShift) - 1u)) * rest; }
};

// A block of a base wave at the phases after `phase`, `step` apart, with brilliance's difference
// added, as baseWaveValue and brightened compute them; last is the sample before the block. Returns
// the block's last sample before brilliance. Four samples a step: each sample's two neighbours
// come in one 8-byte load, and the previous samples are shifted in a register rather than
// copied through memory (whose scalar stores a vector load would have to wait for).
// v with brilliance's share b of its difference from the sample before (last, then v).
inline float brightened(float v, float& last, float b) {
    const float out = v + (v - last) * b;
    last = v;
    return out;
}

inline float baseWaveBlockNarrow(float* out, const float* wave, uint32_t phase, uint32_t step, float last, float b) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 scale = _mm_set1_ps(1.0f / base_waves::kFractionSteps);
    const __m128 vb = _mm_set1_ps(b);
    const __m128i fractionMask = _mm_set1_epi32(base_waves::kFractionSteps - 1);
    // The phases in general registers for the pair loads, and in a vector for the fractions,
    // each built where it is used: a vector load of phases just stored one by one would wait for
    // the stores.
    const uint32_t twoSteps = 2 * step, threeSteps = 3 * step, fourSteps = 4 * step;
    const __m128i fourStepsWide = _mm_set1_epi32(static_cast<int32_t>(fourSteps));
    __m128i p = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(phase)),
                              _mm_setr_epi32(static_cast<int32_t>(step), static_cast<int32_t>(twoSteps),
                                             static_cast<int32_t>(threeSteps), static_cast<int32_t>(fourSteps)));
    __m128 carry = _mm_set_ss(last);
    for (int i = 0; i < kBlock; i += 4, p = _mm_add_epi32(p, fourStepsWide)) {
        const __m128 fraction =
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 13), fractionMask)), scale);
        const uint32_t q[4] = {phase + step, phase + twoSteps, phase + threeSteps, phase + fourSteps};
        phase = q[3];
        const auto pair = [&](int j) { return reinterpret_cast<const __m64*>(wave + (q[j] >> 21)); };
        const __m128 a = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(0)), pair(1));
        const __m128 c = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(2)), pair(3));
        const __m128 here = _mm_shuffle_ps(a, c, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 next = _mm_shuffle_ps(a, c, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 v = _mm_add_ps(here, _mm_mul_ps(_mm_sub_ps(next, here), fraction));
        const __m128 previous = _mm_move_ss(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 3)), carry);
        _mm_storeu_ps(out + i, _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(v, previous), vb)));
        carry = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
    return _mm_cvtss_f32(carry);
#else
    const float* ramp = base_waves::fractionRamp();
    for (int i = 0; i < kBlock; ++i) {
        const float v = baseWaveValue(wave, ramp, phase += step);
        out[i] = v + (v - last) * b;
        last = v;
    }
    return last;
#endif
}

#if ZARVO_WIDE_PATHS
// Eight samples a step, each with the four-a-step loop's operations in its order. The lanes of
// the 128-bit halves are laid out as there (samples 0..3, then 4..7); the previous samples are
// the block rotated by one lane, the last block's final sample in front. The phases are worked
// out in registers: read from an array the caller stored four at a time, a 32-byte load would
// wait for the stores to reach the cache. The fractions come from a vector of phases, the pair
// loads' indices from general registers, so the loads do not wait on moves out of a vector.
[[gnu::target("avx2")]] float baseWaveBlockAvx2(float* out, const float* wave, uint32_t phase, uint32_t step,
                                                float last, float b) {
    const __m256 scale = _mm256_set1_ps(1.0f / base_waves::kFractionSteps);
    const __m256 vb = _mm256_set1_ps(b);
    const __m256i fractionMask = _mm256_set1_epi32(base_waves::kFractionSteps - 1);
    const __m256i rotate = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    const __m256i steps = _mm256_set1_epi32(static_cast<int32_t>(step));
    const __m256i eightSteps = _mm256_slli_epi32(steps, 3);
    __m256i p = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(phase)),
                                 _mm256_mullo_epi32(steps, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8)));
    __m256 carry = _mm256_set1_ps(last);  // lane 0 is the sample before the step
    uint32_t twoSteps = 2 * step, threeSteps = 3 * step, fourSteps = 4 * step;
    asm("" : "+r"(twoSteps), "+r"(threeSteps), "+r"(fourSteps));  // else GCC chains them back into one
#pragma GCC unroll 2
    for (int i = 0; i < kBlock; i += 8) {
        const __m256 fraction =
            _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 13), fractionMask)), scale);
        p = _mm256_add_epi32(p, eightSteps);
        // Four chains of additions rather than one, so the last pair's load waits on two of them
        // (four in the second step), not eight (sixteen).
        uint32_t q[8];
        q[0] = phase + step;
        q[1] = phase + twoSteps;
        q[2] = phase + threeSteps;
        q[3] = phase + fourSteps;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            asm("" : "+r"(q[j]));  // else GCC builds the phases in a vector and moves them out again
            q[j + 4] = q[j] + fourSteps;
            asm("" : "+r"(q[j + 4]));
        }
        phase = q[7];
        const float* at[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) at[j] = wave + (q[j] >> 21);
        const auto pair = [&](int j) { return reinterpret_cast<const __m64*>(at[j]); };
        const auto pairs = [&](int j) { return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(j)), pair(j + 1)); };
        const __m256 a = _mm256_set_m128(pairs(4), pairs(0));
        const __m256 c = _mm256_set_m128(pairs(6), pairs(2));
        const __m256 here = _mm256_shuffle_ps(a, c, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 next = _mm256_shuffle_ps(a, c, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 v = _mm256_add_ps(here, _mm256_mul_ps(_mm256_sub_ps(next, here), fraction));
        const __m256 rotated = _mm256_permutevar8x32_ps(v, rotate);
        const __m256 previous = _mm256_blend_ps(rotated, carry, 1);
        _mm256_storeu_ps(out + i, _mm256_add_ps(v, _mm256_mul_ps(_mm256_sub_ps(v, previous), vb)));
        carry = rotated;
    }
    return _mm256_cvtss_f32(carry);
}

#endif

// Wavetables: the kernel over one mip level of the block's waves, premixed by their weights
// (the kernel is linear), starting kCentre samples before the cycle and extended by the taps
// that wrap past its end. With kBlend the next level is faded in by upperWeight.
struct LevelRead {
    const float* samples;  // level length + kTaps
    MipLevel level;
    KernelPosition at;

    LevelRead(const float* s, const MipLevel& l) : samples(s), level(l), at(l, wk::rows()) {}
    float operator()(uint32_t phase) const {
        const uint32_t index = (phase >> level.indexShift) & level.mask;
        return wk::kernelSum(at.row(phase), at.fraction(phase), samples + index);
    }
};

template <bool kBlend>
struct KernelRead {
    LevelRead lower;
    LevelRead upper;
    float upperWeight;

    float operator()(uint32_t phase) const {
        const float v = lower(phase);
        if constexpr (!kBlend) {
            return v;
        } else {
            return v + (upper(phase) - v) * upperWeight;
        }
    }
};

// Wavetables at low pitches with brilliance: the raw 128 samples of level 0 with a transition
// between neighbours that steepens with `steepness`, centred where the kernel reads. The
// neighbour of sample 127 is sample 0 of the same level, never the next level's first sample.
template <bool kTwoWaves>
struct RawRead {
    const float* first;
    const float* second;
    float firstWeight;
    float secondWeight;
    float steepness;

    float operator()(uint32_t phase) const {
        const uint32_t index = (phase >> 25) & 127;
        const uint32_t next = (index + 1) & 127;
        const float u = static_cast<float>(phase & 0x1FFFFFF) * (1.0f / 33554432.0f);
        const float c = std::min(std::max((u - 0.5f) * steepness + 0.5f, 0.0f), 1.0f);
        const float a = first[index] + (first[next] - first[index]) * c;
        if constexpr (!kTwoWaves) {
            return a * 0.25f;
        } else {
            const float b = second[index] + (second[next] - second[index]) * c;
            return (a * firstWeight + b * secondWeight) * 0.25f;
        }
    }
};

template <class Read>
void readBlock(const Read& read, const uint32_t* phases, float* out) {
    for (int i = 0; i < kBlock; ++i) out[i] = read(phases[i]);
}

// The kernel reads of a block through the vector kernel (the same sums as sample by sample).
inline void readBlock(const LevelRead& read, const uint32_t* phases, float* out) {
    const wk::Row* rows[kBlock];
    float fractions[kBlock];
    const float* taps[kBlock];
    for (int i = 0; i < kBlock; ++i) {
        rows[i] = &read.at.row(phases[i]);
        fractions[i] = read.at.fraction(phases[i]);
        taps[i] = read.samples + ((phases[i] >> read.level.indexShift) & read.level.mask);
    }
    wk::kernelBlock(rows, fractions, taps, out);
}

template <bool kBlend>
void readBlock(const KernelRead<kBlend>& read, const uint32_t* phases, float* out) {
    readBlock(read.lower, phases, out);
    if constexpr (kBlend) {
        float upper[kBlock];
        readBlock(read.upper, phases, upper);
        for (int i = 0; i < kBlock; ++i) out[i] += (upper[i] - out[i]) * read.upperWeight;
    }
}

// Nearest integer of depth x fm, kept inside what a 64-bit sum of phases can hold.
inline int64_t modulation(float depth, float fm) {
    const float v = std::min(std::max(depth * fm, -2147483648.0f), 2147483648.0f);
    return v == v ? static_cast<int64_t>(std::nearbyint(v)) : 0;
}

inline int64_t truncatedModulation(float depth, float fm) {
    const float v = std::min(std::max(depth * fm, -2147483648.0f), 2147483648.0f);
    return v == v ? static_cast<int64_t>(v) : 0;
}

// A 31-bit phase plus an increment: the phase modulo 2^31 and whether it left 0..2^31 - 1.
inline uint32_t advance31(uint32_t phase, int64_t increment, bool& wrapped) {
    const int64_t sum = static_cast<int64_t>(phase) + increment;
    wrapped = sum < 0 || sum > 0x7FFFFFFF;
    return static_cast<uint32_t>(sum) & 0x7FFFFFFFu;
}

}  // namespace

Oscillator::Oscillator() {
    // Also the first use of the base waves and of the kernels, so no render ever builds them.
    tablePointers = base_waves::levelTable(kShapeSine);
    kernelRows = wavetable_kernel::rows();
    pulse_steps::rows();
    pulse_steps::restartRows();
    pulse_steps::partialRows();
    wave_spectra::harmonics(waveSamples(0, 0), 0);
}

void Oscillator::setShape(uint8_t code, bool limit) {
    if (code != shape) {
        edgeSign = 1;
        integrator = -0.125f;
        edgeFraction_ = 0;
        nextEdge = dutyEdge = periodEnd = 0;
        clock = 0;
    }
    shape = code;
    if (code >= kShapeSaw && code <= kShapeSine) tablePointers = base_waves::levelTable(code);
    tableLookupKnown_ = false;
    if (code >= kShapeFirstWavetable && code <= kShapeLastWavetable) wavetable = waveSamples(code - kShapeFirstWavetable, 0);
    // Wavetables 0 and 1 are never limited.
    maxWave = limit && code >= 7 && code <= 73 ? 60 : 63;
    // Only steps make the rings other than zero, and the blocks clear what they read: rings no
    // step went into since the last clearing hold zeros (most shapes never place one).
    if (ringsHoldSteps) {
        std::fill(std::begin(subRing), std::end(subRing), 0.0f);
        std::fill(std::begin(stepRing), std::end(stepRing), 0.0f);
        ringsHoldSteps = false;
    }
    stepRingPosition = 0;
    subCountdown = 0;
    subOctave = 0;
    subSign = -1;
    subRingPosition = 0;
    subLevel = 0.0f;
    subIntegrator = 0.125f;
}

float Oscillator::baseWaveBlock(float* out, const float* wave, uint32_t phase, uint32_t step, float last, float b,
                                bool wide) {
#if ZARVO_WIDE_PATHS
    if (wide && wide_paths::hasAvx2) return baseWaveBlockAvx2(out, wave, phase, step, last, b);
#else
    (void)wide;
#endif
    return baseWaveBlockNarrow(out, wave, phase, step, last, b);
}

void Oscillator::setBrilliance(float v) {
    // The sample-to-sample difference shrinks with the rate, and a pitch's phase step too: both
    // are taken back to 44.1 kHz, so brilliance lifts the same frequencies by as much at any rate.
    const float ratio = dsp != nullptr ? dsp->rateRatio : 1.0f;
    // Each note sets it again, mostly to the value it has.
    if (std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(brilliance) && ratio == brillianceRatio) return;
    brillianceRatio = ratio;
    brilliance = v;
    brillianceGain = v / ratio;
    const float scaled = v * 134217728.0f;  // 2^27
    const uint32_t threshold = !(scaled > 0.0f)         ? 0u
                               : scaled >= 41943040.0f ? 0x2800000u
                                                       : static_cast<uint32_t>(scaled);
    brillianceThreshold = ratio == 1.0f ? threshold : static_cast<uint32_t>(float(threshold) * ratio);
}

void Oscillator::prepare(float wave, float pitch, uint8_t startPhase) {
    const float d = clampUnit(wave);
    const float low = 0.5f * d * d - 1.0f;  // the pulse's low level / 0.25, with the duty time d^2 / 2
    integrator = 0.25f * low;
    const float p = pulsePeriod(*dsp, pitch);
    const float previous = period != 0.0f ? period : p;
    const int64_t wholePeriod = static_cast<int64_t>(p);

    if (startPhase != 0) {
        const int c = std::min(startPhase - 1, 126);
        phase = static_cast<uint32_t>(c) * 34087042u;  // c x 2^32 / 126, wrapping
        const double dutyTime = 0.5 * d * d * p;
        const double elapsed = std::trunc(c * double(p) / 127.0);
        periodEnd = clock + static_cast<uint32_t>(static_cast<int64_t>(std::trunc(double(p) - elapsed)));
        if (c / 127.0 * p >= dutyTime) {
            edgeSign = -1;
            integrator = -0.25f * low;
            nextEdge = periodEnd;
        } else {
            // The rising step of the period that ends at periodEnd. Modulo 2^32, so a period
            // that began before the clock's zero (a note right after a shape change) keeps its
            // rising step ahead of its falling one.
            edgeSign = 1;
            dutyEdge = nextEdge =
                periodEnd + static_cast<uint32_t>(static_cast<int64_t>(std::floor(dutyTime - double(p))));
        }
    } else {
        if (p != previous) {
            const int64_t wholePrevious = std::max<int64_t>(static_cast<int64_t>(previous), 1);
            const int32_t behind = static_cast<int32_t>(clock - dutyEdge);
            if (behind > 0) dutyEdge += static_cast<uint32_t>((behind + wholePrevious - 1) / wholePrevious * wholePrevious);
            // Keep the running period's progress when the pitch changed since the last note.
            const double scale = double(p) / double(previous);
            auto rescale = [&](uint32_t& edge) {
                double ahead = static_cast<int32_t>(edge - clock) * scale;
                if (ahead > p) ahead -= std::ceil((ahead - p) / p) * p;
                edge = clock + static_cast<uint32_t>(static_cast<int64_t>(std::trunc(ahead)));
            };
            rescale(dutyEdge);
            rescale(periodEnd);
        }
        if (edgeSign > 0) {
            nextEdge = dutyEdge;
        } else {
            const int32_t behind = static_cast<int32_t>(clock - periodEnd);
            if (behind > 0) periodEnd += static_cast<uint32_t>((behind + wholePeriod - 1) / wholePeriod * wholePeriod);
            nextEdge = periodEnd;
            integrator = -0.25f * low;
        }
    }
    nextEdgeSample = nextEdge & kSampleMask;
    period = p;
}

void Oscillator::render(float* out, OscInput input, const SubInput* sub) {
    const bool playing = shape != kShapeOff && shape <= kShapeLastWavetable;
    if (sub != nullptr && playing) {
        subLevel = clampUnit(sub->level);
        // The octave counts only while the sub sounds.
        if (subLevel > 0.0f) {
            const float octave = 4.0f * sub->octave + 0.5f;
            subOctave = !(octave > 0.0f) ? 0 : octave >= 5.0f ? 5 : static_cast<int32_t>(octave);
        }
    } else {
        subLevel = 0.0f;
    }
    // An oscillator that another follows starts the block's sync events afresh; one that nobody
    // follows leaves them alone (the voice's followers read only their leader's).
    if (!syncToOther && leadsSync != 0) {
        std::fill(std::begin(dsp->syncOffsets), std::end(dsp->syncOffsets), 0);
        dsp->syncCount = 0;
    }
    if (!playing) {
        std::fill(out, out + kBlock, 0.0f);
        dsp->syncCount = 0;
        return;
    }
    if (shape == kShapePulse) {
        renderPulse(out, input);
        clock += kBlockTime;
    } else if (!syncToOther) {
        if (shape <= kShapeSine) renderTable(out, input, brillianceGain);
        else if (!wavetableWindowBlock(out, input)) renderWavetable(out, input);
    } else {
        // Following sync, the restarts are band-limited steps, which need their latency: the
        // block is rendered with plain restarts and leaves delayed, brilliance added after.
        // A wavetable block without a restart is the plain block, whose kernel copies only the
        // stretch it reads.
        if (shape <= kShapeSine) {
            if (!syncedLinesBlock(out, input)) {
                renderTable(out, input, 0.0f);
                delaySynced(out);
            }
        } else {
            if (dsp->syncCount > 0 || !wavetableWindowBlock(out, input)) renderWavetable(out, input);
            delaySynced(out);
        }
        if (shape <= kShapeSine && brillianceGain != 0.0f) {
            const float b = brillianceGain;
            float last = delayedLast_;
            for (int i = 0; i < kBlock; ++i) out[i] = brightened(out[i], last, b);
            delayedLast_ = last;
        } else {
            delayedLast_ = out[kBlock - 1];
        }
    }
    if (subLevel > 0.0f) mixSub(out);
}

// ---------------------------------------------------------------------------------------------
// Pulse: a falling step of 0.25 at every period start and a rising one after the duty time,
// each a band-limited impulse at its exact time, integrated by a leaky integrator.

void Oscillator::renderPulse(float* out, OscInput input) {
    const float p = pulsePeriod(*dsp, input.pitch);
    const float w = input.wave;
    const float duty = w >= 0.99f ? 0.5f : w > 0.0f ? 0.5f * w * w : 0.0f;
    const bool fm = input.fmAmount > 0.0f && fmSource != nullptr;
    const float amount = std::min(input.fmAmount, 1.0f);
    // Summed once per sample: scaled so the deviation in hertz does not grow with the rate.
    const float fmScale = -0.1f * amount * amount * amount * dsp->rateRatio;
    const bool sync = syncToOther && dsp->syncCount > 0;

    if (!sync && static_cast<int32_t>(nextEdge - (clock + kBlockTime)) > 0) {
        // No edge in this block: only the integrator runs.
        if (fm) {
            const float* source = fmSource;
            for (int i = 0; i < kBlock; ++i, source += fmStride) fmAccumulator += fmScale * *source;
        }
        float* ring = stepRing + stepRingPosition;
        float state = integrator;
        const float leak = dsp->integratorLeak;
        for (int i = 0; i < kBlock; ++i) {
            state = state * leak + ring[i];
            out[i] = brillianceGain * ring[i] + state;
            ring[i] = 0.0f;
        }
        integrator = state;
        flushTiny(integrator);
        stepRingPosition = (stepRingPosition + kBlock) & (kStepRing - 1);
        return;
    }
    if (fm) {
        if (sync) renderPulseEdges<true, true>(out, p, duty, fmScale);
        else renderPulseEdges<true, false>(out, p, duty, fmScale);
    } else {
        if (sync) renderPulseEdges<false, true>(out, p, duty, fmScale);
        else renderPulseEdges<false, false>(out, p, duty, fmScale);
    }
}

template <bool kFm, bool kSync>
void Oscillator::renderPulseEdges(float* out, float periodNow, float duty, float fmScale) {
    const float* source = fmSource;
    int32_t* offsets = dsp->syncOffsets;
    const float leak = dsp->integratorLeak;
    for (int i = 0; i < kBlock; ++i) {
        const uint32_t t = clock + 256u * static_cast<uint32_t>(i);
        if constexpr (kSync) {
            const int32_t e = syncEvent(offsets, i);
            if (e != 0) {
                const uint32_t syncTime = t + (static_cast<uint32_t>(e - 1) >> 8);
                while (!before(t, nextEdgeSample) && before(nextEdge, syncTime)) placeNextStep(t, periodNow, duty, kFm);
                // The period restarts at the sync point, from the low part; it and the steps after
                // it lie the rest of the point's position past the clock's ticks.
                edgeFraction_ = static_cast<uint32_t>(e - 1) & 0xFF;
                if (edgeSign == -1) addStep(syncTime, -1);
                startPeriod(syncTime, periodNow, duty, kFm);
            }
        }
        while (!before(t, nextEdgeSample)) placeNextStep(t, periodNow, duty, kFm);
        if constexpr (kFm) {
            fmAccumulator += fmScale * *source;
            source += fmStride;
        }
        float& step = stepRing[stepRingPosition + i];
        integrator = integrator * leak + step;
        out[i] = brillianceGain * step + integrator;
        step = 0.0f;
    }
    flushTiny(integrator);
    stepRingPosition = (stepRingPosition + kBlock) & (kStepRing - 1);
    if constexpr (kSync) dsp->syncCount = 0;
}

// Places the step that is due in the sample starting at t and schedules the one after it. A
// step that is somehow overdue is placed at t rather than waiting for the clock to come round.
void Oscillator::placeNextStep(uint32_t t, float periodNow, float duty, bool fm) {
    const bool late = before(nextEdge, t);
    addStep(late ? t : nextEdge, edgeSign);
    if (edgeSign < 1) {
        startPeriod(late ? t : periodEnd, periodNow, duty, fm);
    } else {
        edgeSign = -1;
        nextEdge = periodEnd;
        nextEdgeSample = nextEdge & kSampleMask;
    }
}

void Oscillator::startPeriod(uint32_t start, float periodNow, float duty, bool fm) {
    float p = periodNow;
    if (fm) {
        // FM changes the length of the next period by the modulation summed over the last one.
        p = std::min(std::max(p * (1.0f + fmAccumulator), 1.0f), kMaxPeriod);
        if (p != p) p = periodNow;
        fmAccumulator = 0.0f;
    }
    edgeSign = 1;
    period = p;
    dutyEdge = start + static_cast<uint32_t>(duty * p);
    periodEnd = start + static_cast<uint32_t>(p);
    nextEdge = dutyEdge;
    nextEdgeSample = nextEdge & kSampleMask;
}

void Oscillator::addStep(uint32_t time, int32_t sign) {
    const uint32_t placed = (time & 0xFFF) + dsp->stepDelay;
    const uint32_t start = static_cast<uint32_t>(stepRingPosition) + (placed >> 8);
    const float* row = pulse_steps::rows()[placed & 0xFF];
    const float s = sign > 0 ? 1.0f : -1.0f;
    ringsHoldSteps = true;
    if (edgeFraction_ == 0) {
        for (uint32_t k = 0; k < pulse_steps::kTaps; ++k) stepRing[(start + k) & (kStepRing - 1)] += s * row[k];
    } else {
        // Between this row and the next, as the sub places its steps (row 256 is row 0 a sample on).
        const float* late = pulse_steps::rows()[(placed + 1) & 0xFF];
        const uint32_t lateStart = start + ((placed & 0xFF) == 0xFF ? 1u : 0u);
        const float lateShare = static_cast<float>(edgeFraction_) * (1.0f / 256.0f);
        const float earlyWeight = s * (1.0f - lateShare), lateWeight = s * lateShare;
        for (uint32_t k = 0; k < pulse_steps::kTaps; ++k) {
            stepRing[(start + k) & (kStepRing - 1)] += earlyWeight * row[k];
            stepRing[(lateStart + k) & (kStepRing - 1)] += lateWeight * late[k];
        }
    }
    if (sign <= 0) cycleEnded((time << 8) + edgeFraction_);
}

// ---------------------------------------------------------------------------------------------
// Saw, triangle, sine and wavetables following sync: each restart jumps, in its value and in its
// slope and curvature, and jumps played as they are fold their highs back into the audible band.
// The oscillator plays kLatency samples late (as the pulse does, and one more for a restart at the
// very end of a sample) and puts the difference a band-limited version makes around each jump.

int Oscillator::syncDelay() const {
    return pulse_steps::kLatency + 1 + static_cast<int>((dsp->stepDelay + 128u) >> 8);
}

namespace {

namespace ps = pulse_steps;

// Following sync, the saw is a plain ramp and the triangle plain lines, whose every jump and
// corner, their own and the restarts', is band-limited: exact, where the tables' levels would
// leave their top harmonics to corrections that cannot follow them. Level 0 of the tables.
inline float sawRamp(uint32_t phase) { return static_cast<float>(phase) * (0.1f / 2147483648.0f) - 0.1f; }
inline float triangleLines(uint32_t phase) {
    const float rise = static_cast<float>(phase) * (1.0f / 1073741824.0f);  // 0..4
    return 0.315f * (1.0f - std::abs(rise - 2.0f));
}
// The triangle's slope per sample at a phase step of 2^32: its change at each corner is twice that.
constexpr float kTriangleSlope = 0.315f * 4.0f / 4294967296.0f;

// phases[i] = phase + (i + 1) step, and the block of the saw's ramp or the triangle's lines at
// them: four samples a step where there is SSE2, whose 32-bit multiply the compiler lacks. A
// phase's two halves convert exactly and their sum rounds once, as the scalar conversion rounds.
inline void linePhases(uint32_t phase, uint32_t step, uint32_t* phases) {
#if defined(__SSE2__) || defined(_M_X64)
    const auto lane = [](uint32_t v) { return static_cast<int32_t>(v); };
    __m128i p = _mm_add_epi32(_mm_set1_epi32(lane(phase)),
                              _mm_setr_epi32(lane(step), lane(2 * step), lane(3 * step), lane(4 * step)));
    const __m128i fourSteps = _mm_set1_epi32(lane(4 * step));
    for (int i = 0; i < kBlock; i += 4, p = _mm_add_epi32(p, fourSteps))
        _mm_storeu_si128(reinterpret_cast<__m128i*>(phases + i), p);
#else
    for (int i = 0; i < kBlock; ++i) phases[i] = phase + static_cast<uint32_t>(i + 1) * step;
#endif
}

#if defined(__SSE2__) || defined(_M_X64)
// Four samples of the saw's ramp or the triangle's lines, at phases[0..3].
template <bool kSaw>
[[gnu::always_inline]] inline __m128 linesFour(const uint32_t* phases) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phases));
    const __m128 f = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(p, 16)), _mm_set1_ps(65536.0f)),
                                _mm_cvtepi32_ps(_mm_and_si128(p, _mm_set1_epi32(0xFFFF))));
    if constexpr (kSaw) {
        return _mm_sub_ps(_mm_mul_ps(f, _mm_set1_ps(0.1f / 2147483648.0f)), _mm_set1_ps(0.1f));
    } else {
        const __m128 rise = _mm_mul_ps(f, _mm_set1_ps(1.0f / 1073741824.0f));
        const __m128 distance = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(rise, _mm_set1_ps(2.0f)));
        return _mm_mul_ps(_mm_set1_ps(0.315f), _mm_sub_ps(_mm_set1_ps(1.0f), distance));
    }
}
#else
template <bool kSaw>
inline void linesAt(const uint32_t* phases, float* out) {
    for (int i = 0; i < kBlock; ++i) out[i] = kSaw ? sawRamp(phases[i]) : triangleLines(phases[i]);
}
#endif

// Adds `moved` to the phases from sample `from` on: four a step where there is SSE2, so the block's
// reads of them later load what vector stores wrote.
inline void movePhases(uint32_t* phases, int from, uint32_t moved) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i by = _mm_set1_epi32(static_cast<int32_t>(moved));
    const __m128i first = _mm_set1_epi32(from - 1);
    __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    for (int i = 0; i < kBlock; i += 4, lanes = _mm_add_epi32(lanes, _mm_set1_epi32(4))) {
        __m128i* at = reinterpret_cast<__m128i*>(phases + i);
        const __m128i mask = _mm_cmpgt_epi32(lanes, first);
        _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), _mm_and_si128(mask, by)));
    }
#else
    for (int k = from; k < kBlock; ++k) phases[k] += moved;
#endif
}

#if defined(__SSE2__) || defined(_M_X64)
// Four samples of a base wave at phases[0..3], as baseWaveValue reads them: each sample's two
// neighbours in one 8-byte load, the fraction's entry i / 256 worked out as i x (1 / 256).
[[gnu::always_inline]] inline __m128 baseWaveFour(const float* wave, const uint32_t* phases) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phases));
    const __m128 fraction =
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 13), _mm_set1_epi32(base_waves::kFractionSteps - 1))),
                   _mm_set1_ps(1.0f / base_waves::kFractionSteps));
    const auto pair = [&](int j) { return reinterpret_cast<const __m64*>(wave + (phases[j] >> 21)); };
    const __m128 a = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(0)), pair(1));
    const __m128 c = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(2)), pair(3));
    const __m128 here = _mm_shuffle_ps(a, c, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 next = _mm_shuffle_ps(a, c, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(here, _mm_mul_ps(_mm_sub_ps(next, here), fraction));
}
#endif

// The block of a base wave at `phases`, as baseWaveValue reads it: four samples a step where
// there is SSE2.
inline void baseWaveAt(const float* wave, const uint32_t* phases, float* out) {
#if defined(__SSE2__) || defined(_M_X64)
    for (int i = 0; i < kBlock; i += 4) _mm_storeu_ps(out + i, baseWaveFour(wave, phases + i));
#else
    const float* ramp = base_waves::fractionRamp();
    for (int i = 0; i < kBlock; ++i) out[i] = baseWaveValue(wave, ramp, phases[i]);
#endif
}

// The synced sine's wave, read as baseWaveValue reads it. Its restarts read the wave at four
// quarter turns on either side of the jump, four at a time where there is SSE2.
struct SineRead {
    const float* wave;
    float operator()(uint32_t p) const {
        const uint32_t n = p >> 21;
        const float fraction = static_cast<float>((p >> 13) & (base_waves::kFractionSteps - 1)) *
                               (1.0f / base_waves::kFractionSteps);
        return wave[n] + (wave[n + 1] - wave[n]) * fraction;
    }
};

// The value and its first three derivatives per sample at a phase, from five values h apart
// around it (scale: h per sample, the phase step / h).
inline void derivativesOf(const float (&v)[5], float scale, float (&d)[ps::kOrders]) {
    const float m2 = v[0], m1 = v[1], z = v[2], p1 = v[3], p2 = v[4];
    d[0] = z;
    d[1] = ((m2 - p2) + 8.0f * (p1 - m1)) * (1.0f / 12.0f) * scale;
    d[2] = (16.0f * (m1 + p1) - (m2 + p2) - 30.0f * z) * (1.0f / 12.0f) * scale * scale;
    d[3] = ((p2 - m2) - 2.0f * (p1 - m1)) * 0.5f * scale * scale * scale;
}

// derivativesOf at phase p, from five reads h apart.
template <class Value>
void derivativesAt(const Value& value, uint32_t p, uint32_t h, float scale, float (&d)[ps::kOrders]) {
    const float v[5] = {value(p - 2 * h), value(p - h), value(p), value(p + h), value(p + 2 * h)};
    derivativesOf(v, scale, d);
}

// The table's two rows around a jump `since` (0..1) samples before a sample, and the weight `u`
// of the later one.
inline const ps::RestartRow* restartRowsAround(float since, float& u) {
    const float position = std::min(std::max(since, 0.0f), 1.0f) * 256.0f;
    const int q = std::min(static_cast<int>(position), ps::kRows - 1);
    u = position - static_cast<float>(q);
    return ps::restartRows() + q;
}

#if defined(__SSE__) || defined(_M_X64)
// Adds four samples to the ring from `to` on, the ones past its end from its start on.
inline void addFourWrapping(float* ring, uint32_t to, __m128 v) {
    constexpr uint32_t kRing = Oscillator::kStepRing;
    if (to + 4 <= kRing) {
        _mm_storeu_ps(ring + to, _mm_add_ps(_mm_loadu_ps(ring + to), v));
    } else {
        float lanes[4];
        _mm_storeu_ps(lanes, v);
        for (uint32_t j = 0; j < 4; ++j) ring[(to + j) & (kRing - 1)] += lanes[j];
    }
}
#endif

// Adds to the ring, from `first` on, the taps of `Orders` orders, each between the early and the
// late row's taps from the first order's on (the later weighing `u`) and summed before the sum
// goes in: four taps a step where there is SSE, and the one step that reaches past the ring's end
// tap by tap. The weights are broadcast once and the orders' rows read at fixed distances from the
// first, so every order's taps stay in registers. Summing from the first order rather than from
// +0 only differs for a sum of -0, which leaves the ring as +0 would: the ring starts at +0, and
// round-to-nearest sums never reach -0 from there. An order that does not jump adds zeros, which
// leave the sum as it is.
template <int Orders>
[[gnu::always_inline]] inline void addOrderTaps(float* ring, uint32_t first, const float (*earlyRows)[ps::kTaps],
                                                const float (*lateRows)[ps::kTaps], float u, const float* jumps) {
    constexpr uint32_t kRing = Oscillator::kStepRing;
    const auto early = [&](int m) { return earlyRows[m]; };
    const auto late = [&](int m) { return lateRows[m]; };
#if defined(__SSE__) || defined(_M_X64)
    __m128 earlyWeight[Orders], lateWeight[Orders];
    for (int m = 0; m < Orders; ++m) {
        earlyWeight[m] = _mm_set1_ps(jumps[m] * (1.0f - u));
        lateWeight[m] = _mm_set1_ps(jumps[m] * u);
    }
    const auto taps = [&](uint32_t k) __attribute__((always_inline)) {
        const auto part = [&](int m) __attribute__((always_inline)) {
            return _mm_add_ps(_mm_mul_ps(earlyWeight[m], _mm_loadu_ps(early(m) + k)),
                              _mm_mul_ps(lateWeight[m], _mm_loadu_ps(late(m) + k)));
        };
        __m128 sum = part(0);
        [&]<int... M>(std::integer_sequence<int, M...>) __attribute__((always_inline)) {
            ((sum = _mm_add_ps(sum, part(M + 1))), ...);
        }(std::make_integer_sequence<int, Orders - 1>{});
        return sum;
    };
    if (first + ps::kTaps <= kRing) [[likely]] {
#pragma GCC unroll 8
        for (uint32_t k = 0; k < ps::kTaps; k += 4)
            _mm_storeu_ps(ring + first + k, _mm_add_ps(_mm_loadu_ps(ring + first + k), taps(k)));
        return;
    }
    for (uint32_t k = 0; k < ps::kTaps; k += 4) addFourWrapping(ring, (first + k) & (kRing - 1), taps(k));
#else
    float earlyWeight[Orders], lateWeight[Orders];
    for (int m = 0; m < Orders; ++m) {
        earlyWeight[m] = jumps[m] * (1.0f - u);
        lateWeight[m] = jumps[m] * u;
    }
    for (uint32_t k = 0; k < ps::kTaps; ++k) {
        float sum = earlyWeight[0] * early(0)[k] + lateWeight[0] * late(0)[k];
        for (int m = 1; m < Orders; ++m) sum += earlyWeight[m] * early(m)[k] + lateWeight[m] * late(m)[k];
        ring[(first + k) & (kRing - 1)] += sum;
    }
#endif
}

#if ZARVO_WIDE_PATHS
// Eight taps of addOrderTapsAvx from tap k on, summed as addOrderTaps sums four.
template <int Orders>
[[gnu::target("avx"), gnu::always_inline]] inline __m256 eightTaps(const float (*earlyRows)[ps::kTaps],
                                                                   const float (*lateRows)[ps::kTaps], uint32_t k,
                                                                   const __m256* earlyWeight,
                                                                   const __m256* lateWeight) {
    __m256 sum;
#pragma GCC unroll 4
    for (int m = 0; m < Orders; ++m) {
        const __m256 part =
            _mm256_add_ps(_mm256_mul_ps(earlyWeight[m], _mm256_loadu_ps(earlyRows[m] + k)),
                          _mm256_mul_ps(lateWeight[m], _mm256_loadu_ps(lateRows[m] + k)));
        sum = m == 0 ? part : _mm256_add_ps(sum, part);
    }
    return sum;
}

// addOrderTaps eight taps a step with AVX, each tap's products and sums as there; a correction that
// reaches past the ring's end goes four taps a step, the step over the end tap by tap. Out of line:
// a caller without AVX cannot take it in.
template <int Orders>
[[gnu::target("avx")]] void addOrderTapsAvx(float* ring, uint32_t first, const float (*earlyRows)[ps::kTaps],
                                            const float (*lateRows)[ps::kTaps], float u, const float* jumps) {
    constexpr uint32_t kRing = Oscillator::kStepRing;
    __m256 earlyWeight[Orders], lateWeight[Orders];
#pragma GCC unroll 4
    for (int m = 0; m < Orders; ++m) {
        earlyWeight[m] = _mm256_set1_ps(jumps[m] * (1.0f - u));
        lateWeight[m] = _mm256_set1_ps(jumps[m] * u);
    }
    if (first + ps::kTaps <= kRing) [[likely]] {
#pragma GCC unroll 4
        for (uint32_t k = 0; k < ps::kTaps; k += 8) {
            const __m256 v = eightTaps<Orders>(earlyRows, lateRows, k, earlyWeight, lateWeight);
            _mm256_storeu_ps(ring + first + k, _mm256_add_ps(_mm256_loadu_ps(ring + first + k), v));
        }
        return;
    }
    // Past the ring's end: four taps a step, the one step that reaches over it tap by tap.
    for (uint32_t k = 0; k < ps::kTaps; k += 8) {
        const __m256 v = eightTaps<Orders>(earlyRows, lateRows, k, earlyWeight, lateWeight);
        addFourWrapping(ring, (first + k) & (kRing - 1), _mm256_castps256_ps128(v));
        addFourWrapping(ring, (first + k + 4) & (kRing - 1), _mm256_extractf128_ps(v, 1));
    }
}
#endif

// Whether corrections go in eight taps a step.
inline bool wideCorrections() {
#if ZARVO_WIDE_PATHS
    return wide_paths::hasAvx;
#else
    return false;
#endif
}

// The taps of jumps of `orders` orders (1, 2 or 4) from `order` on, `since` samples before their
// sample, into the ring from `first` on: Oscillator::addCorrection.
ZARVO_INLINE void addCorrectionTaps(float* ring, uint32_t first, float since, int order, int orders,
                                    const float* jumps, bool wide) {
    float u;
    const ps::RestartRow* rows = restartRowsAround(since, u);
    const float(*early)[ps::kTaps] = rows[0].orders + order;
    const float(*late)[ps::kTaps] = rows[1].orders + order;
#if ZARVO_WIDE_PATHS
    if (wide) {
        if (orders == 4) addOrderTapsAvx<4>(ring, first, early, late, u, jumps);
        else if (orders == 2) addOrderTapsAvx<2>(ring, first, early, late, u, jumps);
        else addOrderTapsAvx<1>(ring, first, early, late, u, jumps);
        return;
    }
#else
    (void)wide;
#endif
    if (orders == 4) addOrderTaps<4>(ring, first, early, late, u, jumps);
    else if (orders == 2) addOrderTaps<2>(ring, first, early, late, u, jumps);
    else addOrderTaps<1>(ring, first, early, late, u, jumps);
}

// The restart's top partials, each J e^(i w t) from the jump on, `since` samples before their
// sample: their exact band-limited starts, each between the partial table's two frequencies
// around its w (the later weighing v) and its two jump times around `since`, summed tap by tap and
// added to the ring from `first` on in one pass. Per partial, four orders of rows (both parts at
// both times) between both frequencies, summed as addOrderTaps sums them, the partials in turn.
struct PartialTaps {
    const float (*early[Oscillator::kTopPartials])[ps::kTaps];
    const float (*late[Oscillator::kTopPartials])[ps::kTaps];
    float earlyWeight[Oscillator::kTopPartials][4];
    float lateWeight[Oscillator::kTopPartials][4];
};

#if defined(__SSE__) || defined(_M_X64)
template <int Count>
[[gnu::always_inline]] inline __m128 fourPartialTaps(const PartialTaps& t, uint32_t k) {
    __m128 sum = _mm_setzero_ps();
    for (int p = 0; p < Count; ++p)
        for (int m = 0; m < 4; ++m) {
            const __m128 part = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(t.earlyWeight[p][m]), _mm_loadu_ps(t.early[p][m] + k)),
                                           _mm_mul_ps(_mm_set1_ps(t.lateWeight[p][m]), _mm_loadu_ps(t.late[p][m] + k)));
            sum = p == 0 && m == 0 ? part : _mm_add_ps(sum, part);
        }
    return sum;
}
#endif

template <int Count>
void addPartialsTaps(float* ring, uint32_t first, const PartialTaps& t) {
    constexpr uint32_t kRing = Oscillator::kStepRing;
#if defined(__SSE__) || defined(_M_X64)
    if (first + ps::kTaps <= kRing) [[likely]] {
        for (uint32_t k = 0; k < ps::kTaps; k += 4)
            _mm_storeu_ps(ring + first + k, _mm_add_ps(_mm_loadu_ps(ring + first + k), fourPartialTaps<Count>(t, k)));
        return;
    }
    for (uint32_t k = 0; k < ps::kTaps; k += 4) addFourWrapping(ring, (first + k) & (kRing - 1), fourPartialTaps<Count>(t, k));
#else
    for (uint32_t k = 0; k < ps::kTaps; ++k) {
        float sum = 0.0f;
        for (int p = 0; p < Count; ++p)
            for (int m = 0; m < 4; ++m) {
                const float part = t.earlyWeight[p][m] * t.early[p][m][k] + t.lateWeight[p][m] * t.late[p][m][k];
                sum = p == 0 && m == 0 ? part : sum + part;
            }
        ring[(first + k) & (kRing - 1)] += sum;
    }
#endif
}

#if ZARVO_WIDE_PATHS
// Eight taps of addPartialsTapsAvx from tap k on, summed as fourPartialTaps sums four.
template <int Count>
[[gnu::target("avx"), gnu::always_inline]] inline __m256 eightPartialTaps(const PartialTaps& t, uint32_t k) {
    __m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 4
    for (int p = 0; p < Count; ++p)
#pragma GCC unroll 4
        for (int m = 0; m < 4; ++m) {
            const __m256 part =
                _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(t.earlyWeight[p][m]), _mm256_loadu_ps(t.early[p][m] + k)),
                              _mm256_mul_ps(_mm256_set1_ps(t.lateWeight[p][m]), _mm256_loadu_ps(t.late[p][m] + k)));
            sum = p == 0 && m == 0 ? part : _mm256_add_ps(sum, part);
        }
    return sum;
}

// addPartialsTaps eight taps a step with AVX, each tap's products and sums as there.
template <int Count>
[[gnu::target("avx")]] void addPartialsTapsAvx(float* ring, uint32_t first, const PartialTaps& t) {
    constexpr uint32_t kRing = Oscillator::kStepRing;
    if (first + ps::kTaps <= kRing) [[likely]] {
#pragma GCC unroll 4
        for (uint32_t k = 0; k < ps::kTaps; k += 8)
            _mm256_storeu_ps(ring + first + k,
                             _mm256_add_ps(_mm256_loadu_ps(ring + first + k), eightPartialTaps<Count>(t, k)));
        return;
    }
    for (uint32_t k = 0; k < ps::kTaps; k += 8) {
        const __m256 v = eightPartialTaps<Count>(t, k);
        addFourWrapping(ring, (first + k) & (kRing - 1), _mm256_castps256_ps128(v));
        addFourWrapping(ring, (first + k + 4) & (kRing - 1), _mm256_extractf128_ps(v, 1));
    }
}
#endif

// addPartialsTaps for `count` (1 to kTopPartials) partials, eight taps a step where `wide`.
inline void addPartialsTaps(float* ring, uint32_t first, const PartialTaps& t, int count, bool wide) {
    static_assert(Oscillator::kTopPartials >= 1 && Oscillator::kTopPartials <= 3);
    constexpr int kThree = Oscillator::kTopPartials, kTwo = std::min(Oscillator::kTopPartials, 2);
#if ZARVO_WIDE_PATHS
    if (wide) {
        if (count == 3) addPartialsTapsAvx<kThree>(ring, first, t);
        else if (count == 2) addPartialsTapsAvx<kTwo>(ring, first, t);
        else addPartialsTapsAvx<1>(ring, first, t);
        return;
    }
#else
    (void)wide;
#endif
    if (count == 3) addPartialsTaps<kThree>(ring, first, t);
    else if (count == 2) addPartialsTaps<kTwo>(ring, first, t);
    else addPartialsTaps<1>(ring, first, t);
}

// Partial n of a restart `since` (0..1) samples before its sample: its jump jr + i ji, rows the
// partial table's frequency below its own, v the next one's weight.
inline void setPartialTaps(PartialTaps& t, int n, const ps::PartialRows* rows, float v, float since, float jr,
                           float ji) {
    const float position = std::min(std::max(since, 0.0f), 1.0f) * static_cast<float>(ps::kPartialRows);
    const int q = std::min(static_cast<int>(position), ps::kPartialRows - 1);
    const float u = position - static_cast<float>(q);
    // Both parts at both jump times, each then between both frequencies.
    const float parts[4] = {jr * (1.0f - u), -ji * (1.0f - u), jr * u, -ji * u};
    t.early[n] = rows[0] + 2 * q;
    t.late[n] = rows[1] + 2 * q;
    for (int m = 0; m < 4; ++m) {
        t.earlyWeight[n][m] = parts[m] * (1.0f - v);
        t.lateWeight[n][m] = parts[m] * v;
    }
}

// sin of a 32-bit phase (2^32 a turn), to within a few parts in a million: the turn folded into
// -pi/2..pi/2, then the series to x^9.
inline float sineOf(uint32_t phase) {
    float x = static_cast<float>(static_cast<int32_t>(phase)) * (6.2831853f / 4294967296.0f);
    if (x > 1.5707963f) x = 3.1415927f - x;
    if (x < -1.5707963f) x = -3.1415927f - x;
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6 + x2 * (1.0f / 120 + x2 * (-1.0f / 5040 + x2 * (1.0f / 362880)))));
}

// cos and sin of a 32-bit phase.
inline void turnOf(uint32_t phase, float& c, float& s) {
    s = sineOf(phase);
    c = sineOf(phase + (1u << 30));
}

#if defined(__SSE2__) || defined(_M_X64)
// sineOf four phases at once.
inline __m128 sinesOf(__m128i phases) {
    const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(phases), _mm_set1_ps(6.2831853f / 4294967296.0f));
    const __m128 sign = _mm_and_ps(x, _mm_set1_ps(-0.0f));
    const __m128 folds = _mm_cmpgt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(1.5707963f));
    const __m128 folded = _mm_sub_ps(_mm_or_ps(_mm_set1_ps(3.1415927f), sign), x);
    const __m128 y = _mm_or_ps(_mm_and_ps(folds, folded), _mm_andnot_ps(folds, x));
    const __m128 y2 = _mm_mul_ps(y, y);
    __m128 series = _mm_set1_ps(1.0f / 362880);
    for (const float c : {-1.0f / 5040, 1.0f / 120, -1.0f / 6, 1.0f})
        series = _mm_add_ps(_mm_set1_ps(c), _mm_mul_ps(y2, series));
    return _mm_mul_ps(y, series);
}
#endif

}  // namespace

// A restart in sample i at event e (the sample already holds the restarted wave), the old wave
// at phase `from` and the new one at `to` in that sample, `step` apart: the jumps of the value
// and its first three derivatives, each band-limited. The saw's and the triangle's are their
// lines'; the sine's derivatives are its own quarter turns; the wavetables' come from reads
// `spacing` apart, far enough that the kernel's interpolation does not show.
template <class Value>
void Oscillator::restart(int i, int32_t event, uint32_t from, uint32_t to, uint32_t step, uint32_t spacing,
                         const Value& value) {
    const uint32_t at = from - to;  // the old wave at the restart
    float jumps[ps::kOrders] = {};
    if (shape == kShapeSaw) {
        jumps[0] = -0.1f - sawRamp(at);
    } else if (shape == kShapeTriangle) {
        jumps[0] = -0.315f - triangleLines(at);
        jumps[1] = at < 0x80000000u ? 0.0f : 2.0f * kTriangleSlope * static_cast<float>(step);
        // Both orders in either half of the cycle: a slope that does not jump adds zeros, which
        // leave the sum as it is, and choosing by the half would be a branch no history foretells.
        addJumps(i, sinceEvent(event), jumps, 2);
        return;
    } else if (shape == kShapeSine) {
        const float omega = static_cast<float>(step) * (6.2831853f / 4294967296.0f);
        float power = 1.0f;
#if defined(__SSE2__) || defined(_M_X64)
        if constexpr (std::is_same_v<Value, SineRead>) {
            const uint32_t turns[4] = {0u, 1u << 30, 2u << 30, 3u << 30};
            const uint32_t old[4] = {at, at + turns[1], at + turns[2], at + turns[3]};
            float powers[ps::kOrders];
            for (int m = 0; m < ps::kOrders; ++m, power *= omega) powers[m] = power;
            _mm_storeu_ps(jumps, _mm_mul_ps(_mm_sub_ps(baseWaveFour(value.wave, turns), baseWaveFour(value.wave, old)),
                                            _mm_loadu_ps(powers)));
        } else
#endif
            for (int m = 0; m < ps::kOrders; ++m, power *= omega) {
                const uint32_t turn = static_cast<uint32_t>(m) << 30;
                jumps[m] = (value(turn) - value(at + turn)) * power;
            }
    } else {
        const float scale = static_cast<float>(step) / static_cast<float>(spacing);
        float before[ps::kOrders], after[ps::kOrders];
        derivativesAt(value, at, spacing, scale, before);
        derivativesAt(value, 0u, spacing, scale, after);
        for (int m = 0; m < ps::kOrders; ++m) jumps[m] = after[m] - before[m];
    }
    addJumps(i, sinceEvent(event), jumps);
}

// Jumps of the value and its first three derivatives `since` (0..1) samples before sample i,
// whose plain samples the block holds: the difference a band-limited version makes, between the
// table's two rows around `since`, for the first `orders` (1, 2 or 4; 0: as far as they jump).
void Oscillator::addJumps(int i, float since, const float (&jumps)[pulse_steps::kOrders], int orders) {
    ringsHoldSteps = true;
    // The saw's and the triangle's restarts jump in the value and the slope alone.
    if (orders == 0) orders = jumps[2] != 0.0f || jumps[3] != 0.0f ? 4 : jumps[1] != 0.0f ? 2 : 1;
    addCorrectionTaps(stepRing, jumpTaps(i), since, 0, orders, jumps, wideCorrections());
}

// One order's jump alone, as addJumps puts it (the saw's jumps and the triangle's corners).
[[gnu::always_inline]] inline void Oscillator::addJump(int i, float since, int order, float size) {
    ringsHoldSteps = true;
    addCorrectionTaps(stepRing, jumpTaps(i), since, order, 1, &size, wideCorrections());
}

void Oscillator::addCorrection(float* ring, uint32_t first, float since, int order, int orders, const float* jumps,
                               bool wide) {
    addCorrectionTaps(ring, first, since, order, orders, jumps, wide && wideCorrections());
}

void Oscillator::addPartials(float* ring, uint32_t first, float since, int count, const int* frequencies,
                             const float* v, const float* jr, const float* ji, bool wide) {
    PartialTaps taps;
    for (int n = 0; n < count; ++n)
        setPartialTaps(taps, n, ps::partialRows() + frequencies[n], v[n], since, jr[n], ji[n]);
    addPartialsTaps(ring, first, taps, count, wide && wideCorrections());
}

uint32_t Oscillator::jumpTaps(int i) const {
    return static_cast<uint32_t>(stepRingPosition + i + syncDelay() - ps::kRestartTap) & (kStepRing - 1);
}

[[gnu::always_inline]] inline void Oscillator::delaySynced(float* out) {
#if defined(__SSE__) || defined(_M_X64)
    delayBlock(out, [out](int i) { return _mm_loadu_ps(out + i); });
#else
    // Through a local copy, which nothing else can address, so the loops over the ring are widened.
    float* ring = stepRing + stepRingPosition;
    const uint32_t at = static_cast<uint32_t>(stepRingPosition + syncDelay()) & (kStepRing - 1);
    ringsHoldSteps = true;
    stepRingPosition = (stepRingPosition + kBlock) & (kStepRing - 1);
    float plain[kBlock];
    std::copy(out, out + kBlock, plain);
    std::copy(ring, ring + kBlock, out);
    std::fill(ring, ring + kBlock, 0.0f);
    for (int i = 0; i < kBlock; ++i) stepRing[(at + static_cast<uint32_t>(i)) & (kStepRing - 1)] += plain[i];
#endif
}

#if defined(__SSE__) || defined(_M_X64)
// The delay's block: `plain(i)` gives the plain samples i..i + 3 (before `out` there is written),
// which go into the ring the delay later; `out` takes the ring's block that is due, with what the
// corrections added to it. Four samples a step; the one step that reaches past the ring's end
// goes sample by sample.
template <class Plain>
[[gnu::always_inline]] inline void Oscillator::delayBlock(float* out, const Plain& plain) {
    // The block read out of the ring and the one written in never overlap: the delay is longer
    // than a block and shorter than the rest of the ring.
    float* ring = stepRing + stepRingPosition;
    const uint32_t at = static_cast<uint32_t>(stepRingPosition + syncDelay()) & (kStepRing - 1);
    ringsHoldSteps = true;
    stepRingPosition = (stepRingPosition + kBlock) & (kStepRing - 1);
    const auto swap = [&](int i) __attribute__((always_inline)) {
        const __m128 v = plain(i);
        _mm_storeu_ps(out + i, _mm_loadu_ps(ring + i));
        _mm_storeu_ps(ring + i, _mm_setzero_ps());
        return v;
    };
    if (at + kBlock <= kStepRing) [[likely]] {
#pragma GCC unroll 4
        for (int i = 0; i < kBlock; i += 4)
            _mm_storeu_ps(stepRing + at + i, _mm_add_ps(_mm_loadu_ps(stepRing + at + i), swap(i)));
    } else {
        for (int i = 0; i < kBlock; i += 4)
            addFourWrapping(stepRing, (at + static_cast<uint32_t>(i)) & (kStepRing - 1), swap(i));
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// Sync events and the sub-oscillator.

void Oscillator::cycleEnded(uint32_t fineTime) {
    const uint32_t time = fineTime >> 8;
    const uint32_t sample = (time & 0xFFF) >> 8;
    if (!syncToOther && leadsSync != 0) {
        dsp->syncOffsets[sample] = static_cast<int32_t>(fineTime & 0xFFFF) + 1;
        dsp->syncCount += 1;
    }
    if (subLevel > 0.0f) {
        if (--subCountdown > 0) return;
        subCountdown = 1 << subOctave;
        // The pulse's band-limited steps, placed between two rows: a square of sharper edges
        // would fold its highs back into the audible band, and edges rounded to 1/256 sample
        // would wobble the sub's period against the oscillator's.
        const uint32_t placed = (time & 0xFFF) + dsp->stepDelay;
        const uint32_t row = placed & 0xFF;
        const float* early = pulse_steps::rows()[row];
        const float* late = pulse_steps::rows()[(row + 1) & 0xFF];
        const uint32_t start = static_cast<uint32_t>(subRingPosition) + (placed >> 8);
        const uint32_t lateStart = start + (row == 0xFF ? 1u : 0u);  // row 256 is row 0 a sample on
        const float s = subSign > 0 ? 1.0f : -1.0f;
        const float lateShare = static_cast<float>(fineTime & 0xFF) * (1.0f / 256.0f);
        const float earlyWeight = s * (1.0f - lateShare), lateWeight = s * lateShare;
        ringsHoldSteps = true;
        for (uint32_t k = 0; k < pulse_steps::kTaps; ++k) {
            subRing[(start + k) & (kStepRing - 1)] += earlyWeight * early[k];
            subRing[(lateStart + k) & (kStepRing - 1)] += lateWeight * late[k];
        }
        subSign = subSign > 0 ? -1 : 1;
    }
}

void Oscillator::shiftTime(double samples, float pitch) {
    if (shape == kShapeOff || shape > kShapeLastWavetable || !std::isfinite(samples)) return;
    if (shape != kShapePulse) {
        const double turns = samples * double(phaseStep(*dsp, clampPitch(pitch))) / 4294967296.0;
        phase += static_cast<uint32_t>(std::llround((turns - std::floor(turns)) * 4294967296.0));
        return;
    }
    // The pulse moves its period's steps towards its clock by the part of a period it runs on,
    // passing the rising step and the period's end where they come.
    const int64_t p = static_cast<int64_t>(period);
    if (p < 1) return;
    const double t = samples * 256.0;
    const auto rest = static_cast<int64_t>(t - std::floor(t / double(p)) * double(p));
    const int64_t toEnd = static_cast<int32_t>(periodEnd - clock);
    const int64_t toDuty = static_cast<int32_t>(dutyEdge - clock);
    periodEnd -= static_cast<uint32_t>(rest);
    dutyEdge -= static_cast<uint32_t>(rest);
    if (edgeSign > 0 && rest >= toDuty) edgeSign = -1;
    if (rest >= toEnd) {
        periodEnd += static_cast<uint32_t>(p);
        dutyEdge += static_cast<uint32_t>(p);
        edgeSign = static_cast<int32_t>(dutyEdge - clock) > 0 ? 1 : -1;
    }
}

void Oscillator::mixSub(float* out) {
    float* ring = subRing + subRingPosition;
    float state = subIntegrator;
    const float leak = dsp->integratorLeak;
#if defined(__SSE__) || defined(_M_X64)
    // The integrator's chain sample by sample, and the mixing four samples a vector, with the same
    // operations per sample as the loop below; the four states and steps are gathered in
    // registers (a vector load of values just stored one by one would wait for the stores).
    const __m128 gain = _mm_set1_ps(brillianceGain);
    const __m128 level = _mm_set1_ps(subLevel);
    for (int i = 0; i < kBlock; i += 4) {
        const float r0 = ring[i], r1 = ring[i + 1], r2 = ring[i + 2], r3 = ring[i + 3];
        const float s0 = state = state * leak + r0;
        const float s1 = state = state * leak + r1;
        const float s2 = state = state * leak + r2;
        const float s3 = state = state * leak + r3;
        const __m128 steps = _mm_setr_ps(r0, r1, r2, r3);
        const __m128 states = _mm_setr_ps(s0, s1, s2, s3);
        const __m128 sub = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(gain, steps), states), level);
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), sub));
        _mm_storeu_ps(ring + i, _mm_setzero_ps());
    }
#else
    for (int i = 0; i < kBlock; ++i) {
        state = state * leak + ring[i];
        out[i] += (brillianceGain * ring[i] + state) * subLevel;
        ring[i] = 0.0f;
    }
#endif
    subIntegrator = state;
    flushTiny(subIntegrator);
    subRingPosition = (subRingPosition + kBlock) & (kStepRing - 1);
}

// ---------------------------------------------------------------------------------------------
// Saw, triangle and sine from the base waves; more FM selects a smoother level. The common block
// (no FM, no sync) is inline in its one caller, which spares it a call's register saves; the
// sample by sample paths are out of line, so their registers are not saved for it either.

// The table lookup and the step pair kept from the last block hold for the rate they were found
// at. The level needs no such check: it is kept with the octaves it covers, not the pitch.
[[gnu::always_inline]] inline void Oscillator::checkCachedRate(uint32_t rateBits) {
    if (rateBits == cachedRateBits_) [[likely]]
        return;
    cachedRateBits_ = rateBits;
    tableLookupKnown_ = false;
    stepIndex_ = -1;
}

// phaseStep for a pitch in range; the pair comes from the table only when the position left the
// last one's interval.
[[gnu::always_inline]] inline uint32_t Oscillator::stepOf(float x) {
    const float position = DspContext::positionOf(x);
    const int index = static_cast<int>(position);
    if (index != stepIndex_) [[unlikely]] {
        const SlopeValue& pair = dsp->stepTable[index];
        stepSlope_ = pair.slope;
        stepValue_ = pair.value;
        stepIndex_ = static_cast<int16_t>(index);
    }
    return stepInRange(DspContext::interpolate({stepSlope_, stepValue_}, position));
}

// wavetable_kernel::mipBlend, with the level of the last block that had one below the top while
// the octaves stay inside its octave (the top level's fade would not work out to 0 this way).
[[gnu::always_inline]] inline wavetable_kernel::MipBlend Oscillator::mipBlendOf(float x) {
    namespace wk = wavetable_kernel;
    const float octaves = wk::mipOctaves(*dsp, x);
    const float base = mipBase_;
    if (!(octaves >= base && octaves < base + 1.0f)) [[unlikely]] {
        const wk::MipBlend blend = wk::mipBlend(*dsp, x);
        mipBase_ = blend.level < wk::kTopLevel ? static_cast<float>(blend.level) : std::numeric_limits<float>::quiet_NaN();
        return blend;
    }
    return wk::mipBlendAt(static_cast<int>(base), octaves);
}

// The level and the step follow the pitch and the rate alone: most blocks have the last block's,
// and skip the look-ups (a chain of dependent loads every block would wait on).
[[gnu::always_inline]] inline void Oscillator::lookUpTable(float x, float pitch) {
    const uint32_t pitchBits = std::bit_cast<uint32_t>(pitch);
    checkCachedRate(std::bit_cast<uint32_t>(dsp->sampleRate));
    if (!tableLookupKnown_ || pitchBits != tablePitchBits_) {
        int k = 60 - static_cast<int>(-64.0f * x);
        if (k > 127 || k < 0) k = 127;
        tableWave_ = tablePointers[k];
        tableStep_ = stepOf(x);
        tablePitchBits_ = pitchBits;
        tableLookupKnown_ = true;
    }
}

[[gnu::always_inline]] inline void Oscillator::renderTable(float* out, OscInput input, float b) {
    if (input.fmAmount > 0.007f && fmSource != nullptr) {
        renderTableModulated(out, input, b);
        return;
    }
    lookUpTable(clampPitch(input.pitch), input.pitch);
    const float* wave = tableWave_;
    const uint32_t step = tableStep_;
    const uint32_t ph = phase;
    // The processor's step called straight, not through baseWaveBlock's choice.
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx2)
        lastSample = baseWaveBlockAvx2(out, wave, ph, step, lastSample, b);
    else
#endif
        lastSample = baseWaveBlock(out, wave, ph, step, lastSample, b, false);
    phase = ph + static_cast<uint32_t>(kBlock) * step;
    if (!cyclesHeard() || !blockWraps(ph, step)) return;
    uint32_t p = ph;
    for (int i = 0; i < kBlock; ++i) {
        p += step;
        if (p < step) cycleEnded(wrapTime(i, p, step >> 8));
    }
}

// The synced saw's, triangle's and sine's phases for a block without FM, from one restart to the
// next: the jumps and corners the old wave passed before each restart (and those of a block
// without one), and the cycles' ends a sub steps on, found from the phase's distance to them
// rather than sample by sample. `wave` is the sine's level, which its restarts read.
template <uint8_t kShape>
void Oscillator::plainSyncedPhases(uint32_t step, bool sync, const float* wave, uint32_t* phases) {
    const bool heard = cyclesHeard();
    // Only the sine's restarts read the wave; the saw's and the triangle's jumps are their lines'.
    const SineRead value{wave};
    int32_t* offsets = dsp->syncOffsets;
    // The phases as if nothing restarted; each restart moves the samples from it on.
    linePhases(phase, step, phases);
    uint32_t ph = phase;  // the sample before `start`
    // The samples that hold an event, as bits. Each event marks one sample, so once as many as
    // the leader counted are read the rest of the block holds none.
    uint32_t events = sync ? syncEventSamples(offsets) : 0u;
    int unread = sync ? dsp->syncCount : 0;
    for (int start = 0; start < kBlock;) {
        int end = kBlock;  // the next restart's sample, or kBlock
        int32_t e = 0;
        while (unread > 0 && events != 0) {
            const int i = std::countr_zero(events);
            events &= events - 1;
            e = syncEvent(offsets, i);
            if (e != 0) {
                end = i;
                --unread;
                break;
            }
        }
        const int last = std::min(end, kBlock - 1);
        const uint32_t restarted = end < kBlock ? restartPhase(step, e) : 0u;
        // Each time the old phase reaches `at` by sample `last`: in sample k, `past` beyond it.
        // In the restart's sample, only what came before the restart's time happened. An order
        // below 0 jumps in nothing: the sine's cycles count only for the sub.
        const auto passed = [&](uint32_t at, int order, float size, bool wrap) __attribute__((always_inline)) {
            const uint64_t span = uint64_t{static_cast<uint32_t>(last - start + 1)} * step;
            uint64_t distance = static_cast<uint32_t>(at - ph);
            if (distance == 0) distance = uint64_t{1} << 32;  // reached in the sample before
            for (; distance <= span; distance += uint64_t{1} << 32) {
                const uint64_t samples = (distance + step - 1) / step;
                const int k = start + static_cast<int>(samples) - 1;
                const uint32_t past = static_cast<uint32_t>(samples * step - distance);
                if (wrap && heard) cycleEnded(wrapTime(k, past, step >> 8));
                if (order < 0 || (k == end && past <= restarted)) continue;
                addJump(k, static_cast<float>(past) / static_cast<float>(step), order, size);
            }
        };
        if constexpr (kShape == kShapeSaw) {
            passed(0u, 0, -0.2f, true);
        } else if constexpr (kShape == kShapeTriangle) {
            const float corner = 2.0f * kTriangleSlope * static_cast<float>(step);
            passed(0u, 1, corner, true);
            passed(0x80000000u, 1, -corner, false);
        } else {
            if (heard) passed(0u, -1, 0.0f, true);
        }
        if (end < kBlock) {
            restart(end, e, phases[end], restarted, step, 0u, value);
            movePhases(phases, end, restarted - phases[end]);
            ph = restarted;
        } else {
            ph = phases[kBlock - 1];
        }
        start = end + 1;
    }
    phase = ph;
}

// The synced saw's, triangle's or sine's block without FM: the plain lines or sine, and with a
// restart, a jump or a corner the differences that band-limit them put in the delay's ring, and
// the block the delay gives out. False, with nothing changed, for any other block: FM, and the
// sine's block without a restart, which is the plain block.
[[gnu::always_inline]] inline bool Oscillator::syncedLinesBlock(float* out, OscInput input) {
    const bool sync = dsp->syncCount > 0;
    if ((shape == kShapeSine && !sync) || (input.fmAmount > 0.007f && fmSource != nullptr)) return false;
    const bool saw = shape == kShapeSaw;
    lookUpTable(clampPitch(input.pitch), input.pitch);
    const uint32_t step = tableStep_;
    const uint32_t ph = phase;
    uint32_t phases[kBlock];
    // The saw's jump and the triangle's lower corner lie where the phase wraps, its upper one half
    // a cycle on.
    if (sync || blockWraps(ph, step) || (!saw && blockWraps(ph + 0x80000000u, step))) {
        if (saw) plainSyncedPhases<kShapeSaw>(step, sync, tableWave_, phases);
        else if (shape == kShapeTriangle) plainSyncedPhases<kShapeTriangle>(step, sync, tableWave_, phases);
        else plainSyncedPhases<kShapeSine>(step, sync, tableWave_, phases);
        if (sync) dsp->syncCount = 0;
    } else {
        linePhases(ph, step, phases);
        phase = phases[kBlock - 1];
    }
    if (shape == kShapeSine) {
        baseWaveAt(tableWave_, phases, out);
        lastSample = out[kBlock - 1];
        delaySynced(out);
        return true;
    }
#if defined(__SSE2__) || defined(_M_X64)
    // The lines go straight into the delay's ring.
    __m128 lastFour = _mm_setzero_ps();
    const auto lines = [&](auto kSaw, int i) __attribute__((always_inline)) {
        return lastFour = linesFour<decltype(kSaw)::value>(phases + i);
    };
    if (saw) delayBlock(out, [&](int i) __attribute__((always_inline)) { return lines(std::true_type{}, i); });
    else delayBlock(out, [&](int i) __attribute__((always_inline)) { return lines(std::false_type{}, i); });
    lastSample = _mm_cvtss_f32(_mm_shuffle_ps(lastFour, lastFour, _MM_SHUFFLE(3, 3, 3, 3)));
#else
    if (saw) linesAt<true>(phases, out);
    else linesAt<false>(phases, out);
    lastSample = out[kBlock - 1];
    delaySynced(out);
#endif
    return true;
}

// FM, sample by sample, with or without sync (without FM, the synced shapes take
// syncedLinesBlock).
void Oscillator::renderTableModulated(float* out, OscInput input, float b) {
    const float x = clampPitch(input.pitch);
    const bool sync = syncToOther && dsp->syncCount > 0;
    const bool plain = syncToOther && shape != kShapeSine;
    const bool saw = shape == kShapeSaw;
    const float* ramp = base_waves::fractionRamp();
    int32_t* offsets = dsp->syncOffsets;
    // Brilliance (b) lifts the highs by adding the sample-to-sample difference, sample by sample
    // as the loop goes.
    float last = lastSample;
    const float amount = std::min(input.fmAmount, 1.0f);
    const float depthCube = amount * amount * amount;
    int k = static_cast<int>(64.0f * x + 60.0f + 64.0f * depthCube);
    if (k > 127 || k < 0) k = 127;
    const float* wave = tablePointers[k];
    const float p = pulsePeriod(*dsp, x);
    const uint32_t step = static_cast<uint32_t>(std::min(549755813888.0f / p, kMaxStep31));  // 2^39 / P
    // 2^31 x 0.5 of a phase step per sample at 44.1 kHz: the same deviation in hertz at any rate.
    const float depth = depthCube * 1073741824.0f * dsp->rateRatio;
    const float* source = fmSource;
    const bool heard = cyclesHeard();
    // The phase runs at 31 bits, so a wrap in either direction shows in bit 31.
    uint32_t ph = phase >> 1;
    // Compiled apart for the synced saw's and triangle's lines, so the base wave's loop carries
    // none of their jumps.
    const auto run = [&](auto linesType) __attribute__((always_inline)) {
        constexpr bool kLines = decltype(linesType)::value;
        const auto value = [&](uint32_t p) {
            if constexpr (kLines) return saw ? sawRamp(p) : triangleLines(p);
            else return baseWaveValue(wave, ramp, p);
        };
        for (int i = 0; i < kBlock; ++i, source += fmStride) {
            bool wrapped;
            const int64_t increment = int64_t{step} + modulation(depth, *source);
            const uint32_t before = ph;
            ph = advance31(ph, increment, wrapped);
            if (wrapped && heard) cycleEnded(wrapTime(i, ph, step >> 8));
            const int32_t e = sync ? syncEvent(offsets, i) : 0;
            const uint32_t restarted = e != 0 ? restartPhase(step, e) : 0u;
            // A sample that passes the saw's jump or the triangle's corner at the cycle's start
            // wraps; one that passes the triangle's other corner, at half the cycle, changes bit 30.
            const bool crosses = wrapped || (!saw && ((before ^ ph) & 0x40000000u) != 0);
            if (kLines && crosses && increment != 0 && !(e != 0 && increment < 0)) {
                // The saw's jump and the triangle's corners that this sample passed, either way;
                // a jump forwards falls, backwards it rises, and a corner bends the same way in
                // time whichever way the phase runs.
                const bool forwards = increment > 0;
                const uint32_t size = static_cast<uint32_t>(forwards ? increment : -increment);
                const float corner = 2.0f * kTriangleSlope * 2.0f * static_cast<float>(size);
                const auto passed = [&](uint32_t at, int order, float jump) __attribute__((always_inline)) {
                    const uint32_t past = (forwards ? ph - at : at - ph) & 0x7FFFFFFFu;
                    if (past >= size || (!forwards && past == 0) || (e != 0 && past <= restarted)) return;
                    addJump(i, static_cast<float>(past) / static_cast<float>(size), order, jump);
                };
                if (saw) {
                    passed(0u, 0, forwards ? -0.2f : 0.2f);
                } else {
                    passed(0u, 1, corner);
                    passed(0x40000000u, 1, -corner);
                }
            }
            if (e != 0) {
                restart(i, e, ph << 1, restarted << 1, step << 1, 0u, value);
                ph = restarted;
            }
            out[i] = brightened(value(ph << 1), last, b);
        }
    };
    if (plain) run(std::true_type{});
    else run(std::false_type{});
    if (sync) dsp->syncCount = 0;
    phase = ph << 1;
    lastSample = last;
}

// ---------------------------------------------------------------------------------------------
// Wavetables: the kernel over the mip level of the pitch (and the next, faded in near the top of
// its octave), or at low pitches with brilliance the raw level-0 samples with steepened
// transitions.

namespace {

using WavetableBlock = Oscillator::WavetableBlock;

// One level of the block's waves, mixed, from kCentre samples before the cycle's start to
// kTaps past its end, so the kernel never wraps an index.
void unrollLevel(const WavetableBlock& waves, const MipLevel& level, float* samples) {
    const uint32_t length = level.mask + 1u;
    const float* a = waves.first + level.offset;
    if (waves.second != nullptr) {
        const float* b = waves.second + level.offset;
        for (uint32_t j = 0; j < length + wk::kTaps; ++j) {
            const uint32_t index = (j - wk::kCentre) & level.mask;
            samples[j] = a[index] * waves.firstWeight + b[index] * waves.secondWeight;
        }
    } else {
        for (uint32_t j = 0; j < length + wk::kTaps; ++j) samples[j] = a[(j - wk::kCentre) & level.mask];
    }
}

template <class Body>
void withReader(const WavetableBlock& waves, bool raw, float steepness, const MipLevel* levels,
                const wk::MipBlend& blend, Body&& body) {
    if (raw) {
        if (waves.second != nullptr)
            body(RawRead<true>{waves.first, waves.second, waves.firstWeight, waves.secondWeight, steepness});
        else
            body(RawRead<false>{waves.first, nullptr, 1.0f, 0.0f, steepness});
        return;
    }
    float lower[kWaveCycle + wk::kTaps];
    const MipLevel& level = levels[blend.level];
    unrollLevel(waves, level, lower);
    if (blend.upperWeight > 0.0f) {
        float upper[kWaveCycle / 2 + wk::kTaps];
        const MipLevel& next = levels[blend.level + 1];
        unrollLevel(waves, next, upper);
        body(KernelRead<true>{{lower, level}, {upper, next}, blend.upperWeight});
    } else {
        body(KernelRead<false>{{lower, level}, {lower, level}, 0.0f});
    }
}

// The one or two waves of a block at wave position `wave` (-1..1), up to wave `cap`.
inline WavetableBlock wavesAt(const float* wavetable, float wave, int cap) {
    float position = (wave + 1.0f) * 32.0f;
    position = !(position > 0.0f) ? 0.0f : std::min(position, 64.0f);
    const int n = static_cast<int>(position);
    if (n >= cap) return {wavetable + cap * kWaveFloats, nullptr, 1.0f, 0.0f};
    const float second = position - static_cast<float>(n);
    return {wavetable + n * kWaveFloats, wavetable + (n + 1) * kWaveFloats, 1.0f - second, second};
}

}  // namespace

// The common block, inline in render: without FM, sync or brilliance's raw samples, the kernel
// windows. False, with nothing of the sound changed, for renderWavetable to play the block.
[[gnu::always_inline]] inline bool Oscillator::wavetableWindowBlock(float* out, OscInput input) {
    const float x = clampPitch(input.pitch);
    checkCachedRate(std::bit_cast<uint32_t>(dsp->sampleRate));
    const uint32_t step = stepOf(x);
    if (step < brillianceThreshold || (syncToOther && dsp->syncCount > 0) ||
        (input.fmAmount > 0.0f && fmSource != nullptr))
        return false;
    waves_ = wavesAt(wavetable, input.wave, maxWave);
    return renderKernelWindow(out, mipBlendOf(x), step);
}

void Oscillator::renderWavetable(float* out, OscInput input) {
    const float x = clampPitch(input.pitch);
    const uint32_t step = phaseStep(*dsp, x);
    const wk::MipBlend blend = wk::mipBlend(*dsp, x);
    const bool fm = input.fmAmount > 0.0f && fmSource != nullptr;

    // With FM the whole table is open whatever the limit.
    const WavetableBlock waves = wavesAt(wavetable, input.wave, fm ? 63 : maxWave);

    const bool raw = step < brillianceThreshold;
    float steepness = 1.0f;
    if (raw) {
        const float w =
            std::min(static_cast<float>(brillianceThreshold - step) * (1.0f / 134217728.0f) / dsp->rateRatio, 1.0f);
        steepness = std::max(w * w * brilliance * 256.0f, 1.0f);
    }
    const bool sync = syncToOther && dsp->syncCount > 0 && !raw;
    const float amount = std::min(input.fmAmount, 1.0f);
    const float depth = fm ? amount * amount * amount * 2147483648.0f * dsp->rateRatio : 0.0f;
    int32_t* offsets = dsp->syncOffsets;

    if (sync && !fm && wavetableRestarts(out, waves, blend, step)) return;
    withReader(waves, raw, steepness, dsp->mipLevels, blend, [&](const auto& read) {
        if (sync) {
            // Sync runs at 32 bits; the restart replaces the cycle ends. The derivatives come from
            // reads an eighth of the level's samples apart.
            const uint32_t spacing = 1u << (dsp->mipLevels[blend.level].indexShift - 3);
            const float* source = fmSource;
            uint32_t ph = phase;
            for (int i = 0; i < kBlock; ++i) {
                if (fm) {
                    ph += step + static_cast<uint32_t>(truncatedModulation(depth, *source));
                    source += fmStride;
                } else {
                    ph += step;
                }
                const int32_t e = syncEvent(offsets, i);
                if (e != 0) {
                    const uint32_t restarted = restartPhase(step, e);
                    restart(i, e, ph, restarted, step, spacing, read);
                    ph = restarted;
                }
                out[i] = read(ph);
            }
            phase = ph;
            dsp->syncCount = 0;
            return;
        }
        uint32_t phases[kBlock];
        bool wrapped[kBlock];
        uint32_t divisor;
        if (fm) {
            // 31 bits, so a wrap in either direction shows in bit 31.
            const float* source = fmSource;
            const uint32_t half = step >> 1;
            const float halfDepth = depth * 0.5f;
            uint32_t ph = phase >> 1;
            for (int i = 0; i < kBlock; ++i, source += fmStride) {
                ph = advance31(ph, int64_t{half} + truncatedModulation(halfDepth, *source), wrapped[i]);
                phases[i] = ph;
            }
            phase = ph << 1;
            divisor = step >> 9;
        } else {
            uint32_t ph = phase;
            for (int i = 0; i < kBlock; ++i) {
                ph += step;
                phases[i] = ph;
                wrapped[i] = ph < step;
            }
            phase = ph;
            divisor = step >> 8;
        }
        if (fm) {
            uint32_t full[kBlock];
            for (int i = 0; i < kBlock; ++i) full[i] = phases[i] << 1;
            readBlock(read, full, out);
        } else {
            readBlock(read, phases, out);
        }
        if (!cyclesHeard()) return;
        for (int i = 0; i < kBlock; ++i)
            if (wrapped[i]) cycleEnded(wrapTime(i, phases[i], divisor));
    });
}

namespace {

// Kernel reads of one level from two stretches of it: the early one, which the phases before a
// block's first restart reach, and the late one, from the cycle's start on.
struct StretchReads {
    KernelPosition at;
    uint32_t shift;
    const float* stretches[2];
    uint32_t from[2];  // the phase each stretch starts at

    // Sixteen reads at `phases`, each from the late stretch where `late` holds it. Where there is
    // SSE2 the rows, fractions and taps are worked out four at a time: a sample's place in its
    // stretch, ((start + (p - start)) >> shift) - (start >> shift) with the sum in 64 bits, is
    // the difference's high part plus the carry of the low parts' sum.
    void read(const uint32_t* phases, const bool* late, float* out) const {
        const wk::Row* rows[kBlock];
        float fractions[kBlock];
        const float* taps[kBlock];
#if defined(__SSE2__) || defined(_M_X64)
        static_assert(sizeof(const float*) == 8 && sizeof(wk::Row) == 128 && sizeof(bool) == 1);
        const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
        const __m128i rowCount = _mm_cvtsi32_si128(static_cast<int>(at.rowShift));
        const __m128i low = _mm_set1_epi32(static_cast<int32_t>((1u << shift) - 1u));
        const __m128i fractionMask = _mm_set1_epi32(static_cast<int32_t>((1u << at.rowShift) - 1u));
        const __m128i early = _mm_set1_epi32(static_cast<int32_t>(from[0]));
        const __m128i lateStart = _mm_set1_epi32(static_cast<int32_t>(from[1]));
        const auto address = [](const void* p) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)); };
        const __m128i earlyBase = _mm_set1_epi64x(address(stretches[0]));
        const __m128i lateBase = _mm_set1_epi64x(address(stretches[1]));
        const __m128i rowBase = _mm_set1_epi64x(address(at.rows));
        const auto pick = [](__m128i mask, __m128i a, __m128i b) {
            return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
        };
        for (int i = 0; i < kBlock; i += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phases + i));
            int32_t flags;
            std::memcpy(&flags, late + i, 4);
            const __m128i bytes = _mm_cvtsi32_si128(flags);
            const __m128i words = _mm_unpacklo_epi8(bytes, bytes);
            const __m128i mask = _mm_cmpgt_epi32(_mm_unpacklo_epi16(words, words), _mm_setzero_si128());
            const __m128i start = pick(mask, early, lateStart);
            const __m128i d = _mm_sub_epi32(p, start);
            const __m128i carry = _mm_srl_epi32(_mm_add_epi32(_mm_and_si128(start, low), _mm_and_si128(d, low)), count);
            const __m128i place = _mm_add_epi32(_mm_srl_epi32(d, count), carry);
            const __m128i index = _mm_and_si128(_mm_srl_epi32(p, rowCount), _mm_set1_epi32(wk::kRows - 1));
            _mm_storeu_ps(fractions + i,
                          _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(p, fractionMask)), _mm_set1_ps(at.rest)));
            for (int half = 0; half < 2; ++half) {
                const __m128i lanes = half == 0 ? _mm_unpacklo_epi32(place, _mm_setzero_si128())
                                                : _mm_unpackhi_epi32(place, _mm_setzero_si128());
                const __m128i wide = half == 0 ? _mm_unpacklo_epi32(mask, mask) : _mm_unpackhi_epi32(mask, mask);
                const __m128i row = half == 0 ? _mm_unpacklo_epi32(index, _mm_setzero_si128())
                                              : _mm_unpackhi_epi32(index, _mm_setzero_si128());
                _mm_storeu_si128(reinterpret_cast<__m128i*>(taps + i + 2 * half),
                                 _mm_add_epi64(pick(wide, earlyBase, lateBase), _mm_slli_epi64(lanes, 2)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + i + 2 * half),
                                 _mm_add_epi64(rowBase, _mm_slli_epi64(row, 7)));
            }
        }
#else
        for (int i = 0; i < kBlock; ++i) {
            const uint32_t p = phases[i], start = from[late[i] ? 1 : 0];
            rows[i] = &at.row(p);
            fractions[i] = at.fraction(p);
            taps[i] = stretches[late[i] ? 1 : 0] + (((uint64_t{start} + (p - start)) >> shift) - (start >> shift));
        }
#endif
        wk::kernelBlock(rows, fractions, taps, out);
    }
};

// The block's strongest partials between the partial table's frequencies, by what the restart's
// series leaves of them (their amplitude times the frequency to the fourth), at most
// kTopPartials; the reads around a restart lie `spacing` apart, `scale` their steps a sample.
// Returns how many.
int findTopPartials(const Oscillator::WavetableBlock& waves, const wk::MipBlend& blend, uint32_t step,
                    uint32_t spacing, float scale, Oscillator::TopPartial* top) {
    namespace sp = wave_spectra;
    constexpr int kMost = Oscillator::kTopPartials;
    if (step == 0 || blend.level >= sp::kLevels) return 0;
    const float cycles = static_cast<float>(step) * (1.0f / 4294967296.0f);  // of the fundamental, a sample
    const float lowest = static_cast<float>(ps::kPartialLowest) / ps::kRows;
    const float highest = static_cast<float>(ps::kPartialLowest + ps::kPartialFrequencies - 1) / ps::kRows;
    const int first = std::max(static_cast<int>(std::ceil(lowest / cycles)), 1);
    const int last = std::min(static_cast<int>(highest / cycles - 0.001f), sp::harmonicsOf(blend.level));
    // The waves' harmonics, each weighing its wave's and its level's share.
    const sp::Harmonic* sources[4];
    float weights[4];
    int counts[4];
    int sourceCount = 0;
    const bool upper = blend.upperWeight > 0.0f;
    for (int l = 0; l < (upper ? 2 : 1); ++l) {
        const float share = l == 0 ? (upper ? 1.0f - blend.upperWeight : 1.0f) : blend.upperWeight;
        for (int w = 0; w < 2; ++w) {
            const float* wave = w == 0 ? waves.first : waves.second;
            if (wave == nullptr) continue;
            sources[sourceCount] = sp::harmonics(wave, blend.level + l);
            weights[sourceCount] = share * (w == 0 ? waves.firstWeight : waves.secondWeight);
            counts[sourceCount++] = sp::harmonicsOf(blend.level + l);
        }
    }
    int found = 0;
    float scores[kMost] = {};
    for (int k = first; k <= last; ++k) {
        float re = 0.0f, im = 0.0f;
        for (int n = 0; n < sourceCount; ++n) {
            if (k > counts[n]) continue;
            re += weights[n] * sources[n][k - 1].re;
            im += weights[n] * sources[n][k - 1].im;
        }
        const float power = re * re + im * im;
        const float k2 = static_cast<float>(k * k);
        const float score = power * (k2 * k2) * (k2 * k2);
        if (!(power > 1e-14f)) continue;
        int at = found;
        while (at > 0 && scores[at - 1] < score) --at;
        if (at >= kMost) continue;
        for (int n = std::min(found, kMost - 1); n > at; --n) {
            scores[n] = scores[n - 1];
            top[n] = top[n - 1];
        }
        scores[at] = score;
        top[at].harmonic = static_cast<uint32_t>(k);
        top[at].re = re;
        top[at].im = im;
        found = std::min(found + 1, kMost);
    }
    // A partial whose series would leave under a hundredth of the strongest one's is left to it.
    while (found > 1 && scores[found - 1] < 1e-4f * scores[0]) --found;
    for (int n = 0; n < found; ++n) {
        Oscillator::TopPartial& p = top[n];
        const float position = static_cast<float>(p.harmonic) * cycles * ps::kRows - ps::kPartialLowest;
        const int f = std::min(static_cast<int>(position), ps::kPartialFrequencies - 2);
        p.rows = ps::partialRows() + f;
        p.v = position - static_cast<float>(f);
        // What derivativesOf makes of the partial alone, from its five reads `spacing` apart.
        float c, s;
        turnOf(p.harmonic * spacing, c, s);
        const float s2 = 2.0f * s * c, c2 = 2.0f * c * c - 1.0f;
        p.a1 = (16.0f * s - 2.0f * s2) * (1.0f / 12.0f) * scale;
        p.a2 = (32.0f * c - 2.0f * c2 - 30.0f) * (1.0f / 12.0f) * scale * scale;
        p.a3 = (s2 - 2.0f * s) * scale * scale * scale;
    }
    return found;
}

}  // namespace

// The top partials of the block's waves, level and pitch: those of the last block with restarts
// while these stay (a held note's), else found afresh.
const Oscillator::TopPartials& Oscillator::topPartials(const WavetableBlock& waves, const wk::MipBlend& blend,
                                                       uint32_t step, uint32_t spacing, float scale) {
    TopPartials& t = topPartials_;
    if (t.first != waves.first || t.second != waves.second || t.firstWeight != waves.firstWeight ||
        t.upperWeight != blend.upperWeight || t.level != blend.level || t.step != step) {
        t.first = waves.first;
        t.second = waves.second;
        t.firstWeight = waves.firstWeight;
        t.upperWeight = blend.upperWeight;
        t.level = blend.level;
        t.step = step;
        t.count = findTopPartials(waves, blend, step, spacing, scale, t.partials);
    }
    return t;
}

// A synced wavetable block without FM: its samples and each restart's derivatives, read as the
// sync path below reads them, from the stretches of the levels that they reach rather than from
// whole levels. False, with nothing changed, when a stretch is longer than the kernel's window
// (phase steps of several level samples a sample); the sync path below then plays the block.
bool Oscillator::wavetableRestarts(float* out, const WavetableBlock& waves, const wk::MipBlend& blend, uint32_t step) {
    int32_t* offsets = dsp->syncOffsets;
    int first = 0;  // the first restart's sample
    while (first < kBlock && offsets[first] <= 0) ++first;
    if (first == kBlock) return false;
    const MipLevel* levels = dsp->mipLevels + blend.level;
    const uint32_t spacing = 1u << (levels[0].indexShift - 3);
    const int count = blend.upperWeight > 0.0f ? 2 : 1;
    // Before the first restart the phases run on from the block's; after each restart they start
    // again within a step of the cycle's start. The derivatives reach two spacings either way.
    const uint32_t reach = 2 * spacing;
    const uint32_t from[2] = {phase - reach, 0u - reach};
    const uint64_t span[2] = {uint64_t(first + 1) * step + 2 * reach, uint64_t(kBlock - first) * step + 2 * reach};
    alignas(32) float windows[2][2][wk::kWindow + 8];
    StretchReads reads[2] = {{KernelPosition(levels[0], kernelRows), levels[0].indexShift, {}, {from[0], from[1]}},
                             {KernelPosition(levels[1], kernelRows), levels[1].indexShift, {}, {from[0], from[1]}}};
    for (int l = 0; l < count; ++l) {
        for (int k = 0; k < 2; ++k) {
            reads[l].stretches[k] = wk::levelStretch(waves, levels[l], from[k], span[k], windows[l][k]);
            if (reads[l].stretches[k] == nullptr) return false;
        }
    }

    struct Restart {
        int i;
        int32_t event;
        uint32_t at;  // the old wave's phase at the restart
    };
    Restart restarts[kBlock];
    int restartCount = 0;
    uint32_t phases[kBlock];
    bool late[kBlock];
    uint32_t ph = phase;
    for (int i = 0; i < kBlock; ++i) {
        ph += step;
        const int32_t e = syncEvent(offsets, i);
        if (e != 0) {
            const uint32_t restarted = restartPhase(step, e);
            restarts[restartCount++] = {i, e, ph - restarted};
            ph = restarted;
        }
        phases[i] = ph;
        late[i] = i >= first;
    }
    phase = ph;
    dsp->syncCount = 0;

    // Every read is the lower level's, and where the next one fades in, moved towards it.
    const auto readBoth = [&](const uint32_t* at, const bool* fromLate, float* values) {
        reads[0].read(at, fromLate, values);
        if (count == 2) {
            float upper[kBlock];
            reads[1].read(at, fromLate, upper);
            for (int i = 0; i < kBlock; ++i) values[i] += (upper[i] - values[i]) * blend.upperWeight;
        }
    };
    readBoth(phases, late, out);
    const float scale = static_cast<float>(step) / static_cast<float>(spacing);
    const TopPartials& top = topPartials(waves, blend, step, spacing, scale);
    for (int r = 0; r < restartCount; ++r) {
        // The old wave's five reads around the restart, then the new one's around its start (the
        // rest of the sixteen repeat the last).
        uint32_t at[kBlock];
        bool fromLate[kBlock];
        for (int j = 0; j < kBlock; ++j) {
            const int n = std::min(j, 9);
            at[j] = (n < 5 ? restarts[r].at : 0u) + static_cast<uint32_t>(n % 5 - 2) * spacing;
            fromLate[j] = n >= 5 || r > 0;
        }
        float values[kBlock];
        readBoth(at, fromLate, values);
        float before[ps::kOrders], after[ps::kOrders], jumps[ps::kOrders];
        derivativesOf({values[0], values[1], values[2], values[3], values[4]}, scale, before);
        derivativesOf({values[5], values[6], values[7], values[8], values[9]}, scale, after);
        for (int m = 0; m < ps::kOrders; ++m) jumps[m] = after[m] - before[m];
        const float since = sinceEvent(restarts[r].event);
        if (top.count == 0) {
            addJumps(restarts[r].i, since, jumps);
            continue;
        }
        // The top partials' jumps J = z (1 - e^(i k theta)), theta the old wave's phase: each
        // starts afresh exactly, and the series takes out what the reads measured of it.
        float cosines[4], sines[4];
        const uint32_t old = restarts[r].at;
#if defined(__SSE2__) || defined(_M_X64)
        static_assert(kTopPartials <= 4);
        alignas(16) uint32_t turns[4] = {};
        for (int n = 0; n < top.count; ++n) turns[n] = top.partials[n].harmonic * old;
        const __m128i phases = _mm_load_si128(reinterpret_cast<const __m128i*>(turns));
        _mm_storeu_ps(sines, sinesOf(phases));
        _mm_storeu_ps(cosines, sinesOf(_mm_add_epi32(phases, _mm_set1_epi32(1 << 30))));
#else
        for (int n = 0; n < top.count; ++n) turnOf(top.partials[n].harmonic * old, cosines[n], sines[n]);
#endif
        PartialTaps taps;
        for (int n = 0; n < top.count; ++n) {
            const TopPartial& p = top.partials[n];
            const float jr = p.re * (1.0f - cosines[n]) + p.im * sines[n];
            const float ji = p.im * (1.0f - cosines[n]) - p.re * sines[n];
            jumps[0] -= jr;
            jumps[1] += ji * p.a1;
            jumps[2] -= jr * p.a2;
            jumps[3] += ji * p.a3;
            setPartialTaps(taps, n, p.rows, p.v, since, jr, ji);
        }
        addJumps(restarts[r].i, since, jumps);
        addPartialsTaps(stepRing, jumpTaps(restarts[r].i), taps, top.count, wideCorrections());
    }
    return true;
}

// The common case (no FM, no sync, no brilliance path): the kernel windows of the level, or of it
// and the next one where that fades in. Inline in wavetableWindowBlock, its one caller.
[[gnu::always_inline]] inline bool Oscillator::renderKernelWindow(float* out, const wk::MipBlend& blend,
                                                                  uint32_t step) {
    const MipLevel* levels = dsp->mipLevels + blend.level;
    if (!(blend.upperWeight > 0.0f ? wk::blendBlockHere(kernelRows, waves_, levels[0], levels[1], blend.upperWeight,
                                                        phase, step, out)
                                   : wk::levelBlockHere(kernelRows, waves_, levels[0], phase, step, out)))
        return false;
    const uint32_t start = phase;
    phase += static_cast<uint32_t>(kBlock) * step;
    if (!cyclesHeard() || !blockWraps(start, step)) return true;
    uint32_t ph = start;
    for (int i = 0; i < kBlock; ++i) {
        ph += step;
        if (ph < step) cycleEnded(wrapTime(i, ph, step >> 8));
    }
    return true;
}

