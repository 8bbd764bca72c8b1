#include "engine/voice/VoiceFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#if defined(__SSE__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "engine/support/ComplexMath.h"
#include "engine/support/FractionalRead.h"
#include "engine/support/WidePaths.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/FilterRateMatch.h"

// The filter helpers hand AVX-wide vectors only to each other inside this file, inlined into the
// AVX runner: no call crosses a module boundary, so the compiler's ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr int kBlock = 16;
constexpr int kDelayMask = VoiceFilter::kDelaySize - 1;

// 40.317474365234375^c spans the cutoff range: c = -1..+1 is about 5.8 Hz to 9.4 kHz.
constexpr float kCutoffBase = 40.317474365234375f;
constexpr float kMaxFrequencyArgument = 1.57f;  // keeps l = 2 sin(F) below 2

// The programs were voiced at 44.1 kHz: the coefficients are worked out for that rate and, at
// any other, turned into the coefficients with the same response (FilterRateMatch.h).
constexpr float kReferenceRate = 44100.0f;
constexpr float kReferenceCombRetention = 0.997f;  // the positive comb's direct-current filter at 44.1 kHz
// The top-octave shaping is designed anew when the cutoff or the resonance has moved this far (of
// its -1..1): a modulated filter would otherwise design it at every block. kNoTopDesign stands
// for no design.
constexpr float kTopRedesignStep = 1.0f / 128.0f;
constexpr float kNoTopDesign = 8.0f;
constexpr float kReferenceOmegaBase = 1464.4967f / kReferenceRate;

// Limits to lo..hi; NaN gives lo, so bad control values cannot poison the states.
inline float limit(float v, float lo, float hi) { return v > hi ? hi : (v >= lo ? v : lo); }

using rate_match::kMatchCeiling;
using rate_match::kMatchTangent;
using rate_match::MatchedDesign;
using rate_match::matchedNotchZero;
using rate_match::matchReferenceResponse;
using rate_match::root;

// The unmodulated stages are written once for a plain float and for a GCC vector of floats
// with one voice's filter per lane: the same operations in the same order, so a lane computes
// exactly what its filter computes alone. Selects rather than branches, for the lanes' sake.
template <class T>
ZARVO_INLINE T splat(float x) {
    if constexpr (std::is_same_v<T, float>) {
        return x;
    } else {
        T v;
        for (int j = 0; j < static_cast<int>(sizeof(T) / sizeof(float)); ++j) v[j] = x;
        return v;
    }
}

template <class T>
ZARVO_INLINE T limitTo(T v, float lo, float hi) {
    const T above = v >= lo ? v : splat<T>(lo);
    return v > hi ? splat<T>(hi) : above;
}

// Soft saturation of the band state: v - v^3/4 at 44.1 kHz, flat beyond its turning points.
// The cubic takes its share again at every sample, so at other rates it shrinks with the step
// to take the same share per second (and the turning points move out with it).
struct Saturation {
    float cubic = 0.25f;
    float knee = 1.1547005f;      // the turning point, 1 / sqrt(3 cubic)
    float ceiling = 0.76980036f;  // the value there, 2/3 of it
};

Saturation saturationAt(float rateRatio) {
    Saturation q;
    if (rateRatio != 1.0f && rateRatio > 0.0f) {
        q.cubic = 0.25f * rateRatio;
        q.knee = 1.0f / std::sqrt(3.0f * q.cubic);
        q.ceiling = q.knee * (2.0f / 3.0f);
    }
    return q;
}

template <class T>
ZARVO_INLINE T saturate(T v, const Saturation& q) {
    const T curve = v - v * v * v * q.cubic;
    const T upper = v > q.knee ? splat<T>(q.ceiling) : curve;
    return v < -q.knee ? splat<T>(-q.ceiling) : upper;
}

// A biquad step whose stored feedback is limited to -1..+1; the output is used as is.
template <class T>
ZARVO_INLINE T biquadStep(VoiceFilter::BiquadOf<T>& q, T x) {
    const T y = q.a1 * q.y1 + q.a2 * q.y2 + q.b0 * x + q.b1 * q.x1 + q.b2 * q.x2;
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = limitTo(y, -1.0f, 1.0f);
    return y;
}

template <uint64_t Mode>
constexpr bool kReadsInputGain = Mode == VoiceFilter::kHighPass || Mode == VoiceFilter::kBandPass;

// The unmodulated stages' working state: of one filter, or of one filter per lane.
template <class T>
struct Stages {
    T k, m, inputGain;  // inputGain: the high and band passes' (VoiceFilter::inputGain)
    T lo, bd, x1, x2;                // state-variable states and the last two inputs
    VoiceFilter::BiquadOf<T> first;  // the notch's biquad
    VoiceFilter::BiquadOf<T> second;
    Saturation sat;
};

// One sample: the first stage and, for the 24 dB forms, the second.
template <uint64_t Mode, bool Steep, class T>
ZARVO_INLINE T stageStep(Stages<T>& s, T x) {
    T y;
    if constexpr (Mode == VoiceFilter::kLowPass) {
        s.bd = saturate(s.bd + s.k * ((x + s.x2) * 0.25f + s.x1 * 0.5f - (s.bd * s.m + s.lo)), s.sat);
        s.lo = s.lo + s.k * s.bd;
        y = s.lo;
    } else if constexpr (Mode == VoiceFilter::kBandPass) {
        s.bd = saturate(s.bd + s.k * ((x + s.x1) * s.inputGain - (s.bd * s.m + s.lo)), s.sat);
        s.lo = s.lo + s.k * s.bd;
        y = s.bd;
    } else if constexpr (Mode == VoiceFilter::kHighPass) {
        y = s.inputGain * x - s.lo - s.bd * s.m;
        s.bd = saturate(s.bd + s.k * y, s.sat);
        s.lo = s.lo + s.k * s.bd;
    } else {
        y = biquadStep(s.first, x);
    }
    if constexpr (Mode != VoiceFilter::kNotch) {
        s.x2 = s.x1;
        s.x1 = x;
    }
    if constexpr (Steep) return biquadStep(s.second, y);
    else return y;
}

// biquadStep with its last two inputs given rather than carried (a lane set reads them from the
// block's rows): the same sum, and only the outputs move on.
template <class T>
ZARVO_INLINE T biquadStep(VoiceFilter::BiquadOf<T>& q, T x, T x1, T x2) {
    const T y = q.a1 * q.y1 + q.a2 * q.y2 + q.b0 * x + q.b1 * x1 + q.b2 * x2;
    q.y2 = q.y1;
    q.y1 = limitTo(y, -1.0f, 1.0f);
    return y;
}

// stageStep's first stage likewise, with the last two inputs given.
template <uint64_t Mode, class T>
ZARVO_INLINE T setStageStep(Stages<T>& s, T x, T x1, T x2) {
    if constexpr (Mode == VoiceFilter::kLowPass) {
        s.bd = saturate(s.bd + s.k * ((x + x2) * 0.25f + x1 * 0.5f - (s.bd * s.m + s.lo)), s.sat);
        s.lo = s.lo + s.k * s.bd;
        return s.lo;
    } else if constexpr (Mode == VoiceFilter::kBandPass) {
        s.bd = saturate(s.bd + s.k * ((x + x1) * s.inputGain - (s.bd * s.m + s.lo)), s.sat);
        s.lo = s.lo + s.k * s.bd;
        return s.bd;
    } else if constexpr (Mode == VoiceFilter::kHighPass) {
        const T y = s.inputGain * x - s.lo - s.bd * s.m;
        s.bd = saturate(s.bd + s.k * y, s.sat);
        s.lo = s.lo + s.k * s.bd;
        return y;
    } else {
        return biquadStep(s.first, x, x1, x2);
    }
}

// W filters side by side: W floats in one GCC vector (4 in an SSE register, 8 in an AVX one,
// 16 in an AVX-512 one). (Spelled out per width: GCC drops vector attributes of dependent alias
// templates.)
typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));
typedef float Lanes16 __attribute__((vector_size(64)));
template <int W>
struct LaneType;
template <>
struct LaneType<4> {
    using type = Lanes4;
};
template <>
struct LaneType<8> {
    using type = Lanes8;
};
template <>
struct LaneType<16> {
    using type = Lanes16;
};

template <int W>
using Lanes = typename LaneType<W>::type;

template <class V>
ZARVO_INLINE V load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
ZARVO_INLINE void store(float* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// The stage state of W filters, a row of W floats per field.
enum StateRow { kRowK, kRowM, kRowInputGain, kRowLow, kRowBand, kRowX1, kRowX2, kRowFirst, kRowSecond = kRowFirst + 9,
                kStateRows = kRowSecond + 9 };

template <class V, int W>
ZARVO_INLINE VoiceFilter::BiquadOf<V> loadBiquad(const float (*rows)[W], int at) {
    return {load<V>(rows[0] + at), load<V>(rows[1] + at), load<V>(rows[2] + at), load<V>(rows[3] + at),
            load<V>(rows[4] + at), load<V>(rows[5] + at), load<V>(rows[6] + at), load<V>(rows[7] + at),
            load<V>(rows[8] + at)};
}
template <class V, int W>
ZARVO_INLINE void storeBiquad(float (*rows)[W], int at, const VoiceFilter::BiquadOf<V>& q) {
    const V fields[9] = {q.a1, q.a2, q.b0, q.b1, q.b2, q.x1, q.x2, q.y1, q.y2};
    for (int r = 0; r < 9; ++r) store(rows[r] + at, fields[r]);
}

// Four rows of four floats (a..d) turned into four columns (w..z): w[k] is row k's first float,
// and so on; only the first n columns are written.
ZARVO_INLINE void turn4(const float* a, const float* b, const float* c, const float* d, float* w, float* x, float* y,
                        float* z, int n = 4) {
#if defined(__SSE__) || defined(_M_X64)
    __m128 r0 = _mm_loadu_ps(a), r1 = _mm_loadu_ps(b), r2 = _mm_loadu_ps(c), r3 = _mm_loadu_ps(d);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(w, r0);
    if (n > 1) _mm_storeu_ps(x, r1);
    if (n > 2) _mm_storeu_ps(y, r2);
    if (n > 3) _mm_storeu_ps(z, r3);
#else
    const float* from[4] = {a, b, c, d};
    float* to[4] = {w, x, y, z};
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < 4; ++k) to[t][k] = from[k][t];
#endif
}

// A biquad record of N filters into its nine rows and back, four filters at a time: the nine
// floats of a record lie side by side, so its first eight are two four-by-four turns. Filters
// past count read the first filter's and are not written back.
static_assert(sizeof(VoiceFilter::Biquad) == 9 * sizeof(float), "a biquad record is nine floats in a row");

template <int N>
ZARVO_INLINE void putBiquads(float (*rows)[N], VoiceFilter* const* filters, int count,
                             VoiceFilter::Biquad VoiceFilter::*stage) {
    for (int j = 0; j < N; j += 4) {
        const float* q[4];
        for (int t = 0; t < 4; ++t) q[t] = &((*filters[j + t < count ? j + t : 0]).*stage).a1;
        for (int r = 0; r < 8; r += 4)
            turn4(q[0] + r, q[1] + r, q[2] + r, q[3] + r,
                  rows[r] + j, rows[r + 1] + j, rows[r + 2] + j, rows[r + 3] + j);
        for (int t = 0; t < 4; ++t) rows[8][j + t] = q[t][8];
    }
}

template <int N>
ZARVO_INLINE void takeBiquads(const float (*rows)[N], VoiceFilter* const* filters, int count,
                              VoiceFilter::Biquad VoiceFilter::*stage) {
    for (int j = 0; j < count; j += 4) {
        const int n = std::min(4, count - j);
        float* q[4];
        for (int t = 0; t < 4; ++t) q[t] = &((*filters[j + (t < n ? t : 0)]).*stage).a1;
        for (int r = 0; r < 8; r += 4)
            turn4(rows[r] + j, rows[r + 1] + j, rows[r + 2] + j, rows[r + 3] + j,
                  q[0] + r, q[1] + r, q[2] + r, q[3] + r, n);
        for (int t = 0; t < n; ++t) q[t][8] = rows[8][j + t];
    }
}

// The blocks of N filters turned sample-major (row i holds sample i of each filter), and back;
// four filters by four samples at a time. Filters past count read the first filter's block and
// are not written back.
template <int N, int S = N>
ZARVO_INLINE void toSampleMajor(float* const* buffers, int count, float (*samples)[S], int at = 0) {
    for (int j = 0; j < N; j += 4) {
        // A whole group of filters picks its buffers straight (the picks past count cost more).
        const float* in[4];
        if (j + 4 <= count) {
            for (int t = 0; t < 4; ++t) in[t] = buffers[j + t];
        } else {
            for (int t = 0; t < 4; ++t) in[t] = buffers[j + t < count ? j + t : 0];
        }
#pragma GCC unroll 4
        for (int i = 0; i < kBlock; i += 4)
            turn4(in[0] + i, in[1] + i, in[2] + i, in[3] + i,
                  samples[i] + at + j, samples[i + 1] + at + j, samples[i + 2] + at + j, samples[i + 3] + at + j);
    }
}

