#include "engine/voice/VoiceDrive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <xmmintrin.h>

#include "engine/support/WidePaths.h"
#include "engine/voice/DspContext.h"

namespace {

constexpr int kB = kControlBlock;
static_assert(kDriveUpTaps % 2 == 0 && kDriveDownTaps % 2 == 0 && kB % 8 == 0);

template <int M>
struct HalfBandTaps {
    float t[M / 2];
};

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The filtering phase of a half-band filter with M taps (M even), a windowed sinc (Kaiser, beta)
// at the odd offsets, summing to `sum`: one for the doubling, a half for the halving. Only the
// first half: the rest mirror it.
template <int M>
HalfBandTaps<M> halfBand(double beta, double sum) {
    constexpr double kPi = 3.141592653589793;
    double taps[M], total = 0.0;
    for (int i = 0; i < M; ++i) {
        const double m = 2.0 * i - (M - 1), r = m / M;
        taps[i] = std::sin(kPi * m / 2.0) / (kPi * m / 2.0) * besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
        total += taps[i];
    }
    HalfBandTaps<M> h{};
    for (int i = 0; i < M / 2; ++i) h.t[i] = static_cast<float>(taps[i] / total * sum);
    return h;
}

// Designed as the process loads, never on the audio thread. Up, the image of the band lies near
// twice the rate's top, where a short filter takes it down well; down, the filter is flat to
// about 19 kHz at 44.1 kHz and takes off what would fold back below 20 kHz.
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

[[gnu::target("avx2")]] void runStageWide(float* x, float t, int curve, const float* gate, DriveState& s, bool dry) {
    wide::runStage(x, t, curve, gate, s, dry);
}
#endif

void runStageAny(float* x, float t, int curve, const float* gate, DriveState& s, bool dry, bool wide) {
#if ZARVO_WIDE_PATHS
    if (wide && wide_paths::hasAvx2) return runStageWide(x, t, curve, gate, s, dry);
#else
    (void)wide;
#endif
    narrow::runStage(x, t, curve, gate, s, dry);
}

}  // namespace

void applyDrive(float* x, float t, int curve, float& follower, DriveState& s, bool wide) {
    const bool on = t > 0.0f;
    const bool fresh = s.fresh;
    s.fresh = false;
    if (!on && !s.running) return;
    // Only "Fuzz" reads the follower, which runs through the block sample by sample.
    float gate[kB];
    const float* gates = nullptr;
    if (curve == DriveCurve::Fuzz && on) {
        float level = follower;
        for (int i = 0; i < kB; ++i) {
            level = 0.99f * level + 0.01f * x[i];
            gate[i] = std::fabs(level) > 1e-6f ? 1.0f : 0.0f;
        }
        follower = level;
        gates = gate;
    }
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
    runStageAny(x, t, curve, gates, s, !on, wide);
    if (s.filling > 0) {
        std::memcpy(x, plain, sizeof plain);
        s.filling = s.filling == 1 ? -1 : s.filling - 1;  // -1: the next block fades in
        return;
    }
    // The first block heard fades in; turned off, the block carries the stage's dry out, fading
    // to the plain input.
    if (s.filling < 0 || !on) {
        for (int i = 0; i < kB; ++i) {
            const float toStage = on ? float(i + 1) / kB : 1.0f - float(i + 1) / kB;
            x[i] = plain[i] + (x[i] - plain[i]) * toStage;
        }
        s.filling = 0;
    }
}

void driveTriangleMeans(const float* x, const float* gate, float* out, int count, float t, int curve) {
    float padded[64 + 2 + 4] = {};
    std::copy_n(x, count + 2, padded);
    narrow::triangleMeans(padded, gate, out, count, t, curve);
}
