// LFO rates, shapes, tempo sync, shared phases, delay and fade; the noise source and the
// random generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modulators/Lfo.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/EngineShared.h"
#include "parameters/TempoSync.h"

namespace {

// An LFO's byte and value blocks from its "Shape" row, set together.
struct LfoParams {
    uint8_t bytes[20] = {};
    float values[20] = {};
    LfoParams() { set(Lfo::kFade, 64); }
    void set(int offset, int byte) {
        bytes[offset] = static_cast<uint8_t>(byte);
        values[offset] = byte / 128.0f;
    }
};

struct LfoRig {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    std::unique_ptr<EngineShared> shared = std::make_unique<EngineShared>();
    explicit LfoRig(float rate = 44100.0f) { dsp->setSampleRate(rate); }
    std::unique_ptr<Lfo> make() {
        auto lfo = std::make_unique<Lfo>();
        lfo->setDspContext(dsp.get(), shared.get());
        return lfo;
    }
    // Advances the engine's clock by one block.
    void tick() {
        dsp->voiceBlockClock = static_cast<int32_t>(static_cast<uint32_t>(dsp->voiceBlockClock) + 16u);  // wraps as the engine's
        dsp->voiceBlockPosition += 16.0;
    }
};

// Saw wraps (falls) per second of blocks.
double sawFrequency(LfoRig& rig, Lfo& lfo, float speed, double seconds) {
    const int blocks = static_cast<int>(seconds * rig.dsp->sampleRate / 16.0);
    int wraps = 0;
    float last = lfo.process(speed);
    for (int i = 0; i < blocks; ++i) {
        rig.tick();
        const float y = lfo.process(speed);
        if (y < last) ++wraps;
        last = y;
    }
    return wraps / seconds;
}

TEST(Lfo, FreeRatesInHertzDoNotDependOnTheRate) {
    // Index 46 is 4 Hz, 14 is 0.25 Hz, 118 is 440 x 2^(-9/12) Hz.
    struct Case { int index; double hertz; };
    for (const Case c : {Case{46, 4.0}, Case{14, 0.25}, Case{100, 440.0 * std::exp2(-27.0 / 12.0)}}) {
        for (float rate : {32000.0f, 44100.0f, 96000.0f}) {
            LfoRig rig(rate);
            LfoParams p;
            p.set(Lfo::kShape, LfoShape::Saw);
            p.set(Lfo::kStartPhase, 1);
            auto lfo = rig.make();
            const float speed = c.index / 128.0f;
            lfo->start(p.bytes, p.values, speed, 0);
            const double seconds = 40.0 / c.hertz;
            EXPECT_NEAR(sawFrequency(rig, *lfo, speed, seconds), c.hertz, 1.5 / seconds) << c.index << " at " << rate;
        }
    }
}

TEST(Lfo, ASpeedOfZeroSinceConstructionStandsStill) {
    LfoRig rig;
    LfoParams p;
    p.set(Lfo::kShape, LfoShape::Saw);
    p.set(Lfo::kStartPhase, 32);
    auto lfo = rig.make();
    lfo->start(p.bytes, p.values, 0.0f, 0);
    const float first = lfo->process(0.0f);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(lfo->process(0.0f), first);
    // Any other speed, then 0, runs at the slowest rate.
    lfo->process(0.5f);
    const float a = lfo->process(0.0f);
    EXPECT_GT(lfo->process(0.0f), a);
}

TEST(Lfo, ShapesFromAKnownPhase) {
    // Start phase 64 is phase -1 for sine, triangle and square, 0 for the saw. One block at
    // speed 0 moves nothing.
    struct Case { int shape; float expected; };
    for (const Case c : {Case{LfoShape::Sine, 0.0f}, Case{LfoShape::Triangle, 1.0f}, Case{LfoShape::Square, -1.0f},
                         Case{LfoShape::Saw, 0.0f}}) {
        LfoRig rig;
        LfoParams p;
        p.set(Lfo::kShape, c.shape);
        p.set(Lfo::kStartPhase, 64);
        auto lfo = rig.make();
        lfo->start(p.bytes, p.values, 0.0f, 0);
        EXPECT_FLOAT_EQ(lfo->process(0.0f), c.expected) << c.shape;
    }
    // The parabolic sine peaks at +-1 a quarter cycle in.
    LfoRig rig;
    LfoParams p;
    p.set(Lfo::kShape, LfoShape::Sine);
    p.set(Lfo::kStartPhase, 32);  // phase 0.5
    auto lfo = rig.make();
    lfo->start(p.bytes, p.values, 0.0f, 0);
    EXPECT_FLOAT_EQ(lfo->process(0.0f), 1.0f);
}

TEST(Lfo, RandomShapesStayInRangeAndChangeOnWraps) {
    for (int shape : {LfoShape::SmoothRandom, LfoShape::SampleHold}) {
        LfoRig rig;
        LfoParams p;
        p.set(Lfo::kShape, shape);
        auto lfo = rig.make();
        lfo->start(p.bytes, p.values, 0.7f, 0);
        int changes = 0;
        float last = lfo->process(0.7f);
        for (int i = 0; i < 5000; ++i) {
            const float y = lfo->process(0.7f);
            EXPECT_LE(std::fabs(y), 1.0f);
            changes += y != last;
            last = y;
        }
        EXPECT_GT(changes, 10) << shape;
    }
}

TEST(Lfo, StepShapePlaysItsStepsInOrder) {
    LfoRig rig;
    LfoParams p;
    p.set(Lfo::kShape, LfoShape::Step);
    p.set(Lfo::kStartPhase, 1);
    uint8_t steps[18] = {};
    steps[0] = 3;  // four steps
    steps[1] = 0;
    steps[2] = 64;
    steps[3] = 127;
    steps[4] = 32;
    steps[Lfo::kStepContour] = 0;  // no smoothing
    auto lfo = rig.make();
    lfo->stepData = steps;
    lfo->start(p.bytes, p.values, 0.3f, 0);
    std::vector<float> seen;
    for (int i = 0; i < 4000; ++i) {
        const float y = lfo->process(0.3f);
        if (seen.empty() || std::fabs(y - seen.back()) > 1e-6f) seen.push_back(y);
    }
    ASSERT_GE(seen.size(), 8u);
    // Steps of 1/64 - 1: -1, 0, 0.984375, -0.5, then around again.
    const float expected[] = {-1.0f, 0.0f, 0.984375f, -0.5f};
    int start = 0;
    while (std::fabs(seen[start] - expected[0]) > 1e-6f) ++start;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(seen[start + i], expected[i]);
}

TEST(Lfo, TempoSyncFollowsTheSongPosition) {
    // The speed index whose sync length is one quarter note (24 ticks at 96 per bar).
    int index = -1;
    for (int i = 0; i < 128; ++i)
        if (syncToTicks(127 - i, kSyncTicksPerBar) == 24) index = i;
    ASSERT_GE(index, 0);
    for (float tempo : {90.0f, 140.0f}) {
        LfoRig rig(48000.0f);
        rig.dsp->tempo = tempo;
        LfoParams p;
        p.set(Lfo::kShape, LfoShape::Saw);
        p.set(Lfo::kClock, 1);
        p.set(Lfo::kStartPhase, 64);  // anchored: saw at 0 now
        auto lfo = rig.make();
        const float speed = index / 128.0f;
        lfo->start(p.bytes, p.values, speed, 0);
        rig.dsp->voiceBlockPosition = 48000.0f;  // the song is at one second
        EXPECT_NEAR(lfo->process(speed), 0.0f, 1e-5f);
        // Half a beat later the saw has moved by one (half its cycle).
        const double halfBeat = 48000.0 * 60.0 / tempo / 2.0;
        rig.dsp->voiceBlockPosition = static_cast<float>(48000.0 + halfBeat);
        EXPECT_NEAR(std::fabs(lfo->process(speed)), 1.0f, 1e-3f) << tempo;
        const double wraps = sawFrequency(rig, *lfo, speed, 10.0);
        EXPECT_NEAR(wraps, tempo / 60.0, 0.11) << tempo;
    }
}

// Far into a session (a long recording, a song placed hours in) a synced LFO still moves
// every block by the song's own step, as it does near the start.
TEST(Lfo, TempoSyncKeepsItsStepFarIntoTheSong) {
    int index = -1;
    for (int i = 0; i < 128; ++i)
        if (syncToTicks(127 - i, kSyncTicksPerBar) == 24) index = i;
    ASSERT_GE(index, 0);
    const double tempo = 140.0;
    const double rate = 48000.0;
    const double step = 2.0 * 16.0 * tempo / (60.0 * rate);  // the saw's rise per block
    struct Case {
        const char* name;
        double position;
    };
    const Case cases[] = {
        {"the song's start", 0.0},
        {"past 2^26 samples", 67108864.0 + 1000.0},
        {"past 2^31 samples", 2147483648.0 + 1000.0},
        {"past 2^32 samples", 4294967296.0 + 1000.0},
        {"a million quarter notes", 1e6 * rate * 60.0 / tempo},
    };
    for (const Case& c : cases) {
        LfoRig rig(static_cast<float>(rate));
        rig.dsp->tempo = static_cast<float>(tempo);
        LfoParams p;
        p.set(Lfo::kShape, LfoShape::Saw);
        p.set(Lfo::kClock, 1);
        auto lfo = rig.make();
        const float speed = index / 128.0f;
        lfo->start(p.bytes, p.values, speed, 0);
        rig.dsp->voiceBlockPosition = c.position;
        float last = lfo->process(speed);
        double worst = 0.0;
        for (int block = 0; block < 2000; ++block) {
            rig.tick();
            const float y = lfo->process(speed);
            double rise = double(y) - double(last);
            if (rise < -1.0) rise += 2.0;  // a wrap
            worst = std::max(worst, std::fabs(rise - step));
            last = y;
        }
        EXPECT_LT(worst, step * 0.01) << c.name << ": the saw's step is " << step;
    }
}

// A saw sharing its part's phase slot.
LfoParams sharedSaw() {
    LfoParams p;
    p.set(Lfo::kShape, LfoShape::Saw);
    p.set(Lfo::kSync, 1);
    return p;
}

// Starts a in slot 2 with the clock at `clock`, runs it `blocks` blocks, then starts b there.
void startBlocksApart(LfoRig& rig, const LfoParams& p, Lfo& a, Lfo& b, int32_t clock, int blocks) {
    rig.dsp->voiceBlockClock = clock;
    a.start(p.bytes, p.values, 0.5f, 2);
    for (int i = 0; i < blocks; ++i) {
        a.process(0.5f);
        rig.tick();
    }
    b.start(p.bytes, p.values, 0.5f, 2);
}

TEST(Lfo, SharedSlotPhasesAlignVoicesStartedTogether) {
    LfoRig rig;
    const LfoParams p = sharedSaw();
    auto a = rig.make();
    auto b = rig.make();
    // A voice starting within 16 samples of the slot's last update takes its phase.
    startBlocksApart(rig, p, *a, *b, 100000, 50);
    for (int i = 0; i < 50; ++i) {
        rig.tick();
        EXPECT_NEAR(a->process(0.5f), b->process(0.5f), 1e-6f);
    }
    // In another slot, after a long pause, the phase follows the clock instead.
    auto c = rig.make();
    rig.dsp->voiceBlockClock += 10000;
    c->start(p.bytes, p.values, 0.5f, 6);
    const double rate = c->lookupRate(0.5f);
    const double expected = std::fmod(static_cast<double>(static_cast<float>(rig.dsp->voiceBlockClock)) * 0.0625 * rate, 2.0) - 1.0;
    EXPECT_NEAR(rig.dsp->lfoSlotPhase[6], expected, 1e-6);
}

// Hours into a session, and where the sample counter wraps, a voice started a block after
// another still takes the part's shared phase.
TEST(Lfo, SharedSlotPhasesAlignVoicesFarIntoTheSession) {
    const int32_t clocks[] = {100000, (1 << 28) + 8, (1 << 30) + 40, INT32_MAX - 20};
    for (int32_t clock : clocks) {
        LfoRig rig;
        const LfoParams p = sharedSaw();
        auto a = rig.make();
        auto b = rig.make();
        startBlocksApart(rig, p, *a, *b, clock, 3);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(a->process(0.5f), b->process(0.5f), 1e-6f) << "from the clock at " << clock;
            rig.tick();
        }
    }
}

