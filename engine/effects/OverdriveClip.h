// The overdrive's soft clipper, (1 - |b|) b of b = gain x limited to -0.5..0.5, run at four times
// the rate between half-band filters: at a high gain its partials reach far past half the rate,
// and played at the rate they would fold back into the audible band.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/support/HalfBand.h"

// Both channels at once: left in lanes 0 and 1 of each register, right in lanes 2 and 3.
struct OverdriveClip {
    half_band::LaneChains up, upWide, downWide, down;
    // The same filters with nothing between them: the dry signal as the filters turn its phase,
    // for the mix with the dry (a shift that changes with the rate would comb the mix otherwise).
    half_band::LaneChains dryUp, dryUpWide, dryDownWide, dryDown;
    // In lanes 1 and 3: each channel's last input at four times the rate and the curve's
    // integral up to it.
    __m128 last = _mm_setzero_ps(), lastIntegral = _mm_setzero_ps();

    static float curve(float x, float gain) {
        const float b = std::clamp(gain * x, -0.5f, 0.5f);
        return (1.0f - std::fabs(b)) * b;
    }

    // Audio thread: count samples of each channel through the filters alone, into the outputs
    // (which may be the inputs: each stretch is read before it is written).
    void turn(const float* left, const float* right, float* outLeft, float* outRight, int32_t count) {
        const Chains4 chains = {dryUp, dryUpWide, dryDownWide, dryDown};
        fourfold(chains, left, right, outLeft, outRight, count, [](__m128 v) { return laterFirst(v); });
    }

    // Audio thread: count samples of each channel shaped into the outputs.
    void process(const float* left, const float* right, float* outLeft, float* outRight, int32_t count, float gain) {
        const Chains4 chains = {up, upWide, downWide, down};
        Mean mean = {_mm_set1_ps(gain), _mm_set1_ps(0.5f / gain), last, lastIntegral};
        fourfold(chains, left, right, outLeft, outRight, count, [&mean](__m128 v) { return laterFirst(mean.next(v)); });
        last = mean.last;
        lastIntegral = mean.lastIntegral;
    }
    // Audio thread: one signal (both channels play it).
    void process(const float* input, float* output, int32_t count, float gain) {
        process(input, input, output, output, count, gain);
    }

private:
    static constexpr int kStretch = 16;  // input samples per pass through the stages

    // The curve as one lane's scalar code would run it: the same operations, selected rather
    // than branched.
    static __m128 abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
    static __m128 select(__m128 mask, __m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    }
    static __m128 curve(__m128 x, __m128 gain) {
        const __m128 b = _mm_max_ps(_mm_min_ps(_mm_mul_ps(gain, x), _mm_set1_ps(0.5f)), _mm_set1_ps(-0.5f));
        return _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), abs(b)), b);
    }
    // The curve's integral from 0 to x: g x^2 / 2 - g^2 |x|^3 / 3 up to the knee at |g x| = 1/2,
    // then a quarter per unit of x.
    static __m128 integral(__m128 x, __m128 gain, __m128 knee) {
        const __m128 a = abs(x);
        const __m128 inner = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, a), gain),
                                        _mm_sub_ps(_mm_set1_ps(0.5f), _mm_mul_ps(_mm_mul_ps(gain, a), _mm_set1_ps(1.0f / 3.0f))));
        const __m128 outer = _mm_add_ps(_mm_mul_ps(knee, _mm_set1_ps(1.0f / 6.0f)), _mm_mul_ps(_mm_set1_ps(0.25f), _mm_sub_ps(a, knee)));
        return select(_mm_cmple_ps(a, knee), inner, outer);
    }
    // (p1, x0, p3, x2): what comes before each lane of x, p holding the pair before it.
    static __m128 previous(__m128 p, __m128 x) {
        const __m128 t = _mm_shuffle_ps(p, x, _MM_SHUFFLE(2, 0, 3, 1));
        return _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 0));
    }
    // Each input replaced by the curve's mean between the one before it and itself (its integral
    // over the step, divided by it), which folds back still less of what lies near four times
    // the rate; where the step is tiny, the curve at its middle. Takes inputs 2j and 2j + 1 of
    // each channel at a time, in order.
    struct Mean {
        __m128 gain, knee, last, lastIntegral;

        __m128 next(__m128 x) {
            const __m128 i = integral(x, gain, knee);
            const __m128 before = previous(last, x), iBefore = previous(lastIntegral, i);
            const __m128 dx = _mm_sub_ps(x, before);
            const __m128 mean = _mm_div_ps(_mm_sub_ps(i, iBefore), dx);
            last = x;
            lastIntegral = i;
            const __m128 wide = _mm_cmpgt_ps(abs(dx), _mm_set1_ps(1e-5f));
            if (_mm_movemask_ps(wide) == 0xf) return mean;  // no lane wants the middle
            const __m128 middle = curve(_mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(x, before)), gain);
            return select(wide, mean, middle);
        }
    };
    // For the way down: the later sample of each pair in the even lane.
    static __m128 laterFirst(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }

    struct Chains4 {
        half_band::LaneChains &up, &upWide, &downWide, &down;
    };
    // Each sample up to four times the rate, through `between`, and back down, kStretch at a time.
    // `between` leaves the later sample of each pair in the even lane.
    template <class Between>
    static void fourfold(const Chains4& c, const float* left, const float* right, float* outLeft, float* outRight,
                         int32_t count, Between&& between) {
        constexpr int kNarrow = half_band::kAudioBandCount / 2, kWide = half_band::kWideBandCount / 2;
        const half_band::LaneDesign& narrow = half_band::audioBandLanes();
        const half_band::LaneDesign& wide = half_band::wideBandLanes();
        for (int32_t from = 0; from < count; from += kStretch) {
            const int n = static_cast<int>(std::min<int32_t>(count - from, kStretch));
            __m128 u[kStretch], v[2 * kStretch];
            for (int i = 0; i < n; ++i) u[i] = _mm_setr_ps(left[from + i], left[from + i], right[from + i], right[from + i]);
            half_band::LaneRun<kNarrow> narrowUp(narrow, c.up), narrowDown(narrow, c.down);
            half_band::LaneRun<kWide> wideUp(wide, c.upWide), wideDown(wide, c.downWide);
            narrowUp.block(u, n);
            for (int i = 0; i < n; ++i) {
                v[2 * i] = _mm_shuffle_ps(u[i], u[i], _MM_SHUFFLE(2, 2, 0, 0));
                v[2 * i + 1] = _mm_shuffle_ps(u[i], u[i], _MM_SHUFFLE(3, 3, 1, 1));
            }
            half_band::block(wideUp, between, wideDown, v, 2 * n);
            for (int i = 0; i < n; ++i) {
                const __m128 d0 = half_band::pairSum(v[2 * i]), d1 = half_band::pairSum(v[2 * i + 1]);
                const __m128 t = _mm_shuffle_ps(d1, d0, _MM_SHUFFLE(2, 0, 2, 0));
                u[i] = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 0));  // (d1, d0, d1', d0')
            }
            narrowDown.block(u, n);
            for (int i = 0; i < n; ++i) {
                const __m128 out = half_band::pairSum(u[i]);
                outLeft[from + i] = _mm_cvtss_f32(out);
                outRight[from + i] = _mm_cvtss_f32(_mm_movehl_ps(out, out));
            }
            narrowUp.store(c.up);
            narrowDown.store(c.down);
            wideUp.store(c.upWide);
            wideDown.store(c.downWide);
        }
    }
};
