// The audio-object framework: one-pole filters, chains, buffer lists, gain, scope capture,
// the glide note stack and the framework's random generator; and the second reverb core.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/modulators/Portamento.h"
#include "engine/objects/Amp.h"
#include "engine/objects/AudioObject.h"
#include "engine/objects/BufferList.h"
#include "engine/objects/Scope.h"
#include "engine/objects/onepole.h"
#include "engine/reverb/ReverbCore.h"
#include "engine/support/FrameworkRandom.h"

namespace {

TEST(OnePole, FullCutoffLowpassBarelyFilters) {
    onepole f;
    std::vector<float> in(64), out(64);
    for (int i = 0; i < 64; ++i) in[i] = std::sin(i * 1.3f);
    f.processChannel(in.data(), out.data(), 64);
    // The pole exp(-2 pi corner / rate) with the corner at the sample rate itself: about 0.0019,
    // so a filter left at its starting settings passes 99.8 % of each new sample.
    const float c = std::exp(-2.0f * 3.14159265f);
    // Sample 0 has no earlier output to mix in, so this also shows that the state starts at zero.
    EXPECT_NEAR(out[0], (1.0f - c) * in[0], 1e-6f);
    for (int i = 1; i < 64; ++i) EXPECT_NEAR(out[i], (1.0f - c) * in[i] + c * out[i - 1], 1e-6f);
}

TEST(OnePole, ZeroCutoffHoldsInLowpassAndPassesInHighpass) {
    onepole low, high;
    high.setMode(onepole::kHighpass);
    std::vector<float> in(256), out(256);
    for (int i = 0; i < 256; ++i) in[i] = std::sin(i * 0.7f) + 0.3f;
    // Ten samples at the starting cutoff give the lowpass a state other than zero; without them,
    // holding and silence would look alike. At cutoff 0 the pole is exp(0) = 1, the input's share
    // 1 - 1 vanishes, and the last output repeats exactly.
    low.processChannel(in.data(), out.data(), 10);
    low.setCutoff(0.0f);
    const float held = out[9];
    low.processChannel(in.data(), out.data(), 256);
    for (float y : out) EXPECT_EQ(y, held);
    high.setCutoff(0.0f);
    high.processChannel(in.data(), out.data(), 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], in[i]);
}

// Above 44.1 kHz the lowpass keeps the 44.1 kHz filter's gain across the audible band (the
// reverb's damping runs through it once a pass round the loop).
TEST(OnePole, LowpassGainUpTo16kHzIsThatAt44100AtHigherRates) {
    const auto gainDb = [](float rate, float cutoff, double hertz) {
        onepole f;
        f.setSampleRate(rate);
        f.setCutoff(cutoff);
        std::vector<float> tone(static_cast<size_t>(rate / 4)), out(tone.size());
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(std::sin(2 * M_PI * hertz * i / rate));
        f.processChannel(tone.data(), out.data(), static_cast<int64_t>(tone.size()));
        double in = 0.0, sum = 0.0;
        // The first eighth of a second is left out so that the filter has settled. Both sums run
        // over the same samples, so the tone's own level cancels; they are energies, hence 10 and
        // not 20 times the logarithm.
        for (size_t i = tone.size() / 2; i < tone.size(); ++i) {
            in += double(tone[i]) * tone[i];
            sum += double(out[i]) * out[i];
        }
        return 10.0 * std::log10(sum / in);
    };
    for (float cutoff : {0.4f, 0.625f, 0.66f, 0.8f}) {
        for (double hertz : {1000.0, 4000.0, 8000.0, 16000.0}) {
            // The reference is measured in the same way, not computed. The plain recursion with
            // its pole at exp(-2 pi corner / rate) would miss the tolerance: at cutoff 0.4 and 16
            // kHz its gain is about -21.1 dB at 44.1 kHz but -22.7 dB at 96 kHz.
            const double reference = gainDb(44100.0f, cutoff, hertz);
            for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f})
                EXPECT_NEAR(gainDb(rate, cutoff, hertz), reference, 0.15)
                    << "cutoff " << cutoff << ", " << hertz << " Hz at " << rate << " Hz";
        }
    }
}

