// The phaser: its sections are the allpass the coefficient formulas describe, the sweep and its
// smoothing, the stereo offset, the same timing at any rate, and bounded output over long runs
// at any spacing, also when the host changes the rate between blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EffectRig.h"
#include "EngineRig.h"
#include "engine/effects/CNewPhaser.h"
#include "engine/effects/CPhaser.h"

namespace {

// Phaser values: 2 Speed, 3 Depth, 6 Feedback, 7 Center, 8 Spacing, 10 Polarity.
void phaser(EffectRig& rig, int speed, int depth, int feedback, int center, int spacing, int polarity = 0) {
    rig.defaults(kEffectPhaser);
    rig.set(2, speed);
    rig.set(3, depth);
    rig.set(6, feedback);
    rig.set(7, center);
    rig.set(8, spacing);
    rig.set(10, polarity);
}

// With no depth the sweep rests at the centre: six sections of
// (a2 + a1 z^-1 - z^-2) / (1 - a1 z^-1 - a2 z^-2), a1 = 2 - F^2 - r, a2 = r - 1,
// r = (2 - F) spacing F, F = 2 sin(pi / rate x 11.56 x 1625.5^center).
TEST(Phaser, WithoutDepthItIsTheStaticAllpassCascade) {
    for (int spacing : {16, 64, 127}) {
        for (int feedback : {0, 90}) {
            EffectRig rig(44100.0f);
            phaser(rig, 40, 0, feedback, 64, spacing);
            auto fx = std::make_unique<CNewPhaser>();
            rig.install(*fx);
            const Stereo input = noise(8192, 0.5f, 2);
            const Stereo out = runEffect(*fx, input);

            const float angle = static_cast<float>(3.14159f / 44100.0f * 11.56232572 * std::pow(1625.4986760570175, 0.5));
            const double f = static_cast<float>(2.0 * std::sin(static_cast<double>(angle)));
            const double s = spacing / 128.0, r = (2.0 - f) * s * f;
            const double a1 = 2.0 - f * f - r, a2 = r - 1.0, fb = feedback / 128.0;
            double u1[6] = {}, u2[6] = {}, y1[6] = {}, y2[6] = {}, last = 0;
            for (size_t i = 0; i < input.left.size(); ++i) {
                double u = input.left[i] + fb * last;
                for (int k = 0; k < 6; ++k) {
                    const double y = a2 * u + a1 * u1[k] - u2[k] + a1 * y1[k] + a2 * y2[k];
                    u2[k] = u1[k];
                    u1[k] = u;
                    y2[k] = y1[k];
                    y1[k] = y;
                    u = y;
                }
                last = u;
                ASSERT_NEAR(out.left[i], last, 2e-4) << "spacing " << spacing << " feedback " << feedback << " at " << i;
            }
        }
    }
}

// Processed, or skipped by a sleeping part: the glide steps alike.
TEST(Phaser, CenterJumpsAreApproachedOnePercentPerSample) {
    for (const bool skipped : {false, true}) {
        SCOPED_TRACE(skipped ? "skipped" : "processed");
        CPhaser core;
        core.setCenter(0.2f);
        core.reset();
        core.setCenter(0.8f);
        std::vector<float> in(100, 0.0f), out(100), mod(100);
        if (skipped)
            core.skip(mod.data(), 100);
        else
            core.process(in.data(), out.data(), mod.data(), 100);
        EXPECT_NEAR(core.smoothedCenter(), 0.8 - 0.6 * std::pow(0.99, 100), 1e-4);
    }
}

TEST(Phaser, RightSweepIsHalfAPeriodBehind) {
    CPhaser left, right;
    right.setPhaseOffset(0.5f);
    for (CPhaser* c : {&left, &right}) c->setRate(44100.0f / 1000.0f);  // a 1000-sample period
    std::vector<float> a(3000), b(3000);
    left.renderLfo(a.data(), 3000);
    right.renderLfo(b.data(), 3000);
    for (int i = 0; i < 2000; ++i) ASSERT_NEAR(b[i], a[i + 500], 1e-3f) << i;
    // The triangle starts at 1 and reaches 0 half a period later.
    EXPECT_FLOAT_EQ(a[0], 1.0f);
    EXPECT_NEAR(a[500], 0.0f, 1e-3f);
}

// The feedback loop's delay is one sample at 44.1 kHz; at a higher rate it stays that long in
// seconds (not one sample of the rate), or the peaks and notches the feedback adds to the
// cascade move. An impulse shows the feedback first where the loop's delay ends.
TEST(Phaser, TheFeedbackReturnsAfterOne44100thOfASecond) {
    const auto impulseResponse = [](float rate, float feedback) {
        CPhaser core;
        core.setSampleRate(rate);
        core.setCenter(0.6f);
        core.setFeedback(feedback);
        core.setMix(1.0f);
        core.reset();
        std::vector<float> in(64, 0.0f), out(64), mod(64, 0.0f);
        in[0] = 1.0f;
        core.process(in.data(), out.data(), mod.data(), 64);
        return out;
    };
    for (float rate : {44100.0f, 88200.0f, 96000.0f, 192000.0f}) {
        const auto plain = impulseResponse(rate, 0.0f), fed = impulseResponse(rate, 0.5f);
        size_t first = 0;
        while (first < plain.size() && plain[first] == fed[first]) ++first;
        EXPECT_EQ(first, static_cast<size_t>(rate / 44100.0f)) << rate << " Hz";
    }
}

TEST(Phaser, PolarityNegatesTheFeedback) {
    EffectRig rig;
    phaser(rig, 5, 50, 100, 80, 0, 1);
    auto fx = std::make_unique<CNewPhaser>();
    rig.install(*fx);
    EXPECT_FLOAT_EQ(fx->core(0).feedback(), -100.0f / 128.0f);
    EXPECT_FLOAT_EQ(fx->core(1).feedback(), -100.0f / 128.0f);
}

TEST(Phaser, TheTwoSweepsDecorrelateAMonoInput) {
    EffectRig rig;
    phaser(rig, 127, 127, 100, 64, 100);
    auto fx = std::make_unique<CNewPhaser>();
    rig.install(*fx);
    const Stereo out = runEffect(*fx, noise(96000, 0.5f, 6, true));
    EXPECT_LT(correlation(out.left, out.right, 48000), 0.9);
}

// At 48, 96 and 192 kHz the sweep runs at the hertz it has at 44.1 kHz, a centre change takes
// as long, and the sections ring out as fast in seconds (the poles' damping follows the rate).
TEST(Phaser, SweepGlideAndRingingKeepTheirTimeAtAnyRate) {
    const auto measure = [](float rate) {
        struct Figures {
            float lfoPhase, glided;
            double ringOut;
        } figures{};
        EffectRig rig(rate);
        phaser(rig, 40, 64, 0, 64, 0);
        auto fx = std::make_unique<CNewPhaser>();
        rig.install(*fx);
        runEffect(*fx, noise(static_cast<size_t>(rate * 0.7f), 0.1f, 4));
        figures.lfoPhase = fx->core(0).lfoPhase();

        CPhaser core;
        core.setSampleRate(rate);
        core.setCenter(0.2f);
        core.setSpacing(1.0f / 128.0f);
        core.reset();
        core.setCenter(0.8f);  // about 4.3 kHz
        const auto samples = static_cast<size_t>(rate * 0.06f);
        std::vector<float> in(samples, 0.0f), out(samples), mod(samples);
        in[0] = 1.0f;
        core.process(in.data(), out.data(), mod.data(), static_cast<int32_t>(samples / 6));
        figures.glided = core.smoothedCenter();
        // The ringing in 25..30 ms against 5..10 ms (after the impulse itself), once the centre
        // has arrived.
        core.reset();
        core.process(in.data(), out.data(), mod.data(), static_cast<int32_t>(samples));
        const auto power = [&](double from, double to) {
            double sum = 0.0;
            for (auto i = static_cast<size_t>(from * rate); i < static_cast<size_t>(to * rate); ++i) sum += double(out[i]) * out[i];
            return sum;
        };
        figures.ringOut = 10.0 * std::log10(power(0.025, 0.03) / power(0.005, 0.01));
        return figures;
    };
    const auto reference = measure(44100.0f);
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) {
        const auto other = measure(rate);
        EXPECT_NEAR(other.lfoPhase, reference.lfoPhase, 2e-3f) << rate << " Hz";
        EXPECT_NEAR(other.glided, reference.glided, 2e-3f) << rate << " Hz";
        EXPECT_NEAR(other.ringOut, reference.ringOut, 0.5) << rate << " Hz";
    }
}

