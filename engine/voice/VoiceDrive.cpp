#include "engine/voice/VoiceDrive.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "engine/support/WidePaths.h"
#include "engine/voice/DspContext.h"

namespace {

// Every curve runs over the whole block in a loop of its own, so the loops stay branch-free.
constexpr int count = kControlBlock;
static_assert(count % 4 == 0, "the clamp runs in whole vectors");

template <class Shape>
void shape(float* x, float amount, Shape f) {
    if (amount >= 0.4f) {
        for (int i = 0; i < count; ++i) x[i] = f(x[i]);
    } else {
        const float mix = 2.5f * amount;
        for (int i = 0; i < count; ++i) x[i] = x[i] + (f(x[i]) - x[i]) * mix;
    }
}

// Clamps are written as vector max and min: max(v, low) is v > low ? v : low and min(v, high)
// is v < high ? v : high, a NaN taking the bound. From plain selects the compiler builds
// compares and masks, around the whole curve when a curve follows.
inline __m128 clampTo(__m128 v, __m128 low, __m128 high) { return _mm_min_ps(_mm_max_ps(v, low), high); }

// A curve of the clamped, scaled input, in vectors spelled out: f maps a vector of clamped
// inputs with the scalar curve's operations in their order.
template <class Shape>
void shapeClamped(float* x, float amount, float scale, float low, float high, Shape f) {
    const __m128 s = _mm_set1_ps(scale), lo = _mm_set1_ps(low), hi = _mm_set1_ps(high);
    if (amount >= 0.4f) {
#pragma GCC unroll 4
        for (int i = 0; i < count; i += 4)
            _mm_storeu_ps(x + i, f(clampTo(_mm_mul_ps(_mm_loadu_ps(x + i), s), lo, hi)));
    } else {
        const __m128 mix = _mm_set1_ps(2.5f * amount);
#pragma GCC unroll 4
        for (int i = 0; i < count; i += 4) {
            const __m128 v = _mm_loadu_ps(x + i);
            const __m128 y = f(clampTo(_mm_mul_ps(v, s), lo, hi));
            _mm_storeu_ps(x + i, _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(y, v), mix)));
        }
    }
}

// (1 - |u|) u / 4, the Light and Tube curves.
inline __m128 softCurve(__m128 u) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), u);
    return _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), magnitude), u), _mm_set1_ps(0.25f));
}

// "Hard"'s gain and level.
struct HardTerms {
    float gain, level;
};
HardTerms hardTerms(float t) {
    const float t1 = std::min(t, 1.0f);
    return {256.0f * t1 * t1 + 1.0f, std::max(0.0625f, 1.0f - 8.0f * t1)};
}

#if ZARVO_WIDE_PATHS
// The clamped curves eight samples a step, with the four-a-step vectors' operations per sample
// in their order.
[[gnu::target("avx")]] inline __m256 clampWide(__m256 v, __m256 low, __m256 high) {
    return _mm256_min_ps(_mm256_max_ps(v, low), high);
}

[[gnu::target("avx")]] inline __m256 softCurveWide(__m256 u) {
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), u);
    return _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), magnitude), u), _mm256_set1_ps(0.25f));
}

[[gnu::target("avx")]] inline __m256 mediumCurveWide(__m256 u) {
    const __m256 sign = _mm256_set1_ps(-0.0f), one = _mm256_set1_ps(1.0f);
    const __m256 w = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), _mm256_sub_ps(one, _mm256_andnot_ps(sign, u))), u);
    return _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(one, _mm256_andnot_ps(sign, w)), w), _mm256_set1_ps(0.25f));
}

template <bool kMedium>
[[gnu::target("avx")]] inline __m256 curveWide(__m256 u) {
    return kMedium ? mediumCurveWide(u) : softCurveWide(u);
}

template <bool kMedium>
[[gnu::target("avx")]] void shapeClampedWide(float* x, float amount, float scale, float low, float high) {
    const __m256 s = _mm256_set1_ps(scale), lo = _mm256_set1_ps(low), hi = _mm256_set1_ps(high);
    if (amount >= 0.4f) {
        for (int i = 0; i < count; i += 8)
            _mm256_storeu_ps(x + i, curveWide<kMedium>(clampWide(_mm256_mul_ps(_mm256_loadu_ps(x + i), s), lo, hi)));
    } else {
        const __m256 mix = _mm256_set1_ps(2.5f * amount);
        for (int i = 0; i < count; i += 8) {
            const __m256 v = _mm256_loadu_ps(x + i);
            const __m256 y = curveWide<kMedium>(clampWide(_mm256_mul_ps(v, s), lo, hi));
            _mm256_storeu_ps(x + i, _mm256_add_ps(v, _mm256_mul_ps(_mm256_sub_ps(y, v), mix)));
        }
    }
}

