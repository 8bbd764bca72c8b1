// The slot reverb: room models between "Small Hall" and "Large Hall", its parameters, the same
// room at any rate, a stereo image from a mono input, and a tail that decays without denormal
// numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "EffectRig.h"
#include "engine/reverb/GardnerReverb.h"
#include "engine/reverb/ZarvoReverb.h"

namespace {

namespace R = ReverbRecordIndex;

TEST(Reverb, SizeChoosesAPointBetweenTheTwoRoomModels) {
    auto reverb = std::make_unique<GardnerReverb>();
    const auto& presets = builtInReverbPresets();
    reverb->setParameter(8, 1.0f);  // Shape 1: diffusers at full length
    for (float size : {0.0f, 0.5f, 1.0f}) {
        reverb->setParameter(0, size);
        for (int r = 0; r < R::Count; ++r) {
            const ReverbRecord& a = presets[0].records[r];
            const ReverbRecord& b = presets[1].records[r];
            const double shape = r < R::B || r >= R::C ? 1.0 * 0.99f + 0.01f : 1.0;
            EXPECT_EQ(reverb->setting(r).length, static_cast<int32_t>(((1 - size) * a.length + size * b.length) * shape))
                << "record " << r << " size " << size;
            EXPECT_EQ(reverb->setting(r).position,
                      static_cast<int32_t>(((1 - size) * a.position + size * b.position) * shape));
            EXPECT_FLOAT_EQ(reverb->setting(r).highGain, (1 - size) * a.highGain + size * b.highGain);
        }
    }
    EXPECT_STREQ(presets[0].name, "Small Hall");
    EXPECT_STREQ(presets[1].name, "Large Hall");
}

TEST(Reverb, ShapeZeroMakesTheDiffusersOnePercentAsLong) {
    auto reverb = std::make_unique<GardnerReverb>();
    reverb->setParameter(0, 1.0f);
    reverb->setParameter(8, 0.0f);
    EXPECT_EQ(reverb->setting(R::A + 2).length, static_cast<int32_t>(5685 * 0.01f));
    EXPECT_EQ(reverb->setting(R::C + 4).length, static_cast<int32_t>(10582 * 0.01f));
    EXPECT_EQ(reverb->setting(R::B + 7).length, 26840);  // the loop keeps its length
}

// Every unit and tap keeps the whole-sample time it has at 44.1 kHz: at whole multiples of the
// rate in whole samples, elsewhere in whole samples and a fraction (the diffusers' own lines
// show it plainly; the loop's units and taps share one line, whose timing the sound shows).
TEST(Reverb, EveryDelayKeepsItsTimeAt44100) {
    for (float size : {0.3f, 0.75f}) {
        for (float shape : {0.0f, 0.6f}) {
            auto reference = std::make_unique<GardnerReverb>();
            reference->setParameter(8, shape);
            reference->setParameter(0, size);
            EXPECT_FALSE(reference->fractional());
            for (float rate : {48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f}) {
                auto reverb = std::make_unique<GardnerReverb>();
                reverb->setSampleRate(rate);
                reverb->setParameter(8, shape);
                reverb->setParameter(0, size);
                const double scale = rate / 44100.0;
                const bool whole = scale == std::floor(scale);
                EXPECT_EQ(reverb->fractional(), !whole) << rate;
                for (int r = 0; r < R::Count; ++r) {
                    const GardnerReverb::Setting& got = reverb->setting(r);
                    const double wanted = reference->setting(r).length * scale;
                    if (whole) {
                        EXPECT_EQ(got.length, std::lround(wanted)) << "record " << r << " at " << rate;
                        EXPECT_EQ(got.position, std::lround(reference->setting(r).position * scale));
                    } else if (r < R::B || r >= R::C) {
                        EXPECT_NEAR(got.length + got.fraction, std::max(wanted, 1.1), 1e-9)
                            << "record " << r << " size " << size << " at " << rate;
                        EXPECT_GE(got.length, 1);
                    } else {
                        EXPECT_TRUE(got.fraction == 0.0 || got.fraction >= 0.1) << "record " << r << " at " << rate;
                        EXPECT_LT(got.fraction, 2.5) << "record " << r << " at " << rate;
                    }
                }
            }
        }
    }
}

// The predelay reaches 0.3 s x 127/128 at any host rate.
TEST(Reverb, PredelayReaches298MillisecondsAtAnyHostRate) {
    for (const auto& [rate, samples] : {std::pair{44100.0f, 13126}, std::pair{96000.0f, 28575}}) {
        EffectRig rig(rate);
        rig.defaults(kEffectReverb);
        rig.set(5, 127);
        auto fx = std::make_unique<ZarvoReverb>();
        rig.install(*fx);
        const ReverbDelayUnit& p = fx->reverb().predelayUnit();
        EXPECT_EQ((p.writeIndex - p.readIndex) & p.mask, samples) << rate;
    }
}

// The room's size and decay are the same in seconds at any rate: the tail's energy falls by
// as much in the same time.
// What is heard of it: below 16 kHz (a second-order low pass), where the 44.1 kHz reverb has its
// whole sound; above 22 kHz the loop's damping is free to differ.
TEST(Reverb, TheTailDecaysAsFastAtAnyRate) {
    const auto decayDb = [](float rate) {
        EffectRig rig(rate);
        rig.defaults(kEffectReverb);
        rig.set(2, 90);   // Size
        rig.set(4, 110);  // Decay
        auto fx = std::make_unique<ZarvoReverb>();
        rig.install(*fx);
        const auto n = static_cast<size_t>(2.0f * rate);
        Stereo out = runEffect(*fx, impulse(n, 1.0f, 1.0f), {512});
        const double w = 2.0 * M_PI * 16000.0 / rate, alpha = std::sin(w) / std::sqrt(2.0), a0 = 1.0 + alpha;
        const double b0 = (1.0 - std::cos(w)) / 2.0 / a0, b1 = 2.0 * b0, a1 = -2.0 * std::cos(w) / a0,
                     a2 = (1.0 - alpha) / a0;
        for (std::vector<float>* side : {&out.left, &out.right}) {
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            for (float& v : *side) {
                const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
                x2 = x1, x1 = v, y2 = y1, y1 = y;
                v = static_cast<float>(y);
            }
        }
        const auto energy = [&](float from, float to) {
            double sum = 0.0;
            for (auto i = static_cast<size_t>(from * rate); i < static_cast<size_t>(to * rate); ++i)
                sum += double(out.left[i]) * out.left[i] + double(out.right[i]) * out.right[i];
            return sum;
        };
        return 10.0 * std::log10(energy(1.5f, 2.0f) / energy(0.2f, 0.7f));
    };
    const double reference = decayDb(44100.0f);
    EXPECT_LT(reference, -3.0) << "the tail fades";
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) EXPECT_NEAR(decayDb(rate), reference, 1.5) << rate;
}

