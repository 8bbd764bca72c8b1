// Overdrive and delay: the clipper and its filter, the delay's times (free and tempo-synced),
// spread, damping and feedback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "EffectRig.h"
#include "EngineRig.h"
#include "engine/effects/cp1delay.h"
#include "engine/effects/OverdriveClip.h"
#include "engine/effects/cp1drive.h"
#include "engine/support/HalfBand.h"
#include "parameters/TempoSync.h"
#include "tests/engine/SignalMeasure.h"

namespace {

// Overdrive values: 3 Drive, 4 Post Gain, 7 Cutoff.
void overdrive(EffectRig& rig, int drive, int postGain, int cutoff) {
    rig.defaults(kEffectOverdrive);
    rig.set(3, drive);
    rig.set(4, postGain);
    rig.set(7, cutoff);
}

// A sine through the clipper at the rate (plain) and through the effect's clipper.
struct Clipped {
    std::vector<float> plain, clipped;
};

Clipped clipSine(double rate, double hertz, double amplitude, float gain) {
    std::vector<float> in(40000);
    Clipped c{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(amplitude * std::sin(2.0 * signal_measure::kPi * hertz * double(i) / rate));
        c.plain[i] = OverdriveClip::curve(in[i], gain);
    }
    OverdriveClip clip;
    clip.process(in.data(), c.clipped.data(), static_cast<int32_t>(in.size()), gain);
    return c;
}

// At the highest drive a sine's clipped partials reach far past half the rate; run at four
// times the rate they do not fold back, and the clipper's curve and level stay as they were.
TEST(Overdrive, AHighToneAtFullDriveFoldsLittleBack) {
    const double rate = 48000.0, hertz = 3136.0;  // G7, whose ninth partial folds onto 19.8 kHz
    const Clipped c = clipSine(rate, hertz, 0.25, 51.0f);
    EXPECT_GT(signal_measure::strayPowerDb(c.plain, rate, hertz, 4096, 32768), -20.0);
    EXPECT_LT(signal_measure::strayPowerDb(c.clipped, rate, hertz, 4096, 32768), -45.0);
}

// The clipper one channel and one sample at a time in plain scalar code, with the same
// operations in the same order: the clipper's lanes must give its output to the bit.
struct ScalarClip {
    half_band::Chains up, upWide, downWide, down;
    float last = 0.0f, lastIntegral = 0.0f;