[[gnu::target("avx")]] void hardWide(float* x, float gain, float level) {
    const __m256 g = _mm256_set1_ps(gain), l = _mm256_set1_ps(level);
    const __m256 lo = _mm256_set1_ps(-1.0f), hi = _mm256_set1_ps(1.0f);
    for (int i = 0; i < count; i += 8)
        _mm256_storeu_ps(x + i, _mm256_mul_ps(clampWide(_mm256_mul_ps(g, _mm256_loadu_ps(x + i)), lo, hi), l));
}

// Every curve that clamps its input, apart from the others' register saves: the dispatch below
// reaches it in one jump.
[[gnu::target("avx")]] void clampedWide(float* x, float t, int curve) {
    const float p = 20.0f * (t * t) + 1.0f;
    switch (curve) {
    case DriveCurve::Light: return shapeClampedWide<false>(x, t, p, -0.5f, 0.5f);
    case DriveCurve::Tube: return shapeClampedWide<false>(x, t, p, -0.5f, 1.0f);
    case DriveCurve::Medium: return shapeClampedWide<true>(x, t, p, -0.5f, 0.5f);
    default: {
        const HardTerms hard = hardTerms(t);
        return hardWide(x, hard.gain, hard.level);
    }
    }
}
#endif

void applyNarrow(float* x, float t, int curve, float& follower) {
    const float t2 = t * t;
    const float p = 20.0f * t2 + 1.0f;
    switch (curve) {
    case DriveCurve::Light:
        shapeClamped(x, t, p, -0.5f, 0.5f, softCurve);
        return;
    case DriveCurve::Tube:
        shapeClamped(x, t, p, -0.5f, 1.0f, softCurve);
        return;
    case DriveCurve::Medium:
        // w = 2 (1 - |u|) u, then (1 - |w|) w / 4.
        shapeClamped(x, t, p, -0.5f, 0.5f, [](__m128 u) {
            const __m128 sign = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
            const __m128 w = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), _mm_sub_ps(one, _mm_andnot_ps(sign, u))), u);
            return _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_andnot_ps(sign, w)), w), _mm_set1_ps(0.25f));
        });
        return;
    case DriveCurve::Shaper: {
        const float k = 100.0f * t2 + 1.0f;
        shape(x, t, [k](float v) { return std::sin(k * v) * 0.0625f; });
        return;
    }
    case DriveCurve::Fuzz: {
        // The follower runs through the block sample by sample; only its size gates the shape.
        const float slope = 0.25f - t2 / 2.0f;
        const float offset = t2 / 4.0f;
        const float mix = t >= 0.4f ? 1.0f : 2.5f * t;
        float s = follower;
        for (int i = 0; i < count; ++i) {
            const float v = x[i];
            s = 0.99f * s + 0.01f * v;
            const float y = std::fabs(s) > 1e-6f ? slope * v + (v >= 0.0f ? offset : -offset) : v;
            x[i] = t >= 0.4f ? y : v + (y - v) * mix;
        }
        follower = s;
        return;
    }
    case DriveCurve::Pickup1: {
        const float k = 200.0f * t2 + 1.0f;
        shape(x, t, [k](float v) {
            const float z = k * v + 1.5707964f;
            return z >= 3.1415927f || z <= -3.1415927f ? -0.25f : std::cos(z) * 0.25f;
        });
        return;
    }
    case DriveCurve::Pickup2:
        shape(x, t, [p](float v) {
            const float a = p * v + 0.707f;
            const float z = a * a;
            return z >= 1.0f ? 0.25f : (1.0f - std::fabs(z - 0.5f)) * (z - 0.5f);
        });
        return;
    default: {
        // "Hard": never crossfaded.
        const HardTerms hard = hardTerms(t);
        const __m128 g = _mm_set1_ps(hard.gain), l = _mm_set1_ps(hard.level);
        const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
#pragma GCC unroll 4
        for (int i = 0; i < count; i += 4)
            _mm_storeu_ps(x + i, _mm_mul_ps(clampTo(_mm_mul_ps(g, _mm_loadu_ps(x + i)), lo, hi), l));
        return;
    }
    }
}

}  // namespace

void applyDrive(float* x, float t, int curve, float& follower, bool wide) {
#if ZARVO_WIDE_PATHS
    // Shaper, Fuzz and the pickups (4..7) run narrow; every other curve clamps.
    if (wide && wide_paths::hasAvx && static_cast<unsigned>(curve - DriveCurve::Shaper) > 3u) return clampedWide(x, t, curve);
#else
    (void)wide;
#endif
    applyNarrow(x, t, curve, follower);
}
