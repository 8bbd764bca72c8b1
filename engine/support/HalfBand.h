// Twice the rate and back for the stages that make new partials (the ring modulator and the
// shapers): each of two chains of first-order allpass sections runs at the lower rate, the pair
// forming a half-band filter (an elliptic design, the passband flat to far below hearing). A
// stage run between an Upsampler and a Downsampler makes partials up to twice its input's
// highest without folding them back.
#pragma once

#include <emmintrin.h>

namespace half_band {

inline constexpr int kMaxCoefficients = 12;
// The sections of the two designs below.
inline constexpr int kAudioBandCount = 8;
inline constexpr int kWideBandCount = 6;

// The allpass coefficients of a half-band filter with `count` (even) sections whose transition
// spans `transition` of the doubled rate (0..0.5), centred on its quarter. Built once per
// process by the first caller of each design below.
struct Design {
    int count = 0;
    float c[kMaxCoefficients] = {};
};
Design design(int count, double transition);

// From 44.1 kHz up: passes 20 kHz and removes what would fold below 20 kHz by more than 90 dB.
const Design& audioBand();
// The second doubling, whose input holds nothing above a quarter of its rate.
const Design& wideBand();

// State of one chain pair; clear() forgets the signal.
struct Chains {
    float x[kMaxCoefficients] = {};
    float y[kMaxCoefficients] = {};
    void clear() { *this = Chains{}; }
};

// Both chains one sample on: `even` through the even sections, `odd` through the odd ones. The
// plain form of the lanes below, which give its output to the bit.
inline void runChains(const Design& d, Chains& s, float& even, float& odd) {
    for (int k = 0; k < d.count; k += 2) {
        const float e = (even - s.y[k]) * d.c[k] + s.x[k];
        const float o = (odd - s.y[k + 1]) * d.c[k + 1] + s.x[k + 1];
        s.x[k] = even;
        s.x[k + 1] = odd;
        s.y[k] = even = e;
        s.y[k + 1] = odd = o;
    }
}

// Audio thread: one sample in, two out (earlier first).
inline void upsample(const Design& d, Chains& s, float in, float& out0, float& out1) {
    out0 = out1 = in;
    runChains(d, s, out0, out1);
}

// Audio thread: two samples in (earlier first), one out.
inline float downsample(const Design& d, Chains& s, float in0, float in1) {
    float even = in1, odd = in0;
    runChains(d, s, even, odd);
    return 0.5f * (even + odd);
}

// Two chain pairs side by side in the lanes of one register, (even, odd, even, odd): each lane
// takes the scalar chain's own sub, mul and add (the baseline target has no fused multiply-add,
// so nothing contracts), so a lane's output is the scalar chains' to the bit.
struct LaneDesign {
    __m128 c[kMaxCoefficients / 2];
};
LaneDesign laneDesign(const Design& d);
const LaneDesign& audioBandLanes();
const LaneDesign& wideBandLanes();

// State of two chain pairs in lanes.
struct LaneChains {
    __m128 x[kMaxCoefficients / 2] = {}, y[kMaxCoefficients / 2] = {};
    void clear() { *this = LaneChains{}; }
};

// A copy of LaneChains for the length of a block: held in registers, where the compiler knows
// no output store can touch it. Pairs = count / 2 of the design.
template <int Pairs>
struct LaneRun {
    const __m128* c;
    __m128 x[Pairs], y[Pairs];

    LaneRun(const LaneDesign& d, const LaneChains& s) : c(d.c) {
        for (int k = 0; k < Pairs; ++k) x[k] = s.x[k], y[k] = s.y[k];
    }
    void store(LaneChains& s) const {
        for (int k = 0; k < Pairs; ++k) s.x[k] = x[k], s.y[k] = y[k];
    }
    // Section k one sample on: the scalar chains' own sub, mul and add in each lane.
    __m128 section(int k, __m128 v) {
        const __m128 e = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, y[k]), c[k]), x[k]);
        x[k] = v;
        y[k] = e;
        return e;
    }
    // The first n samples of v through all sections in place. At step t section k takes sample
    // t - k, so the sections work side by side: one sample through them all in turn would wait
    // on each section's latency in turn.
    template <int N>
    void block(__m128 (&v)[N], int n = N) {
        if (n < N) {
            for (int i = 0; i < n; ++i) {
                for (int k = 0; k < Pairs; ++k) v[i] = section(k, v[i]);
            }
            return;
        }
#pragma GCC unroll 64
        for (int t = 0; t < N + Pairs - 1; ++t) {
#pragma GCC unroll 6
            for (int k = 0; k < Pairs; ++k) {
                if (t - k >= 0 && t - k < N) v[t - k] = section(k, v[t - k]);
            }
        }
    }
};

// The first n samples of v through `first`, `between` and `second` in place, as one block():
// at step t `between` takes sample t - P1 and section k of `second` sample t - P1 - 1 - k, so
// the second chains start on a block's first samples while the first still work on its last.
// `between` sees the samples in order.
template <int P1, int P2, int N, class Between>
[[gnu::always_inline]] inline void block(LaneRun<P1>& first, Between&& between, LaneRun<P2>& second, __m128 (&v)[N], int n = N) {
    if (n < N) {
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < P1; ++k) v[i] = first.section(k, v[i]);
            v[i] = between(v[i]);
            for (int k = 0; k < P2; ++k) v[i] = second.section(k, v[i]);
        }
        return;
    }
#pragma GCC unroll 64
    for (int t = 0; t < N + P1 + P2; ++t) {
#pragma GCC unroll 6
        for (int k = 0; k < P1; ++k) {
            if (t - k >= 0 && t - k < N) v[t - k] = first.section(k, v[t - k]);
        }
        if (t - P1 >= 0 && t - P1 < N) v[t - P1] = between(v[t - P1]);
#pragma GCC unroll 6
        for (int k = 0; k < P2; ++k) {
            const int i = t - P1 - 1 - k;
            if (i >= 0 && i < N) v[i] = second.section(k, v[i]);
        }
    }
}

// Lanes (in1, in0, in1', in0') after a chain pair: (out, out, out', out'), as downsample.
inline __m128 pairSum(__m128 v) {
    return _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1))));
}

}  // namespace half_band