    static float integral(float x, float gain) {
        const float a = std::fabs(x), knee = 0.5f / gain;
        if (a <= knee) return a * a * gain * (0.5f - gain * a * (1.0f / 3.0f));
        return knee * (1.0f / 6.0f) + 0.25f * (a - knee);
    }
    float meanTo(float x, float gain) {
        const float i = integral(x, gain), dx = x - last;
        const float y = std::fabs(dx) > 1e-5f ? (i - lastIntegral) / dx : OverdriveClip::curve(0.5f * (x + last), gain);
        last = x;
        lastIntegral = i;
        return y;
    }
    // gain 0: the filters alone.
    float run(float x, float gain) {
        const half_band::Design &narrow = half_band::audioBand(), &wide = half_band::wideBand();
        float u[2], v[4];
        half_band::upsample(narrow, up, x, u[0], u[1]);
        half_band::upsample(wide, upWide, u[0], v[0], v[1]);
        half_band::upsample(wide, upWide, u[1], v[2], v[3]);
        if (gain > 0.0f) {
            for (float& s : v) s = meanTo(s, gain);
        }
        const float d0 = half_band::downsample(wide, downWide, v[0], v[1]);
        const float d1 = half_band::downsample(wide, downWide, v[2], v[3]);
        return half_band::downsample(narrow, down, d0, d1);
    }
};

TEST(Overdrive, BothChannelsTogetherGiveTheScalarClipperToTheBit) {
    // Noise, a stretch of near silence (tiny steps take the curve's middle) and one of zeros,
    // in host blocks of uneven lengths.
    std::vector<float> left(3000), right(left.size());
    uint32_t seed = 1;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    for (size_t i = 0; i < left.size(); ++i) {
        const float scale = i < 1000 ? 1.0f : i < 2000 ? 1e-6f : 0.0f;
        left[i] = scale * noise();
        right[i] = 0.3f * scale * noise();
    }
    for (const float gain : {1.0f, 4.0f, 51.0f}) {
        for (const bool shaped : {true, false}) {
            OverdriveClip clip;
            ScalarClip scalarLeft, scalarRight;
            std::vector<float> outLeft(left.size()), outRight(left.size());
            const int32_t blocks[] = {16, 7, 256, 1, 33, 64};
            for (size_t from = 0, b = 0; from < left.size(); ++b) {
                const int32_t n = std::min<int32_t>(blocks[b % 6], static_cast<int32_t>(left.size() - from));
                if (shaped) {
                    clip.process(&left[from], &right[from], &outLeft[from], &outRight[from], n, gain);
                } else {
                    clip.turn(&left[from], &right[from], &outLeft[from], &outRight[from], n);
                }
                from += static_cast<size_t>(n);
            }
            for (size_t i = 0; i < left.size(); ++i) {
                const float l = scalarLeft.run(left[i], shaped ? gain : 0.0f);
                const float r = scalarRight.run(right[i], shaped ? gain : 0.0f);
                ASSERT_EQ(std::memcmp(&l, &outLeft[i], sizeof l), 0) << "left " << i << " gain " << gain << " shaped " << shaped;
                ASSERT_EQ(std::memcmp(&r, &outRight[i], sizeof r), 0) << "right " << i << " gain " << gain << " shaped " << shaped;
            }
        }
    }
}

TEST(Overdrive, TheOversampledClipperKeepsTheCurvesLevel) {
    // A low tone at a moderate drive: its partials stay far below half the rate, so the clipper
    // at four times the rate gives the curve's harmonics at their levels.
    const double rate = 44100.0, hertz = 200.0;
    const Clipped c = clipSine(rate, hertz, 0.2, 4.0f);
    for (double partial : {1.0, 3.0, 5.0}) {
        const auto level = [&](const std::vector<float>& x) {
            const std::vector<double> power = signal_measure::powerSpectrum(x, 4096, 32768);
            const long centre = std::lround(partial * hertz / (rate / 32768));
            double sum = 0.0;
            for (long k = centre - 6; k <= centre + 6; ++k) sum += power[k];
            return 10.0 * std::log10(sum);
        };
        EXPECT_NEAR(level(c.clipped), level(c.plain), 0.01) << "partial " << partial;
    }
}

// Half dry, half wet: the clipper's filters turn the phase of the highs, by an amount that
// changes with the rate, so the mix would comb them differently at each rate. The dry is mixed as
// the filters turn it, and an 11 kHz tone comes out at the same level at every rate.
TEST(Overdrive, TheMixWithTheDryIsTheSameAtEveryRate) {
    const auto levelAt = [](float rate) {
        EffectRig rig(rate);
        overdrive(rig, 0, 127, 127);
        rig.set(1, 64);  // mix: half
        auto fx = std::make_unique<cp1drive>();
        rig.install(*fx);
        const size_t n = static_cast<size_t>(rate);
        Stereo in{std::vector<float>(n), std::vector<float>(n)};
        for (size_t i = 0; i < n; ++i)
            in.left[i] = in.right[i] = static_cast<float>(0.01 * std::sin(2.0 * signal_measure::kPi * 11000.0 * double(i) / rate));
        // The part's output: each block's dry with the wet mixed in.
        Stereo out = in;
        for (size_t at = 0; at < n; at += 256) {
            const int32_t count = static_cast<int32_t>(std::min<size_t>(256, n - at));
            fx->process(in.left.data() + at, in.right.data() + at, count);
            fx->mixWet(out.left.data() + at, out.right.data() + at, count);
        }
        double power = 0.0;
        for (size_t i = n / 2; i < n; ++i) power += double(out.left[i]) * out.left[i];
        return 10.0 * std::log10(power / double(n / 2));
    };
    const double reference = levelAt(44100.0f);
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) EXPECT_NEAR(levelAt(rate), reference, 0.2) << rate;
}