template <int N>
ZARVO_INLINE void fromSampleMajor(const float (*samples)[N], float* const* buffers, int count, int from = 0) {
    for (int j = from; j < count; j += 4) {
        const int n = std::min(4, count - j);
        float* out[4];
        if (n == 4) {
            // A whole group: every row goes out, without the tests of a part group.
            for (int t = 0; t < 4; ++t) out[t] = buffers[j + t];
#pragma GCC unroll 4
            for (int i = 0; i < kBlock; i += 4)
                turn4(samples[i] + j, samples[i + 1] + j, samples[i + 2] + j, samples[i + 3] + j,
                      out[0] + i, out[1] + i, out[2] + i, out[3] + i);
            continue;
        }
        for (int t = 0; t < 4; ++t) out[t] = buffers[j + (t < n ? t : 0)];
        for (int i = 0; i < kBlock; i += 4)
            turn4(samples[i] + j, samples[i + 1] + j, samples[i + 2] + j, samples[i + 3] + j,
                  out[0] + i, out[1] + i, out[2] + i, out[3] + i, n);
    }
}

#if ZARVO_WIDE_PATHS
// Eight rows of eight floats turned into eight columns, in AVX registers.
[[gnu::target("avx"), gnu::always_inline]] inline void turn8(__m256 (&r)[8]) {
    __m256 t[8], u[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < 8; k += 4) {
        u[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
}

// Eight blocks from buffers[first] on (the first block again past `count`) into eight lanes of
// sample rows `stride` floats apart.
[[gnu::target("avx"), gnu::always_inline]] inline void turnBlocks8(float* const* buffers, int first, int count,
                                                                  float* rows, int stride) {
    const float* in[8];
#pragma GCC unroll 8
    for (int t = 0; t < 8; ++t) in[t] = buffers[first + t < count ? first + t : 0];
#pragma GCC unroll 2
    for (int i = 0; i < kBlock; i += 8) {
        __m256 r[8];
#pragma GCC unroll 8
        for (int t = 0; t < 8; ++t) r[t] = _mm256_loadu_ps(in[t] + i);
        turn8(r);
#pragma GCC unroll 8
        for (int t = 0; t < 8; ++t) _mm256_storeu_ps(rows + (i + t) * stride, r[t]);
    }
}

// toSampleMajor and fromSampleMajor eight filters by eight samples at a time, for the AVX passes
// (called, not inlined: the passes' code is built for any x86-64 and inlined into the AVX runner).
template <int N, int S = N>
[[gnu::target("avx")]] void toSampleMajor8(float* const* buffers, int count, float (*samples)[S], int at) {
    for (int j = 0; j < N; j += 8) turnBlocks8(buffers, j, count, samples[0] + at + j, S);
}

template <int N>
[[gnu::target("avx")]] void fromSampleMajor8(const float (*samples)[N], float* const* buffers, int count) {
    int j = 0;
    for (; j + 8 <= count; j += 8) {
#pragma GCC unroll 2
        for (int i = 0; i < kBlock; i += 8) {
            __m256 r[8];
#pragma GCC unroll 8
            for (int t = 0; t < 8; ++t) r[t] = _mm256_loadu_ps(samples[i + t] + j);
            turn8(r);
#pragma GCC unroll 8
            for (int t = 0; t < 8; ++t) _mm256_storeu_ps(buffers[j + t] + i, r[t]);
        }
    }
    if (j < count) fromSampleMajor<N>(samples, buffers, count, j);
}
#endif

// One block of count (<= G x W) filters with the same mode and slope, in G vectors of W lanes
// whose sample steps are independent, so that the processor overlaps their feedback latencies.
// Lanes past count repeat the first filter and are not written back. Only the state the mode's
// stages use goes into the lanes and back.
template <uint64_t Mode, bool Steep, int W, int G>
ZARVO_INLINE void runLaneStages(VoiceFilter* const* filters, float* const* buffers, int count) {
    using V = Lanes<W>;
    constexpr int N = G * W;
    constexpr bool kStateVariable = Mode != VoiceFilter::kNotch;
    static_assert(sizeof(V) == W * sizeof(float));
    alignas(sizeof(V)) float state[kStateRows][N];
    alignas(sizeof(V)) float samples[kBlock][N];  // sample-major: row i holds sample i of each filter
    if constexpr (kStateVariable) {
        for (int j = 0; j < N; ++j) {
            const VoiceFilter& f = *filters[j < count ? j : 0];
            state[kRowK][j] = f.l;
            state[kRowM][j] = f.damping;
            if constexpr (kReadsInputGain<Mode>) state[kRowInputGain][j] = f.inputGain;
            state[kRowLow][j] = f.low;
            state[kRowBand][j] = f.band;
            state[kRowX1][j] = f.biquad.x1;
            state[kRowX2][j] = f.biquad.x2;
        }
    }
    if constexpr (!kStateVariable) putBiquads<N>(state + kRowFirst, filters, count, &VoiceFilter::biquad);
    if constexpr (Steep) putBiquads<N>(state + kRowSecond, filters, count, &VoiceFilter::secondStage);
    toSampleMajor<N>(buffers, count, samples);
    Stages<V> s[G];  // each field the mode uses is loaded below; the rest stay unread
    const Saturation saturation = saturationAt(filters[0]->dsp->rateRatio);  // one engine's rate
    for (int g = 0; g < G; ++g) {
        const int at = g * W;
        s[g].sat = saturation;
        if constexpr (kStateVariable) {
            s[g].k = load<V>(state[kRowK] + at);
            s[g].m = load<V>(state[kRowM] + at);
            if constexpr (kReadsInputGain<Mode>) s[g].inputGain = load<V>(state[kRowInputGain] + at);
            s[g].lo = load<V>(state[kRowLow] + at);
            s[g].bd = load<V>(state[kRowBand] + at);
            s[g].x1 = load<V>(state[kRowX1] + at);
            s[g].x2 = load<V>(state[kRowX2] + at);
        } else {
            s[g].first = loadBiquad<V, N>(state + kRowFirst, at);
        }
        if constexpr (Steep) s[g].second = loadBiquad<V, N>(state + kRowSecond, at);
    }
    for (int i = 0; i < kBlock; ++i)
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            store(samples[i] + g * W, stageStep<Mode, Steep>(s[g], load<V>(samples[i] + g * W)));
    for (int g = 0; g < G; ++g) {
        const int at = g * W;
        if constexpr (kStateVariable) {
            store(state[kRowLow] + at, s[g].lo);
            store(state[kRowBand] + at, s[g].bd);
            store(state[kRowX1] + at, s[g].x1);
            store(state[kRowX2] + at, s[g].x2);
        } else {
            storeBiquad<V, N>(state + kRowFirst, at, s[g].first);
        }
        if constexpr (Steep) storeBiquad<V, N>(state + kRowSecond, at, s[g].second);
    }
    if constexpr (kStateVariable) {
        for (int j = 0; j < count; ++j) {
            VoiceFilter& f = *filters[j];
            f.low = state[kRowLow][j];
            f.band = state[kRowBand][j];
            f.biquad.x1 = state[kRowX1][j];
            f.biquad.x2 = state[kRowX2][j];
        }
    }
    if constexpr (!kStateVariable) takeBiquads<N>(state + kRowFirst, filters, count, &VoiceFilter::biquad);
    if constexpr (Steep) takeBiquads<N>(state + kRowSecond, filters, count, &VoiceFilter::secondStage);
    fromSampleMajor<N>(samples, buffers, count);
}

template <int W, int G>
ZARVO_INLINE void runLaneGroup(VoiceFilter* const* filters, float* const* buffers, int count) {
    const bool steep = filters[0]->steep;
    switch (filters[0]->mode) {
        case VoiceFilter::kLowPass:
            return steep ? runLaneStages<VoiceFilter::kLowPass, true, W, G>(filters, buffers, count)
                         : runLaneStages<VoiceFilter::kLowPass, false, W, G>(filters, buffers, count);
        case VoiceFilter::kBandPass:
            return steep ? runLaneStages<VoiceFilter::kBandPass, true, W, G>(filters, buffers, count)
                         : runLaneStages<VoiceFilter::kBandPass, false, W, G>(filters, buffers, count);
        case VoiceFilter::kHighPass:
            return steep ? runLaneStages<VoiceFilter::kHighPass, true, W, G>(filters, buffers, count)
                         : runLaneStages<VoiceFilter::kHighPass, false, W, G>(filters, buffers, count);
        case VoiceFilter::kNotch:
            return steep ? runLaneStages<VoiceFilter::kNotch, true, W, G>(filters, buffers, count)
                         : runLaneStages<VoiceFilter::kNotch, false, W, G>(filters, buffers, count);
        default:
            return;
    }
}

// As few vectors of W lanes as hold count filters (count <= 4 W), so few filters do not pay
// for empty lanes.
template <int W>
ZARVO_INLINE void runLaneWidths(VoiceFilter* const* filters, float* const* buffers, int count) {
    if (count <= W)
        runLaneGroup<W, 1>(filters, buffers, count);
    else if (count <= 2 * W)
        runLaneGroup<W, 2>(filters, buffers, count);
    else
        runLaneGroup<W, 4>(filters, buffers, count);
}

// The turns of a pass of W-lane vectors: eight by eight in AVX and AVX-512 passes.
template <int W, int N, int S = N>
ZARVO_INLINE void toSampleMajorOf(float* const* buffers, int count, float (*samples)[S], int at = 0) {
#if ZARVO_WIDE_PATHS
    if constexpr (W >= 8) return toSampleMajor8<N, S>(buffers, count, samples, at);
#endif
    toSampleMajor<N, S>(buffers, count, samples, at);
}

template <int W, int N>
ZARVO_INLINE void fromSampleMajorOf(const float (*samples)[N], float* const* buffers, int count) {
#if ZARVO_WIDE_PATHS
    if constexpr (W >= 8) return fromSampleMajor8<N>(samples, buffers, count);
#endif
    fromSampleMajor<N>(samples, buffers, count);
}

// Lane sets (VoiceFilter::LaneSet): the rows of the states the stages carry from block to
// block, and of their coefficients.
enum SetStateRow { kSetLow, kSetBand, kSetX1, kSetX2, kSetFirst, kSetSecond = kSetFirst + 4 };
enum SetCoefficientRow { kSetK, kSetM, kSetInputGain, kSetFirstCoefficients, kSetSecondCoefficients = kSetFirstCoefficients + 5,
                         kSetTopTaps = kSetSecondCoefficients + 5 };
static_assert(kSetSecond + 4 == VoiceFilter::LaneSet::kStateRows);
static_assert(kSetTopTaps + 5 == VoiceFilter::LaneSet::kCoefficientRows);
constexpr int kTopRows = VoiceFilter::LaneSet::kTopRows;
static_assert(kTopRows == 4 * VoiceFilter::kMaxTopSpacing && VoiceFilter::LaneSet::kBlockRows == kBlock);
constexpr int kTopRing = kTopRows + kBlock;
static_assert(kTopRows % kBlock == 0, "a block's rows never wrap");

// The row of topInputs that holds input k (0 the oldest, kTopRows the block's first).
ZARVO_INLINE int topRow(const VoiceFilter::LaneSet& set, int k) {
    const int row = set.topBase + k;
    return row >= kTopRing ? row - kTopRing : row;
}

constexpr int kGroup = VoiceFilter::LaneSet::kGroup;
constexpr int kGroups = VoiceFilter::kLanes / kGroup;

// Lane j of row r of a set's state, coefficients or top-octave inputs.
template <int R>
ZARVO_INLINE float& setLane(float (&rows)[kGroups][R][kGroup], int r, int j) {
    return rows[j / kGroup][r][j % kGroup];
}
template <int R>
ZARVO_INLINE float setLane(const float (&rows)[kGroups][R][kGroup], int r, int j) {
    return rows[j / kGroup][r][j % kGroup];
}

// The vector of lanes at.. of row r (at a multiple of its width); one of sixteen spans two groups.
template <class V, int R>
ZARVO_INLINE V loadLanes(const float (&rows)[kGroups][R][kGroup], int r, int at) {
    if constexpr (sizeof(V) <= sizeof rows[0][0]) {
        return load<V>(&rows[at / kGroup][r][at % kGroup]);
    } else {
        static_assert(sizeof(V) == 2 * sizeof rows[0][0]);
        const Lanes8 low = load<Lanes8>(rows[at / kGroup][r]), high = load<Lanes8>(rows[at / kGroup + 1][r]);
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
}
template <class V, int R>
ZARVO_INLINE void storeLanes(float (&rows)[kGroups][R][kGroup], int r, int at, V v) {
    if constexpr (sizeof(V) <= sizeof rows[0][0]) {
        store(&rows[at / kGroup][r][at % kGroup], v);
    } else {
        static_assert(sizeof(V) == 2 * sizeof rows[0][0]);
        store(rows[at / kGroup][r], __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7));
        store(rows[at / kGroup + 1][r], __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15));
    }
}

#if ZARVO_WIDE_PATHS
// A pass's blocks into their rows of a set's top-octave inputs from `row` on; the pass starts a group.
template <int N>
[[gnu::target("avx")]] void toTopRows8(float* const* buffers, int count, VoiceFilter::LaneSet& set, int first,
                                       int row) {
    for (int j = 0; j < N; j += 8) turnBlocks8(buffers, j, count, set.topInputs[(first + j) / kGroup][row], kGroup);
}
#endif

// toTopRows8 four filters by four samples at a time.
template <int N>
ZARVO_INLINE void toTopRows4(float* const* buffers, int count, VoiceFilter::LaneSet& set, int first, int row) {
    for (int j = 0; j < N; j += 4) {
        const float* in[4];
        for (int t = 0; t < 4; ++t) in[t] = buffers[j + t < count ? j + t : 0];
        float* out = &setLane(set.topInputs, row, first + j);
#pragma GCC unroll 4
        for (int i = 0; i < kBlock; i += 4)
            turn4(in[0] + i, in[1] + i, in[2] + i, in[3] + i, out + i * kGroup, out + (i + 1) * kGroup,
                  out + (i + 2) * kGroup, out + (i + 3) * kGroup);
    }
}

template <int W, int N>
ZARVO_INLINE void toTopRows(float* const* buffers, int count, VoiceFilter::LaneSet& set, int first, int row) {
#if ZARVO_WIDE_PATHS
    if constexpr (W >= 8) return toTopRows8<N>(buffers, count, set, first, row);
#endif
    toTopRows4<N>(buffers, count, set, first, row);
}

// history: the lane's top-octave inputs too, which only a real lane that shapes reads back.
void putSetState(VoiceFilter::LaneSet& set, int j, const VoiceFilter& f, bool history = true) {
    auto& r = set.state;
    setLane(r, kSetLow, j) = f.low;
    setLane(r, kSetBand, j) = f.band;
    setLane(r, kSetX1, j) = f.biquad.x1;
    setLane(r, kSetX2, j) = f.biquad.x2;
    const VoiceFilter::Biquad* stages[2] = {&f.biquad, &f.secondStage};
    for (int n = 0; n < 2; ++n) {
        const int row = n == 0 ? kSetFirst : kSetSecond;
        setLane(r, row, j) = stages[n]->x1;
        setLane(r, row + 1, j) = stages[n]->x2;
        setLane(r, row + 2, j) = stages[n]->y1;
        setLane(r, row + 3, j) = stages[n]->y2;
    }
    set.topOn[j] = f.topOn() ? -1 : 0;
    if (!history || !f.topOn()) return;
    const float* inputs = f.topHistory();
#pragma GCC unroll 32
    for (int k = 0; k < kTopRows; ++k) setLane(set.topInputs, topRow(set, k), j) = inputs[k];
}

// All the rows, or with Mode the rows its stages read (and the taps only where a lane shapes).
template <uint64_t Mode = VoiceFilter::kBypass, bool Steep = true>
ZARVO_INLINE void putSetCoefficients(VoiceFilter::LaneSet& set, int j, const VoiceFilter& f) {
    constexpr bool kAll = Mode == VoiceFilter::kBypass;
    auto& c = set.coefficients;
    setLane(c, kSetK, j) = f.l;
    setLane(c, kSetM, j) = f.damping;
    if (kAll || kReadsInputGain<Mode>) setLane(c, kSetInputGain, j) = f.inputGain;
    const VoiceFilter::Biquad* stages[2] = {&f.biquad, &f.secondStage};
    for (int n = 0; n < 2; ++n) {
        if (!kAll && (n == 0 ? Mode != VoiceFilter::kNotch : !Steep)) continue;
        const int row = n == 0 ? kSetFirstCoefficients : kSetSecondCoefficients;
        setLane(c, row, j) = stages[n]->a1;
        setLane(c, row + 1, j) = stages[n]->a2;
        setLane(c, row + 2, j) = stages[n]->b0;
        setLane(c, row + 3, j) = stages[n]->b1;
        setLane(c, row + 4, j) = stages[n]->b2;
    }
    if (!kAll && set.topLanes == 0) return;
    const float* taps = f.topTaps();
#pragma GCC unroll 5
    for (int t = 0; t < 5; ++t) setLane(c, kSetTopTaps + t, j) = taps[t];
}

template <class V>
ZARVO_INLINE void loadSetBiquad(const VoiceFilter::LaneSet& set, int stateRow, int coefficientRow, int at,
                                VoiceFilter::BiquadOf<V>& q) {
    const auto& c = set.coefficients;
    const auto& r = set.state;
    q = {loadLanes<V>(c, coefficientRow, at),     loadLanes<V>(c, coefficientRow + 1, at),
         loadLanes<V>(c, coefficientRow + 2, at), loadLanes<V>(c, coefficientRow + 3, at),
         loadLanes<V>(c, coefficientRow + 4, at), loadLanes<V>(r, stateRow, at),
         loadLanes<V>(r, stateRow + 1, at),       loadLanes<V>(r, stateRow + 2, at),
         loadLanes<V>(r, stateRow + 3, at)};
}

template <class V>
ZARVO_INLINE void storeSetBiquad(VoiceFilter::LaneSet& set, int stateRow, int at, const VoiceFilter::BiquadOf<V>& q) {
    auto& r = set.state;
    storeLanes(r, stateRow, at, q.x1);
    storeLanes(r, stateRow + 1, at, q.x2);
    storeLanes(r, stateRow + 2, at, q.y1);
    storeLanes(r, stateRow + 3, at, q.y2);
}

// Per lane, a where the lane's mask is set (all ones) and b where it is clear.
template <class M, class V>
ZARVO_INLINE V pickLanes(M on, V a, V b) {
    return on ? a : b;
}

// AVX has no 256-bit integer compare, so GCC picks eight lanes one by one, in branches; with the
// masks all ones or clear, their bits pick the same.
typedef int Mask8 __attribute__((vector_size(32)));
ZARVO_INLINE Lanes8 pickLanes(Mask8 on, Lanes8 a, Lanes8 b) {
    Mask8 x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    const Mask8 picked = (x & on) | (y & ~on);
    Lanes8 v;
    std::memcpy(&v, &picked, sizeof v);
    return v;
}

// The top-octave shaping of a pass's G W lanes from column `first`, whose block's inputs are in
// their rows of topInputs, into samples: each lane's sums in shapeTopBlock's order, with taps d
// rows apart. Lanes that do not shape keep their inputs.
template <class V, int W, int G>
ZARVO_INLINE void shapeSetTop(VoiceFilter::LaneSet& set, int first, int d, float (*samples)[G * W]) {
    using Mask = decltype(V{} < V{});
    const bool mixed = set.topLanes != set.count;
    const auto& c = set.coefficients;
    const int block = topRow(set, kTopRows);
    // Tap k reads the input k d rows back, across the end of the rows to their start. Its row moves
    // on by one a sample and crosses that end at most once a block: the block runs in stretches
    // over which no tap crosses, each tap a fixed number of rows from the sample's own, rather than
    // each sample working out where each tap wraps. The same stretches for every group of lanes.
    struct Stretch {
        int end;
        int back[4];
    };
    Stretch stretch[5];
    int stretches = 0;
    for (int i = 0; i < kBlock; ++stretches) {
        Stretch& t = stretch[stretches];
        t.end = kBlock;
        for (int k = 0; k < 4; ++k) {
            const int row = block + i - (k + 1) * d;
            t.back[k] = row < 0 ? kTopRing - (k + 1) * d : -(k + 1) * d;
            if (row < 0) t.end = std::min(t.end, i - row);
        }
        i = t.end;
    }
    for (int g = 0; g < G; ++g) {
        const int at = first + g * W;
        const V w0 = loadLanes<V>(c, kSetTopTaps, at), w1 = loadLanes<V>(c, kSetTopTaps + 1, at),
                w2 = loadLanes<V>(c, kSetTopTaps + 2, at), w3 = loadLanes<V>(c, kSetTopTaps + 3, at),
                w4 = loadLanes<V>(c, kSetTopTaps + 4, at);
        const float* x = &set.topInputs[at / kGroup][0][at % kGroup];
        const auto input = [&](int row) {
            if constexpr (W <= kGroup) {
                return load<V>(x + row * kGroup);
            } else {
                static_assert(W == 2 * kGroup);
                const Lanes8 low = load<Lanes8>(x + row * kGroup), high = load<Lanes8>(x + (kTopRing + row) * kGroup);
                return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            }
        };
        Mask on;
        std::memcpy(&on, set.topOn + at, sizeof on);
        for (int n = 0, i = 0; n < stretches; ++n) {
            const int* back = stretch[n].back;
            for (; i < stretch[n].end; ++i) {
                const int here = block + i;
                const V now = input(here);
                const V y = w0 * now + w1 * input(here + back[0]) + w2 * input(here + back[1]) +
                            w3 * input(here + back[2]) + w4 * input(here + back[3]);
                store(samples[i] + g * W, mixed ? pickLanes(on, y, now) : y);
            }
        }
    }
}

// After a block's passes: its inputs join the history, and the oldest block's rows take the next.
ZARVO_INLINE void moveTopOn(VoiceFilter::LaneSet& set) { set.topBase = topRow(set, kBlock); }

#if ZARVO_WIDE_PATHS
// The shaping does not depend on the mode: one copy per width, out of line, rather than one in
// each mode's pass, so that the passes a block runs share its lines in the instruction cache.
template <int G>
[[gnu::target("avx"), gnu::noinline]] void shapeSetTopAvx(VoiceFilter::LaneSet& set, int first, int d,
                                                          float (*samples)[G * 8]) {
    shapeSetTop<Lanes8, 8, G>(set, first, d, samples);
}

template <int G>
[[gnu::target("avx512f,avx512dq,avx512vl"), gnu::noinline]] void shapeSetTopAvx512(VoiceFilter::LaneSet& set,
                                                                                   int first, int d,
                                                                                   float (*samples)[G * 16]) {
    shapeSetTop<Lanes16, 16, G>(set, first, d, samples);
}
#endif

template <class V, int W, int G>
ZARVO_INLINE void shapeSetTopOf(VoiceFilter::LaneSet& set, int first, int d, float (*samples)[G * W]) {
#if ZARVO_WIDE_PATHS
    if constexpr (W == 8) shapeSetTopAvx<G>(set, first, d, samples);
    else if constexpr (W == 16) shapeSetTopAvx512<G>(set, first, d, samples);
    else
#endif
        shapeSetTop<V, W, G>(set, first, d, samples);
}

// One block of the n filters of a set from column `first` on, in G vectors of W lanes, as
// runLaneStages computes it; the lanes past n run the pass's first filter and are not written back.
// In three steps (set-up, a sample, the end), so that two passes can take their samples in turn.
template <uint64_t Mode, bool Steep, int W, int G>
struct SetPass {
    using V = Lanes<W>;
    static constexpr int N = G * W;
    static constexpr bool kStateVariable = Mode != VoiceFilter::kNotch;
    static constexpr int kInputs = kStateVariable ? kSetX1 : kSetFirst;  // x1, then x2
    // Sample-major rows: the two inputs before the block, then the block's; a stage reads its last
    // two inputs from the rows rather than carrying them, and sample i's output takes row i, which
    // no later sample reads. The second stage's inputs (the first's outputs) have rows of their own.
    using Rows = float[2 + kBlock][N];

    ZARVO_INLINE static void begin(VoiceFilter::LaneSet& set, float* const* buffers, int first, int n, int d, Rows& rows,
                                   Rows& between, Stages<V> (&s)[G]) {
        for (int j = 0; j < n; ++j) {
            const VoiceFilter& f = *set.filters[first + j];
            if (!set.fresh && !f.coefficientsMoved) continue;
            putSetCoefficients<Mode, Steep>(set, first + j, f);
            if (j == 0)
                for (int pad = first + n; pad < first + N; ++pad) putSetCoefficients<Mode, Steep>(set, pad, f);
        }
        if (d > 0) {
            toTopRows<W, N>(buffers + first, n, set, first, topRow(set, kTopRows));
            shapeSetTopOf<V, W, G>(set, first, d, rows + 2);
        } else {
            toSampleMajorOf<W, N>(buffers + first, n, rows + 2);
        }
        const Saturation saturation = saturationAt(set.filters[first]->dsp->rateRatio);
        const auto& c = set.coefficients;
        auto& r = set.state;
        for (int g = 0; g < G; ++g) {
            const int at = first + g * W;
            s[g].sat = saturation;
            if constexpr (kStateVariable) {
                s[g].k = loadLanes<V>(c, kSetK, at);
                s[g].m = loadLanes<V>(c, kSetM, at);
                if constexpr (kReadsInputGain<Mode>) s[g].inputGain = loadLanes<V>(c, kSetInputGain, at);
                s[g].lo = loadLanes<V>(r, kSetLow, at);
                s[g].bd = loadLanes<V>(r, kSetBand, at);
            } else {
                loadSetBiquad(set, kSetFirst, kSetFirstCoefficients, at, s[g].first);
            }
            store(rows[1] + g * W, loadLanes<V>(r, kInputs, at));
            store(rows[0] + g * W, loadLanes<V>(r, kInputs + 1, at));
            if constexpr (Steep) {
                loadSetBiquad(set, kSetSecond, kSetSecondCoefficients, at, s[g].second);
                store(between[1] + g * W, s[g].second.x1);
                store(between[0] + g * W, s[g].second.x2);
            }
        }
    }

    ZARVO_INLINE static void step(int i, Rows& rows, Rows& between, Stages<V> (&s)[G]) {
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            const int at = g * W;
            V y = setStageStep<Mode>(s[g], load<V>(rows[i + 2] + at), load<V>(rows[i + 1] + at), load<V>(rows[i] + at));
            if constexpr (Steep) {
                store(between[i + 2] + at, y);
                y = biquadStep(s[g].second, y, load<V>(between[i + 1] + at), load<V>(between[i] + at));
            }
            store(rows[i] + at, y);
        }
    }

    ZARVO_INLINE static void end(VoiceFilter::LaneSet& set, float* const* buffers, int first, int n, Rows& rows,
                                 Rows& between, Stages<V> (&s)[G]) {
        auto& r = set.state;
        for (int g = 0; g < G; ++g) {
            const int at = first + g * W;
            if constexpr (kStateVariable) {
                storeLanes(r, kSetLow, at, s[g].lo);
                storeLanes(r, kSetBand, at, s[g].bd);
            } else {
                storeSetBiquad(set, kSetFirst, at, s[g].first);
            }
            storeLanes(r, kInputs, at, load<V>(rows[kBlock + 1] + g * W));
            storeLanes(r, kInputs + 1, at, load<V>(rows[kBlock] + g * W));
            if constexpr (Steep) {
                storeSetBiquad(set, kSetSecond, at, s[g].second);
                storeLanes(r, kSetSecond, at, load<V>(between[kBlock + 1] + g * W));
                storeLanes(r, kSetSecond + 1, at, load<V>(between[kBlock] + g * W));
            }
        }
        fromSampleMajorOf<W, N>(rows, buffers + first, n);
    }
};

