#include "engine/oscillators/WavetableKernel.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "engine/oscillators/KaiserWindow.h"
#include "engine/support/WidePaths.h"

namespace wavetable_kernel {
namespace {

// A Kaiser-windowed sinc: cut-off 0.42 of the level's sample rate, beta 10. Flat within 0.2 dB
// to 0.3, below -95 dB from 0.65 (where the images of harmonics up to 0.35 fall).
constexpr double kCutoff = 0.42;
constexpr double kBeta = 10.0;

// The normalised taps for a read position `fraction` of a sample after the addressed one.
void tapsAt(double fraction, double* taps) {
    constexpr double kPi = 3.141592653589793;
    constexpr double half = kTaps / 2.0;
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k) {
        const double t = double(k - kCentre) - fraction;  // from the read position
        const double x = 2.0 * kPi * kCutoff * t;
        taps[k] = (x == 0.0 ? 1.0 : std::sin(x) / x) * kaiser::window(t / half, kBeta);
        sum += taps[k];
    }
    for (int k = 0; k < kTaps; ++k) taps[k] *= 0.25 / sum;
}

struct Table {
    Row rows[kRows];
    Table() {
        double here[kTaps], next[kTaps];
        tapsAt(0.0, next);
        for (int j = 0; j < kRows; ++j) {
            std::copy(next, next + kTaps, here);
            tapsAt(double(j + 1) / kRows, next);
            for (int k = 0; k < kTaps; ++k) {
                rows[j].taps[k] = static_cast<float>(here[k]);
                rows[j].slopes[k] = static_cast<float>(next[k] - here[k]);
            }
        }
    }
};

constexpr int kBlock = kControlBlock;

// The stretch of a level a block reads: from sample `start` (kCentre before the block's first
// phase, wrapped), `span` samples, at most kWindow.
struct Stretch {
    uint32_t start;
    uint32_t span;
    uint32_t steps;  // eight samples each: the longest stretch the block's step reads, rounded up
    bool inPlace;    // one wave, not wrapping: read where it lies
};

inline bool stretchOf(const LevelWaves& waves, const MipLevel& level, uint32_t phase, uint32_t step, Stretch& s) {
    const uint32_t shift = level.indexShift;
    const uint64_t span = ((uint64_t{phase} + uint64_t{kBlock} * step) >> shift) - (phase >> shift) + kTaps;
    if (span > kWindow) return false;
    s.start = ((phase >> shift) - kCentre) & level.mask;
    s.span = static_cast<uint32_t>(span);
    s.steps = static_cast<uint32_t>((((uint64_t{kBlock} * step) >> shift) + 1 + kTaps + 7) >> 3);
    s.inPlace = waves.second == nullptr && s.start + s.span <= level.mask + 1u;
    return true;
}

#if ZARVO_WIDE_PATHS
// Eight samples from sample `at`: sample j's eight sums in one register; two rounds of
// horizontal adds pair them as kernelSum does ((s0 + s1) + (s2 + s3), likewise 4..7), and the
// halves' sum is kernelSum's last addition, so the results are kernelSum's exactly. No FMA.
// rowOf(i) and tapsOf(i) give sample i's row and first tap.
template <class RowOf, class TapsOf>
[[gnu::target("avx"), gnu::always_inline]] inline __m256 eightSums(RowOf rowOf, const float* u, TapsOf tapsOf, int at) {
    __m256 p[8];
    // Unrolled, so the eight sums stay in registers on their way to the pairing rounds.
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        const Row& r = rowOf(at + j);
        const float* t = tapsOf(at + j);
        const __m256 f = _mm256_broadcast_ss(u + at + j);
        const __m256 low = _mm256_add_ps(_mm256_load_ps(r.taps), _mm256_mul_ps(f, _mm256_load_ps(r.slopes)));
        const __m256 high = _mm256_add_ps(_mm256_load_ps(r.taps + 8), _mm256_mul_ps(f, _mm256_load_ps(r.slopes + 8)));
        p[j] = _mm256_add_ps(_mm256_mul_ps(low, _mm256_loadu_ps(t)), _mm256_mul_ps(high, _mm256_loadu_ps(t + 8)));
    }
    const __m256 a = _mm256_hadd_ps(_mm256_hadd_ps(p[0], p[1]), _mm256_hadd_ps(p[2], p[3]));
    const __m256 b = _mm256_hadd_ps(_mm256_hadd_ps(p[4], p[5]), _mm256_hadd_ps(p[6], p[7]));
    const __m256 low = _mm256_permute2f128_ps(a, b, 0x20);   // sums 0..3 of the eight samples
    const __m256 high = _mm256_permute2f128_ps(a, b, 0x31);  // sums 4..7
    return _mm256_add_ps(low, high);
}