TEST(Overdrive, NoDriveIsNearlyLinearAndTheClipperTopsOutAtAQuarter) {
    // A constant settles through the low-pass at the post gain (the second stage's gain).
    struct {
        float in, shaped;
    } const cases[] = {{0.1f, 0.1f - 0.01f}, {-0.2f, -0.2f + 0.04f}, {1.0f, 0.25f}, {-3.0f, -0.25f}};
    for (const auto& c : cases) {
        EffectRig rig;
        overdrive(rig, 0, 127, 127);
        auto fx = std::make_unique<cp1drive>();
        rig.install(*fx);
        EXPECT_FLOAT_EQ(fx->gain(), 1.0f);
        Stereo dc{std::vector<float>(8192, c.in), std::vector<float>(8192, c.in)};
        const Stereo out = runEffect(*fx, dc);
        EXPECT_NEAR(out.left.back(), c.shaped * 127.0f / 128.0f, 1e-4f) << c.in;
        EXPECT_NEAR(out.right.back(), c.shaped * 127.0f / 128.0f, 1e-4f) << c.in;
    }
}

TEST(Overdrive, FullDriveClipsSmallSignals) {
    EffectRig rig;
    overdrive(rig, 127, 127, 127);
    auto fx = std::make_unique<cp1drive>();
    rig.install(*fx);
    EXPECT_NEAR(fx->gain(), 50.0f * (127.0f / 128.0f) * (127.0f / 128.0f) + 1.0f, 1e-4f);
    Stereo dc{std::vector<float>(8192, 0.02f), std::vector<float>(8192, 0.02f)};
    EXPECT_NEAR(runEffect(*fx, dc).left.back(), 0.25f * 127.0f / 128.0f, 1e-4f);
}

// Every parameter change re-applies the post gain, which makes the filters recompute; their
// cutoff must stay where it is rather than close and slowly reopen.
TEST(Overdrive, ParameterChangesKeepTheFilterOpen) {
    EffectRig rig;
    overdrive(rig, 40, 100, 90);
    auto fx = std::make_unique<cp1drive>();
    rig.install(*fx);
    const size_t block = 256;
    Stereo tone{std::vector<float>(block * 40), std::vector<float>(block * 40)};
    for (size_t i = 0; i < tone.left.size(); ++i) tone.left[i] = tone.right[i] = 0.2f * std::sin(i * 0.05f);
    auto level = [&](size_t from) {
        double sum = 0;
        for (size_t i = from; i < from + block; ++i) sum += fx->leftWork()[i - from] * fx->leftWork()[i - from];
        return std::sqrt(sum / block);
    };
    double before = 0;
    for (int b = 0; b < 40; ++b) {
        if (b >= 20) {
            rig.set(3, 40 + (b % 2));  // a host wiggling "Drive"
            fx->parameterChanged(3);
        }
        fx->process(tone.left.data() + b * block, tone.right.data() + b * block, block);
        const double now = level(b * block);
        if (b == 19) before = now;
        if (b >= 20) {
            EXPECT_GT(now, 0.8 * before) << "block " << b;
        }
    }
    EXPECT_NEAR(fx->filter(0).cutoff, 90.0f / 64.0f - 1.0f, 1e-6f);
}

double rmsFrom(const std::vector<float>& x, size_t from) {
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

// "Post Gain" is the only level after the clipper: the wet signal follows it in proportion, at
// the reference rate and at rates whose filters are matched to it, and 0 silences it.
TEST(Overdrive, PostGainScalesTheClippedSignalInProportion) {
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        const auto wet = [&](int postGain) {
            EffectRig rig(rate);
            overdrive(rig, 40, postGain, 100);
            auto fx = std::make_unique<cp1drive>();
            rig.install(*fx);
            Stereo tone{std::vector<float>(24000), std::vector<float>(24000)};
            for (size_t i = 0; i < tone.left.size(); ++i)
                tone.left[i] = tone.right[i] = 0.3f * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / rate);
            return rmsFrom(runEffect(*fx, tone).left, 12000);
        };
        const double full = wet(127);
        EXPECT_GT(full, 0.05) << rate;
        EXPECT_EQ(wet(0), 0.0) << rate;
        for (const int postGain : {16, 40, 64, 110})
            EXPECT_NEAR(wet(postGain) / full, postGain / 127.0, 1e-3) << rate << " Hz, post gain " << postGain;
    }
}