template <uint64_t Mode, bool Steep, int W, int G>
ZARVO_INLINE void runSetPass(VoiceFilter::LaneSet& set, float* const* buffers, int first, int n, int d) {
    using Pass = SetPass<Mode, Steep, W, G>;
    alignas(sizeof(typename Pass::V)) typename Pass::Rows rows, between;
    Stages<typename Pass::V> s[G];  // each field the mode uses is loaded below; the rest stay unread
    Pass::begin(set, buffers, first, n, d, rows, between, s);
    for (int i = 0; i < kBlock; ++i) Pass::step(i, rows, between, s);
    Pass::end(set, buffers, first, n, rows, between, s);
}

#if ZARVO_WIDE_PATHS
// A set's pass of one AVX vector, its set-up and end each built once per mode, out of line from
// the pairs of runSetPair, of which there are a mode's square.
template <uint64_t Mode, bool Steep>
using VectorPass = SetPass<Mode, Steep, 8, 1>;

template <uint64_t Mode, bool Steep>
[[gnu::target("avx"), gnu::noinline]] void beginVectorPass(VoiceFilter::LaneSet& set, float* const* buffers, int d,
                                                           typename VectorPass<Mode, Steep>::Rows& rows,
                                                           typename VectorPass<Mode, Steep>::Rows& between,
                                                           Stages<Lanes8> (&s)[1]) {
    VectorPass<Mode, Steep>::begin(set, buffers, 0, set.count, d, rows, between, s);
}