TEST(OnePole, CornerFollowsCutoffToTheFourthAtAnyRate) {
    // At the corner 44100 x cutoff^4 Hz the lowpass's gain is well below 1 and far above 0.
    for (float rate : {44100.0f, 96000.0f}) {
        onepole f;
        f.setSampleRate(rate);
        f.setCutoff(0.3f);
        // 44100 x 0.0081 is 357 Hz. A cube law instead of the fourth power would put the corner at
        // 1191 Hz and the peak here at about 0.96, over the upper bound; a fifth power would fall
        // below the lower one.
        const double corner = 44100.0 * std::pow(0.3, 4);
        std::vector<float> tone(static_cast<size_t>(rate)), out(tone.size());
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(2 * M_PI * corner * i / rate);
        f.processChannel(tone.data(), out.data(), static_cast<int64_t>(tone.size()));
        float peak = 0;
        for (size_t i = tone.size() / 2; i < tone.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
        EXPECT_GT(peak, 0.5f) << rate;
        EXPECT_LT(peak, 0.95f) << rate;
    }
}

// A filter that takes another's cutoff filters exactly as one given the cutoff itself, also where
// the other runs at another rate or in another mode; a cutoff given again after a new rate too.
TEST(OnePole, TakingAnothersCutoffFiltersAsSettingIt) {
    // Running a filter moves its state, so two outputs compare fairly only when both filters start
    // fresh. Each filter checked below goes through this once.
    const auto output = [](onepole& f) {
        float x[64], y[64];
        for (int i = 0; i < 64; ++i) x[i] = std::sin(i * 0.9f);
        f.processChannel(x, y, 64);
        return std::vector<float>(y, y + 64);
    };
    const auto make = [](onepole& f, int32_t mode, float rate, float cutoff) {
        f.setMode(mode);
        f.setSampleRate(rate);
        f.setCutoff(cutoff);
    };
    // The first three cases share mode and rate, the fourth differs in rate alone and the fifth in
    // mode alone. Where they differ, the taker must keep its own mode and rate and take over just
    // the cutoff.
    const struct {
        int32_t mode, otherMode;
        float rate, otherRate;
    } cases[] = {{onepole::kLowpass, onepole::kLowpass, 44100.0f, 44100.0f},
                 {onepole::kLowpass, onepole::kLowpass, 96000.0f, 96000.0f},
                 {onepole::kHighpass, onepole::kHighpass, 48000.0f, 48000.0f},
                 {onepole::kLowpass, onepole::kLowpass, 96000.0f, 44100.0f},
                 {onepole::kLowpass, onepole::kHighpass, 48000.0f, 48000.0f}};
    for (const auto& c : cases) {
        for (float cutoff : {0.0f, 0.3f, 0.66f, 1.0f}) {
            onepole other, taker, reference;
            make(other, c.otherMode, c.otherRate, cutoff);
            // The taker starts at 0.5, which is none of the cutoffs tried, so a call that changed
            // nothing could not pass.
            make(taker, c.mode, c.rate, 0.5f);
            taker.setCutoffLike(other);
            make(reference, c.mode, c.rate, cutoff);
            EXPECT_EQ(output(taker), output(reference)) << c.mode << " " << c.rate << " " << cutoff;
        }
    }
    onepole moved, reference;
    make(moved, onepole::kLowpass, 44100.0f, 0.5f);
    moved.setSampleRate(96000.0f);
    // The cutoff is the same number as before, but its coefficients depend on the rate. A shortcut
    // that skips an unchanged cutoff without regard to the rate would leave the 44.1 kHz
    // coefficients in place.
    moved.setCutoff(0.5f);
    make(reference, onepole::kLowpass, 96000.0f, 0.5f);
    EXPECT_EQ(output(moved), output(reference));
}

TEST(OnePole, OnlyANewModeClearsTheState) {
    onepole f;
    // A low cutoff makes the response to a run of ones climb slowly, so an output tells how many
    // samples the state has seen: about 0.010 after one, 0.020 after two and 0.077 after eight.
    f.setCutoff(0.2f);
    float x[8] = {1, 1, 1, 1, 1, 1, 1, 1}, y[8];
    f.processChannel(x, y, 8);
    // Setting the mode it already has must keep the state: the ninth output, about 0.087,
    // continues the climb.
    f.setMode(onepole::kLowpass);
    float next;
    f.processChannel(x, &next, 1);
    EXPECT_GT(next, y[7]);
    // Going to the other mode and back clears the state. The next output is about 0.010 again,
    // where a kept state would give 0.096.
    f.setMode(onepole::kHighpass);
    f.setMode(onepole::kLowpass);
    f.processChannel(x, &next, 1);
    EXPECT_LT(next, y[1]);
    // Parameter 0 is the mode, any other the cutoff.
    f.setValue(0, 1.7f);
    // A mode given as 1.7 still ends up as a valid mode.
    EXPECT_EQ(f.getMode(), onepole::kHighpass);
    f.setValue(3, 7.0f);
    // A cutoff above the range is limited to 1.
    EXPECT_EQ(f.getCutoff(), 1.0f);
}

TEST(AudioObject, ChainsPassRatesAndUnlinkOnDestruction) {
    auto source = std::make_unique<onepole>();
    auto consumer = std::make_unique<onepole>();
    source->setSampleRate(48000.0f);
    // Linking takes a plain pointer and leaves ownership with the caller. The consumer picks up
    // the source's rate at once, and later rate changes travel down the link.
    EXPECT_TRUE(consumer->setInput(source.get()));
    EXPECT_EQ(source->getNext(), consumer.get());
    EXPECT_EQ(consumer->getSampleRate(), 48000.0f);
    source->setSampleRate(96000.0f);
    EXPECT_EQ(consumer->getSampleRate(), 96000.0f);
    // The source outlives its consumer here. Had the destructor not cleared the link, the source
    // would keep a pointer to freed memory and pass its next rate change through it.
    consumer.reset();
    EXPECT_EQ(source->getNext(), nullptr);
    source->setName("Low");
    EXPECT_EQ(source->getName(), "Low");
}

TEST(BufferList, SetsUpAndFollowsCountAndLength) {
    BufferList list;
    list.setup(2, 100);
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.getLength(), 100);
    ASSERT_NE(list.getSamples(1), nullptr);
    // Writes the last sample of the requested length, the first to fall outside if a buffer were
    // too short.
    list.getSamples(1)[99] = 5.0f;
    EXPECT_EQ(list.getPointers()[1], list.getSamples(1));
    // A new count with the same length still gives buffers of that length.
    list.setup(3, 100);
    EXPECT_EQ(list.getCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(list.getSamples(i), nullptr) << i;
        EXPECT_EQ(list.getBuffer(i)->size(), 100);
    }
    list.setup(3, 10);
    EXPECT_EQ(list.getLength(), 10);
    // The pointer array must follow a new setup; a stale entry would still point at the former
    // buffer.
    EXPECT_EQ(list.getPointers()[2], list.getSamples(2));
    // An index equal to the count gives null, not a stray buffer.
    EXPECT_EQ(list.getBuffer(3), nullptr);
}