template <class RowOf, class TapsOf>
[[gnu::target("avx"), gnu::always_inline]] inline void eightSamples(RowOf rowOf, const float* u, TapsOf tapsOf, int at,
                                                                    float* out) {
    _mm256_storeu_ps(out + at, eightSums(rowOf, u, tapsOf, at));
}

// v kept apart from the sum it feeds: with AVX-512 the compiler may fuse a product and a sum into
// one FMA, which rounds once, so the sums would differ from the SSE step's.
[[gnu::always_inline]] inline __m128 unfused(__m128 v) {
    asm("" : "+v"(v));
    return v;
}
[[gnu::target("avx"), gnu::always_inline]] inline __m256 unfused(__m256 v) {
    asm("" : "+v"(v));
    return v;
}
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 unfused(__m512 v) {
    asm("" : "+v"(v));
    return v;
}

// Lanes of a and b as _mm512_shuffle_f32x4 picks them (GCC 12's form reads an undefined vector,
// which -Werror refuses; the full mask leaves none of `a` in the result).
template <int Lanes>
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 lanesOf(__m512 a, __m512 b) {
    return _mm512_mask_shuffle_f32x4(a, __mmask16(0xFFFF), a, b, Lanes);
}

// hadd of x and y within each 128-bit lane, at 512 bits.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 pairs(__m512 x, __m512 y) {
    return _mm512_add_ps(_mm512_shuffle_ps(x, y, 0x88), _mm512_shuffle_ps(x, y, 0xDD));
}

// A sample's sixteen products: its row at fraction f times the sixteen window samples from t.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 products512(const Row& r, float f, const float* t) {
    const __m512 fs = _mm512_set1_ps(f);
    const __m512 taps = _mm512_add_ps(_mm512_load_ps(r.taps), unfused(_mm512_mul_ps(fs, _mm512_load_ps(r.slopes))));
    return _mm512_mul_ps(taps, _mm512_loadu_ps(t));
}

// A block's rows and first taps worked out sample by sample in general registers, which the
// kernel's vector work leaves idle, and read through addressing; from vectors each would cost an
// extract or two on the vector ports. Below the level's sample, phase + n step has the bits of
// low + n step (low: those bits of the phase): the row is its bits from rowShift up, the first tap
// its sample's offset from the window's start.
struct Walk {
    const char* rowBase;
    const float* window;
    const float* u;
    uint64_t at;
    uint64_t step;
    uint32_t rowCount;  // to a row's byte offset: a row is 128 bytes
    uint32_t sampleCount;
    Walk(const Row* rows, const float* w, const float* fractions, uint32_t phase, uint32_t s, uint32_t indexShift)
        : rowBase(reinterpret_cast<const char*>(rows)),
          window(w),
          u(fractions),
          at(phase & ((1u << indexShift) - 1u)),
          step(s),
          rowCount(indexShift - kRowBits - 7),
          sampleCount(indexShift) {}
    [[gnu::target("avx512f,bmi2"), gnu::always_inline]] __m512 products(int j) {
        at += step;
        const Row& r = *reinterpret_cast<const Row*>(rowBase + ((at >> rowCount) & ((kRows - 1) << 7)));
        return products512(r, u[j], window + (at >> sampleCount));
    }
};

// A block of sixteen samples with AVX-512, the sums in kernelSum's order. A sample's sixteen
// products lie in one vector; two samples' halves are added in one step, so each vector holds two
// samples' first sums (taps k and k + 8). The pairing rounds are what hadd does within each 128-bit
// lane, done with shuffles at 512 bits (no 512-bit hadd, and hadd is several micro-ops besides).
// Sample m sits with sample m + 4, and m + 8 with m + 12, so the sums come out in order.
template <class Samples>
[[gnu::target("avx512f,avx512dq,avx512vl,bmi2"), gnu::always_inline]] inline __m512 sixteenSums512(Samples& samples) {
    __m512 p[16];
#pragma GCC unroll 16
    for (int j = 0; j < 16; ++j) p[j] = samples.products(j);
    // q[m]: samples m and m + 4 (m < 4), 8 + m and 12 + m (m >= 4), each's eight first sums
    __m512 q[8];
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) {
        const __m512 a = p[(m & 3) + (m & 4) * 2], b = p[(m & 3) + (m & 4) * 2 + 4];
        q[m] = _mm512_add_ps(lanesOf<0x44>(a, b), lanesOf<0xEE>(a, b));
    }
    const __m512 low = pairs(pairs(q[0], q[1]), pairs(q[2], q[3]));   // lanes: 0..3 first, last half; 4..7 so
    const __m512 high = pairs(pairs(q[4], q[5]), pairs(q[6], q[7]));  // 8..15 likewise
    return _mm512_add_ps(lanesOf<0x88>(low, high), lanesOf<0xDD>(low, high));
}