template <uint64_t Mode, bool Steep>
[[gnu::target("avx"), gnu::noinline]] void endVectorPass(VoiceFilter::LaneSet& set, float* const* buffers,
                                                         typename VectorPass<Mode, Steep>::Rows& rows,
                                                         typename VectorPass<Mode, Steep>::Rows& between,
                                                         Stages<Lanes8> (&s)[1]) {
    VectorPass<Mode, Steep>::end(set, buffers, 0, set.count, rows, between, s);
}

// The same for a set's one pass of G AVX-512 vectors (more than eight filters).
template <uint64_t Mode, bool Steep, int G>
using WidePass = SetPass<Mode, Steep, 16, G>;

template <uint64_t Mode, bool Steep, int G>
[[gnu::target("avx512f,avx512dq,avx512vl"), gnu::noinline]] void beginWidePass(
    VoiceFilter::LaneSet& set, float* const* buffers, int d, typename WidePass<Mode, Steep, G>::Rows& rows,
    typename WidePass<Mode, Steep, G>::Rows& between, Stages<Lanes16> (&s)[G]) {
    WidePass<Mode, Steep, G>::begin(set, buffers, 0, set.count, d, rows, between, s);
}

template <uint64_t Mode, bool Steep, int G>
[[gnu::target("avx512f,avx512dq,avx512vl"), gnu::noinline]] void endWidePass(
    VoiceFilter::LaneSet& set, float* const* buffers, typename WidePass<Mode, Steep, G>::Rows& rows,
    typename WidePass<Mode, Steep, G>::Rows& between, Stages<Lanes16> (&s)[G]) {
    WidePass<Mode, Steep, G>::end(set, buffers, 0, set.count, rows, between, s);
}

// Two sets of one pass each (eight or fewer filters in an AVX vector, or G AVX-512 vectors), their
// samples taken in turn: one such pass alone waits at every sample on its vectors' feedback. Each
// computes what it would alone.
template <uint64_t ModeA, bool SteepA, uint64_t ModeB, bool SteepB, int W, int G>
ZARVO_INLINE void runSetPair(VoiceFilter::LaneSet& a, float* const* buffersA, int dA, VoiceFilter::LaneSet& b,
                             float* const* buffersB, int dB) {
    using PassA = SetPass<ModeA, SteepA, W, G>;
    using PassB = SetPass<ModeB, SteepB, W, G>;
    alignas(4 * W) typename PassA::Rows rowsA, betweenA;
    alignas(4 * W) typename PassB::Rows rowsB, betweenB;
    Stages<Lanes<W>> sA[G], sB[G];
    if constexpr (W == 8) {
        beginVectorPass<ModeA, SteepA>(a, buffersA, dA, rowsA, betweenA, sA);
        beginVectorPass<ModeB, SteepB>(b, buffersB, dB, rowsB, betweenB, sB);
    } else {
        beginWidePass<ModeA, SteepA, G>(a, buffersA, dA, rowsA, betweenA, sA);
        beginWidePass<ModeB, SteepB, G>(b, buffersB, dB, rowsB, betweenB, sB);
    }
    for (int i = 0; i < kBlock; ++i) {
        PassA::step(i, rowsA, betweenA, sA);
        PassB::step(i, rowsB, betweenB, sB);
    }
    if constexpr (W == 8) {
        endVectorPass<ModeA, SteepA>(a, buffersA, rowsA, betweenA, sA);
        endVectorPass<ModeB, SteepB>(b, buffersB, rowsB, betweenB, sB);
    } else {
        endWidePass<ModeA, SteepA, G>(a, buffersA, rowsA, betweenA, sA);
        endWidePass<ModeB, SteepB, G>(b, buffersB, rowsB, betweenB, sB);
    }
}

template <uint64_t ModeA, bool SteepA, int W, int G>
ZARVO_INLINE void runSetPairWith(VoiceFilter::LaneSet& a, float* const* buffersA, int dA, VoiceFilter::LaneSet& b,
                                 float* const* buffersB, int dB) {
    const bool steep = b.filters[0]->steep;
    switch (b.filters[0]->mode) {
        case VoiceFilter::kLowPass:
            return steep ? runSetPair<ModeA, SteepA, VoiceFilter::kLowPass, true, W, G>(a, buffersA, dA, b, buffersB, dB)
                         : runSetPair<ModeA, SteepA, VoiceFilter::kLowPass, false, W, G>(a, buffersA, dA, b, buffersB, dB);
        case VoiceFilter::kBandPass:
            return steep ? runSetPair<ModeA, SteepA, VoiceFilter::kBandPass, true, W, G>(a, buffersA, dA, b, buffersB, dB)
                         : runSetPair<ModeA, SteepA, VoiceFilter::kBandPass, false, W, G>(a, buffersA, dA, b, buffersB, dB);
        case VoiceFilter::kHighPass:
            return steep ? runSetPair<ModeA, SteepA, VoiceFilter::kHighPass, true, W, G>(a, buffersA, dA, b, buffersB, dB)
                         : runSetPair<ModeA, SteepA, VoiceFilter::kHighPass, false, W, G>(a, buffersA, dA, b, buffersB, dB);
        case VoiceFilter::kNotch:
            return steep ? runSetPair<ModeA, SteepA, VoiceFilter::kNotch, true, W, G>(a, buffersA, dA, b, buffersB, dB)
                         : runSetPair<ModeA, SteepA, VoiceFilter::kNotch, false, W, G>(a, buffersA, dA, b, buffersB, dB);
        default:
            return;
    }
}

template <int W, int G>
ZARVO_INLINE void runSetPairOf(VoiceFilter::LaneSet& a, float* const* buffersA, int dA, VoiceFilter::LaneSet& b,
                               float* const* buffersB, int dB) {
    const bool steep = a.filters[0]->steep;
    switch (a.filters[0]->mode) {
        case VoiceFilter::kLowPass:
            return steep ? runSetPairWith<VoiceFilter::kLowPass, true, W, G>(a, buffersA, dA, b, buffersB, dB)
                         : runSetPairWith<VoiceFilter::kLowPass, false, W, G>(a, buffersA, dA, b, buffersB, dB);
        case VoiceFilter::kBandPass:
            return steep ? runSetPairWith<VoiceFilter::kBandPass, true, W, G>(a, buffersA, dA, b, buffersB, dB)
                         : runSetPairWith<VoiceFilter::kBandPass, false, W, G>(a, buffersA, dA, b, buffersB, dB);
        case VoiceFilter::kHighPass:
            return steep ? runSetPairWith<VoiceFilter::kHighPass, true, W, G>(a, buffersA, dA, b, buffersB, dB)
                         : runSetPairWith<VoiceFilter::kHighPass, false, W, G>(a, buffersA, dA, b, buffersB, dB);
        case VoiceFilter::kNotch:
            return steep ? runSetPairWith<VoiceFilter::kNotch, true, W, G>(a, buffersA, dA, b, buffersB, dB)
                         : runSetPairWith<VoiceFilter::kNotch, false, W, G>(a, buffersA, dA, b, buffersB, dB);
        default:
            return;
    }
}

#endif

template <uint64_t Mode, bool Steep, int W>
ZARVO_INLINE void runSetPasses(VoiceFilter::LaneSet& set, float* const* buffers, int d) {
    for (int first = 0; first < set.count; first += set.chunk) {
        const int n = std::min(set.chunk, set.count - first);
        if (n <= W)
            runSetPass<Mode, Steep, W, 1>(set, buffers, first, n, d);
        else if (2 * W == VoiceFilter::kLanes || n <= 2 * W)
            runSetPass<Mode, Steep, W, 2>(set, buffers, first, n, d);
        else if constexpr (4 * W <= VoiceFilter::kLanes)
            runSetPass<Mode, Steep, W, 4>(set, buffers, first, n, d);
    }
}

template <int W>
ZARVO_INLINE void runSetWidth(VoiceFilter::LaneSet& set, float* const* buffers, int d) {
    const bool steep = set.filters[0]->steep;
    switch (set.filters[0]->mode) {
        case VoiceFilter::kLowPass:
            return steep ? runSetPasses<VoiceFilter::kLowPass, true, W>(set, buffers, d)
                         : runSetPasses<VoiceFilter::kLowPass, false, W>(set, buffers, d);
        case VoiceFilter::kBandPass:
            return steep ? runSetPasses<VoiceFilter::kBandPass, true, W>(set, buffers, d)
                         : runSetPasses<VoiceFilter::kBandPass, false, W>(set, buffers, d);
        case VoiceFilter::kHighPass:
            return steep ? runSetPasses<VoiceFilter::kHighPass, true, W>(set, buffers, d)
                         : runSetPasses<VoiceFilter::kHighPass, false, W>(set, buffers, d);
        case VoiceFilter::kNotch:
            return steep ? runSetPasses<VoiceFilter::kNotch, true, W>(set, buffers, d)
                         : runSetPasses<VoiceFilter::kNotch, false, W>(set, buffers, d);
        default:
            return;
    }
}

#if ZARVO_WIDE_PATHS
// Up to four AVX vectors of eight lanes a pass where the processor has AVX. No FMA: fused
// operations would round differently from the filter alone.
[[gnu::target("avx")]] void runLanesAvx(VoiceFilter* const* filters, float* const* buffers, int count) {
    runLaneWidths<8>(filters, buffers, count);
}

[[gnu::target("avx")]] void runSetAvx(VoiceFilter::LaneSet& set, float* const* buffers, int d) {
    runSetWidth<8>(set, buffers, d);
}

// A set of more than eight filters in one or two AVX-512 vectors of sixteen lanes: half the
// operations of eight-lane vectors for the same feedback latency.
[[gnu::target("avx512f,avx512dq,avx512vl")]] void runSetAvx512(VoiceFilter::LaneSet& set, float* const* buffers,
                                                               int d) {
    runSetWidth<16>(set, buffers, d);
}

[[gnu::target("avx")]] void runSetPairAvx(VoiceFilter::LaneSet& a, float* const* buffersA, int dA,
                                          VoiceFilter::LaneSet& b, float* const* buffersB, int dB) {
    runSetPairOf<8, 1>(a, buffersA, dA, b, buffersB, dB);
}

// Two sets of more than eight filters each, both of one AVX-512 vector or both of two.
[[gnu::target("avx512f,avx512dq,avx512vl")]] void runSetPairAvx512(VoiceFilter::LaneSet& a, float* const* buffersA,
                                                                   int dA, VoiceFilter::LaneSet& b,
                                                                   float* const* buffersB, int dB) {
    if (a.count <= 16) runSetPairOf<16, 1>(a, buffersA, dA, b, buffersB, dB);
    else runSetPairOf<16, 2>(a, buffersA, dA, b, buffersB, dB);
}

#endif

// The numerator of a coefficient set for a mode, with s = l / 2 and the output gain h.
ZARVO_INLINE void numerator(uint64_t mode, float s, float h, float& b0, float& b1, float& b2) {
    switch (mode) {
        case VoiceFilter::kLowPass:
            b0 = b2 = s * s * h;
            b1 = 2.0f * s * s * h;
            return;
        case VoiceFilter::kBandPass:
            b0 = 2.0f * (1.0f - s) * s * h;
            b1 = 0.0f;
            b2 = -b0;
            return;
        case VoiceFilter::kHighPass:
            b0 = b2 = (1.0f - s) * (1.0f - s) * h;
            b1 = -2.0f * (1.0f - s) * (1.0f - s) * h;
            return;
        case VoiceFilter::kNotch:
            b0 = b2 = h;
            b1 = 2.0f * (2.0f * s * s - 1.0f) * h;
            return;
        default:
            b0 = b1 = b2 = 0.0f;
            return;
    }
}


}  // namespace