TEST(Amp, GainFromNormalisedDecibelsAndTexts) {
    Amp amp;
    amp.setNormalised(0, 1.0f);
    EXPECT_FLOAT_EQ(amp.gain(), 1.0f);
    amp.setNormalised(0, 0.0f);
    // Normalised 0 is -60 dB, 10^(-60 / 20) = 0.001, so the bottom of the range is quiet but not
    // silent.
    EXPECT_FLOAT_EQ(amp.gain(), 0.001f);
    char text[16];
    // The text comes from the value passed in, not from the amp's own setting, which is still 0:
    // halfway between -60 and 0 dB is -30.
    amp.getDisplayTextInto(0, 0.5f, text, sizeof text);
    EXPECT_STREQ(text, "-30.00");
    amp.getDisplayTextInto(1, 0.5f, text, sizeof text);
    EXPECT_STREQ(text, "0.50");
    // setValue takes the linear gain itself, so 4 x 0.5 = 2. Read as a normalised value, 0.5 would
    // mean -30 dB and give about 0.13.
    amp.setValue(0, 0.5f);
    float in[4] = {1, 2, 3, 4}, out[4];
    amp.processChannel(in, out, 4);
    EXPECT_EQ(out[3], 2.0f);
}

// Stands in for the screen: it counts the buffers handed over, and the test sets by hand whether
// it is busy.
struct Display : ScopeDisplay {
    int taken = 0;
    bool busy = false;
    void takeBuffer(Buffer*) override { ++taken; }
    bool isBusy() const override { return busy; }
};