// The room's modes lie where they lie at 44.1 kHz at any rate: the reverb answers each
// frequency below 5 kHz as strongly as it does at 44.1 kHz, on its peaks and in its dips. Delays
// rounded to whole samples of the rate move the modes of a small room by several hertz there.
TEST(Reverb, TheModesLieWhereTheyLieAt44100) {
    constexpr int kTones = 240;
    const auto responseDb = [](float rate, int size) {
        EffectRig rig(rate);
        rig.defaults(kEffectReverb);
        rig.set(2, size);
        rig.set(4, 118);   // Decay: sharp modes
        rig.set(10, 127);  // High Damping open
        auto fx = std::make_unique<ZarvoReverb>();
        rig.install(*fx);
        const Stereo out = runEffect(*fx, impulse(static_cast<size_t>(2.0f * rate)), {512});
        std::vector<double> levels;
        for (int k = 0; k < kTones; ++k) {
            const double w = 2.0 * M_PI * 400.0 * std::pow(2.0, 3.5 * k / kTones) / rate;
            // Goertzel: the response's Fourier sum at w.
            const double c = 2.0 * std::cos(w);
            double s1 = 0.0, s2 = 0.0;
            for (const float v : out.left) {
                const double s0 = v + c * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
            levels.push_back(10.0 * std::log10(re * re + im * im + 1e-30));
        }
        return levels;
    };
    for (int size : {0, 40}) {
        const std::vector<double> reference = responseDb(44100.0f, size);
        for (float rate : {48000.0f, 96000.0f, 192000.0f}) {
            const std::vector<double> levels = responseDb(rate, size);
            double sum = 0.0;
            for (int k = 0; k < kTones; ++k) sum += (levels[k] - reference[k]) * (levels[k] - reference[k]);
            // Whole-sample delays differ by 0.7 to 2.6 dB here.
            EXPECT_LT(std::sqrt(sum / kTones), 0.5) << "size " << size << " at " << rate;
        }
    }
}

TEST(Reverb, ParametersMapFromTheSlotValues) {
    EffectRig rig;
    rig.defaults(kEffectReverb);
    for (int n = 2; n <= 11; ++n) rig.set(n, 10 * n);
    auto fx = std::make_unique<ZarvoReverb>();
    rig.install(*fx);
    const int parameterOf[16] = {-1, -1, 0, 8, 2, 3, 9, 4, 5, 1, 6, 7, -1, -1, -1, -1};
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(ZarvoReverb::reverbParameter(n), parameterOf[n]);
        if (parameterOf[n] >= 0) {
            EXPECT_FLOAT_EQ(fx->reverb().getNormalised(parameterOf[n]), 10 * n / 128.0f);
        }
    }
    // Only the named value is applied; an index outside 0..15 only asks.
    rig.set(4, 100);
    rig.set(2, 0);
    EXPECT_FALSE(fx->parameterChanged(4));
    EXPECT_FLOAT_EQ(fx->reverb().getNormalised(2), 100 / 128.0f);
    EXPECT_FLOAT_EQ(fx->reverb().getNormalised(0), 20 / 128.0f);
    EXPECT_FALSE(fx->parameterChanged(-144));
    EXPECT_FLOAT_EQ(fx->reverb().getNormalised(0), 20 / 128.0f);
    // Decay sets the loop's closing gains.
    EXPECT_FLOAT_EQ(fx->reverb().loopUnit(7).feedbackGain, 100 / 128.0f);
    EXPECT_FLOAT_EQ(fx->reverb().loopUnit(7).feedForwardGain, 100 / 128.0f * 0.99f);
    rig.set(0, kEffectChorus);
    EXPECT_TRUE(fx->parameterChanged(0));
}

