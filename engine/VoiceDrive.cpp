#include "engine/VoiceDrive.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "engine/DspContext.h"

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

// A curve of the clamped, scaled input.
template <class Shape>
void shapeClamped(float* x, float amount, float scale, float low, float high, Shape f) {
    float u[count];
    const __m128 s = _mm_set1_ps(scale), lo = _mm_set1_ps(low), hi = _mm_set1_ps(high);
    for (int i = 0; i < count; i += 4)
        _mm_storeu_ps(u + i, clampTo(_mm_mul_ps(_mm_loadu_ps(x + i), s), lo, hi));
    if (amount >= 0.4f) {
        for (int i = 0; i < count; ++i) x[i] = f(u[i]);
    } else {
        const float mix = 2.5f * amount;
        for (int i = 0; i < count; ++i) x[i] = x[i] + (f(u[i]) - x[i]) * mix;
    }
}

}  // namespace

void applyDrive(float* x, float t, int curve, float& follower) {
    const float t2 = t * t;
    const float p = 20.0f * t2 + 1.0f;
    switch (curve) {
    case DriveCurve::Light:
        shapeClamped(x, t, p, -0.5f, 0.5f, [](float u) { return (1.0f - std::fabs(u)) * u * 0.25f; });
        return;
    case DriveCurve::Tube:
        shapeClamped(x, t, p, -0.5f, 1.0f, [](float u) { return (1.0f - std::fabs(u)) * u * 0.25f; });
        return;
    case DriveCurve::Medium:
        shapeClamped(x, t, p, -0.5f, 0.5f, [](float u) {
            const float w = 2.0f * (1.0f - std::fabs(u)) * u;
            return (1.0f - std::fabs(w)) * w * 0.25f;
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
        const float t1 = std::min(t, 1.0f);
        const float gain = 256.0f * t1 * t1 + 1.0f;
        const float level = std::max(0.0625f, 1.0f - 8.0f * t1);
        const __m128 g = _mm_set1_ps(gain), l = _mm_set1_ps(level);
        const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
        for (int i = 0; i < count; i += 4)
            _mm_storeu_ps(x + i, _mm_mul_ps(clampTo(_mm_mul_ps(g, _mm_loadu_ps(x + i)), lo, hi), l));
        return;
    }
    }
}