// The comb's delay line is cleared by init when a comb type starts, and no other type reads it,
// so an engine's lines stay untouched (and out of memory) until a comb plays.
VoiceFilter::VoiceFilter() : ownDelay_(new float[kDelaySize]) { delay = ownDelay_.get(); }

void VoiceFilter::init(const uint8_t* typeByte) {
    const uint8_t active = typeByte[-1];
    const uint8_t type = typeByte[0];
    if (active == 0 || type > 11) {
        mode = kBypass;
        steep = false;
    } else {
        mode = static_cast<uint64_t>((type + 2) / 2);
        steep = (type & 1) == 0;
    }
    biquad.x1 = biquad.x2 = biquad.y1 = biquad.y2 = 0.0f;
    secondStage.x1 = secondStage.x2 = secondStage.y1 = secondStage.y2 = 0.0f;
    low = band = low2 = band2 = 0.0f;
    std::fill(std::begin(topHistory_), std::end(topHistory_), 0.0f);
    plainTop();
    topCutoff_ = kNoTopDesign;
    topOn_ = dsp != nullptr && dsp->filterTopSpacing > 0 && (mode == kLowPass || mode == kBandPass);
    feedbackState = dcState = 0.0f;
    writeIndex = 0;
    gain = 1.0f;
    if (mode == kComb || mode == kCombAlt) std::memset(delay, 0, sizeof(float) * kDelaySize);
    firstUpdate = true;
    // An effect's filter may be set up before it has a rate.
    directUpdates = dsp != nullptr ? dsp->directCutoffBlocks : 1;
}

void VoiceFilter::setGain(float x) {
    gain = x;
    // Invalidate through the resonance, not the cutoff: a cutoff cache far out of range would
    // make the next (smoothed) update start from a closed filter and reopen it slowly.
    resonance = -3.0f;
}

namespace {

// The state-variable form's l = 2 sin(F) for cutoff c at a rate's frequency scale.
ZARVO_INLINE float frequencyStep(float c, float omegaBase) {
    const float f = std::min(powf(kCutoffBase, c) * omegaBase, kMaxFrequencyArgument);
    return 2.0f * std::sin(f);
}

// The damping m for l at resonance r.
ZARVO_INLINE float dampingFor(float r, float l) {
    const double e0 = 0.4843606588 - 0.5156393412 * r;
    const double e = e0 < 0.0 ? e0 + (2.0f - l) * e0 * 20.0 : e0;  // self-oscillation
    return static_cast<float>(e * (2.0f - l));
}

}  // namespace

// A coefficient update in three steps: the reference rate's design, its match to the rate (one
// filter's, or a lane set's side by side), and the coefficients from the matched design. Built
// for the baseline and, where the processor has AVX, for its three-operand forms, which spare
// most of the register copies of the design's long chain of scalar steps; no FMA, so the
// coefficients are the same to the bit.
struct VoiceFilterDesign {
    struct Controls {
        float c, r;
        float previousTarget;
        int32_t direct;
    };

    // The block's cutoff and resonance, clamped to -1..1 in place: whether the coefficients are
    // designed again, and with what.
    ZARVO_INLINE static bool take(VoiceFilter& f, float* control, Controls& in) {
        // The cutoff and resonance side by side: limited to -1..1, stored and compared with the
        // last update's as one vector. The max takes -1 where a lane is NaN, so bad control values
        // cannot poison the states; an unordered lane compares unequal, as != does.
        alignas(16) static constexpr float kLower[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        alignas(16) static constexpr float kUpper[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const __m128 loaded = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(control)));
        const __m128 pair = _mm_min_ps(_mm_max_ps(loaded, _mm_load_ps(kLower)), _mm_load_ps(kUpper));
        _mm_storel_pi(reinterpret_cast<__m64*>(control), pair);
        in.c = _mm_cvtss_f32(pair);
        in.r = _mm_cvtss_f32(_mm_shuffle_ps(pair, pair, 1));
        // Counts down to -1: 0 marks the update whose block ends the note's first 44.1 kHz block.
        in.direct = f.directUpdates;
        if (in.direct >= 0) f.directUpdates = in.direct - 1;
        in.previousTarget = f.glideTarget_;
        f.glideTarget_ = in.c;
        // The first update after init always computes: the cache may hold another note's values
        // at another gain or rate.
        const int unequal = _mm_movemask_ps(_mm_cmpneq_ps(pair, _mm_setr_ps(f.cutoff, f.resonance, 0.0f, 0.0f)));
        f.coefficientsMoved = f.firstUpdate || (unequal & 3) != 0;
        return f.coefficientsMoved;
    }

    // The cutoff after its glide, and l and m at the reference rate.
    ZARVO_INLINE static void reference(VoiceFilter& f, const Controls& in) {
        // Glide as a 44.1 kHz block would: its gap is the lag plus the target's move over one
        // 44.1 kHz block, which at another rate spans more or fewer blocks.
        const DspContext& dsp = *f.dsp;
        float c = in.c;
        const float gap = (c - f.cutoff) + (c - in.previousTarget) * dsp.cutoffGlideSpan;
        if (in.direct <= 0 && std::fabs(gap) >= dsp.cutoffGlideStep) {
            if (in.direct == 0 && dsp.directCutoffRest > 0.0f) {
                // Glide only from where the target stood at the end of the direct time.
                const float start = in.previousTarget + (c - in.previousTarget) * dsp.directCutoffRest;
                c = start + (c - start) * dsp.directCutoffShare;
            } else {
                c = f.cutoff + (c - f.cutoff) * dsp.cutoffGlideShare;
            }
        }
        f.firstUpdate = false;
        f.cutoff = c;
        f.resonance = in.r;
        // The reference l follows the cutoff alone: an update that moves only the resonance keeps it.
        if (c != f.referenceCutoff_) {
            f.referenceCutoff_ = c;
            f.referenceL_ = frequencyStep(c, kReferenceOmegaBase);
        }
        f.l = f.referenceL_;
        f.damping = dampingFor(in.r, f.l);
    }

    // Whether the rate takes the reference design through a match.
    ZARVO_INLINE static bool matches(const VoiceFilter& f) { return f.dsp->sampleRate != kReferenceRate; }

    // The coefficients from the reference design and its match at the rate (null: none, or it
    // did not transform).
    template <uint64_t Mode>
    ZARVO_INLINE static void finish(VoiceFilter& f, const MatchedDesign* matched) {
        const float referenceL = f.l, referenceM = f.damping;
        float poleStep = f.l;  // the second stage's pole sits at 1 - poleStep
        float zeroStep = f.l;  // the notch's zeros sit at 2 asin(zeroStep / 2)
        float bandGain = 0.0f, highGain = 0.0f;
        if (matched == nullptr) {
            if (matches(f)) {
                f.l = frequencyStep(f.cutoff, f.dsp->cutoffOmegaBase);
                f.damping = dampingFor(f.resonance, f.l);
            }
            poleStep = zeroStep = f.l;
            bandGain = (2.0f - f.l) * 0.5f;
            highGain = (4.0f - f.l * f.l) * 0.25f;
            if (f.topOn_) f.plainTop();
            f.topCutoff_ = kNoTopDesign;
        } else {
            f.l = matched->l;
            f.damping = matched->m;
            poleStep = matched->poleStep;
            bandGain = matched->bandGain;
            highGain = matched->highGain;
            if (Mode == VoiceFilter::kNotch) zeroStep = matchedNotchZero(referenceL, *matched);
            if (f.topOn_ && (std::fabs(f.cutoff - f.topCutoff_) >= kTopRedesignStep ||
                             std::fabs(f.resonance - f.topResonance_) >= kTopRedesignStep)) {
                // The shaping follows the cutoff and resonance slowly: a gliding cutoff designs it
                // anew every kTopRedesignStep (a design costs as much as filtering a block).
                f.topCutoff_ = f.cutoff;
                f.topResonance_ = f.resonance;
                f.designTop(referenceL, referenceM, matched->warp);
            }
        }
        const float l = f.l;
        f.inputGain = Mode == VoiceFilter::kHighPass ? highGain : bandGain;
        f.half = l * 0.5f;
        const float m = f.damping;

        const float a1 = 2.0f - l * l - l * m;
        const float a2 = l * m - 1.0f;
        const float h = f.gain;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
        if (Mode == VoiceFilter::kAllPass) {
            b0 = a2 * h;
            b1 = a1 * h;
            b2 = -h;
        } else if (Mode == VoiceFilter::kNotch && zeroStep != l && zeroStep > 0.0f) {
            // The zeros where the reference has them, the stage still at unity gain at DC.
            numerator(Mode, zeroStep * 0.5f, h * (l * l) / (zeroStep * zeroStep), b0, b1, b2);
        } else {
            numerator(Mode, f.half, h, b0, b1, b2);
        }
        f.biquad.a1 = a1;
        f.biquad.a2 = a2;
        f.biquad.b0 = b0;
        f.biquad.b1 = b1;
        f.biquad.b2 = b2;
        // The second stage: the same numerator over a double real pole at 1 - l (at the reference
        // rate; elsewhere its own step, and the numerator's gain follows it).
        if (poleStep != l && Mode == VoiceFilter::kNotch && zeroStep > 0.0f)
            numerator(Mode, zeroStep * 0.5f, h * (poleStep * poleStep) / (zeroStep * zeroStep), b0, b1, b2);
        else if (poleStep != l && Mode != VoiceFilter::kAllPass)
            numerator(Mode, poleStep * 0.5f, h, b0, b1, b2);
        f.secondStage.b0 = b0;
        f.secondStage.b1 = b1;
        f.secondStage.b2 = b2;
        f.secondStage.a1 = 2.0f * (1.0f - poleStep);
        f.secondStage.a2 = -(1.0f - poleStep) * (1.0f - poleStep);
    }

    template <uint64_t Mode>
    ZARVO_INLINE static void one(VoiceFilter& f, const Controls& in) {
        reference(f, in);
        MatchedDesign matched;
        const bool matchedHere = matches(f) && matchReferenceResponse(f.dsp->filterWarp, f.l, f.damping, matched);
        finish<Mode>(f, matchedHere ? &matched : nullptr);
    }

    // A lane set's updates: the filters that design again take their matches side by side.
    template <uint64_t Mode, bool Wide>
    ZARVO_INLINE static void lanes(VoiceFilter* const* filters, float* const* controls, int count,
                                   [[maybe_unused]] bool sixteen) {
        VoiceFilter* designing[VoiceFilter::kLanes];
        float lr[VoiceFilter::kLanes], mr[VoiceFilter::kLanes];
        const float* warps[VoiceFilter::kLanes];
        int n = 0;
        for (int j = 0; j < count; ++j) {
            VoiceFilter& f = *filters[j];
            Controls in;
            if (!take(f, controls[j], in)) continue;
            reference(f, in);
            if (!matches(f)) {
                finish<Mode>(f, nullptr);
                continue;
            }
            designing[n] = &f;
            lr[n] = f.l;
            mr[n] = f.damping;
            warps[n++] = f.dsp->filterWarp;
        }
        if (n == 0) return;
        MatchedDesign matched[VoiceFilter::kLanes];
        uint32_t transformed = 0;
#if ZARVO_WIDE_PATHS
        if constexpr (Wide) {
            if (sixteen) rate_match::matchReferenceResponsesAvx512(lr, mr, warps, n, matched, transformed);
            else rate_match::matchReferenceResponsesAvx(lr, mr, warps, n, matched, transformed);
        }
#endif
        if constexpr (!Wide)
            for (int k = 0; k < n; ++k)
                transformed |= static_cast<uint32_t>(matchReferenceResponse(warps[k], lr[k], mr[k], matched[k])) << k;
        for (int k = 0; k < n; ++k) finish<Mode>(*designing[k], (transformed >> k & 1) != 0 ? &matched[k] : nullptr);
    }

#if ZARVO_WIDE_PATHS
    template <uint64_t Mode>
    [[gnu::target("avx")]] static void avx(VoiceFilter& f, const Controls& in) {
        one<Mode>(f, in);
    }
    template <uint64_t Mode>
    [[gnu::target("avx")]] static void avxLanes(VoiceFilter* const* filters, float* const* controls, int count,
                                                bool sixteen) {
        lanes<Mode, true>(filters, controls, count, sixteen);
    }
#endif
    template <uint64_t Mode>
    static void run(VoiceFilter& f, const Controls& in) {
#if ZARVO_WIDE_PATHS
        if (wide_paths::hasAvx) return avx<Mode>(f, in);
#endif
        one<Mode>(f, in);
    }
    template <uint64_t Mode>
    static void runForSet(VoiceFilter* const* filters, float* const* controls, int count,
                          VoiceFilter::LanePasses passes) {
#if ZARVO_WIDE_PATHS
        if (wide_paths::hasAvx && passes != VoiceFilter::LanePasses::portable)
            return avxLanes<Mode>(filters, controls, count,
                                  wide_paths::hasAvx512 && passes == VoiceFilter::LanePasses::widest);
#else
        (void)passes;
#endif
        lanes<Mode, false>(filters, controls, count, false);
    }
};

void VoiceFilter::updateCoefficients(float* control) {
    VoiceFilterDesign::Controls in;
    if (VoiceFilterDesign::take(*this, control, in)) designCoefficients(in.c, in.r, in.direct, in.previousTarget);
}