// A host turning "Post Gain" up while a note sounds: the part's output grows by the same ratio,
// from the next block, without driving the clipper any harder.
TEST(Overdrive, AHostChangeToPostGainReachesTheSoundingNote) {
    EngineRig rig(48000.0f);
    rig.activate(0);
    rig.set(0, PartRow::FX1Active, 1);
    rig.set(0, PartRow::FX1Type, kEffectOverdrive);
    rig.set(0, PartRow::FX1Type + EffectValue::Mix, 127);
    rig.set(0, PartRow::FX1Type + 3, 40);
    rig.set(0, PartRow::FX1Type + 4, 32);
    rig.noteOn(0, 48);
    const auto level = [&] {
        const auto out = rig.renderSplit(24000, 512);
        return rmsFrom(out[0], 12000);
    };
    const double before = level();
    rig.set(0, PartRow::FX1Type + 4, 127);
    const double after = level();
    ASSERT_GT(before, 0.0);
    // What the dry share (1/128 at this Mix) leaves of the ratio 127/32.
    EXPECT_NEAR(20.0 * std::log10(after / before), 20.0 * std::log10(127.0 / 32.0), 0.3);
}

// Delay values: 2 Speed, 3 Depth, 4 Spread, 5 Delay, 6 Feedback, 7 Low Pass, 9 Clock, 10 Polarity.
void delay(EffectRig& rig, int time, int spread, int feedback, int lowPass, int clock, int depth = 0) {
    rig.defaults(kEffectDelay);
    rig.set(3, depth);
    rig.set(4, spread);
    rig.set(5, time);
    rig.set(6, feedback);
    rig.set(7, lowPass);
    rig.set(9, clock);
}

int syncValueOfTicks(int ticks) {
    for (int v = 0; v < 128; ++v)
        if (syncToTicks(v, kSyncFineTicksPerBar) == ticks) return v;
    return -1;
}

TEST(Delay, SyncedQuarterNoteAt120BpmIs24000SamplesAt48k) {
    const int quarter = syncValueOfTicks(192);
    ASSERT_GE(quarter, 0);
    EffectRig rig(48000.0f, 120.0f);
    EXPECT_FLOAT_EQ(rig.dsp->samplesPerClock, 1000.0f);
    delay(rig, quarter, 64, 0, 127, 1);
    auto fx = std::make_unique<cp1delay>();
    rig.install(*fx);
    EXPECT_EQ(fx->mainDelay(), 24000);
    const Stereo out = runEffect(*fx, impulse(30000), {512});
    EXPECT_EQ(peakIndex(out.left), 24000u);
    EXPECT_EQ(peakIndex(out.right), 24000u);
}

TEST(Delay, ASyncedDelayFollowsATempoChangeAtTheNextBlock) {
    const int quarter = syncValueOfTicks(192);
    EffectRig rig(48000.0f, 120.0f);
    delay(rig, quarter, 64, 0, 127, 1);
    auto fx = std::make_unique<cp1delay>();
    rig.install(*fx);
    rig.setTempo(90.0f);
    EXPECT_EQ(fx->mainDelay(), 24000);
    float silence[64] = {};
    fx->process(silence, silence, 64);
    EXPECT_EQ(fx->mainDelay(), 32000);
}