// A slow sweep's float phase at 44.1 kHz gains its step rounded to the phase's precision: 15
// units instead of 15.3 above 0.5 at the slowest speeds, so each half of the period runs at
// a speed of its own. Other rates follow that sweep in seconds (rounding their own, smaller
// steps would put the notches elsewhere after a few seconds), also when the rate changes after
// the speed is set.
TEST(Phaser, ASlowSweepFollows44100sPhaseAtAnyRate) {
    const auto phaseAfter = [](float rate, float hertz, float offset, bool rateLast, double seconds) {
        CPhaser core;
        if (!rateLast) core.setSampleRate(rate);
        core.setRate(hertz);
        core.setPhaseOffset(offset);
        if (rateLast) core.setSampleRate(rate);
        core.reset();
        std::vector<float> lfo(512);
        auto left = static_cast<int64_t>(std::llround(seconds * rate));
        while (left > 0) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(left, 512));
            core.renderLfo(lfo.data(), n);
            left -= n;
        }
        return core.lfoPhase();
    };
    // The speeds of Speed 0, 12 and 40, and the fastest.
    for (float hertz : {0.0167f, 0.0403f, 0.2795f, 2.7f}) {
        for (float offset : {0.0f, 0.5f}) {
            const float reference = phaseAfter(44100.0f, hertz, offset, false, 7.0);
            for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
                for (bool rateLast : {false, true}) {
                    EXPECT_NEAR(phaseAfter(rate, hertz, offset, rateLast, 7.0), reference, 2e-5f)
                        << rate << " Hz, sweep " << hertz << " Hz, offset " << offset << (rateLast ? ", rate set last" : "");
                }
            }
        }
    }
}