TEST(Scope, CapturesFromARisingZeroCrossingAndWaitsForTheDisplay) {
    Scope scope;
    Display display;
    scope.setDisplay(&display);
    EXPECT_EQ(scope.getName(), "Scope");
    std::vector<float> ramp(Scope::kLength + 100);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    const float* channels[1] = {ramp.data()};
    display.busy = true;
    // The first capture starts without a trigger: the ramp is never negative, yet the buffer holds
    // it from sample 0. The 100 samples left over arrive while the display is busy, so the scope
    // stays in kShown and hands nothing over again.
    scope.capture(channels, static_cast<int64_t>(ramp.size()));
    EXPECT_EQ(display.taken, 1);
    EXPECT_EQ(scope.state(), Scope::kShown);
    EXPECT_EQ(scope.buffer().data()[Scope::kLength - 1], Scope::kLength - 1);
    display.busy = false;
    // Armed: waits for a negative sample, then for the rise, then captures from there.
    std::vector<float> wave(Scope::kLength * 2);
    // The wave starts at sin(1) = 0.84, turns negative at sample 215 and rises through zero at
    // 529, so capture begins there with about 0.007. Neighbouring samples differ by at most 0.01,
    // which keeps the first captured one under 0.02. The 1000 samples passed in end before the
    // buffer is full.
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = std::sin(static_cast<float>(i) * 0.01f + 1.0f);
    channels[0] = wave.data();
    scope.capture(channels, 1000);
    EXPECT_EQ(scope.state(), Scope::kCapturing);
    EXPECT_GE(scope.buffer().data()[0], 0.0f);
    EXPECT_LT(scope.buffer().data()[0], 0.02f);
}

TEST(Portamento, PushReturnsThePitchToGlideFrom) {
    Portamento stack;
    EXPECT_EQ(stack.push(60), 36.0f);
    EXPECT_EQ(stack.push(64), 36.0f);
    // A release stores the pitch the note had reached, 61.5 in the middle of a glide, and
    // whichever key takes the entry next glides from there.
    stack.release(60, 61.5f);
    EXPECT_EQ(stack.push(67), 61.5f);  // the freed first entry
    // Keys 67 and 64 hold two entries, so kCount - 2 more pushes fill the stack.
    for (int i = 0; i < Portamento::kCount - 2; ++i) stack.push(70);
    // All held: the oldest goes, the last entry takes the key.
    EXPECT_EQ(stack.push(72), 70.0f);
    EXPECT_EQ(stack.entry(Portamento::kCount - 1).key, 72);
    // Entries go by position: entry 0, which 67 had taken over from 60, drops out, and 64 moves
    // down from entry 1 into its place.
    EXPECT_EQ(stack.entry(0).key, 64);
}