[[gnu::target("avx")]] void kernelBlockAvx(const Row* const* rows, const float* u, const float* const* taps,
                                           float* out) {
    for (int i = 0; i < kBlock; i += 8)
        eightSamples([&](int n) -> const Row& { return *rows[n]; }, u, [&](int n) { return taps[n]; }, i, out);
}

static_assert(sizeof(Row) == 128, "a row's byte offset is its index shifted by 7");

// A block's rows, first taps and fractions.
struct Positions {
    alignas(32) const void* rowAt[kBlock];
    alignas(32) const void* taps[kBlock];
    alignas(32) float u[kBlock];
};
struct RowAt {
    const Positions& p;
    const Row& operator()(int n) const { return *static_cast<const Row*>(p.rowAt[n]); }
};
struct TapsAt {
    const Positions& p;
    const float* operator()(int n) const { return static_cast<const float*>(p.taps[n]); }
};

// The positions of windowBlock several samples at a time in vectors. Below the level's sample,
// phase + n step has the bits of low + n step (low: those bits of `phase`), which 64-bit lanes
// hold whole: the row is its bits from rowShift up, the first tap its sample's offset from the
// window's start.
[[gnu::target("avx2"), gnu::always_inline]] inline void positionsOf(const Row* rows, const float* window, uint32_t phase,
                                                                    uint32_t step, uint32_t indexShift, Positions& p) {
    const uint32_t rowShift = indexShift - kRowBits;
    const __m128i rowCount = _mm_cvtsi32_si128(static_cast<int>(rowShift - 7));  // a row is 128 bytes
    const __m128i sampleCount = _mm_cvtsi32_si128(static_cast<int>(indexShift));
    const __m256i rowMask = _mm256_set1_epi64x((kRows - 1) << 7);
    const __m256i rowBase = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(rows)));
    const __m256i windowBase = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(window)));
    const __m256i steps = _mm256_set1_epi64x(step);
    const __m256i fourSteps = _mm256_set1_epi64x(4 * uint64_t{step});
    __m256i at = _mm256_add_epi64(_mm256_set1_epi64x(phase & ((1u << indexShift) - 1u)),
                                  _mm256_mul_epu32(_mm256_setr_epi64x(1, 2, 3, 4), steps));
#pragma GCC unroll 4
    for (int i = 0; i < kBlock; i += 4) {
        const __m256i row = _mm256_and_si256(_mm256_srl_epi64(at, rowCount), rowMask);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p.rowAt + i), _mm256_add_epi64(rowBase, row));
        const __m256i tap = _mm256_slli_epi64(_mm256_srl_epi64(at, sampleCount), 2);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p.taps + i), _mm256_add_epi64(windowBase, tap));
        at = _mm256_add_epi64(at, fourSteps);
    }
    // The fractions from the 32-bit phases.
    const __m256i fractionMask = _mm256_set1_epi32(static_cast<int>((1u << rowShift) - 1u));
    const __m256 rest = _mm256_set1_ps(std::bit_cast<float>((127u - rowShift) << 23));
    const __m256i first = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(phase)),
                                           _mm256_mullo_epi32(_mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8),
                                                              _mm256_set1_epi32(static_cast<int>(step))));
    const __m256i second = _mm256_add_epi32(first, _mm256_set1_epi32(static_cast<int>(8 * step)));
    _mm256_store_ps(p.u, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(first, fractionMask)), rest));
    _mm256_store_ps(p.u + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(second, fractionMask)), rest));
}