TEST(Lfo, DelayWithoutFadeHoldsZeroAndFreezesThePhase) {
    LfoRig rig;
    LfoParams p;
    p.set(Lfo::kShape, LfoShape::Saw);
    p.set(Lfo::kStartPhase, 80);  // saw at 0.25
    p.set(Lfo::kDelay, 1);        // 78 blocks
    auto lfo = rig.make();
    lfo->start(p.bytes, p.values, 0.5f, 0);
    const int delay = static_cast<int>(p.values[Lfo::kDelay] * 10000.0);
    for (int i = 0; i < delay; ++i) EXPECT_EQ(lfo->process(0.5f), 0.0f) << i;
    const float first = lfo->process(0.5f);
    EXPECT_NEAR(first, 0.25f + lfo->lookupRate(0.5f), 1e-6f);
}

TEST(Lfo, FadeInRisesAndFadeOutFalls) {
    for (int fade : {0, 65}) {
        LfoRig rig;
        LfoParams p;
        p.set(Lfo::kShape, LfoShape::Square);
        p.set(Lfo::kStartPhase, 32);  // phase 0.5, the positive half
        p.set(Lfo::kFade, fade);
        auto lfo = rig.make();
        lfo->start(p.bytes, p.values, 0.0f, 0);
        std::vector<float> out;
        for (int i = 0; i < 1200; ++i) out.push_back(lfo->process(0.0f));
        if (fade < 64) {
            EXPECT_FLOAT_EQ(out[0], 1.0f);
            EXPECT_LT(out[500], 0.6f);
            EXPECT_GT(out[500], 0.4f);
            EXPECT_EQ(out[1100], 0.0f);  // about 1080 blocks at the fastest fade out
        } else {
            EXPECT_EQ(out[0], 0.0f);
            EXPECT_EQ(out[1199], 1.0f);
            for (size_t i = 1; i < out.size(); ++i) EXPECT_GE(out[i], out[i - 1]);
        }
    }
}