void VoiceFilter::designCoefficients(float c, float r, int32_t direct, float previousTarget) {
    const VoiceFilterDesign::Controls in{c, r, previousTarget, direct};
    // One branch on the mode here rather than one at each of the design's steps that differ.
    switch (mode) {
        case kLowPass:
            return VoiceFilterDesign::run<kLowPass>(*this, in);
        case kBandPass:
            return VoiceFilterDesign::run<kBandPass>(*this, in);
        case kHighPass:
            return VoiceFilterDesign::run<kHighPass>(*this, in);
        case kNotch:
            return VoiceFilterDesign::run<kNotch>(*this, in);
        case kAllPass:
            return VoiceFilterDesign::run<kAllPass>(*this, in);
        default:
            return VoiceFilterDesign::run<kBypass>(*this, in);
    }
}

void VoiceFilter::startLaneBlocks(VoiceFilter* const* filters, float* const* controls, int count, LanePasses passes) {
    // A set's worth at a time: the designs' rows hold kLanes filters.
    for (; count > kLanes; count -= kLanes, filters += kLanes, controls += kLanes)
        startLaneBlocks(filters, controls, kLanes, passes);
    switch (count > 0 ? filters[0]->mode : kBypass) {
        case kLowPass:
            return VoiceFilterDesign::runForSet<kLowPass>(filters, controls, count, passes);
        case kBandPass:
            return VoiceFilterDesign::runForSet<kBandPass>(filters, controls, count, passes);
        case kHighPass:
            return VoiceFilterDesign::runForSet<kHighPass>(filters, controls, count, passes);
        case kNotch:
            return VoiceFilterDesign::runForSet<kNotch>(filters, controls, count, passes);
        default:
            return;
    }
}

template <uint64_t Mode, bool Steep>
void VoiceFilter::runStages(const float* input, float* output, int32_t count) {
    Stages<float> s;
    s.k = l;
    s.m = damping;
    s.inputGain = inputGain;
    s.lo = low;
    s.bd = band;
    s.x1 = biquad.x1;
    s.x2 = biquad.x2;
    s.first = biquad;
    s.second = secondStage;
    s.sat = saturationAt(dsp->rateRatio);
    for (int32_t i = 0; i < count; ++i) output[i] = stageStep<Mode, Steep>(s, input[i]);
    if constexpr (Mode != kNotch) {
        low = s.lo;
        band = s.bd;
        biquad.x1 = s.x1;
        biquad.x2 = s.x2;
    } else {
        biquad = s.first;
    }
    secondStage = s.second;
}

void VoiceFilter::runStateVariable(const float* input, float* output, int32_t count) {
    if (shapesTop()) {
        float shaped[kBlock];
        for (int32_t done = 0; done < count; done += kBlock) {
            const int32_t n = std::min(kBlock, count - done);
            shapeTop(input + done, shaped, n);
            if (mode == kLowPass) {
                if (steep) runStages<kLowPass, true>(shaped, output + done, n);
                else runStages<kLowPass, false>(shaped, output + done, n);
            } else {
                if (steep) runStages<kBandPass, true>(shaped, output + done, n);
                else runStages<kBandPass, false>(shaped, output + done, n);
            }
        }
        return;
    }
    switch (mode) {
        case kLowPass:
            return steep ? runStages<kLowPass, true>(input, output, count) : runStages<kLowPass, false>(input, output, count);
        case kBandPass:
            return steep ? runStages<kBandPass, true>(input, output, count)
                         : runStages<kBandPass, false>(input, output, count);
        case kHighPass:
            return steep ? runStages<kHighPass, true>(input, output, count)
                         : runStages<kHighPass, false>(input, output, count);
        case kNotch:
            return steep ? runStages<kNotch, true>(input, output, count) : runStages<kNotch, false>(input, output, count);
        default:
            return;
    }
}

void VoiceFilter::runModulated(const float* input, float* output, float amount, const float* source) {
    const float m = damping;
    const float depth = amount * l * 32.0f;
    const Saturation sat = saturationAt(dsp->rateRatio);
    const int32_t stride = modStride;
    float lo = low, bd = band, lo2 = low2, bd2 = band2;
    for (int i = 0; i < kBlock; ++i) {
        const float lk = limit(depth * source[i * stride] + l, 0.0f, 1.0f);
        const float x = input[i];
        float y;
        switch (mode) {
            case kLowPass:
                bd = saturate(bd + (x - lo - bd * m) * lk, sat);
                lo += lk * bd;
                y = lo;
                break;
            case kBandPass:
                y = bd;
                lo += lk * bd;
                bd = saturate(bd + (x - lo - bd * m) * lk, sat);
                break;
            case kHighPass: {
                lo += lk * bd;
                y = x - lo - bd * m;
                bd = saturate(bd + y * lk, sat);
                break;
            }
            default: {  // notch
                lo += lk * bd;
                const float v = x - lo - bd * m;
                y = v + lo;
                bd = saturate(bd + v * lk, sat);
                break;
            }
        }
        if (steep) {
            // The second stage: damping 1, low state first in every mode.
            lo2 += lk * bd2;
            switch (mode) {
                case kLowPass:
                    bd2 = saturate(bd2 + (y - lo2 - bd2) * lk, sat);
                    y = lo2;
                    break;
                case kBandPass: {
                    const float out = bd2;
                    bd2 = saturate(bd2 + (y - lo2 - bd2) * lk, sat);
                    y = out;
                    break;
                }
                case kHighPass: {
                    const float v = y - lo2 - bd2;
                    bd2 = saturate(bd2 + v * lk, sat);
                    y = v;
                    break;
                }
                default: {
                    const float v = y - lo2 - bd2;
                    bd2 = saturate(bd2 + v * lk, sat);
                    y = v + lo2;
                    break;
                }
            }
        }
        output[i] = y;
    }
    low = lo;
    band = bd;
    low2 = lo2;
    band2 = bd2;
}

namespace {

// The Catmull-Rom weights at frac of the samples whole - 1 .. whole + 2 back: for a tap too near
// the write position for six points.
inline void cubicWeights(float frac, float* weights) {
    const float f2 = frac * frac, f3 = f2 * frac;
    weights[0] = -0.5f * frac + f2 - 0.5f * f3;
    weights[1] = 1.0f - 2.5f * f2 + 1.5f * f3;
    weights[2] = 0.5f * frac + 2.0f * f2 - 1.5f * f3;
    weights[3] = -0.5f * f2 + 0.5f * f3;
}

// Taps of the block's read: the two 44.1 kHz taps' interpolations lie at most ratio + 6 samples
// apart from end to end (384 kHz: 15).
constexpr int kCombReadTaps = 24;

}  // namespace

void VoiceFilter::runComb(const float* input, float* output, float* control) {
    const float c = control[0] = limit(control[0], -1.0f, 1.0f);
    const float r = control[1] = limit(control[1], -1.0f, 1.0f);
    const float loss = (0.5f - 0.5f * r) * (0.5f - 0.5f * r);
    if (writeIndex >= kDelaySize) writeIndex = 0;
    const double reach = std::pow(40.317474365234375, -static_cast<double>(c));
    if (dsp->sampleRate <= kReferenceRate) {
        // The loop reads between two neighbouring samples; that interpolation's damping of the
        // upper harmonics is part of the comb's sound (a pluck's brightness and decay).
        const double length = std::clamp(reach * dsp->rateOver880, 2.0, 4095.0);
        const int32_t whole = static_cast<int32_t>(std::floor(length));
        const float frac = static_cast<float>(whole + 1 - length);
        runCombLoop(input, output, loss, [this, whole, frac](int32_t write) {
            const float t = delay[(write - whole - 1) & kDelayMask];
            const float u = delay[(write - whole) & kDelayMask];
            return t + (u - t) * frac;
        });
        return;
    }
    // Above 44.1 kHz the loop reads the same two taps at the same times in seconds as at 44.1 kHz,
    // with their weights, so the harmonics ring and fade as they do there.
    const double ratio = dsp->sampleRate / kReferenceRate;
    const double longest = std::min(4095.0, (kDelaySize - 4) / ratio - 1.0);
    const double length = std::clamp(reach * (kReferenceRate / 880.0), 2.0, longest);
    const int32_t whole = static_cast<int32_t>(std::floor(length));
    const float frac = static_cast<float>(whole + 1 - length);
    const double nearTap = whole * ratio, farTap = (whole + 1) * ratio;
    const int32_t nearWhole = static_cast<int32_t>(nearTap), farWhole = static_cast<int32_t>(farTap);
    const float nearFrac = static_cast<float>(nearTap - nearWhole), farFrac = static_cast<float>(farTap - farWhole);
    // Both reads, weighted, make one set of weights for the block: the samples from `nearest`
    // back. Six points each (a cubic read for a near tap closer than three samples).
    float weights[kCombReadTaps] = {};
    float nearWeights[6], farWeights[6];
    const bool cubic = nearWhole < 3;
    const int32_t nearest = cubic ? nearWhole - 1 : nearWhole - 2;
    if (cubic) cubicWeights(nearFrac, nearWeights);
    else sixPointWeights(nearFrac, nearWeights);
    sixPointWeights(farFrac, farWeights);
    // The positive comb's direct-current filter lifts everything well above its 21 Hz by
    // 1 / sqrt(retention) on each pass: 0.15 % at 44.1 kHz, less at a finer grid, where the
    // harmonics would fade faster (2 dB a second sooner at 250 Hz and 192 kHz). The reads make
    // up the difference.
    const float lift = steep ? std::sqrt(dsp->combDcRetention / kReferenceCombRetention) : 1.0f;
    const float nearShare = frac * lift, farShare = (1.0f - frac) * lift;
    const int32_t taps = std::min(farWhole + 4 - nearest, kCombReadTaps);
    for (int k = 0; k < (cubic ? 4 : 6); ++k) weights[k] += nearWeights[k] * nearShare;
    for (int k = 0; k < 6; ++k) {
        const int32_t at = farWhole - 2 + k - nearest;
        if (at < kCombReadTaps) weights[at] += farWeights[k] * farShare;
    }
    runCombLoop(input, output, loss, [&](int32_t write) {
        const int32_t from = write - nearest;
        float sum = 0.0f;
        for (int32_t k = 0; k < taps; ++k) sum += weights[k] * delay[(from - k) & kDelayMask];
        return sum;
    });
}

template <class Read>
void VoiceFilter::runCombLoop(const float* input, float* output, float loss, Read read) {
    int32_t write = writeIndex;
    if (steep) {
        const float retention = dsp->combDcRetention;
        float fb = feedbackState, dc = dcState;
        for (int i = 0; i < kBlock; ++i) {
            const float w = read(write);
            const float out = w + input[i];
            const float v = limit(out - w * loss, -1.0f, 1.0f);
            const float h = (v - fb) + dc * retention;
            fb = v;
            dc = h;
            delay[write & kDelayMask] = (h + 0.1f) - 0.1f;  // flushes tiny values to zero
            ++write;
            output[i] = out;
        }
        feedbackState = fb;
        dcState = dc;
    } else {
        for (int i = 0; i < kBlock; ++i) {
            const float w = -read(write);
            const float out = w + input[i];
            // At full resonance the loop gain is 1; the limit keeps the line bounded as the
            // positive comb's loop is.
            delay[write & kDelayMask] = limit((out - (w * loss + 0.1f)) + 0.1f, -1.0f, 1.0f);
            ++write;
            output[i] = out;
        }
    }
    writeIndex = write;
}

void VoiceFilter::process(const float* input, float* output, float* control) {
    if (startBlock(control)) runBlock(input, output);
    else finishBlock(input, output, control, modSource);
}

bool VoiceFilter::startBlock(float* control) {
    if (mode < kLowPass || mode > kNotch) return false;
    // Read before the update, which leaves them alone: after its call to the design the compiler
    // would read the mode and the modulation fields again.
    const bool takes = takesBlocks();
    updateCoefficients(control);
    return takes;
}

void VoiceFilter::finishBlock(const float* input, float* output, float* control, const float* modulation) {
    switch (mode) {
        case kLowPass:
        case kBandPass:
        case kHighPass:
        case kNotch:
            control[2] = limit(control[2], 0.0f, 1.0f);
            runModulated(input, output, control[2], modulation);
            return;
        case kComb:
        case kCombAlt:
            runComb(input, output, control);
            return;
        default:
            if (input != output) std::memmove(output, input, sizeof(float) * kBlock);
            return;
    }
}

void VoiceFilter::runLanes(VoiceFilter* const* filters, float* const* buffers, int count) {
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx) {
        shapeLanes(filters, buffers, count);
        return runLanesAvx(filters, buffers, count);
    }
#endif
    runLanesPortable(filters, buffers, count);
}

void VoiceFilter::packLanes(LaneSet& set, LanePasses passes) {
    // One pass of up to 32 lanes with AVX, else passes of 16 in SSE vectors.
    set.chunk = 16;
    set.sixteen = false;
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx && passes != LanePasses::portable) set.chunk = kLanes;
    set.sixteen = wide_paths::hasAvx512 && passes == LanePasses::widest;
#endif
    (void)passes;
    set.fresh = true;
    set.topLanes = 0;
    for (int j = 0; j < kLanes; ++j) {
        const int passFirst = j / set.chunk * set.chunk;
        const int from = j < set.count ? j : passFirst < set.count ? passFirst : 0;
        // A lane past the filters shapes inputs that are never heard: whatever it last held will do.
        putSetState(set, j, *set.filters[from], j < set.count);
        if (j < set.count && set.filters[j]->topOn_) ++set.topLanes;
    }
}

// The shaping, where a lane has it, goes with the passes' sample-major inputs. A set's filters
// read one context, so they shape with one spacing or not at all.
static int setTopSpacing(const VoiceFilter::LaneSet& set) {
    return set.topLanes > 0 ? set.filters[0]->dsp->filterTopSpacing : 0;
}

// A set's block is done: its coefficients are gathered and, where it shapes, its inputs move on.
static void endSetBlock(VoiceFilter::LaneSet& set, int d) {
    set.fresh = false;
    if (d > 0) moveTopOn(set);
}