// windowBlock with the positions worked out several samples a step, and eightSamples' sums.
[[gnu::target("avx2"), gnu::always_inline]] inline void windowSteps(const Row* rows, const float* window, uint32_t phase,
                                                                    uint32_t step, uint32_t indexShift, float* out) {
    Positions p;
    positionsOf(rows, window, phase, step, indexShift, p);
#pragma GCC unroll 2
    for (int i = 0; i < kBlock; i += 8) _mm256_storeu_ps(out + i, eightSums(RowAt{p}, p.u, TapsAt{p}, i));
}

// The block's sixteen fractions from the 32-bit phases, as positionsOf works them out (the masked
// conversion: GCC 12's plain one reads an undefined vector).
[[gnu::target("avx512f"), gnu::always_inline]] inline void fractions512(uint32_t phase, uint32_t step,
                                                                        uint32_t indexShift, float* u) {
    static_assert(kBlock == 16, "one vector of fractions a block");
    const uint32_t rowShift = indexShift - kRowBits;
    const __m512i phases = _mm512_add_epi32(
        _mm512_set1_epi32(static_cast<int>(phase)),
        _mm512_mullo_epi32(_mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16),
                           _mm512_set1_epi32(static_cast<int>(step))));
    const __m512i fraction = _mm512_and_si512(phases, _mm512_set1_epi32(static_cast<int>((1u << rowShift) - 1u)));
    _mm512_store_ps(u, _mm512_mul_ps(_mm512_mask_cvtepi32_ps(_mm512_setzero_ps(), __mmask16(0xFFFF), fraction),
                                     _mm512_set1_ps(std::bit_cast<float>((127u - rowShift) << 23))));
}

[[gnu::target("avx512f,avx512dq,avx512vl,bmi2"), gnu::always_inline]] inline void windowSteps512(const Row* rows,
                                                                                           const float* window,
                                                                                           uint32_t phase,
                                                                                           uint32_t step,
                                                                                           uint32_t indexShift,
                                                                                           float* out) {
    alignas(64) float u[kBlock];
    fractions512(phase, step, indexShift, u);
    Walk walk(rows, window, u, phase, step, indexShift);
    _mm512_storeu_ps(out, sixteenSums512(walk));
}

// mixWaves eight samples a step, then four.
[[gnu::target("avx2"), gnu::always_inline]] inline void mixWavesAvx2(float* __restrict out, const float* __restrict a,
                                                                     const float* b, uint32_t from, uint32_t n,
                                                                     float wa, float wb) {
    uint32_t j = 0;
    if (b == nullptr) {
        for (; j + 8 <= n; j += 8) _mm256_storeu_ps(out + j, _mm256_loadu_ps(a + j));
        if (j < n) _mm_storeu_ps(out + j, _mm_loadu_ps(a + j));
        if (j + 4 < n) _mm_storeu_ps(out + j + 4, _mm_loadu_ps(a + j + 4));
        return;
    }
    const float* bb = b + from;
    const __m256 va = _mm256_set1_ps(wa), vb = _mm256_set1_ps(wb);
    for (; j + 8 <= n; j += 8)
        _mm256_storeu_ps(out + j, _mm256_add_ps(unfused(_mm256_mul_ps(_mm256_loadu_ps(a + j), va)),
                                                unfused(_mm256_mul_ps(_mm256_loadu_ps(bb + j), vb))));
    for (; j < n; j += 4)
        _mm_storeu_ps(out + j, _mm_add_ps(unfused(_mm_mul_ps(_mm_loadu_ps(a + j), _mm256_castps256_ps128(va))),
                                          unfused(_mm_mul_ps(_mm_loadu_ps(bb + j), _mm256_castps256_ps128(vb)))));
}

[[gnu::target("avx2")]] void windowBlockAvx2(const Row* rows, const float* window, uint32_t phase, uint32_t step,
                                             uint32_t indexShift, float* out) {
    windowSteps(rows, window, phase, step, indexShift, out);
}

[[gnu::target("avx512f,avx512dq,avx512vl,bmi2")]] void windowBlockAvx512(const Row* rows, const float* window,
                                                                    uint32_t phase, uint32_t step, uint32_t indexShift,
                                                                    float* out) {
    windowSteps512(rows, window, phase, step, indexShift, out);
}

