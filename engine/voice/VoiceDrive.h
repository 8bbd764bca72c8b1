// The drive stage after each voice filter: eight shaping curves ("Light" to "Pickup 2") with an
// amount; below 0.4 the shaped signal is crossfaded with the dry one.
#pragma once

#include <cstdint>

namespace DriveCurve {
inline constexpr int Light = 0;
inline constexpr int Tube = 1;
inline constexpr int Medium = 2;
inline constexpr int Hard = 3;  // also every value above Pickup2
inline constexpr int Shaper = 4;
inline constexpr int Fuzz = 5;
inline constexpr int Pickup1 = 6;
inline constexpr int Pickup2 = 7;
}  // namespace DriveCurve

// Shaper and Pickup 1 run at twice the rate, where they fold back far less; their own curves
// (a sine and a cosine a sample) cost enough that the stage at twice the rate stays within double
// of the filter and drive it follows. The other curves cost under a nanosecond a sample at the
// rate, and at twice it would take their filter stage to 2 to 3 times its cost, so they stay at
// the rate.
inline constexpr bool driveAtTwiceTheRate(int curve) { return curve == DriveCurve::Shaper || curve == DriveCurve::Pickup1; }

// The stage's half-band filters between the rate and twice it: the filtering phase's taps up and
// down (each even). Shorter up: what it lets through lies near twice the rate's top, where the
// curves fold little of it back; down it takes off what the curves make above the rate.
inline constexpr int kDriveUpTaps = 16;
inline constexpr int kDriveDownTaps = 24;

// One drive stage's memory, for the curves at twice the rate, between linear-phase half-band
// filters: the stage sounds kDriveLatency samples late (the crossfaded dry alike). Off, it costs
// nothing and keeps nothing: turned on mid-note, it runs unheard from silence until its filters
// hold what they would had it run all along, then fades in.
struct DriveState {
    // Blocks until the filters hold only what came since the stage turned on.
    static constexpr int kFillBlocks = (kDriveUpTaps + kDriveDownTaps + 2 + 15) / 16;
    static constexpr int kEvenHistory = (kDriveDownTaps / 2 + 6) / 8 * 8;
    float input[kDriveUpTaps] = {};    // the last inputs
    float even[kEvenHistory] = {};     // the means at the rate's times, waiting
    float odd[kDriveDownTaps] = {};    // the means between, for the filter down
    float lastEven = 0.0f;             // the last block's final sample at the rate's times
    float lastOdd = 0.0f;              // and the one after it, between
    int filling = 0;                   // blocks still to run unheard
    bool running = false;
    bool fresh = true;  // no block has passed since the note started, whose silence it holds

    // Audio thread: a note starts, and its filter from silence.
    void reset() { *this = DriveState{}; }
};

// The stage's delay in samples at the rate: half of each filter's taps.
inline constexpr float kDriveLatency = (kDriveUpTaps + kDriveDownTaps) / 2.0f;

// Audio thread: one 16-sample block in place with amount t (0 or less: off) and a curve; follower
// is the level follower of "Fuzz", kept by the caller across blocks. A curve at twice the rate
// (driveAtTwiceTheRate) runs through the stage: there each sample is the curve's mean over the
// two steps around it, weighted by a triangle (from the curve's second integral), so what the
// curve makes near multiples of twice the rate is mostly removed before it can fold back, and the
// filter down removes what lies between. The mean takes a little off the top of the band: what
// the curve passes straight is 0.4 dB down at 8 kHz and 2.5 dB at 20 kHz (at 48 kHz); the
// crossfaded dry is not. The block where the stage is first heard, or turns off, fades between
// the plain input and the stage's output. The caller need not call it while the stage is off and
// not running, but then marks the state not fresh. The other curves shape each sample as it
// comes, with no delay. wide lets both run eight lanes a
// step where the processor has AVX2 or AVX (the same samples; false is for tests).
void applyDrive(float* x, float amount, int curve, float& follower, DriveState& state, bool wide = true);

// Audio thread: the triangle-weighted mean of a curve at twice the rate over each pair of steps,
// at the rate it is called at: out[i] over the steps x[i] -> x[i + 1] -> x[i + 2] (x holds
// count + 2 samples, count a multiple of 4 up to 64), crossfaded below 0.4 with x[i + 1]. The core
// of applyDrive, open to tests.
void driveTriangleMeans(const float* x, float* out, int count, float t, int curve);
