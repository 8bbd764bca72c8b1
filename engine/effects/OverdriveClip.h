// The overdrive's soft clipper, (1 - |b|) b of b = gain x limited to -0.5..0.5, run at four times
// the rate between half-band filters: at a high gain its partials reach far past half the rate,
// and played at the rate they would fold back into the audible band.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/support/HalfBand.h"

struct OverdriveClip {
    half_band::Chains up, upWide, downWide, down;
    // The same filters with nothing between them: the dry signal as the filters turn its phase,
    // for the mix with the dry (a shift that changes with the rate would comb the mix otherwise).
    half_band::Chains dryUp, dryUpWide, dryDownWide, dryDown;
    float last = 0.0f;          // the last input at four times the rate
    float lastIntegral = 0.0f;  // the curve's integral up to it

    static float curve(float x, float gain) {
        const float b = std::clamp(gain * x, -0.5f, 0.5f);
        return (1.0f - std::fabs(b)) * b;
    }
    // The curve's integral from 0 to x: g x^2 / 2 - g^2 |x|^3 / 3 up to the knee at |g x| = 1/2,
    // then a quarter per unit of x.
    static float integral(float x, float gain) {
        const float a = std::fabs(x), knee = 0.5f / gain;
        if (a <= knee) return a * a * gain * (0.5f - gain * a * (1.0f / 3.0f));
        return knee * (1.0f / 6.0f) + 0.25f * (a - knee);
    }
    // The curve's mean between the last input and x (its integral over the step, divided by it),
    // which folds back still less of what lies near four times the rate; where the step is tiny,
    // the curve at its middle.
    float meanTo(float x, float gain) {
        const float i = integral(x, gain);
        const float dx = x - last;
        const float y = std::fabs(dx) > 1e-5f ? (i - lastIntegral) / dx : curve(0.5f * (x + last), gain);
        last = x;
        lastIntegral = i;
        return y;
    }

    // Audio thread: count samples of input through the filters alone, into output.
    void turn(const float* input, float* output, int32_t count) {
        const Chains4 chains = {dryUp, dryUpWide, dryDownWide, dryDown};
        fourfold(chains, input, output, count, [](float v) { return v; });
    }

    // Audio thread: count samples of input shaped into output.
    void process(const float* input, float* output, int32_t count, float gain) {
        const Chains4 chains = {up, upWide, downWide, down};
        fourfold(chains, input, output, count, [&](float v) { return meanTo(v, gain); });
    }

private:
    struct Chains4 {
        half_band::Chains &up, &upWide, &downWide, &down;
    };
    // Each sample up to four times the rate, each of those through `shape`, and back down.
    template <class Shape>
    static void fourfold(const Chains4& c, const float* input, float* output, int32_t count, Shape&& shape) {
        const half_band::Design& narrow = half_band::audioBand();
        const half_band::Design& wide = half_band::wideBand();
        for (int32_t i = 0; i < count; ++i) {
            float u[2], v[4];
            half_band::upsample(narrow, c.up, input[i], u[0], u[1]);
            half_band::upsample(wide, c.upWide, u[0], v[0], v[1]);
            half_band::upsample(wide, c.upWide, u[1], v[2], v[3]);
            for (float& s : v) s = shape(s);
            const float d0 = half_band::downsample(wide, c.downWide, v[0], v[1]);
            const float d1 = half_band::downsample(wide, c.downWide, v[2], v[3]);
            output[i] = half_band::downsample(narrow, c.down, d0, d1);
        }
    }
};