void VoiceFilter::runLaneSet(LaneSet& set, float* const* buffers) {
    const int d = setTopSpacing(set);
#if ZARVO_WIDE_PATHS
    if (set.sixteen && set.count > 8) runSetAvx512(set, buffers, d);
    else if (set.chunk == kLanes) runSetAvx(set, buffers, d);
    else runSetWidth<4>(set, buffers, d);
#else
    runSetWidth<4>(set, buffers, d);
#endif
    endSetBlock(set, d);
}

int VoiceFilter::turnWidth(const LaneSet& set) {
#if ZARVO_WIDE_PATHS
    // One AVX vector, one AVX-512 vector, two.
    if (set.chunk != kLanes) return 0;
    if (set.count <= 8) return 1;
    if (!set.sixteen) return 0;
    return set.count <= 16 ? 2 : 3;
#else
    (void)set;
    return 0;
#endif
}

void VoiceFilter::runLaneSets(LaneSet& a, float* const* buffersA, LaneSet& b, float* const* buffersB) {
#if ZARVO_WIDE_PATHS
    const int width = turnWidth(a);
    if (width != 0 && width == turnWidth(b)) {
        const int dA = setTopSpacing(a), dB = setTopSpacing(b);
        if (width == 1) runSetPairAvx(a, buffersA, dA, b, buffersB, dB);
        else runSetPairAvx512(a, buffersA, dA, b, buffersB, dB);
        endSetBlock(a, dA);
        endSetBlock(b, dB);
        return;
    }
#endif
    runLaneSet(a, buffersA);
    runLaneSet(b, buffersB);
}

namespace {

// The states of lane j back into its filter: the rows its stages carry.
void takeSetState(const VoiceFilter::LaneSet& set, int j) {
    const auto& r = set.state;
    VoiceFilter& f = *set.filters[j];
    if (f.mode != VoiceFilter::kNotch) {
        f.low = setLane(r, kSetLow, j);
        f.band = setLane(r, kSetBand, j);
        f.biquad.x1 = setLane(r, kSetX1, j);
        f.biquad.x2 = setLane(r, kSetX2, j);
    } else {
        f.biquad.x1 = setLane(r, kSetFirst, j);
        f.biquad.x2 = setLane(r, kSetFirst + 1, j);
        f.biquad.y1 = setLane(r, kSetFirst + 2, j);
        f.biquad.y2 = setLane(r, kSetFirst + 3, j);
    }
    if (f.steep) {
        f.secondStage.x1 = setLane(r, kSetSecond, j);
        f.secondStage.x2 = setLane(r, kSetSecond + 1, j);
        f.secondStage.y1 = setLane(r, kSetSecond + 2, j);
        f.secondStage.y2 = setLane(r, kSetSecond + 3, j);
    }
    if (set.topOn[j] != 0) {
        float* history = f.topHistory();
#pragma GCC unroll 32
        for (int k = 0; k < kTopRows; ++k) history[k] = setLane(set.topInputs, topRow(set, k), j);
    }
}

}  // namespace

void VoiceFilter::unpackLanes(LaneSet& set) {
    for (int j = 0; j < set.count; ++j) takeSetState(set, j);
}

void VoiceFilter::joinLaneSet(LaneSet& set, VoiceFilter& filter) {
    if (set.count == 0) {
        set.filters[0] = &filter;
        set.count = 1;
        packLanes(set);
        return;
    }
    const int j = set.count++;
    set.filters[j] = &filter;
    putSetState(set, j, filter);
    putSetCoefficients(set, j, filter);
    if (filter.topOn_) ++set.topLanes;
}

// The lanes past the last keep what they last held: lanes of a pass past its filters only
// repeat a real filter's work, and are never written back.
void VoiceFilter::leaveLaneSet(LaneSet& set, int j, bool keepState) {
    if (keepState) takeSetState(set, j);
    if (set.topOn[j] != 0) --set.topLanes;
    const int last = --set.count;
    if (j == last) return;
    for (int row = 0; row < LaneSet::kStateRows; ++row) setLane(set.state, row, j) = setLane(set.state, row, last);
    for (int row = 0; row < LaneSet::kCoefficientRows; ++row)
        setLane(set.coefficients, row, j) = setLane(set.coefficients, row, last);
#pragma GCC unroll 32
    for (int row = 0; row < kTopRing; ++row) setLane(set.topInputs, row, j) = setLane(set.topInputs, row, last);
    set.topOn[j] = set.topOn[last];
    set.filters[j] = set.filters[last];
}

void VoiceFilter::parkLane(LaneSet& set, int j) { takeSetState(set, j); }

// The history goes back relative to where the run moved the rows on.
void VoiceFilter::resumeLane(LaneSet& set, int j) { putSetState(set, j, *set.filters[j]); }

// Every x86-64 processor has SSE: up to four vectors of four lanes a pass.
void VoiceFilter::runLanesPortable(VoiceFilter* const* filters, float* const* buffers, int count) {
    shapeLanes(filters, buffers, count);
    for (int first = 0; first < count; first += 16)
        runLaneWidths<4>(filters + first, buffers + first, std::min(16, count - first));
}

void VoiceFilter::processCount(const float* input, float* output, float* control, int32_t count) {
    if (count <= 0) return;
    if (mode < kLowPass || mode > kNotch) {
        if (input != output) std::memmove(output, input, sizeof(float) * count);
        return;
    }
    updateCoefficients(control);
    runStateVariable(input, output, count);
}

void VoiceFilter::buildWarpTable(float rate, float* table, int points) {
    // Rates too low to hold the match ceiling keep the plain per-rate design (an empty table).
    const bool matched = rate > 2.0 * kMatchCeiling / 0.8;
    for (int i = 0; i <= points; ++i) {
        const double tangent = kMatchTangent * i / points;
        const double angle = std::atan(tangent) * kReferenceRate / rate;  // pi f / rate
        table[i] = !matched ? 0.0f : i == 0 ? static_cast<float>(rate / kReferenceRate)
                                            : static_cast<float>(tangent / std::tan(angle));
    }
}

// The reference's low and band passes are the analog prototype at tan(pi f / 44.1 kHz), which
// reaches infinity at 22.05 kHz: they fall to nothing there (the 24 dB forms twice over). At a
// higher rate the prototype is read at g tan(pi f / rate) and falls more slowly, so far above
// the cutoff the top octaves come out several dB brighter. A shaping stage restores the fall: a
// polynomial in c = cos(2 pi f D / rate), D the whole number of samples nearest one reference
// sample, P(c) = 1 + a (c - 1) + b (c - 1)^2, unity at DC and the reference's level at
// kMatchCeiling and at 16 kHz. shape = {c8, c16, tan(pi 16 kHz / 44.1 kHz), tan(pi 16 kHz /
// rate), tan(pi kMatchCeiling / rate)}.
void VoiceFilter::buildTopShape(float rate, int32_t& spacing, float* shape) {
    spacing = 0;
    std::fill(shape, shape + 5, 0.0f);
    if (!(rate > kReferenceRate) || !(rate > 2.0 * kMatchCeiling / 0.8)) return;
    const int32_t d = std::clamp(static_cast<int32_t>(std::lround(rate / kReferenceRate)), 1, kMaxTopSpacing);
    const double pi = 3.14159265358979323846;
    shape[0] = static_cast<float>(std::cos(2.0 * pi * kMatchCeiling * d / rate));
    shape[1] = static_cast<float>(std::cos(2.0 * pi * 16000.0 * d / rate));
    shape[2] = static_cast<float>(std::tan(pi * 16000.0 / kReferenceRate));
    shape[3] = static_cast<float>(std::tan(pi * 16000.0 / rate));
    shape[4] = static_cast<float>(std::tan(pi * kMatchCeiling / rate));
    spacing = d;
}

namespace {

// |A S^2 + 2 l m S + l^2|^2 at S = j t, with ll = l^2 and b = 2 l m.
ZARVO_INLINE float stageLevel(float ll, float b, float t) {
    const float re = ll - (4.0f - ll - b) * t * t, im = b * t;
    return re * re + im * im;
}

// The reference's level over the rate's, squared, at a frequency whose tangents are tr and tw, as
// a fraction over / under: per stage (b1 = 2 l m; b2 for the 24 dB forms' second stage, the same
// prototype critically damped, m = 2 - l), the stage's level at tw over that at tr, and for the
// band pass (tr / tw)^2 for its numerator S (squared again for the 24 dB form, whose second stage
// has its own zero at the reference's Nyquist frequency).
ZARVO_INLINE void topFraction(float ll, float b1, float b2, bool steep, bool band, float tr, float tw, float& over,
                              float& under) {
    over = stageLevel(ll, b1, tw);
    under = stageLevel(ll, b1, tr);
    if (steep) {
        over *= stageLevel(ll, b2, tw);
        under *= stageLevel(ll, b2, tr);
    }
    if (band) {
        const float n = steep ? tr * tr * tr * tr : tr * tr, d = steep ? tw * tw * tw * tw : tw * tw;
        over *= n;
        under *= d;
    }
}

}  // namespace

// From the reference's l and m and the warp g of the update. Only cuts: where the rate is
// already darker at 16 kHz (a cutoff near the reference's Nyquist frequency) it passes plainly,
// and where it is darker at kMatchCeiling, P is unity there. P's two roots become minimum-phase
// factors (a zero pair on the circle for a root within -1..1), so the stage adds little delay;
// roots that would put a notch below 16 kHz give way to P = 1 + a (c - 1)(c - c8).
void VoiceFilter::plainTop() {
    topTaps_[0] = 1.0f;
    topTaps_[1] = topTaps_[2] = topTaps_[3] = topTaps_[4] = 0.0f;
}

ZARVO_INLINE void VoiceFilter::designTopWith(float referenceL, float referenceM, float warp) {
    plainTop();
    const float* shape = dsp->filterTopShape;
    const float c8 = shape[0], c16 = shape[1];
    // The levels at 16 kHz and at kMatchCeiling. One division and one root per frequency.
    const float ll = referenceL * referenceL;
    const float b1 = 2.0f * referenceL * referenceM, b2 = 2.0f * referenceL * (2.0f - referenceL);
    const bool band = mode != kLowPass;
    float over16 = 0.0f, under16 = 0.0f, over8 = 0.0f, under8 = 0.0f;
    topFraction(ll, b1, b2, steep, band, shape[2], warp * shape[3], over16, under16);
    topFraction(ll, b1, b2, steep, band, static_cast<float>(kMatchTangent), warp * shape[4], over8, under8);
    const float inverse = 1.0f / (under16 * under8);
    const float target16 = root(over16 * under8 * inverse);
    if (!(target16 < 0.999f) || !(target16 > 0.0f)) return;
    const float target8 = std::min(root(over8 * under16 * inverse), 1.0f);
    // P's roots, from their sum and product: P through (c8, target8) and (c16, target16), or where
    // that would notch below 16 kHz (or target8 is 1), P = 1 + a (c - 1)(c - c8).
    float sum = 0.0f, product = 0.0f;
    bool through8 = false;
    if (target8 < 0.999f) {
        // With u = c - 1 and y = target - 1: P = 1 + a u + b u^2, a and b times their determinant.
        const float u8 = c8 - 1.0f, u16 = c16 - 1.0f, y8 = target8 - 1.0f, y16 = target16 - 1.0f;
        const float a = y8 * u16 * u16 - u8 * u8 * y16, b = u8 * y16 - u16 * y8, det = u8 * u16 * (u16 - u8);
        if (std::fabs(b) > 1e-6f * std::fabs(det)) {
            const float perB = 1.0f / b;
            const float s = 2.0f - a * perB, p = (det + b - a) * perB;
            const float discriminant = s * s - 4.0f * p;
            if (discriminant >= 0.0f) {
                const float spread = root(discriminant);
                const float high = 0.5f * (s + spread), low = 0.5f * (s - spread);
                through8 = !(high > c16 && high <= 1.0f) && !(low > c16 && low <= 1.0f);
                sum = s, product = p;
            }
        }
    }
    if (!through8) sum = 1.0f + c8, product = c8 + (c16 - 1.0f) * (c16 - c8) / (target16 - 1.0f);
    const float discriminant = sum * sum - 4.0f * product;
    if (!(discriminant >= 0.0f)) return;
    const float spread = root(discriminant);
    const float roots[2] = {0.5f * (sum + spread), 0.5f * (sum - spread)};
    float factors[2][3];
    for (int n = 0; n < 2; ++n) {
        const float r = roots[n];
        float q = r;
        if (std::fabs(r) > 1.0f) q = std::copysign(std::fabs(r) - root(r * r - 1.0f), r);
        factors[n][0] = 1.0f;
        factors[n][1] = -2.0f * q;
        factors[n][2] = std::fabs(r) > 1.0f ? q * q : 1.0f;
    }
    // The two factors' product, written out: the sums of the products in the order a loop over
    // both factors' terms adds them, each from 0 (the products by their leading 1 are exact).
    const float* f = factors[0];
    const float* g = factors[1];
    const float taps[5] = {1.0f, (0.0f + g[1]) + f[1], ((0.0f + g[2]) + f[1] * g[1]) + f[2],
                           (0.0f + f[1] * g[2]) + f[2] * g[1], 0.0f + f[2] * g[2]};
    const float dc = taps[0] + taps[1] + taps[2] + taps[3] + taps[4];
    if (!(dc > 1e-6f)) return;
    const float unity = 1.0f / dc;
    for (int t = 0; t < 5; ++t) topTaps_[t] = taps[t] * unity;
}