// The stretch s of a level of eight samples or more copied eight samples a step, as many steps
// whatever its length and wherever it wraps, so the count changes only with the pitch: copied in
// runs split at the wrap, the loops' ends were mispredicted in most blocks, which cost more than
// the copy's loads. A step reads the eight samples from its start (those past the level's end lie
// inside the wave's 256 floats) and takes the lanes past the end from the level's first eight
// samples, rotated into place; the waves are mixed as mixWavesAvx2 mixes them.
template <bool kTwo>
[[gnu::target("avx2"), gnu::always_inline]] inline void stepwiseStretchAvx2(const float* a, const float* b,
                                                                            uint32_t length, const Stretch& s,
                                                                            float wa, float wb, float* window) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 headA = _mm256_loadu_ps(a);
    const __m256 headB = kTwo ? _mm256_loadu_ps(b) : headA;  // b is null for one wave
    const __m256 va = _mm256_set1_ps(wa), vb = _mm256_set1_ps(wb);
    for (uint32_t k = 0; k < s.steps; ++k) {
        const uint32_t at = (s.start + 8 * k) & (length - 1u);
        const int past = static_cast<int>(length - at);  // the first lane past the level's end
        const __m256 wrapped = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(past - 1)));
        const __m256i rotation = _mm256_sub_epi32(lanes, _mm256_set1_epi32(past));
        const __m256 x =
            _mm256_blendv_ps(_mm256_loadu_ps(a + at), _mm256_permutevar8x32_ps(headA, rotation), wrapped);
        if constexpr (kTwo) {
            const __m256 y =
                _mm256_blendv_ps(_mm256_loadu_ps(b + at), _mm256_permutevar8x32_ps(headB, rotation), wrapped);
            _mm256_store_ps(window + 8 * k,
                            _mm256_add_ps(unfused(_mm256_mul_ps(x, va)), unfused(_mm256_mul_ps(y, vb))));
        } else {
            _mm256_store_ps(window + 8 * k, x);
        }
    }
}

// The stretch s of the level where it lies, or copied into `window` (32-byte aligned, kWindow + 8
// floats) with the waves mixed.
[[gnu::target("avx2"), gnu::always_inline]] inline const float* stretchAvx2(const LevelWaves& waves,
                                                                            const MipLevel& level, const Stretch& s,
                                                                            float* window) {
    const float* a = waves.first + level.offset;
    if (s.inPlace) return a + s.start;
    const uint32_t length = level.mask + 1u;
    const float* b = waves.second != nullptr ? waves.second + level.offset : nullptr;
    if (length >= 8) {
        if (b != nullptr)
            stepwiseStretchAvx2<true>(a, b, length, s, waves.firstWeight, waves.secondWeight, window);
        else
            stepwiseStretchAvx2<false>(a, b, length, s, 0.0f, 0.0f, window);
        return window;
    }
    for (uint32_t done = 0, from = s.start; done < s.span; from = 0) {
        const uint32_t n = std::min<uint32_t>(s.span - done, length - from);
        mixWavesAvx2(window + done, a + from, b, from, n, waves.firstWeight, waves.secondWeight);
        done += n;
    }
    return window;
}

[[gnu::target("avx2")]] bool levelBlockAvx2(const Row* rows, const LevelWaves& waves, const MipLevel& level,
                                            uint32_t phase, uint32_t step, float* out) {
    Stretch s;
    if (!stretchOf(waves, level, phase, step, s)) return false;
    alignas(32) float window[kWindow + 8];
    windowSteps(rows, stretchAvx2(waves, level, s, window), phase, step, level.indexShift, out);
    return true;
}

[[gnu::target("avx512f,avx512dq,avx512vl,bmi2")]] bool levelBlockAvx512(const Row* rows, const LevelWaves& waves,
                                                                   const MipLevel& level, uint32_t phase, uint32_t step,
                                                                   float* out) {
    Stretch s;
    if (!stretchOf(waves, level, phase, step, s)) return false;
    alignas(32) float window[kWindow + 8];
    windowSteps512(rows, stretchAvx2(waves, level, s, window), phase, step, level.indexShift, out);
    return true;
}

// lower + (upper - lower) x weight, as the portable blend's SSE step does.
[[gnu::target("avx"), gnu::always_inline]] inline __m256 faded(__m256 lower, __m256 upper, __m256 weight) {
    return _mm256_add_ps(lower, unfused(_mm256_mul_ps(_mm256_sub_ps(upper, lower), weight)));
}

