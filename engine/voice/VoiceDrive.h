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
inline constexpr int kDriveDelay = (kDriveUpTaps + kDriveDownTaps) / 2;
inline constexpr float kDriveLatency = float(kDriveDelay);

// What a block of applyDrive gave: on time, or how much of each sample is the stage's, late.
enum class DriveBlock : uint8_t {
    OnTime,     // no stage ran (a curve at the rate, or off)
    Unheard,    // the stage ran unheard: the block is its input, on time
    Heard,      // the stage's alone, kDriveDelay samples late
    FadingIn,   // from the input to the stage, lateShare of each sample
    FadingOut,  // from the stage to the input
};

// The late share of sample i (of 16) of such a block: the weight of the stage in its fades.
inline float lateShare(DriveBlock block, int i) {
    switch (block) {
    case DriveBlock::Heard: return 1.0f;
    case DriveBlock::FadingIn: return float(i + 1) / 16.0f;
    case DriveBlock::FadingOut: return 1.0f - float(i + 1) / 16.0f;
    default: return 0.0f;
    }
}

// The paths that sum with a stage's output (the other filter's, or the input filter 2 adds to
// filter 1's), delayed by as much while the stage is heard, so that the sum holds no comb. Each
// path's block goes in (keep) before it is moved; what a path holds is what it would be were its
// stage not at twice the rate. Runs only while a stage does, which fills unheard for longer than
// the delay, and starts each note from silence.
struct DriveMatch {
    static constexpr int kBlock = 16;
    static constexpr int kLead = kDriveDelay - kBlock;  // the late block's samples in the block before
    static_assert(kLead >= 0 && kLead <= kBlock);
    // Each path's last two blocks, each after the kLead samples before it: the older, read from
    // its start, is the path's block kDriveDelay samples earlier.
    float blocks[2][2][kLead + kBlock] = {};
    uint8_t newest[2] = {};

    // Audio thread: a note starts, from silence.
    void reset() { *this = DriveMatch{}; }
    // Audio thread: path n's block.
    void keep(int n, const float* x);
    // Audio thread: path n's block x, on time, made as late as the stage's block is.
    void follow(int n, float* x, DriveBlock stage);
    // Audio thread: the two paths' blocks, each what its own stage gave (on time where none ran),
    // made as late as the later of the two: each is moved by what its own stage is not.
    void meet(float* first, DriveBlock firstStage, float* second, DriveBlock secondStage);

private:
    // x moved towards path n's late block by share[i] (1: that block).
    void delay(int n, float* x, const float* share);
};

// Audio thread: one 16-sample block in place with amount t (0 or less: off) and a curve; follower
// is the level follower of "Fuzz", kept by the caller across blocks. A curve at twice the rate
// (driveAtTwiceTheRate) runs through the stage: there each sample is the curve's mean over the
// two steps around it, weighted by a triangle (from the curve's second integral), so what the
// curve makes near multiples of twice the rate is mostly removed before it can fold back, and the
// filter down removes what lies between. The mean takes a little off the top of the band: what
// the curve passes straight is 0.4 dB down at 8 kHz and 2.5 dB at 20 kHz (at 48 kHz); the
// crossfaded dry is not. The block where the stage is first heard, or turns off, fades between
// the plain input and the stage's output; the result says which kind of block it was. The
// caller need not call it while the stage is off and not running, but then marks the state not
// fresh. The other curves shape each sample as it comes, with no delay. wide lets both run eight
// lanes a step where the processor has AVX2 or AVX (the same samples; false is for tests).
DriveBlock applyDrive(float* x, float amount, int curve, float& follower, DriveState& state, bool wide = true);

// Whether applyDrive at this amount and curve runs the stage at twice the rate.
inline bool driveStageRuns(const DriveState& state, float amount, int curve) {
    return driveAtTwiceTheRate(curve) && (amount > 0.0f || state.running);
}

// Audio thread: the triangle-weighted mean of a curve at twice the rate over each pair of steps,
// at the rate it is called at: out[i] over the steps x[i] -> x[i + 1] -> x[i + 2] (x holds
// count + 2 samples, count a multiple of 4 up to 64), crossfaded below 0.4 with x[i + 1]. The core
// of applyDrive, open to tests.
void driveTriangleMeans(const float* x, float* out, int count, float t, int curve);