TEST(Lfo, FadeCurveEnds) {
    const float* curve = lfo_tables::fadeCurve();
    EXPECT_NEAR(curve[0], 0.9266f, 1e-4f);
    EXPECT_NEAR(curve[63], 0.007586f, 1e-6f);
    EXPECT_EQ(curve[64], 0.0f);
    EXPECT_NEAR(curve[65], -0.9266f, 1e-4f);
    EXPECT_NEAR(curve[127], -std::pow(131.82566833496094, -63.0 / 64.0), 1e-8);
}

TEST(RandomBipolar, FollowsItsSequenceFromTheInitialState) {
    EngineShared shared;
    EXPECT_FLOAT_EQ(shared.randomBipolar(), 999999999.0f / 2147483648.0f);
    // State x 3 wraps like a 32-bit integer.
    EXPECT_FLOAT_EQ(shared.randomBipolar(), static_cast<float>(static_cast<int32_t>(2999999997u)) / 2147483648.0f);
    for (int i = 0; i < 1000; ++i) {
        const float r = shared.randomBipolar();
        EXPECT_GE(r, -1.0f);
        EXPECT_LE(r, 1.0f);
    }
    // Every engine has its own sequence.
    EngineShared other;
    EXPECT_FLOAT_EQ(other.randomBipolar(), 999999999.0f / 2147483648.0f);
}