struct LongRun {
    float rate;
    int spacing, feedback, polarity, center;
    size_t samples;
};

class PhaserLongRun : public ::testing::TestWithParam<LongRun> {};

// Fast full-depth sweeps at the bottom of the range with no (or hardly any) damping: the
// direct form of the sections pumps itself up within a second or two of this.
TEST_P(PhaserLongRun, StaysBounded) {
    const LongRun& p = GetParam();
    EffectRig rig(p.rate);
    phaser(rig, 127, 127, p.feedback, p.center, p.spacing, p.polarity);
    auto fx = std::make_unique<CNewPhaser>();
    rig.install(*fx);
    const Stereo input = noise(16384, 0.5f, 7);
    // Resonance at full feedback can lift the input about 1 / (1 - 127/128) times.
    const float bound = p.feedback == 0 ? 4.0f : 300.0f;
    for (size_t done = 0; done < p.samples; done += 16384) {
        fx->process(input.left.data(), input.right.data(), 16384);
        for (int i = 0; i < 16384; ++i) {
            ASSERT_LT(std::fabs(fx->leftWork()[i]), bound) << "after " << done + i << " samples";
            ASSERT_LT(std::fabs(fx->rightWork()[i]), bound) << "after " << done + i << " samples";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AtTheEdges, PhaserLongRun,
                         ::testing::Values(LongRun{384000.0f, 0, 0, 0, 0, 3000000},
                                           LongRun{384000.0f, 0, 127, 1, 0, 3000000},
                                           LongRun{44100.0f, 1, 127, 0, 0, 2000000},
                                           LongRun{44100.0f, 0, 127, 1, 0, 2000000},
                                           LongRun{384000.0f, 127, 127, 0, 0, 3000000},
                                           LongRun{8000.0f, 0, 127, 0, 64, 1000000},
                                           LongRun{8000.0f, 127, 127, 1, 127, 1000000}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A ringing phaser whose host switches between 44.1 and 384 kHz: what rang at one rate is not
// carried into the other, where every switch pumped it up until it was no number.
TEST(Phaser, RateSwitchesDoNotPumpItsRinging) {
    EngineRig rig;
    rig.activate(0);
    rig.set(0, PartRow::FX1Active, 1);
    rig.set(0, PartRow::FX1Type, kEffectPhaser);
    rig.set(0, PartRow::FX1Mix, 127);
    const int phaserValues[][2] = {{2, 96}, {3, 75}, {6, 127}, {7, 127}, {8, 127}, {10, 1}};
    for (const auto& [value, byteValue] : phaserValues) rig.set(0, PartRow::FX1Type + value, byteValue);
    rig.noteOn(0, 48, 110);
    float loudest = 0.0f;
    for (int block = 0; block < 200; ++block) {
        const float rate = (block / 2) % 2 ? 384000.0f : 44100.0f;
        if (rate != rig.rate) rig.control->setSampleRate(rig.rate = rate);
        rig.render(512);
        for (int c = 0; c < 2; ++c)
            for (float sample : rig.out[c]) {
                ASSERT_TRUE(std::isfinite(sample)) << "block " << block;
                loudest = std::max(loudest, std::fabs(sample));
            }
    }
    // Full feedback lifts the note about a hundredfold at most.
    EXPECT_LT(loudest, 300.0f);
}

}  // namespace