TEST(Reverb, NoDecayLetsOnePassThroughTheLoop) {
    EffectRig rig(44100.0f);
    rig.defaults(kEffectReverb);
    rig.set(4, 0);  // Decay
    rig.set(2, 0);  // Size: the small hall, a loop of 498 samples
    auto fx = std::make_unique<ZarvoReverb>();
    rig.install(*fx);
    const Stereo out = runEffect(*fx, impulse(44100));
    double early = 0, late = 0;
    for (size_t i = 0; i < 4000; ++i) early += std::fabs(out.left[i]);
    for (size_t i = 30000; i < out.left.size(); ++i) late += std::fabs(out.left[i]);
    EXPECT_GT(early, 0.01);
    EXPECT_LT(late, early * 1e-4);
}

// All values at once lay the room out as the same values set one by one do: the same sound.
TEST(Reverb, AllValuesAtOnceSoundAsOneByOne) {
    const float sets[][GardnerReverb::kParameterCount] = {
        {0.3f, 0.7f, 0.8f, 0.1f, 0.9f, 0.2f, 0.6f, 0.1f, 0.4f, 0.5f},
        {1.0f, 0.0f, 0.95f, 0.0f, 0.5f, 0.0f, 0.8f, 0.3f, 1.0f, 1.0f},
        {0.0f, 1.0f, 0.5f, 0.02f, 1.0f, 0.4f, 0.3f, 0.0f, 0.0f, 0.2f},
    };
    const auto play = [](GardnerReverb& reverb) {
        std::vector<float> inL(8192), inR(8192), outL(8192), outR(8192);
        for (size_t i = 0; i < 64; ++i) inL[i] = inR[i] = std::sin(float(i)) * 0.8f;
        const float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        reverb.process(inputs, outputs, 8192);
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    };
    for (float rate : {44100.0f, 48000.0f}) {
        for (const auto& values : sets) {
            auto atOnce = std::make_unique<GardnerReverb>();
            auto oneByOne = std::make_unique<GardnerReverb>();
            atOnce->setSampleRate(rate);
            oneByOne->setSampleRate(rate);
            atOnce->setAllParameters(values);
            for (int32_t n = 0; n < GardnerReverb::kParameterCount; ++n) oneByOne->setParameter(n, values[n]);
            EXPECT_EQ(play(*atOnce), play(*oneByOne)) << rate << ", size " << values[0];
        }
    }
}

TEST(Reverb, AMonoInputComesOutAsADecorrelatedStereoImage) {
    EffectRig rig;
    rig.defaults(kEffectReverb);
    auto fx = std::make_unique<ZarvoReverb>();
    rig.install(*fx);
    const Stereo out = runEffect(*fx, noise(96000, 0.5f, 11, true));
    EXPECT_LT(std::fabs(correlation(out.left, out.right, 24000)), 0.3);
}