TEST(FrameworkRandom, TriplesOneProcessWideState) {
    // The first two draws of the process (no other test in this program draws).
    EXPECT_FLOAT_EQ(frameworkRandomBipolar(), 999999999.0f / 2147483648.0f);
    // The state wraps as a signed 32-bit number: 3 x 999999999 = 2999999997, less 2^32 is
    // -1294967299. Dividing by 2^31 scales it to the range from -1 to 1.
    EXPECT_FLOAT_EQ(frameworkRandomBipolar(), -1294967299.0f / 2147483648.0f);
    for (int i = 0; i < 1000; ++i) {
        const float v = frameworkRandomBipolar();
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
}

TEST(ReverbCore, FixedPointExponential) {
    // The argument is a negated exponent with 16 fraction bits and the result is scaled by 2^23,
    // so 65536 halves it. At 0 the result falls 4 short of 8388608, the same 4 that
    // fixedExp2Correction(0) returns.
    EXPECT_EQ(fixedExp2(0), 8388604);
    EXPECT_EQ(fixedExp2(65536), 8388604 / 2);
    // The odd step of 977 meets different fractions in each of the three octaves.
    for (int h = 0; h < 65536 * 3; h += 977)
        EXPECT_NEAR(fixedExp2(h) / 8388608.0, std::exp2(-h / 65536.0), 2e-4) << h;
    EXPECT_EQ(fixedExp2Correction(0), 4);
}

TEST(ReverbCore, SettingsStayInsideTheLines) {
    auto core = std::make_unique<ReverbCore>();
    uint8_t bytes[12] = {};
    bytes[5] = 127;
    bytes[2] = 127;
    bytes[3] = 64;
    bytes[4] = 127;
    core->setup(bytes);
    const int32_t taps[6] = {13240, 14785, 15143, 15585, 16343, 13501};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(core->tapLength(i), taps[i]);
    int shortest = 1 << 30, longest = 0;
    for (int i = 0; i < 12; ++i) {
        shortest = std::min(shortest, core->comb(i).length);
        longest = std::max(longest, core->comb(i).length);
        EXPECT_NEAR(core->comb(i).a + core->comb(i).b, 1.0f, 1e-4f);
    }
    // Just the shortest and longest of the twelve combs are pinned, so lengths swapped between
    // combs would not show here.
    EXPECT_EQ(shortest, 1465);
    EXPECT_EQ(longest, 2022);
    int stageLongest = 0;
    for (int i = 0; i < 6; ++i) stageLongest = std::max(stageLongest, core->stage(i).length);
    EXPECT_EQ(stageLongest, 4072);
}

TEST(ReverbCore, AnyBytesGiveAFiniteDecayingTail) {
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> byte(0, 127);
    for (int trial = 0; trial < 20; ++trial) {
        auto core = std::make_unique<ReverbCore>();
        uint8_t bytes[12];
        // The first two trials take the extremes, all 127 and all 0; the rest are drawn from a
        // fixed seed, so a failing trial can be repeated.
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(trial == 0 ? 127 : trial == 1 ? 0 : byte(rng));
        core->setup(bytes);
        std::vector<float> left(48000), right(48000);
        for (int i = 0; i < 4800; ++i) left[i] = right[i] = std::sin(i * 0.1f);
        // Input and output are the same arrays, so the core has to cope with running in place. The
        // tone fills the first 4800 samples and silence the rest.
        core->process(left.data(), right.data(), left.data(), right.data(), 48000);
        // Twenty seconds of silence at 48 kHz go through the same core, so whatever comes out is
        // the tail left from the call before.
        std::vector<float> l2(48000 * 20, 0.0f), r2(l2.size(), 0.0f);
        core->processMix(l2.data(), r2.data(), 1.0f, static_cast<int32_t>(l2.size()));
        for (size_t i = 0; i < l2.size(); ++i) {
            ASSERT_TRUE(std::isfinite(l2[i]) && std::isfinite(r2[i])) << trial;
            // Subnormal numbers are very slow to compute with on many processors, and a decaying
            // tail is where they would turn up.
            ASSERT_NE(std::fpclassify(l2[i]), FP_SUBNORMAL);
        }
        float last = 0;
        for (size_t i = l2.size() - 4800; i < l2.size(); ++i) last = std::max(last, std::fabs(l2[i]));
        // Byte 4 is the comb feedback: up to 100 the tail ends within the run.
        if (bytes[4] <= 100) {
            // Trial 0, with byte 4 at 127, skips this bound and is checked for finite output
            // alone; trial 1, with 0, must meet it.
            EXPECT_LT(last, 1e-3f) << trial;
        }
    }
}

}  // namespace