// Times longer than the line holds at 44.1 kHz (2.97 s) are halved until they fit; at other
// rates by the same rule in seconds, so a program echoes at the same time at any rate.
TEST(Delay, LongSyncedValuesAreHalvedAsAt44100AtAnyRate) {
    const auto halvedAt44100 = [](float tempo) {
        EffectRig rig(44100.0f, tempo);
        int64_t t = static_cast<int64_t>(syncToTicks(127, kSyncFineTicksPerBar) * 0.125 * rig.dsp->samplesPerClock);
        while (t > cp1delay::kLineLength) t /= 2;
        return double(t);
    };
    for (const float tempo : {30.0f, 120.0f}) {
        const double reference = halvedAt44100(tempo);
        for (const float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
            EffectRig rig(rate, tempo);
            delay(rig, 127, 64, 0, 127, 1);
            auto fx = std::make_unique<cp1delay>();
            rig.install(*fx);
            EXPECT_NEAR(fx->mainDelay(), reference * rate / 44100.0, 2.0) << rate << " Hz, " << tempo << " bpm";
            EXPECT_LE(fx->mainDelay(), fx->lineLength()) << rate << " Hz, " << tempo << " bpm";
        }
    }
}

// At 44.1 kHz; at other rates the same times in seconds: the line grows with the rate.
TEST(Delay, FreeTimesRunFromOneSampleTo129013) {
    EffectRig rig(44100.0f);
    auto fx = std::make_unique<cp1delay>();
    delay(rig, 0, 64, 0, 127, 0);
    rig.install(*fx);
    EXPECT_EQ(fx->mainDelay(), 1);
    delay(rig, 127, 64, 0, 127, 0);
    rig.install(*fx);
    EXPECT_EQ(fx->mainDelay(), 129013);

    for (const float rate : {96000.0f, 192000.0f}) {
        EffectRig fast(rate);
        delay(fast, 64, 64, 0, 127, 0);
        fast.install(*fx);
        EXPECT_NEAR(fx->mainDelay(), 32763.0 * rate / 44100.0, 2.0) << rate << " Hz: 743 ms";
        delay(fast, 127, 64, 0, 127, 0);
        fast.install(*fx);
        EXPECT_NEAR(fx->mainDelay(), 129012.0 * rate / 44100.0, 1e-5 * fx->mainDelay()) << rate << " Hz: 2.93 s";
    }
}

// The echo of the longest time at 192 kHz comes back from the grown line, whole; a line laid
// out anew for another rate holds nothing of the sound before.
TEST(Delay, TheLongestEchoAt192kHzAndANewRateStartsSilent) {
    EffectRig rig(192000.0f);
    delay(rig, 127, 64, 0, 127, 0);
    auto fx = std::make_unique<cp1delay>();
    rig.install(*fx);
    // The 2.97 s of 44.1 kHz at 192 kHz, and no more than a page beyond.
    EXPECT_GE(fx->lineLength(), 192000.0 / 44100.0 * cp1delay::kLineLength + 2);
    EXPECT_LT(fx->lineLength(), 192000.0 / 44100.0 * cp1delay::kLineLength + 2 + cp1delay::kLineStep);
    const auto a = static_cast<size_t>(fx->mainDelay());
    Stereo out = runEffect(*fx, impulse(a + 100, 1.0f, -1.0f), {4096});
    EXPECT_EQ(peakIndex(out.left), a);
    // All of it (the taps' low pass spreads it over a few samples).
    double left = 0.0, right = 0.0;
    for (size_t i = a; i < out.left.size(); ++i) {
        left += out.left[i];
        right += out.right[i];
    }
    EXPECT_NEAR(left, 1.0, 1e-4);
    EXPECT_NEAR(right, -1.0, 1e-4);

    // Noise fills both lines; then 48 kHz, where the right line lies over the left one's start.
    runEffect(*fx, noise(a + 100, 0.5f, 5));
    rig.dsp->setSampleRate(48000.0f);
    fx->followSampleRate();
    EXPECT_EQ(fx->lineLength(), cp1delay::lineLengthAt(48000.0f));
    out = runEffect(*fx, Stereo{std::vector<float>(300000), std::vector<float>(300000)}, {4096});
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
}