// The two levels' positions, over their stretches (copied into the windows where they must be).
// Then each eight samples' two sums run side by side, two chains that do not wait for each other,
// and are faded in registers.
struct BlendPositions {
    alignas(32) float window[kWindow + 8];
    alignas(32) float upperWindow[kWindow + 8];
    Positions lower, upper;
};
[[gnu::target("avx2"), gnu::always_inline]] inline bool blendPositions(const Row* rows, const LevelWaves& waves,
                                                                       const MipLevel& level, const MipLevel& upper,
                                                                       uint32_t phase, uint32_t step,
                                                                       BlendPositions& b) {
    Stretch s, t;
    if (!stretchOf(waves, level, phase, step, s) || !stretchOf(waves, upper, phase, step, t)) return false;
    positionsOf(rows, stretchAvx2(waves, level, s, b.window), phase, step, level.indexShift, b.lower);
    positionsOf(rows, stretchAvx2(waves, upper, t, b.upperWindow), phase, step, upper.indexShift, b.upper);
    return true;
}

[[gnu::target("avx2")]] bool blendBlockAvx2(const Row* rows, const LevelWaves& waves, const MipLevel& level,
                                            const MipLevel& upper, float upperWeight, uint32_t phase, uint32_t step,
                                            float* out) {
    BlendPositions b;
    if (!blendPositions(rows, waves, level, upper, phase, step, b)) return false;
    const __m256 weight = _mm256_set1_ps(upperWeight);
#pragma GCC unroll 2
    for (int i = 0; i < kBlock; i += 8) {
        const __m256 low = eightSums(RowAt{b.lower}, b.lower.u, TapsAt{b.lower}, i);
        const __m256 high = eightSums(RowAt{b.upper}, b.upper.u, TapsAt{b.upper}, i);
        _mm256_storeu_ps(out + i, faded(low, high, weight));
    }
    return true;
}

[[gnu::target("avx512f,avx512dq,avx512vl,bmi2")]] bool blendBlockAvx512(const Row* rows, const LevelWaves& waves,
                                                                   const MipLevel& level, const MipLevel& upper,
                                                                   float upperWeight, uint32_t phase, uint32_t step,
                                                                   float* out) {
    Stretch s, t;
    if (!stretchOf(waves, level, phase, step, s) || !stretchOf(waves, upper, phase, step, t)) return false;
    alignas(64) float window[kWindow + 8], upperWindow[kWindow + 8];
    alignas(64) float u[kBlock], upperU[kBlock];
    fractions512(phase, step, level.indexShift, u);
    fractions512(phase, step, upper.indexShift, upperU);
    Walk lower(rows, stretchAvx2(waves, level, s, window), u, phase, step, level.indexShift);
    Walk higher(rows, stretchAvx2(waves, upper, t, upperWindow), upperU, phase, step, upper.indexShift);
    const __m512 low = sixteenSums512(lower);
    const __m512 high = sixteenSums512(higher);
    _mm512_storeu_ps(out, _mm512_add_ps(low, unfused(_mm512_mul_ps(_mm512_sub_ps(high, low),
                                                                   _mm512_set1_ps(upperWeight)))));
    return true;
}

#endif

#if defined(__SSE__) || defined(_M_X64)
// Taps k..k+3 of a row at fraction f, times the four samples from t.
inline __m128 tapProducts(const Row& r, int k, __m128 f, const float* t) {
    return _mm_mul_ps(_mm_add_ps(_mm_load_ps(r.taps + k), _mm_mul_ps(f, _mm_load_ps(r.slopes + k))), _mm_loadu_ps(t + k));
}
#endif

// n samples of a wave from a (and b from index `from`, when there is a second), mixed by weight.
// Four at a time where there is SSE: up to three samples past n are read and written, which the
// window leaves room for and which stay inside the wave's 256 floats for levels 0 to 5.
inline void mixWaves(float* __restrict out, const float* __restrict a, const float* b, uint32_t from, uint32_t n,
                     float wa, float wb) {
#if defined(__SSE__) || defined(_M_X64)
    if (b == nullptr) {
        for (uint32_t j = 0; j < n; j += 4) _mm_storeu_ps(out + j, _mm_loadu_ps(a + j));
        return;
    }
    const float* bb = b + from;
    const __m128 va = _mm_set1_ps(wa), vb = _mm_set1_ps(wb);
    for (uint32_t j = 0; j < n; j += 4)
        _mm_storeu_ps(out + j, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a + j), va), _mm_mul_ps(_mm_loadu_ps(bb + j), vb)));