double lagOneCorrelation(float colour) {
    int32_t generator = 1;
    float state = 0.0f;
    std::vector<float> out(1 << 16);
    for (size_t i = 0; i < out.size(); i += 16) Lfo::renderNoiseBlock(generator, state, out.data() + i, colour);
    double mean = 0.0;
    for (float x : out) mean += x;
    mean /= out.size();
    double num = 0.0, den = 0.0;
    for (size_t i = 1; i < out.size(); ++i) num += (out[i] - mean) * (out[i - 1] - mean);
    for (float x : out) den += (x - mean) * (x - mean);
    return num / den;
}

TEST(Noise, ColourRunsFromBrownThroughWhiteToBright) {
    EXPECT_GT(lagOneCorrelation(0.0f), 0.9);
    EXPECT_NEAR(lagOneCorrelation(0.5f), -0.05, 0.05);
    EXPECT_NEAR(lagOneCorrelation(0.75f), -0.4, 0.05);
    EXPECT_LT(lagOneCorrelation(1.0f), -0.45);
}

TEST(Noise, GeneratorFollowsTheShiftXorSequence) {
    int32_t generator = 1;
    float state = 0.0f;
    float out[16];
    Lfo::renderNoiseBlock(generator, state, out, 1.0f);
    // From 1 the state doubles 16 times with no negative value: every sign is negative.
    EXPECT_EQ(generator, 1 << 16);
    EXPECT_EQ(out[0], -1.0f);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(out[i], 0.0f);  // -1 - (-1)
    // A negative state XORs 175 in.
    generator = static_cast<int32_t>(0x80000000u);
    Lfo::renderNoiseBlock(generator, state, out, 0.5f);
    EXPECT_NE(generator, 0);
}