TEST(Delay, SpreadMovesTheShorterEchoFromLeftToRight) {
    // Time 64: A = 0.25 x 131052 + 1 = 32764 samples.
    struct {
        int spread;
        size_t left, right;
    } const cases[] = {{0, 1, 32764}, {64, 32764, 32764}, {32, 16382, 32764}, {96, 32764, 16382}};
    for (const auto& c : cases) {
        EffectRig rig(44100.0f);
        delay(rig, 64, c.spread, 0, 127, 0);
        auto fx = std::make_unique<cp1delay>();
        rig.install(*fx);
        ASSERT_EQ(fx->mainDelay(), 32764);
        // Different inputs per side: each output still carries its own input.
        const Stereo out = runEffect(*fx, impulse(40000, 1.0f, -0.5f), {4096});
        EXPECT_EQ(peakIndex(out.left), c.left) << c.spread;
        EXPECT_EQ(peakIndex(out.right), c.right) << c.spread;
        EXPECT_GT(out.left[c.left], 0.0f) << c.spread;
        EXPECT_LT(out.right[c.right], 0.0f) << c.spread;
    }
}

TEST(Delay, NoLowPassSilencesTheTaps) {
    EffectRig rig;
    delay(rig, 10, 64, 100, 0, 0);
    auto fx = std::make_unique<cp1delay>();
    rig.install(*fx);
    const Stereo out = runEffect(*fx, noise(20000, 0.5f, 1));
    for (float v : out.left) ASSERT_EQ(v, 0.0f);
}

// An echo's tone: the taps' damping has the gain at every rate that it has at 44.1 kHz, up to
// 16 kHz (a pole alone, matched in time, took 1.5 dB more off 16 kHz at 96 kHz on every echo).
TEST(Delay, TheEchoesDampingIsTheSameAtAnyRate) {
    const auto echoGainDb = [](float rate, double frequency, int lowPass) {
        EffectRig rig(rate);
        delay(rig, 10, 64, 0, lowPass, 0);
        auto fx = std::make_unique<cp1delay>();
        rig.install(*fx);
        const auto n = static_cast<size_t>(0.2 * rate);
        const Stereo out = runEffect(*fx, stereoSine(n, frequency, rate, 0.5));
        // A whole number of periods after the echo has begun.
        const auto from = static_cast<size_t>(fx->mainDelay()) + static_cast<size_t>(0.02 * rate);
        const auto count = static_cast<size_t>(std::floor(double(n - from) * frequency / rate) * rate / frequency);
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const double phase = 2.0 * M_PI * frequency * double(from + i) / rate;
            re += out.left[from + i] * std::cos(phase);
            im += out.left[from + i] * std::sin(phase);
        }
        return 20.0 * std::log10(2.0 * std::hypot(re, im) / double(count) / 0.5);
    };
    for (int lowPass : {100, 64, 120}) {
        for (double frequency : {1000.0, 8000.0, 16000.0}) {
            const double reference = echoGainDb(44100.0f, frequency, lowPass);
            for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f})
                EXPECT_NEAR(echoGainDb(rate, frequency, lowPass), reference, 0.3)
                    << frequency << " Hz at " << rate << " Hz, Low Pass " << lowPass;
        }
    }
}

TEST(Delay, FeedbackRepeatsWithItsSign) {
    EffectRig rig;
    delay(rig, 20, 64, 64, 127, 0);
    rig.set(10, 1);  // Polarity
    auto fx = std::make_unique<cp1delay>();
    rig.install(*fx);
    const int a = fx->mainDelay();
    EXPECT_FLOAT_EQ(fx->feedback(), -0.5f);
    const Stereo out = runEffect(*fx, impulse(3 * a + 10));
    EXPECT_GT(out.left[a], 0.9f);
    EXPECT_LT(out.left[2 * a], -0.4f);
    EXPECT_GT(out.left[3 * a], 0.2f);
}

// The thread that builds a delay writes its lines through before it plays (all of the storage
// at 192 kHz): the echoes, modulated and fed back, come out as from a delay that did not.
TEST(Delay, LinesWrittenThroughBeforeItPlaysChangeNoEcho) {
    for (const float rate : {48000.0f, 192000.0f}) {
        EffectRig rig(rate);
        delay(rig, 40, 30, 90, 110, 0, 50);
        auto written = std::make_unique<cp1delay>();
        auto plain = std::make_unique<cp1delay>();
        rig.install(*written);
        rig.install(*plain);
        written->prepareMemory(rate);
        const Stereo input = noise(std::size_t(rate), 0.5f, 7);
        const Stereo a = runEffect(*written, input, {32, 480});
        const Stereo b = runEffect(*plain, input, {32, 480});
        EXPECT_EQ(a.left, b.left) << rate << " Hz";
        EXPECT_EQ(a.right, b.right) << rate << " Hz";
    }
}