#else
    if (b == nullptr) {
        for (uint32_t j = 0; j < n; ++j) out[j] = a[j];
        return;
    }
    const float* __restrict bb = b + from;
    for (uint32_t j = 0; j < n; ++j) out[j] = a[j] * wa + bb[j] * wb;
#endif
}

}  // namespace

// Four samples at a time with SSE: the eight sums of kernelSum transposed so that its pairwise
// sums run across the samples, which gives kernelSum's results exactly.
void kernelBlock(const Row* const* rows, const float* u, const float* const* taps, float* out, Width width) {
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx && width != Width::sse) return kernelBlockAvx(rows, u, taps, out);
#endif
#if defined(__SSE__) || defined(_M_X64)
    (void)width;
    for (int i = 0; i < kBlock; i += 4) {
        __m128 lo[4], hi[4];  // in registers, as in the AVX step
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const Row& r = *rows[i + j];
            const float* t = taps[i + j];
            const __m128 f = _mm_set1_ps(u[i + j]);
            lo[j] = _mm_add_ps(tapProducts(r, 0, f, t), tapProducts(r, 8, f, t));
            hi[j] = _mm_add_ps(tapProducts(r, 4, f, t), tapProducts(r, 12, f, t));
        }
        _MM_TRANSPOSE4_PS(lo[0], lo[1], lo[2], lo[3]);
        _MM_TRANSPOSE4_PS(hi[0], hi[1], hi[2], hi[3]);
        const __m128 s01 = _mm_add_ps(lo[0], lo[1]);
        const __m128 s23 = _mm_add_ps(lo[2], lo[3]);
        const __m128 s45 = _mm_add_ps(hi[0], hi[1]);
        const __m128 s67 = _mm_add_ps(hi[2], hi[3]);
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_add_ps(s01, s23), _mm_add_ps(s45, s67)));
    }
#else
    (void)width;
    for (int i = 0; i < kBlock; ++i) out[i] = kernelSum(*rows[i], u[i], taps[i]);
#endif
}

void windowBlock(const Row* rows, const float* window, uint32_t phase, uint32_t step, uint32_t indexShift, float* out,
                 Width width) {
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx512 && width == Width::widest)
        return windowBlockAvx512(rows, window, phase, step, indexShift, out);
    if (wide_paths::hasAvx2 && width != Width::sse) return windowBlockAvx2(rows, window, phase, step, indexShift, out);
#endif
    const uint32_t rowShift = indexShift - kRowBits;
    const float rest = std::bit_cast<float>((127u - rowShift) << 23);  // 2^-rowShift
    const Row* rowAt[kBlock];
    float fractions[kBlock];
    const float* taps[kBlock];
    uint64_t unwrapped = phase;
    for (int i = 0; i < kBlock; ++i) {
        unwrapped += step;
        const uint32_t at = static_cast<uint32_t>(unwrapped);
        rowAt[i] = &rows[(at >> rowShift) & (kRows - 1)];
        fractions[i] = static_cast<float>(at & ((1u << rowShift) - 1u)) * rest;
        taps[i] = window + ((unwrapped >> indexShift) - (phase >> indexShift));
    }
    kernelBlock(rowAt, fractions, taps, out, width);
}

namespace {

// The stretch s of the level where it lies, or copied into `window` (kWindow + 3 floats or more)
// with the waves mixed, in runs split where the level wraps.
const float* stretchPortable(const LevelWaves& waves, const MipLevel& level, const Stretch& s, float* window) {
    const float* a = waves.first + level.offset;
    if (s.inPlace) return a + s.start;
    const uint32_t length = level.mask + 1u;
    const float* b = waves.second != nullptr ? waves.second + level.offset : nullptr;
    for (uint32_t done = 0, from = s.start; done < s.span; from = 0) {
        const uint32_t n = std::min<uint32_t>(s.span - done, length - from);
        mixWaves(window + done, a + from, b, from, n, waves.firstWeight, waves.secondWeight);
        done += n;
    }
    return window;
}

bool levelBlockPortable(const Row* rows, const LevelWaves& waves, const MipLevel& level, uint32_t phase, uint32_t step,
                        float* out, Width width) {
    Stretch s;
    if (!stretchOf(waves, level, phase, step, s)) return false;
    float window[kWindow + 3];
    windowBlock(rows, stretchPortable(waves, level, s, window), phase, step, level.indexShift, out, width);
    return true;
}

#if ZARVO_WIDE_PATHS
[[gnu::target("avx2")]] const float* stretchStepwise(const LevelWaves& waves, const MipLevel& level, const Stretch& s,
                                                     float* window) {
    return stretchAvx2(waves, level, s, window);
}
#endif

}  // namespace