// The noise's level per hertz at f, relative to rate (Hann-windowed 512-sample frames, averaged),
// for white noise at a rate: stepped as it is at 44.1 kHz, interpolated at the others.
double noiseDensityDb(double rate, double f) {
    constexpr int kFrame = 512;
    constexpr int kFrames = 1500;
    int32_t generator = 12345;
    float state = 0.0f;
    Lfo::NoiseClock clock;
    std::vector<float> x(std::size_t(kFrame) * kFrames + 16 * 64);
    const float ratio = static_cast<float>(44100.0 / rate);
    for (std::size_t i = 0; i + 16 <= x.size(); i += 16) {
        if (rate == 44100.0)
            Lfo::renderNoiseBlock(generator, state, x.data() + i, 0.5f);
        else
            Lfo::renderNoiseBlock(generator, state, clock, ratio, x.data() + i, 0.5f);
    }
    double power = 0.0, windowPower = 0.0;
    for (int frame = 0; frame < kFrames; ++frame) {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < kFrame; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / kFrame);
            const double v = w * x[std::size_t(16 * 64 + frame * kFrame + n)];
            re += v * std::cos(2.0 * M_PI * f * n / rate);
            im -= v * std::sin(2.0 * M_PI * f * n / rate);
            if (frame == 0) windowPower += w * w;
        }
        power += re * re + im * im;
    }
    return 10.0 * std::log10(power / kFrames / windowPower / rate);
}

// At every rate the noise has the level per hertz it has at 44.1 kHz, up to 20 kHz: the
// interpolation between the 44.1 kHz steps takes nothing off the highs.
TEST(Noise, EveryRateHasTheSameSpectrumTo20kHz) {
    const double frequencies[] = {1000.0, 8000.0, 16000.0, 19000.0};
    double reference[4];
    for (int k = 0; k < 4; ++k) reference[k] = noiseDensityDb(44100.0, frequencies[k]);
    for (double rate : {48000.0, 88200.0, 96000.0, 192000.0}) {
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(noiseDensityDb(rate, frequencies[k]), reference[k], 0.4)
                << rate << " Hz at " << frequencies[k] << " Hz";
        // A voice's first block is noise at full level, not the interpolator filling from silence:
        // a drum's click would lose its start.
        int32_t generator = 777;
        float state = 0.0f;
        Lfo::NoiseClock clock;
        float first[16];
        Lfo::renderNoiseBlock(generator, state, clock, static_cast<float>(44100.0 / rate), first, 0.5f);
        double power = 0.0;
        for (int i = 0; i < 4; ++i) power += first[i] * first[i] / 4.0;
        EXPECT_GT(power, 0.1) << rate << " Hz";
    }
}

}  // namespace