// A loud burst, then a minute of digital silence: the tail fades through and below the
// denormal range (a loop gain of 0.78 over 498 samples, of 0.31 over 26840) without ever
// producing a denormal number.
TEST(Reverb, TailDecaysWithoutDenormals) {
    for (int size : {0, 127}) {
        EffectRig rig(48000.0f);
        rig.defaults(kEffectReverb);
        rig.set(2, size);
        rig.set(4, size == 0 ? 100 : 40);  // Decay
        rig.set(10, 127);  // High Damping: the loop's lowpass open
        auto fx = std::make_unique<ZarvoReverb>();
        rig.install(*fx);
        const Stereo burst = noise(4800, 1.0f, 12);
        runEffect(*fx, burst);
        std::vector<float> silence(4096, 0.0f);
        float first = 0.0f, last = 0.0f;
        int subnormals = 0;
        for (int block = 0; block < 48000 * 60 / 4096; ++block) {
            fx->process(silence.data(), silence.data(), 4096);
            // Peak to peak: the open highpass (Low Cut 0) keeps a rounding residue of DC.
            float low = 1e30f, high = -1e30f;
            for (int i = 0; i < 4096; ++i) {
                for (float v : {fx->leftWork()[i], fx->rightWork()[i]}) {
                    subnormals += std::fpclassify(v) == FP_SUBNORMAL;
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            }
            const float peak = high - low;
            if (block == 0) first = peak;
            last = peak;
        }
        EXPECT_EQ(subnormals, 0) << "size " << size;
        EXPECT_GT(first, 1e-3f) << "size " << size;
        EXPECT_LT(last, first * 1e-6f) << "size " << size;
    }
}

TEST(Reverb, SizeAndShapeClearTheTailOtherParametersDoNot) {
    EffectRig rig;
    rig.defaults(kEffectReverb);
    auto fx = std::make_unique<ZarvoReverb>();
    rig.install(*fx);
    runEffect(*fx, noise(4800, 0.5f, 13));
    auto tail = [&] {
        float silence[256] = {};
        fx->process(silence, silence, 256);
        float sum = 0.0f;
        for (int i = 0; i < 256; ++i) sum += std::fabs(fx->leftWork()[i]);
        return sum;
    };
    rig.set(7, 90);  // High Cut
    fx->parameterChanged(7);
    EXPECT_GT(tail(), 0.0f);
    rig.set(2, 50);  // Size
    fx->parameterChanged(2);
    tail();  // what left the output diffusers' own lines before the clear
    EXPECT_EQ(tail(), 0.0f);
}

// Attaching a reverb that has run (a program change) must leave nothing of the old sound: it
// then plays exactly what a reverb that never ran plays, whether the room moved or not (a kept
// room's units are not laid out again: they stand elsewhere on their lines than a fresh one's).
TEST(Reverb, AReattachedReverbPlaysAsAFreshOne) {
    struct Case {
        float rate;
        int size, shape, predelay, decay;  // slot values 2, 3, 5 and 4 of the second room
    };
    for (const Case& c : {Case{44100.0f, 64, 64, 0, 40}, Case{48000.0f, 120, 10, 0, 40}, Case{96000.0f, 0, 127, 0, 40},
                          Case{44100.0f, 64, 64, 64, 40}, Case{48000.0f, 30, 90, 127, 40},
                          Case{44100.0f, 96, 75, 0, 40}, Case{48000.0f, 96, 75, 64, 120}}) {
        EffectRig first(c.rate);
        first.defaults(kEffectReverb);
        first.set(4, 120);  // Decay: a long tail to leave behind
        first.set(5, 64);   // and sound still on its way through the predelay
        auto used = std::make_unique<ZarvoReverb>();
        first.install(*used);
        runEffect(*used, noise(static_cast<size_t>(c.rate / 2), 1.0f, 14), {512});

        EffectRig second(c.rate);
        second.defaults(kEffectReverb);
        second.set(2, c.size);
        second.set(3, c.shape);
        second.set(5, c.predelay);
        second.set(4, c.decay);
        second.install(*used);
        auto fresh = std::make_unique<ZarvoReverb>();
        second.install(*fresh);
        const Stereo input = noise(static_cast<size_t>(c.rate / 4), 0.5f, 15);
        const Stereo expected = runEffect(*fresh, input, {512});
        // In small blocks the clear is spread over many calls.
        const Stereo got = runEffect(*used, input, {32, 7, 512});
        EXPECT_EQ(got.left, expected.left) << c.rate;
        EXPECT_EQ(got.right, expected.right) << c.rate;
        // Once more, the room kept: its units have moved on from where the last clear found them.
        second.install(*used);
        const Stereo again = runEffect(*used, input, {32});
        EXPECT_EQ(again.left, expected.left) << c.rate;
        EXPECT_EQ(again.right, expected.right) << c.rate;
    }
}

// The reverb reads its input where it lies: its own wet buffers fed back in place sound as the
// same samples from buffers of their own.
TEST(Reverb, ItsOwnWetBuffersAsInputSoundAsACopyOfThem) {
    for (const int block : {32, 7, 512}) {
        EffectRig rig(48000.0f);
        rig.defaults(kEffectReverb);
        rig.set(4, 100);
        rig.set(5, 0);  // no predelay: the wet signal comes within the rounds
        auto inPlace = std::make_unique<ZarvoReverb>();
        auto copied = std::make_unique<ZarvoReverb>();
        rig.install(*inPlace);
        rig.install(*copied);
        const Stereo input = noise(4800, 0.5f, 21);  // fills the room first
        for (ZarvoReverb* fx : {inPlace.get(), copied.get()}) runEffect(*fx, input, {block});
        float loudest = 0.0f;
        for (int round = 0; round < 40; ++round) {
            const std::vector<float> left(copied->leftWork(), copied->leftWork() + block);
            const std::vector<float> right(copied->rightWork(), copied->rightWork() + block);
            copied->process(left.data(), right.data(), block);
            inPlace->process(inPlace->leftWork(), inPlace->rightWork(), block);
            for (int i = 0; i < block; ++i) {
                ASSERT_EQ(inPlace->leftWork()[i], copied->leftWork()[i]) << block << " " << round << " " << i;
                ASSERT_EQ(inPlace->rightWork()[i], copied->rightWork()[i]) << block << " " << round << " " << i;
                loudest = std::max(loudest, std::abs(copied->leftWork()[i]));
            }
        }
        EXPECT_GT(loudest, 0.0f) << block;
    }
}

TEST(Reverb, DisplayTexts) {
    auto reverb = std::make_unique<GardnerReverb>();
    char text[32];
    reverb->getDisplayTextInto(3, 0.5f, text, sizeof text);
    EXPECT_NEAR(std::stod(text), 150.0, 0.05);
    reverb->getDisplayTextInto(4, 1.0f, text, sizeof text);
    EXPECT_NEAR(std::stod(text), (1.0 - std::exp(-2.0 * M_PI)) * 22050.0, 0.5);
    reverb->getDisplayTextInto(2, 0.25f, text, sizeof text);
    EXPECT_NEAR(std::stod(text), 25.0, 0.05);
    char small[3] = {'x', 'x', 'x'};
    reverb->getDisplayTextInto(3, 0.5f, small, 3);
    EXPECT_EQ(small[2], '\0');
    EXPECT_EQ(reverb->size(), 10);
}

// A new rate clears what a sound left on the lines, as far as it reached at any rate, and never
// writes lines that hold no sound (their pages stay out of memory until the reverb is prepared).
TEST(Reverb, ANewRateClearsOnlyWhatASoundLeft) {
    auto reverb = std::make_unique<GardnerReverb>();
    reverb->setSampleRate(48000.0f);
    EXPECT_EQ(reverb->wholeClears(), 0) << "lines that never ran";
    EXPECT_FALSE(reverb->linesWrittenAt(48000.0f));
    reverb->writeLines(48000.0f);
    EXPECT_EQ(reverb->wholeClears(), 1);
    EXPECT_TRUE(reverb->linesWrittenAt(48000.0f));
    EXPECT_FALSE(reverb->linesWrittenAt(96000.0f)) << "longer lines";

    reverb->setParameter(0, 1.0f);  // Size
    reverb->setParameter(2, 0.9f);  // Decay
    reverb->setParameter(4, 1.0f);  // High Cut open
    reverb->setSampleRate(96000.0f);
    // Two seconds of clicks: every line fills.
    std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {left.data(), right.data()};
    for (int block = 0; block < 48; ++block) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        left[0] = right[0] = 1.0f;
        reverb->process(inputs, outputs, 4096);
    }
    EXPECT_EQ(reverb->wholeClears(), 1) << "nothing had sounded at 48 kHz";
    // Down to shorter lines and back: the tail left beyond them at 96 kHz must not come back.
    reverb->setSampleRate(48000.0f);
    reverb->setSampleRate(96000.0f);
    EXPECT_EQ(reverb->wholeClears(), 2);
    double energy = 0.0;
    for (int block = 0; block < 64; ++block) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        reverb->process(inputs, outputs, 4096);
        for (std::size_t i = 0; i < left.size(); ++i) energy += double(left[i]) * left[i] + double(right[i]) * right[i];
    }
    EXPECT_LT(energy, 1e-12);
}

TEST(Reverb, EightFitBesideTheEngineWithoutTheFullLines) {
    // Twelve lines of 131072 samples would be 6 MiB each; each line holds what its units need.
    EXPECT_LT(sizeof(ZarvoReverb), 1u << 20);
}

}  // namespace
