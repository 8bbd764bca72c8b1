// The voice filter's coefficients at rates other than 44.1 kHz, where the programs were voiced:
// the reference rate's design turned into the one with the same response at the rate, one filter
// at a time or a lane set's filters side by side. Audio thread, in each coefficient update.
#pragma once

#include <algorithm>
#include <cstdint>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "engine/support/WidePaths.h"
#include "engine/voice/DspContext.h"

namespace rate_match {

// Above this frequency the reference's response bends towards its Nyquist frequency; the
// match is made here instead, where the ear weighs the response most.
constexpr double kMatchCeiling = 8000.0;
// tan(pi f / 44.1 kHz) at kMatchCeiling and at 15 kHz, where the notch's match stops.
constexpr double kMatchTangent = 0.6408323141620625;
constexpr float kNotchMatchTangent = 1.8208363531376155f;

// The square root as one instruction: std::sqrt also tests for a negative argument to set errno,
// a branch and a call path the coefficient design pays at each of its roots. Same result.
ZARVO_INLINE float root(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }

// The reference rate's coefficients (lr and mr: l and m) made into those of the same filter at
// another rate. The reference's two poles, taken back through the bilinear transform, are the
// analog prototype A S^2 + 2 l m S + l^2 (S in units of twice the reference rate), resonant where
// tan(pi f / 44.1 kHz) = l / sqrt(A). Its frequencies are scaled by the rate's warp table (so that
// the two rates agree exactly at the resonance, or at kMatchCeiling) and it is transformed again
// at the new rate; the state-variable form keeps its numerator, so the whole response follows.
struct MatchedDesign {
    float l, m;
    float poleStep;  // the second stage's
    float bandGain, highGain;
    float warp;     // the warp table's scale at the resonance
    float tangent;  // tan(pi f / 44.1 kHz) at the resonance
};

// The warp table's scale at a resonance's tangent.
ZARVO_INLINE float warpAt(const float* warp, float tangent) {
    const float position = std::min(tangent, static_cast<float>(kMatchTangent)) *
                           static_cast<float>(DspContext::kFilterWarpPoints / kMatchTangent);
    const int i = std::min(static_cast<int>(position), DspContext::kFilterWarpPoints - 1);
    return warp[i] + (warp[i + 1] - warp[i]) * (position - static_cast<float>(i));
}

// The match of one filter; false when the prototype does not transform (a strongly
// self-oscillating setting, or a rate without a table), and then out is not to be read.
ZARVO_INLINE bool matchReferenceResponse(const float* warp, float lr, float mr, MatchedDesign& out) {
    const float a = 4.0f - lr * lr - 2.0f * lr * mr;  // above 0 for every damping the filter uses
    if (!(a > 0.0f) || !(warp[0] > 0.0f)) return false;
    const float tangent = lr / root(a);
    const float g = warpAt(warp, tangent);
    const float alpha = a * g * g, beta = 2.0f * lr * mr * g, gamma = lr * lr;
    const float d0 = alpha + beta + gamma;
    if (!(d0 > 1e-9f)) return false;
    out.tangent = tangent;
    out.warp = g;
    out.l = 2.0f * root(gamma / d0);
    out.m = beta / root(gamma * d0);
    out.poleStep = 2.0f * lr / (g * (2.0f - lr) + lr);
    // The numerators follow too: the reference's band pass l (2 - l) / 2 (1 - z^-2) and high pass
    // (4 - l^2) / 4 (1 - z^-1)^2 times (l / lr)^2 g and (l / lr)^2 g^2 (the plain ones at the new l
    // would leave a high cutoff's pass band up to 3 dB low).
    const float scale = out.l * g / lr;
    out.bandGain = 0.5f * (2.0f - lr) * scale;
    out.highGain = 0.25f * (4.0f - lr * lr) * scale * scale;
    return true;
}

// The notch's zeros (at 2 asin(lr / 2) at the reference) moved as the match moved its poles: their
// l. Near the reference's Nyquist frequency its notch is mostly a fold of the poles (and moving
// the zeros away from them would leave a peak): there they stay with the poles. Elsewhere
// tan(zero / 2) shrinks by the warp: with x = lr / 2, y = x / (sqrt(1 - x^2) g), 2 sin(atan y).
ZARVO_INLINE float matchedNotchZero(float lr, const MatchedDesign& matched) {
    if (matched.tangent > kNotchMatchTangent) return matched.l;
    const float x = 0.5f * lr;
    const float y = x / (root(1.0f - x * x) * matched.warp);
    return 2.0f * y / root(1.0f + y * y);
}

#if ZARVO_WIDE_PATHS
// The matches of count filters (lr, mr and each one's warp table): what matchReferenceResponse
// gives each, bit for bit (the same operations lane by lane, no FMA), and in matched the filters
// it matched. Eight filters a step with AVX, sixteen with AVX-512 (wide_paths::hasAvx512).
void matchReferenceResponsesAvx(const float* lr, const float* mr, const float* const* warps, int count,
                                MatchedDesign* out, uint32_t& matched);
void matchReferenceResponsesAvx512(const float* lr, const float* mr, const float* const* warps, int count,
                                   MatchedDesign* out, uint32_t& matched);
#endif

}  // namespace rate_match