TEST(Delay, ModulatedSpreadDecorrelatesTheChannels) {
    EffectRig rig;
    delay(rig, 30, 20, 60, 120, 0, 60);
    auto fx = std::make_unique<cp1delay>();
    rig.install(*fx);
    const Stereo out = runEffect(*fx, noise(96000, 0.5f, 3, true));
    EXPECT_LT(std::fabs(correlation(out.left, out.right, 48000)), 0.3);
}

TEST(Delay, TimeTexts) {
    char text[32];
    cp1delay::delayTimeText(0.0f, text, sizeof text);
    EXPECT_STREQ(text, "1.50/192");
    cp1delay::delayTimeText(0.5f, text, sizeof text);  // a = 19: b = 6, k = 1
    EXPECT_STREQ(text, "1/2 T");
    cp1delay::delayTimeText(1.0f, text, sizeof text);  // a = 38: c = 2^12 x 1.125, x 2^5 / 192
    EXPECT_STREQ(text, "768.0 Bars");
    cp1delay::delayTimeTextShifted(0.0f, text, sizeof text);  // a = 3: b = 1, k = 0
    EXPECT_STREQ(text, "3.00/192");
}

}  // namespace

namespace {

// The largest second difference of both wet channels over [from, to).
float largestBend(const Stereo& wet, size_t from, size_t to) {
    float largest = 0.0f;
    for (const auto* x : {&wet.left, &wet.right})
        for (size_t i = std::max<size_t>(from, 2); i < to; ++i)
            largest = std::max(largest, std::fabs((*x)[i] - 2.0f * (*x)[i - 1] + (*x)[i - 2]));
    return largest;
}

}  // namespace

// A held note a little above A4 (so that the old and new echoes are out of phase) through a
// synced dotted eighth with feedback; the host's tempo jumps from 60 to 180 BPM (or back) between
// two blocks. The delay follows (0.75 s, then 0.25 s), and the echoes bend no more at the change
// than the steady note does: no click.
TEST(Delay, ATempoJumpUnderASyncedDelayDoesNotClick) {
    const int dottedEighth = syncValueOfTicks(144);
    ASSERT_GE(dottedEighth, 0);
    for (const float rate : {44100.0f, 96000.0f}) {
        for (const auto& [from, to] : {std::pair{60.0f, 180.0f}, std::pair{180.0f, 60.0f}}) {
            EffectRig rig(rate, from);
            delay(rig, dottedEighth, 64, 80, 127, 1);
            auto fx = std::make_unique<cp1delay>();
            rig.install(*fx);
            const auto steady = static_cast<size_t>(rate * 4.0f);
            const Stereo input = stereoSine(2 * steady, 443.3, rate, 0.5);
            Stereo before{std::vector<float>(input.left.begin(), input.left.begin() + steady),
                          std::vector<float>(input.right.begin(), input.right.begin() + steady)};
            const Stereo first = runEffect(*fx, before, {512});
            EXPECT_NEAR(fx->mainDelay(), rate * 45.0f / from, 2.0f);
            rig.setTempo(to);
            Stereo after{std::vector<float>(input.left.begin() + steady, input.left.end()),
                         std::vector<float>(input.right.begin() + steady, input.right.end())};
            const Stereo second = runEffect(*fx, after, {512});
            EXPECT_NEAR(fx->mainDelay(), rate * 45.0f / to, 2.0f);
            const float held = largestBend(first, steady / 2, steady);
            ASSERT_GT(held, 0.0f);
            EXPECT_LT(largestBend(second, 0, steady), 1.3f * held)
                << from << " to " << to << " BPM at " << rate << " Hz: " << largestBend(second, 0, steady) << " against "
                << held;
        }
    }
}
