#include "engine/voice/VoiceDrive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <xmmintrin.h>

#include "engine/oscillators/KaiserWindow.h"
#include "engine/support/WidePaths.h"
#include "engine/voice/DspContext.h"

namespace {

// The curves at the rate. Every curve runs over the whole block in a loop of its own, so the loops
// stay branch-free.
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

// Light to Pickup 2 but Shaper and Pickup 1, at the rate; the clamped ones eight samples a step
// where the processor has AVX (the same samples).
void applyAtTheRate(float* x, float t, int curve, float& follower, bool wide) {
#if ZARVO_WIDE_PATHS
    // Fuzz and Pickup 2 run narrow; every other curve clamps.
    if (wide && wide_paths::hasAvx && curve != DriveCurve::Fuzz && curve != DriveCurve::Pickup2) return clampedWide(x, t, curve);
#else
    (void)wide;
#endif
    applyNarrow(x, t, curve, follower);
}

constexpr int kB = kControlBlock;
static_assert(kDriveUpTaps % 2 == 0 && kDriveDownTaps % 2 == 0 && kB % 8 == 0);

template <int M>
struct HalfBandTaps {
    float t[M / 2];
};

// The filtering phase of a half-band filter with M taps (M even), a windowed sinc (Kaiser, beta)
// at the odd offsets, summing to `sum`: one for the doubling, a half for the halving. Only the
// first half: the rest mirror it.
template <int M>
HalfBandTaps<M> halfBand(double beta, double sum) {
    constexpr double kPi = 3.141592653589793;
    double taps[M], total = 0.0;
    for (int i = 0; i < M; ++i) {
        const double m = 2.0 * i - (M - 1), r = m / M;
        taps[i] = std::sin(kPi * m / 2.0) / (kPi * m / 2.0) * kaiser::window(r, beta);
        total += taps[i];
    }
    HalfBandTaps<M> h{};
    for (int i = 0; i < M / 2; ++i) h.t[i] = static_cast<float>(taps[i] / total * sum);
    return h;
}

// Designed as the process loads, never on the audio thread. Up, the image of the band lies near
// twice the rate's top, where a short filter takes it down well (flat to 20 kHz at 48 kHz, 1.1 dB
// down there at 44.1); down, the filter is flat within 0.3 dB to 20 kHz at 44.1 kHz and takes off
// what would fold back below 20 kHz.
const HalfBandTaps<kDriveUpTaps> kUp = halfBand<kDriveUpTaps>(4.0, 1.0);
const HalfBandTaps<kDriveDownTaps> kDown = halfBand<kDriveDownTaps>(4.0, 0.5);

// Steps narrower than this times where they lie (in the curve's own input, at least one) take
// their half triangle from the curve at their ends: the second integrals would lose their digits.
constexpr float kNarrowStep = 0.03f;

// The kernel for four lanes, and for eight where AVX2 is there (not on Windows, whose stack keeps
// no 32-byte alignment).
namespace narrow {
typedef float F __attribute__((vector_size(16)));
#define ZARVO_DRIVE_LANES ZARVO_INLINE
#define ZARVO_DRIVE_MAX _mm_max_ps
#define ZARVO_DRIVE_MIN _mm_min_ps
#include "engine/voice/VoiceDriveLanes.h"
#undef ZARVO_DRIVE_LANES
#undef ZARVO_DRIVE_MAX
#undef ZARVO_DRIVE_MIN
}  // namespace narrow

#if ZARVO_WIDE_PATHS
namespace wide {
typedef float F __attribute__((vector_size(32)));
#define ZARVO_DRIVE_LANES [[gnu::target("avx2")]] ZARVO_INLINE
#define ZARVO_DRIVE_MAX _mm256_max_ps
#define ZARVO_DRIVE_MIN _mm256_min_ps
#include "engine/voice/VoiceDriveLanes.h"
#undef ZARVO_DRIVE_LANES
#undef ZARVO_DRIVE_MAX
#undef ZARVO_DRIVE_MIN
}  // namespace wide

[[gnu::target("avx2")]] void runStageWide(float* x, float t, int curve, DriveState& s, bool dry) {
    wide::runStage(x, t, curve, s, dry);
}
#endif

void runStageAny(float* x, float t, int curve, DriveState& s, bool dry, bool wide) {
#if ZARVO_WIDE_PATHS
    if (wide && wide_paths::hasAvx2) return runStageWide(x, t, curve, s, dry);
#else
    (void)wide;
#endif
    narrow::runStage(x, t, curve, s, dry);
}

}  // namespace