// As the coefficient design, built for AVX too; the same taps.
struct VoiceFilterTopDesign {
    static void plain(VoiceFilter& f, float referenceL, float referenceM, float warp) {
        f.designTopWith(referenceL, referenceM, warp);
    }
#if ZARVO_WIDE_PATHS
    [[gnu::target("avx")]] static void avx(VoiceFilter& f, float referenceL, float referenceM, float warp) {
        f.designTopWith(referenceL, referenceM, warp);
    }
#endif
};

void VoiceFilter::designTop(float referenceL, float referenceM, float warp) {
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx) return VoiceFilterTopDesign::avx(*this, referenceL, referenceM, warp);
#endif
    VoiceFilterTopDesign::plain(*this, referenceL, referenceM, warp);
}

bool VoiceFilter::shapesTop() const { return topOn_ && dsp->filterTopSpacing > 0; }

namespace {

constexpr int kTopSpan = 4 * VoiceFilter::kMaxTopSpacing;

// x[K..K+3] of the stream whose x[0] is input[0] and whose x[-1] is end[-1] (the history). K is
// known at compile time, so a read across the two is a shuffle of the vectors next to the join.
template <int K>
ZARVO_INLINE Lanes4 topRead(const float* end, const float* input) {
    if constexpr (K >= 0) {
        return load<Lanes4>(input + K);
    } else if constexpr (K <= -4) {
        return load<Lanes4>(end + K);
    } else {
        const __m128 h = load<Lanes4>(end - 4), a = load<Lanes4>(input);
        if constexpr (K == -2) return _mm_shuffle_ps(h, a, _MM_SHUFFLE(1, 0, 3, 2));  // h2 h3 a0 a1
        const __m128 t = _mm_shuffle_ps(h, a, _MM_SHUFFLE(0, 0, 3, 3));                // h3 h3 a0 a0
        if constexpr (K == -1) return _mm_shuffle_ps(t, a, _MM_SHUFFLE(2, 1, 2, 0));  // h3 a0 a1 a2
        else return _mm_shuffle_ps(h, t, _MM_SHUFFLE(2, 0, 2, 1));                     // h1 h2 h3 a0
    }
}

// Outputs I..I+3 of taps D apart, in the order of the one-sample form.
template <int D, int I>
ZARVO_INLINE Lanes4 topOutputs(const float* end, const float* input, const Lanes4 (&w)[5]) {
    return w[0] * topRead<I>(end, input) + w[1] * topRead<I - D>(end, input) + w[2] * topRead<I - 2 * D>(end, input) +
           w[3] * topRead<I - 3 * D>(end, input) + w[4] * topRead<I - 4 * D>(end, input);
}

// A whole block, in place allowed: every output is worked out before the first is stored.
template <int D>
void shapeTopBlock(float* history, const float* taps, const float* input, float* output) {
    static_assert(kBlock == 16 && kBlock < kTopSpan, "four vectors a block; a block moves the history on");
    const Lanes4 w[5] = {{taps[0], taps[0], taps[0], taps[0]},
                         {taps[1], taps[1], taps[1], taps[1]},
                         {taps[2], taps[2], taps[2], taps[2]},
                         {taps[3], taps[3], taps[3], taps[3]},
                         {taps[4], taps[4], taps[4], taps[4]}};
    const float* end = history + kTopSpan;
    const Lanes4 y0 = topOutputs<D, 0>(end, input, w), y1 = topOutputs<D, 4>(end, input, w),
                 y2 = topOutputs<D, 8>(end, input, w), y3 = topOutputs<D, 12>(end, input, w);
    std::memmove(history, history + kBlock, sizeof(float) * (kTopSpan - kBlock));
    std::memcpy(history + kTopSpan - kBlock, input, sizeof(float) * kBlock);
    store(output, y0);
    store(output + 4, y1);
    store(output + 8, y2);
    store(output + 12, y3);
}

using ShapeTopBlock = void (*)(float*, const float*, const float*, float*);
constexpr ShapeTopBlock kShapeTopBlock[VoiceFilter::kMaxTopSpacing] = {
    shapeTopBlock<1>, shapeTopBlock<2>, shapeTopBlock<3>, shapeTopBlock<4>,
    shapeTopBlock<5>, shapeTopBlock<6>, shapeTopBlock<7>, shapeTopBlock<8>};

#if ZARVO_WIDE_PATHS
// The same eight outputs a vector where the processor has AVX2. h is x[-8..-1], a x[0..7] and t
// x[-4..3]; a read across the join takes bytes from two of them within each 128-bit half.
template <int K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 topRead8(const float* end, const float* input, __m256 h,
                                                                   __m256 a, __m256 t) {
    if constexpr (K >= 0) {
        return _mm256_loadu_ps(input + K);
    } else if constexpr (K <= -8) {
        return _mm256_loadu_ps(end + K);
    } else if constexpr (K == -4) {
        return t;
    } else if constexpr (K > -4) {
        return _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(a), _mm256_castps_si256(t), 4 * (4 + K)));
    } else {
        return _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(t), _mm256_castps_si256(h), 4 * (8 + K)));
    }
}

template <int D, int I>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 topOutputs8(const float* end, const float* input,
                                                                      const __m256 (&w)[5], __m256 h, __m256 a,
                                                                      __m256 t) {
    __m256 y = _mm256_mul_ps(w[0], topRead8<I>(end, input, h, a, t));
    y = _mm256_add_ps(y, _mm256_mul_ps(w[1], topRead8<I - D>(end, input, h, a, t)));
    y = _mm256_add_ps(y, _mm256_mul_ps(w[2], topRead8<I - 2 * D>(end, input, h, a, t)));
    y = _mm256_add_ps(y, _mm256_mul_ps(w[3], topRead8<I - 3 * D>(end, input, h, a, t)));
    return _mm256_add_ps(y, _mm256_mul_ps(w[4], topRead8<I - 4 * D>(end, input, h, a, t)));
}

template <int D>
[[gnu::target("avx2")]] void shapeTopBlockAvx2(float* history, const float* taps, const float* input, float* output) {
    const __m256 w[5] = {_mm256_set1_ps(taps[0]), _mm256_set1_ps(taps[1]), _mm256_set1_ps(taps[2]),
                         _mm256_set1_ps(taps[3]), _mm256_set1_ps(taps[4])};
    const float* end = history + kTopSpan;
    const __m256 h = _mm256_loadu_ps(end - 8), a = _mm256_loadu_ps(input);
    const __m256 t = _mm256_permute2f128_ps(h, a, 0x21);
    const __m256 y0 = topOutputs8<D, 0>(end, input, w, h, a, t), y1 = topOutputs8<D, 8>(end, input, w, h, a, t);
    std::memmove(history, history + kBlock, sizeof(float) * (kTopSpan - kBlock));
    std::memcpy(history + kTopSpan - kBlock, input, sizeof(float) * kBlock);
    _mm256_storeu_ps(output, y0);
    _mm256_storeu_ps(output + 8, y1);
}

constexpr ShapeTopBlock kShapeTopBlockAvx2[VoiceFilter::kMaxTopSpacing] = {
    shapeTopBlockAvx2<1>, shapeTopBlockAvx2<2>, shapeTopBlockAvx2<3>, shapeTopBlockAvx2<4>,
    shapeTopBlockAvx2<5>, shapeTopBlockAvx2<6>, shapeTopBlockAvx2<7>, shapeTopBlockAvx2<8>};

const ShapeTopBlock* const shapeTopBlocks = [] {
    return wide_paths::hasAvx2 ? kShapeTopBlockAvx2 : kShapeTopBlock;
}();
#else
const ShapeTopBlock* const shapeTopBlocks = kShapeTopBlock;
#endif

// Fewer than a block's inputs (the end of a run whose length is not a whole number of blocks).
void shapeTopPart(float* history, const float* taps, int32_t d, const float* input, float* output, int32_t count) {
    constexpr int kSpan = kTopSpan;
    const float w0 = taps[0], w1 = taps[1], w2 = taps[2], w3 = taps[3], w4 = taps[4];
    // The first outputs (fewer than 4 + 4 d) read the inputs before this block and the block's
    // first inputs, side by side in `edge`; then the history moves on by the block.
    float edge[2 * kSpan + 4];
    const int32_t reach = 4 * d;
    std::memcpy(edge, history + kSpan - reach, sizeof(float) * std::size_t(reach));
    std::memmove(history, history + count, sizeof(float) * (kSpan - count));
    std::memcpy(history + kSpan - count, input, sizeof(float) * count);
    // From the last output back, so that output may be input: an output only reads inputs at and
    // before its own. The vectors read the block's inputs where they were written (a copy read
    // back one sample off stalls on every load).
    const Lanes4 v0 = {w0, w0, w0, w0}, v1 = {w1, w1, w1, w1}, v2 = {w2, w2, w2, w2}, v3 = {w3, w3, w3, w3},
                 v4 = {w4, w4, w4, w4};
    int32_t i = count;
    while (i - 4 >= 4 * d) {
        i -= 4;
        const Lanes4 y = v0 * load<Lanes4>(input + i) + v1 * load<Lanes4>(input + i - d) +
                         v2 * load<Lanes4>(input + i - 2 * d) + v3 * load<Lanes4>(input + i - 3 * d) +
                         v4 * load<Lanes4>(input + i - 4 * d);
        store(output + i, y);
    }
    std::memcpy(edge + reach, input, sizeof(float) * std::size_t(i));
    while (i > 0) {
        --i;
        const float* x = edge + reach + i;
        output[i] = w0 * x[0] + w1 * x[-d] + w2 * x[-2 * d] + w3 * x[-3 * d] + w4 * x[-4 * d];
    }
}

}  // namespace

void VoiceFilter::shapeTop(const float* input, float* output, int32_t count) {
    static_assert(kBlock < kTopSpan, "a part of a block moves the history on");
    const int32_t d = dsp->filterTopSpacing;
    if (count == kBlock) shapeTopBlocks[d - 1](topHistory_, topTaps_, input, output);
    else shapeTopPart(topHistory_, topTaps_, d, input, output, count);
}

void VoiceFilter::shapeLanes(VoiceFilter* const* filters, float* const* buffers, int count) {
    for (int j = 0; j < count; ++j) {
        VoiceFilter& f = *filters[j];
        if (f.shapesTop()) shapeTopBlocks[f.dsp->filterTopSpacing - 1](f.topHistory_, f.topTaps_, buffers[j], buffers[j]);
    }
}

void VoiceFilter::getFilterResponse(int32_t type, float cutoffValue, float resonance, float* output, int32_t count) {
    if (count <= 0) return;
    const float c = 2.0f * cutoffValue - 1.0f;
    if (type == 8 || type == 9) {
        const double g = std::max(0.0001, std::pow(0.5 * resonance + 0.5, 2.0));
        const double length = std::clamp(std::pow(8.045215606689453, -static_cast<double>(c)) * 50.113636, 2.0, 4095.0);
        const double step = std::max(2.0, length) / count;
        for (int32_t i = 0; i < count; ++i) {
            const ComplexPair z = std::polar(1.0, i * step);
            const double magnitude = type == 8 ? std::abs(1.0 + (1.0 - g) * z) / std::abs(1.0 - g * z)
                                               : std::abs(1.0 + (g - 1.0) * z) / std::abs(1.0 + g * z);
            output[i] = static_cast<float>(std::log10(magnitude));
        }
        return;
    }

    const double f = std::min(std::pow(static_cast<double>(kCutoffBase), static_cast<double>(c)) * 0.033208541,
                              static_cast<double>(kMaxFrequencyArgument));
    const double l = 2.0 * std::sin(f);
    const double s = l * 0.5;
    double e = 0.4843606588 - 0.5156393412 * resonance;
    if (e < 0.0) e *= 0.5;
    // A floor on the damping keeps the curve finite where the sound self-oscillates.
    const double m = std::max(c * 0.046875 - 0.0234375, e) * (2.0 - l);
    const double a1 = 2.0 - l * l - l * m;
    const double a2 = l * m - 1.0;
    double na, no, nb;
    // The high-pass sound scales its input by (4 - l^2) / 4 = 1 - s^2 in the state-variable
    // stage and by (1 - s)^2 only in the second stage; the curve follows the sound.
    double firstScale = 1.0;
    switch (type) {
        case 2:
        case 3:
            na = 2.0 * (1.0 - s) * s;
            no = 0.0;
            nb = -na;
            break;
        case 4:
        case 5:
            na = nb = (1.0 - s) * (1.0 - s);
            no = -2.0 * na;
            firstScale = (1.0 + s) / (1.0 - s);
            break;
        case 6:
        case 7:
            na = nb = 1.0;
            no = 2.0 * (2.0 * s * s - 1.0);
            break;
        case 14:
        case 15:
            na = a2;
            no = a1;
            nb = -1.0;
            break;
        default:
            na = nb = s * s;
            no = 2.0 * s * s;
            break;
    }
    const bool even = (type & 1) == 0;
    const double pole = 1.0 - l;
    const double ratio = std::pow(2000.0, 1.0 / count);
    double theta = 0.0007123793;
    for (int32_t i = 0; i < count; ++i) {
        const ComplexPair z = std::polar(1.0, theta);
        const ComplexPair z2 = z * z;
        const ComplexPair numerator = na + no * z + nb * z2;
        double magnitude = firstScale * std::abs(complexDivide(numerator, 1.0 - a1 * z - a2 * z2));
        if (even) magnitude *= std::abs(complexDivide(numerator, 1.0 - 2.0 * pole * z + pole * pole * z2));
        output[i] = static_cast<float>(std::log10(magnitude));
        theta *= ratio;
    }
}