const float* levelStretch(const LevelWaves& waves, const MipLevel& level, uint32_t from, uint64_t span,
                          float* window) {
    const uint32_t shift = level.indexShift;
    const uint64_t samples = ((uint64_t{from} + span) >> shift) - (from >> shift) + kTaps;
    if (samples > kWindow) return nullptr;
    Stretch s;
    s.start = ((from >> shift) - kCentre) & level.mask;
    s.span = static_cast<uint32_t>(samples);
    s.steps = static_cast<uint32_t>((samples + 7) >> 3);
    s.inPlace = waves.second == nullptr && s.start + s.span <= level.mask + 1u;
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx2) return stretchStepwise(waves, level, s, window);
#endif
    return stretchPortable(waves, level, s, window);
}

bool levelBlock(const Row* rows, const LevelWaves& waves, const MipLevel& level, uint32_t phase, uint32_t step,
                float* out, Width width) {
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx512 && width == Width::widest) return levelBlockAvx512(rows, waves, level, phase, step, out);
    if (wide_paths::hasAvx2 && width != Width::sse) return levelBlockAvx2(rows, waves, level, phase, step, out);
#endif
    return levelBlockPortable(rows, waves, level, phase, step, out, width);
}

namespace {

bool levelBlockSse(const Row* rows, const LevelWaves& waves, const MipLevel& level, uint32_t phase, uint32_t step,
                   float* out) {
    return levelBlockPortable(rows, waves, level, phase, step, out, Width::widest);
}

// The two levels one after the other, then faded four samples a step.
bool blendBlockPortable(const Row* rows, const LevelWaves& waves, const MipLevel& level, const MipLevel& upper,
                        float upperWeight, uint32_t phase, uint32_t step, float* out, Width width) {
    Stretch s;
    if (!stretchOf(waves, level, phase, step, s) || !stretchOf(waves, upper, phase, step, s)) return false;
    float high[kBlock];
    levelBlockPortable(rows, waves, level, phase, step, out, width);
    levelBlockPortable(rows, waves, upper, phase, step, high, width);
#if defined(__SSE__) || defined(_M_X64)
    const __m128 w = _mm_set1_ps(upperWeight);
    for (int i = 0; i < kBlock; i += 4) {
        const __m128 v = _mm_loadu_ps(out + i);
        _mm_storeu_ps(out + i, _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(high + i), v), w)));
    }
#else
    for (int i = 0; i < kBlock; ++i) out[i] += (high[i] - out[i]) * upperWeight;
#endif
    return true;
}

bool blendBlockSse(const Row* rows, const LevelWaves& waves, const MipLevel& level, const MipLevel& upper,
                   float upperWeight, uint32_t phase, uint32_t step, float* out) {
    return blendBlockPortable(rows, waves, level, upper, upperWeight, phase, step, out, Width::widest);
}

}  // namespace

bool blendBlock(const Row* rows, const LevelWaves& waves, const MipLevel& level, const MipLevel& upper,
                float upperWeight, uint32_t phase, uint32_t step, float* out, Width width) {
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx512 && width == Width::widest)
        return blendBlockAvx512(rows, waves, level, upper, upperWeight, phase, step, out);
    if (wide_paths::hasAvx2 && width != Width::sse)
        return blendBlockAvx2(rows, waves, level, upper, upperWeight, phase, step, out);
#endif
    return blendBlockPortable(rows, waves, level, upper, upperWeight, phase, step, out, width);
}

#if ZARVO_WIDE_PATHS
const LevelBlockStep levelBlockHere = wide_paths::hasAvx512 ? levelBlockAvx512
                                      : wide_paths::hasAvx2 ? levelBlockAvx2
                                                            : levelBlockSse;
const BlendBlockStep blendBlockHere = wide_paths::hasAvx512 ? blendBlockAvx512
                                      : wide_paths::hasAvx2 ? blendBlockAvx2
                                                            : blendBlockSse;
#else
const LevelBlockStep levelBlockHere = levelBlockSse;
const BlendBlockStep blendBlockHere = blendBlockSse;
#endif

const Row* rows() {
    static const Table table;
    return table.rows;
}

}  // namespace wavetable_kernel