DriveBlock applyDrive(float* x, float t, int curve, float& follower, DriveState& s, bool wide) {
    if (!driveAtTwiceTheRate(curve)) {
        // A curve at the rate keeps no stage: one that ran stops here, and starts afresh when its
        // curve comes back.
        s.fresh = false;
        s.running = false;
        if (t > 0.0f) applyAtTheRate(x, t, curve, follower, wide);
        return DriveBlock::OnTime;
    }
    const bool on = t > 0.0f;
    const bool fresh = s.fresh;
    s.fresh = false;
    if (!on && !s.running) return DriveBlock::OnTime;
    if (on && !s.running) {
        // At a note's start the filters hold its silence; turned on mid-note, they start from
        // silence too and run unheard until they hold only what came since.
        if (!fresh) s = DriveState{};
        s.fresh = false;
        s.filling = fresh ? 0 : DriveState::kFillBlocks;
    }
    s.running = on;
    // The plain input, where this block is not the stage's alone.
    float plain[kB];
    const bool mixed = s.filling != 0 || !on;
    if (mixed) std::memcpy(plain, x, sizeof plain);
    runStageAny(x, t, curve, s, !on, wide);
    if (s.filling > 0) {
        std::memcpy(x, plain, sizeof plain);
        s.filling = s.filling == 1 ? -1 : s.filling - 1;  // -1: the next block fades in
        return DriveBlock::Unheard;
    }
    if (s.filling < 0 && !on) {
        // Turned off in the block it would have faded in: never heard, it has nothing to fade out of.
        std::memcpy(x, plain, sizeof plain);
        s.filling = 0;
        return DriveBlock::Unheard;
    }
    if (s.filling == 0 && on) return DriveBlock::Heard;
    // The first block heard fades in; turned off, the block carries the stage's dry out, fading
    // to the plain input.
    const DriveBlock fade = on ? DriveBlock::FadingIn : DriveBlock::FadingOut;
    for (int i = 0; i < kB; ++i) x[i] = plain[i] + (x[i] - plain[i]) * lateShare(fade, i);
    s.filling = 0;
    return fade;
}

static_assert(DriveMatch::kBlock == kB);

void DriveMatch::keep(int n, const float* x) {
    const float* last = blocks[n][newest[n]];
    newest[n] ^= 1;
    float* block = blocks[n][newest[n]];
    std::memcpy(block, last + kBlock, sizeof(float) * kLead);
    std::memcpy(block + kLead, x, sizeof(float) * kBlock);
}

void DriveMatch::follow(int n, float* x, DriveBlock stage) {
    if (stage == DriveBlock::FadingIn || stage == DriveBlock::FadingOut) {
        float share[kBlock];
        for (int i = 0; i < kBlock; ++i) share[i] = lateShare(stage, i);
        delay(n, x, share);
    } else if (stage == DriveBlock::Heard) {
        std::memcpy(x, blocks[n][newest[n] ^ 1], sizeof(float) * kBlock);
    }
}

void DriveMatch::meet(float* first, DriveBlock firstStage, float* second, DriveBlock secondStage) {
    const auto fading = [](DriveBlock b) { return b == DriveBlock::FadingIn || b == DriveBlock::FadingOut; };
    if (fading(firstStage) || fading(secondStage)) {
        float share[2][kBlock];
        for (int i = 0; i < kBlock; ++i) {
            const float own[2] = {lateShare(firstStage, i), lateShare(secondStage, i)};
            const float late = std::max(own[0], own[1]);
            share[0][i] = late - own[0];
            share[1][i] = late - own[1];
        }
        delay(0, first, share[0]);
        return delay(1, second, share[1]);
    }
    // Steady: where one stage is heard and the other not, the other path is its late block.
    const bool firstLate = firstStage == DriveBlock::Heard, secondLate = secondStage == DriveBlock::Heard;
    if (firstLate && !secondLate) std::memcpy(second, blocks[1][newest[1] ^ 1], sizeof(float) * kBlock);
    if (secondLate && !firstLate) std::memcpy(first, blocks[0][newest[0] ^ 1], sizeof(float) * kBlock);
}

void DriveMatch::delay(int n, float* x, const float* share) {
    const float* now = blocks[n][newest[n]] + kLead;
    const float* late = blocks[n][newest[n] ^ 1];
    // A share of 1 leaves the late block exactly: there x is the path's own block.
    for (int i = 0; i < kBlock; ++i) x[i] = (x[i] - now[i] * share[i]) + late[i] * share[i];
}

void driveTriangleMeans(const float* x, float* out, int count, float t, int curve) {
    float padded[64 + 2 + 4] = {};
    std::copy_n(x, count + 2, padded);
    narrow::triangleMeans(padded, out, count, t, curve);
}
