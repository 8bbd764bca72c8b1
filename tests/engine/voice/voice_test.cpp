// A voice through its whole life, measured at its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "EffectRig.h"
#include "SignalMeasure.h"
#include "VoiceFixture.h"
#include "engine/modulators/Modulation.h"
#include "engine/voice/VoiceBatch.h"

namespace {

using namespace PartRow;

// The voice as a meter: a constant host input replaces the noise on both mixer buses, both
// filters are off (they pass their input), volume 0.5 and no velocity scaling, so the output
// is the input x its mixer share x the pan level x the amplifier gain (volume x 2 x envelope).
void useInputProbe(PartValues& p) {
    p.set(Osc1Active, 0);
    p.set(InputLeft, 1);
    p.set(InputChannels, 3);  // left input to filter 1, right input to filter 2
    p.set(NoiseLevel, 127);
    p.set(NoiseLevel + 1, 64);  // centred: both buses
    p.set(F1Active, 0);
    p.set(F1Active + FilterStride, 0);
    p.set(PartVolume, 64);
    p.set(AmpVelocity, 64);
    p.set(AmpModSource + 1, 64);
    p.set(FeDecay + EnvelopeStride, 0);  // the sustain level from the second block on
}

// The default "AE Sustain" byte 127.
constexpr float kSustain = 127.0f / 128.0f;

// The probe's gain from input to output of one filter path at full amplifier gain 1.
float probeGain() {
    const float level = (127.0f / 128.0f) * (127.0f / 128.0f);
    return level * 0.25f * 0.76f * (127.0f / 128.0f);
}

TEST(Voice, StartsReleasesAndEnds) {
    VoiceRig rig;
    rig.noteOn(69);
    EXPECT_EQ(rig.voice->active, EnvelopeStage::Start);
    EXPECT_EQ(rig.voice->keyChannel, 69 * 256);
    EXPECT_EQ(rig.voice->part, 0);
    rig.renderLeft(4410);
    EXPECT_EQ(rig.voice->active, EnvelopeStage::Decay);
    rig.noteOff(69);
    rig.renderLeft(44100);
    EXPECT_EQ(rig.voice->active, EnvelopeStage::Off);
    EXPECT_EQ(rig.voice->keyChannel, -1);
    EXPECT_EQ(rig.voice->part, 255);
}

// Seconds from the start of the output until it first reaches the fraction of its final level.
double secondsTo(const std::vector<float>& out, float fraction, float finalLevel, double rate, size_t from = 0) {
    for (size_t i = from; i < out.size(); ++i)
        if (fraction < 1.0f ? (finalLevel > 0 ? out[i] >= fraction * finalLevel : false) : out[i] >= finalLevel)
            return (i - from) / rate;
    return -1.0;
}

TEST(Voice, ASecondNoteStartsItsFiltersDriveFromSilence) {
    // The drive's filters start from the silence its filter starts from: on a voice played before
    // too, not from the old note's last samples.
    const auto firstSamples = [](bool playedBefore) {
        VoiceRig rig;
        useInputProbe(*rig.part);
        rig.part->set(F1Drive, 100);
        rig.part->set(F1DriveCurve, 6);  // "Pickup 1", at twice the rate: its first samples show where it began
        rig.setConstantInput(0.5f, 0.5f, 1);
        if (playedBefore) {
            rig.noteOn(69);
            rig.renderLeft(4410);
            rig.noteOff(69);
            rig.renderLeft(44100);
        }
        rig.noteOn(69);
        return rig.renderLeft(64);
    };
    const std::vector<float> fresh = firstSamples(false), again = firstSamples(true);
    for (size_t i = 0; i < fresh.size(); ++i) EXPECT_FLOAT_EQ(again[i], fresh[i]) << "sample " << i;
}

// Both filter paths carry the same noise (the host input on both buses, the filters open) and
// sum at the output: through both filters' outputs side by side, or through filter 2 hearing its
// own input with filter 1's output. The filters in `driven` (bit n for filter n + 1) drive with
// the curve at the amount byte; byte schedules may change over the note (block, byte). Those in
// `steady` drive with the curve at byte 4 from the note's start.
struct DrivenPaths {
    bool serial;
    int driven;
    int curve;
    std::vector<std::pair<size_t, int>> amounts;  // from which 16-sample block, which byte
    int steady = 0;
};

std::vector<float> renderDrivenPaths(const DrivenPaths& paths, const std::vector<float>& input) {
    VoiceRig rig(48000.0f);
    useInputProbe(*rig.part);
    rig.part->set(FilterRouting, paths.serial ? 1 : 0);
    rig.inputLeft = input;
    rig.inputRight = input;
    const auto setAmount = [&](int byte) {
        for (int n = 0; n < 2; ++n)
            if ((paths.driven >> n & 1) != 0) {
                rig.part->set(F1Drive + n * FilterStride, byte);
                rig.part->set(F1DriveCurve + n * FilterStride, paths.curve);
            }
    };
    setAmount(paths.amounts.front().second);
    for (int n = 0; n < 2; ++n)
        if ((paths.steady >> n & 1) != 0) {
            rig.part->set(F1Drive + n * FilterStride, 4);
            rig.part->set(F1DriveCurve + n * FilterStride, paths.curve);
        }
    rig.noteOn(60);
    std::vector<float> left, right;
    size_t block = 0;
    for (size_t k = 1; k <= paths.amounts.size(); ++k) {
        const size_t until = k < paths.amounts.size() ? paths.amounts[k].first : input.size() / 16;
        rig.render(left, right, (until - block) * 16, 16);
        block = until;
        if (k < paths.amounts.size()) {
            setAmount(paths.amounts[k].second);
            rig.voice->parametersChanged();
        }
    }
    return left;
}

// The power in sixth-octave bands from 250 Hz to 16 kHz, in dB, averaged over half-overlapping
// windows.
std::vector<double> bandPowersDb(const std::vector<float>& x, double rate) {
    constexpr size_t n = 4096;
    std::vector<double> power(n / 2 + 1, 0.0);
    for (size_t skip = 4096; skip + n <= x.size(); skip += n / 2) {
        const std::vector<double> p = signal_measure::powerSpectrum(x, skip, n);
        for (size_t k = 0; k < p.size(); ++k) power[k] += p[k];
    }
    std::vector<double> bands;
    for (double low = 250.0; low * std::pow(2.0, 1.0 / 6.0) <= 16000.0; low *= std::pow(2.0, 1.0 / 6.0)) {
        double sum = 1e-300;
        const double high = low * std::pow(2.0, 1.0 / 6.0);
        for (size_t k = size_t(std::ceil(low * n / rate)); k < size_t(high * n / rate); ++k) sum += power[k];
        bands.push_back(10.0 * std::log10(sum));
    }
    return bands;
}

// A drive at twice the rate is late; the paths that sum with it go as late, so the sum carries no
// comb: its spectrum is the one the same voice gives with a curve at the rate, band by band.
TEST(VoiceDriveMatch, PathsSummedWithADriveAtTwiceTheRateShowNoComb) {
    struct Case {
        bool serial;
        int driven;  // bit n: filter n + 1
    };
    const std::vector<float> input = noise(1 << 16, 0.3f, 5, true).left;
    for (const Case& c : {Case{false, 1}, Case{false, 2}, Case{false, 3}, Case{true, 1}, Case{true, 3}}) {
        const auto bands = [&](int curve) {
            return bandPowersDb(renderDrivenPaths({c.serial, c.driven, curve, {{0, 8}}}, input), 48000.0);
        };
        const std::vector<double> atTwice = bands(DriveCurve::Pickup1), atTheRate = bands(DriveCurve::Light);
        // The curves differ in level a little; the shape is what a comb would change.
        double lowest = 1e9, highest = -1e9;
        for (size_t b = 0; b < atTwice.size(); ++b) {
            lowest = std::min(lowest, atTwice[b] - atTheRate[b]);
            highest = std::max(highest, atTwice[b] - atTheRate[b]);
        }
        EXPECT_LT(highest - lowest, 0.5) << (c.serial ? "serial" : "parallel") << ", filters driven " << c.driven;
    }
}

// Turned on and off mid-note, the drive fills unheard, fades in over a block and out over one;
// the matching delay follows in the same samples, so the sum of a low sine through both paths
// moves no faster than it does steadily. So too where the other filter's drive is heard all along
// and the path of the one turned on fades from late to its own late stage.
TEST(VoiceDriveMatch, ADriveTurnedOnAndOffMidNoteMovesTheMatchWithoutAJump) {
    std::vector<float> input(16 * 400);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * float(std::sin(2.0 * 3.141592653589793 * 300.0 * double(i) / 48000.0));
    struct Case {
        bool serial;
        int driven, steady;
    };
    // Serial routing has nothing to match to filter 2's own drive.
    const Case cases[] = {{false, 1, 0}, {false, 2, 0}, {true, 1, 0}, {false, 2, 1}, {false, 1, 2}};
    for (const Case& c : cases) {
        const DrivenPaths paths{c.serial, c.driven, DriveCurve::Pickup1, {{0, 0}, {100, 4}, {250, 0}}, c.steady};
        const std::vector<float> out = renderDrivenPaths(paths, input);
        float steady = 0.0f, around = 0.0f;
        for (size_t i = 16 * 20 + 1; i < out.size(); ++i) {
            const float step = std::fabs(out[i] - out[i - 1]);
            const size_t block = i / 16;
            if (block < 100) steady = std::max(steady, step);
            else around = std::max(around, step);
        }
        EXPECT_LT(around, 1.2f * steady) << (c.serial ? "serial" : "parallel") << ", filters turned on "
                                         << c.driven << ", driven all along " << c.steady << " (bits)";
    }
}

TEST(Voice, AmplifierEnvelopeTimesInSecondsDoNotDependOnTheRate) {
    for (int attackByte : {30, 50}) {
        const float a = attackByte / 128.0f;
        const double attackSeconds = 16.0 / (std::pow(7.585775620100321e-6, a) * 0.72562402 * 44100.0);
        for (float rate : {22050.0f, 44100.0f, 96000.0f}) {
            VoiceRig rig(rate);
            useInputProbe(*rig.part);
            rig.part->set(FeAttack + EnvelopeStride, attackByte);
            rig.part->set(FeRelease + EnvelopeStride, 60);
            const size_t held = static_cast<size_t>(rate * (attackSeconds + 1.5));
            rig.setConstantInput(1.0f, 0.0f, held + static_cast<size_t>(rate * 2));
            rig.noteOn(60);
            std::vector<float> left, right;
            rig.render(left, right, held, 100);
            const float sustain = left.back();
            EXPECT_NEAR(sustain, probeGain() * kSustain, 2e-5f);
            // Linear attack to the peak: half way at half the time.
            const double tolerance = 2.0 * 16.0 / rate;
            EXPECT_NEAR(secondsTo(left, 0.5f, probeGain(), rate), attackSeconds / 2.0, tolerance) << rate;
            EXPECT_NEAR(secondsTo(left, 0.999f, probeGain(), rate), attackSeconds, tolerance) << rate;

            // Release: falls to 1/e in the time constant of its time index.
            rig.noteOff(60);
            const size_t releaseStart = left.size();
            rig.render(left, right, static_cast<size_t>(rate * 2), 100);
            const double tau = 0.0005 * std::pow(1.096478196143185, std::trunc(60 / 128.0f * 127.9f));
            size_t i = releaseStart;
            while (i < left.size() && left[i] > sustain * std::exp(-1.0f)) ++i;
            EXPECT_NEAR((i - releaseStart) / static_cast<double>(rate), tau, 0.02 * tau + tolerance) << rate;
        }
    }
}

TEST(Voice, FirstBlockWithoutAttackStartsAtFullGainAndAnAttackRampsFromZero) {
    VoiceRig rig;
    useInputProbe(*rig.part);
    rig.setConstantInput(1.0f, 0.0f, 64);
    rig.noteOn(60);
    std::vector<float> left, right;
    rig.render(left, right, 16);
    for (float x : left) EXPECT_FLOAT_EQ(x, probeGain());

    VoiceRig slow;
    useInputProbe(*slow.part);
    slow.part->set(FeAttack + EnvelopeStride, 64);
    slow.setConstantInput(1.0f, 0.0f, 64);
    slow.noteOn(60);
    left.clear();
    right.clear();
    slow.render(left, right, 16);
    const float step = left[0];
    EXPECT_GT(step, 0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(left[i], step * (i + 1), 1e-9f);
}

TEST(Voice, ParallelRoutingPansEachFilter) {
    VoiceRig rig;
    useInputProbe(*rig.part);
    rig.part->set(F1Pan, 0);  // filter 1 hard left
    rig.part->set(F1Pan + FilterStride, 127);  // filter 2 hard right
    rig.setConstantInput(1.0f, 0.5f, 88200);
    rig.noteOn(60);
    std::vector<float> left, right;
    rig.render(left, right, 88200);
    // Pan levels (1 -+ pan) x level, limited to 1: left carries filter 1, right filter 2.
    const float level = (127.0f / 128.0f) * (127.0f / 128.0f) * 0.25f * 0.76f;
    EXPECT_NEAR(left.back(), level * kSustain, 2e-5f);
    EXPECT_NEAR(right.back(), 0.5f * level * kSustain, 2e-5f);
}

// The eight-a-step amplifier (where the processor has AVX) against the four-a-step one, to the
// bit: random filter outputs, ramps and pans, serial and parallel.
TEST(Voice, TheWideAmplifierGivesTheNarrowOnesSamples) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-2.0f, 2.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 100; ++trial) {
        VoiceBlock block{};
        for (auto& bus : block.bus)
            for (float& x : bus) x = sample(random);
        block.ampStart = unit(random);
        block.ampStep = (unit(random) - block.ampStart) / 16.0f;
        for (float& g : block.gains) g = unit(random);
        block.serial = trial % 2 == 0;
        VoiceBlock narrow = block, wide = block;
        Voice::amplify(narrow, false);
        Voice::amplify(wide, true);
        ASSERT_EQ(std::memcmp(narrow.bus, wide.bus, sizeof narrow.bus), 0) << "trial " << trial;
    }
}

// The same for a voice's blocks added to the output.
TEST(Voice, TheWideBlockAddsGiveTheNarrowOnesSums) {
    std::mt19937 random(13);
    std::uniform_real_distribution<float> sample(-2.0f, 2.0f);
    std::vector<VoiceBlock> blocks(5);
    for (VoiceBlock& block : blocks)
        for (auto& bus : block.bus)
            for (float& x : bus) x = sample(random);
    std::vector<float> out(2 * 5 * kControlBlock);
    for (float& x : out) x = sample(random);
    std::vector<float> narrow = out, wide = out;
    const uint32_t half = 5 * kControlBlock;
    Voice::addBlocks(narrow.data(), narrow.data() + half, blocks.data(), 5, false);
    Voice::addBlocks(wide.data(), wide.data() + half, blocks.data(), 5, true);
    EXPECT_EQ(narrow, wide);
    EXPECT_NE(narrow, out);
}

TEST(Voice, SerialRoutingIgnoresTheFirstPan) {
    std::vector<float> outputs[2][2];
    for (int pan : {0, 127}) {
        VoiceRig rig;
        useInputProbe(*rig.part);
        rig.part->set(FilterRouting, 1);
        rig.part->set(F1Pan, pan);
        rig.setConstantInput(1.0f, 0.5f, 88200);
        rig.noteOn(60);
        rig.render(outputs[pan != 0][0], outputs[pan != 0][1], 88200);
    }
    EXPECT_EQ(outputs[0][0], outputs[1][0]);
    EXPECT_EQ(outputs[0][1], outputs[1][1]);
    // Filter 2 hears its own input plus "F1 Level" x filter 1's output, centred.
    const float share = (127.0f / 128.0f) * (127.0f / 128.0f) * 0.25f * 0.76f;
    const float f2 = 0.5f * share + (127.0f / 128.0f) * share;
    EXPECT_NEAR(outputs[0][0].back(), f2 * (127.0f / 128.0f) * kSustain, 2e-5f);
    EXPECT_EQ(outputs[0][0].back(), outputs[0][1].back());
}

TEST(Voice, WithEveryLevelAtZeroTheFiltersHearTheGuardNoise) {
    VoiceRig rig;
    for (int row : {Osc1Level, Osc1Level + 2, Osc1Level + 4, NoiseLevel, RingModulation}) rig.part->set(row, 0);
    rig.part->set(F1Active, 0);
    rig.part->set(FeRelease + EnvelopeStride, 0);
    rig.noteOn(60);
    std::vector<float> left, right;
    rig.render(left, right, 1024);
    for (float x : left) {
        EXPECT_NE(x, 0.0f);
        EXPECT_LT(std::fabs(x), 1e-11f);
    }
    rig.noteOff(60);
    rig.render(left, right, 1024);
    EXPECT_EQ(rig.voice->active, 0);
}

TEST(Voice, OutputDoesNotDependOnHostRangeLengths) {
    auto play = [](size_t range) {
        VoiceRig rig;
        PartValues& p = *rig.part;
        p.set(NoiseLevel, 100);
        p.set(NoiseLevel + 1, 40);
        p.set(InputLeft, 1);
        p.set(InputChannels, 2);
        p.set(Lfo1Speed, 90);
        p.set(F1PanModSource, ModSource::Lfo1);
        p.set(F1PanModSource + 1, 127);
        p.set(Lfo1Shape + 2 * LfoStride + Lfo::kClock, 1);  // LFO 3 follows the song position
        p.set(AmpModSource + 1, 100);
        p.set(FeAttack + EnvelopeStride, 20);
        p.set(FeRelease + EnvelopeStride, 40);
        rig.inputLeft.resize(30000);
        rig.inputRight.resize(30000);
        for (size_t i = 0; i < rig.inputRight.size(); ++i) rig.inputRight[i] = std::sin(0.01f * static_cast<float>(i));
        rig.noteOn(60);
        std::vector<float> left, right;
        rig.render(left, right, 20000, range);
        rig.noteOff(60);
        rig.render(left, right, 10000, range);
        return std::make_pair(left, right);
    };
    const auto reference = play(256);
    for (size_t range : {1u, 3u, 16u, 17u, 100u, 4096u}) {
        const auto other = play(range);
        EXPECT_EQ(other.first, reference.first) << range;
        EXPECT_EQ(other.second, reference.second) << range;
    }
}

// The engine's sample counter wraps after 2^32 samples (hours into a session); a note that
// plays across the wrap sounds as one from the counter's start.
TEST(Voice, ANoteAcrossTheSampleCountersWrapPlaysAsFromItsStart) {
    auto play = [](int32_t counter) {
        VoiceRig rig;
        PartValues& p = *rig.part;
        p.set(Lfo1Speed, 90);
        p.set(F1PanModSource, ModSource::Lfo1);
        p.set(F1PanModSource + 1, 127);
        p.set(Lfo1Shape + Lfo::kClock, 1);
        p.set(FeAttack + EnvelopeStride, 20);
        rig.dsp->sampleCounter = counter;
        rig.noteOn(60);
        std::vector<float> left, right;
        rig.render(left, right, 6000, 37);
        return left;
    };
    const auto reference = play(0);
    for (int32_t counter : {INT32_MAX - 3000, -1000}) EXPECT_EQ(play(counter), reference) << counter;
}

TEST(Voice, SteppedGlideMovesInSemitonesAndLandsOnTheTarget) {
    VoiceRig rig;
    rig.part->set(GlideSteps, 1);
    rig.part->set(GlideTime, 0);
    rig.noteOnGliding(72, 60 / 128.0f);
    std::vector<float> left, right;
    float last = rig.voice->pitch;
    int moves = 0;
    for (int block = 0; block < 400; ++block) {
        rig.render(left, right, 16, 16);
        const float p = rig.voice->pitch;
        EXPECT_EQ(p * 128.0f, std::trunc(p * 128.0f));
        EXPECT_GE(p, last);
        moves += p != last;
        last = p;
    }
    EXPECT_EQ(moves, 12);
    EXPECT_EQ(rig.voice->pitch, 72 / 128.0f);
    // Downwards as well.
    VoiceRig down;
    down.part->set(GlideSteps, 1);
    down.noteOnGliding(48, 60 / 128.0f);
    for (int block = 0; block < 20000; ++block) down.render(left, right, 16, 16);
    EXPECT_EQ(down.voice->pitch, 48 / 128.0f);
}

TEST(Voice, SmoothGlideApproachesTheTarget) {
    VoiceRig rig;
    rig.part->set(GlideTime, 64);
    rig.noteOnGliding(72, 60 / 128.0f);
    std::vector<float> left, right;
    rig.render(left, right, 16, 16);
    // (t/2)^2 of the distance per block, t = 1 - 0.5.
    EXPECT_FLOAT_EQ(rig.voice->pitch, 60 / 128.0f + 0.0625f * (12 / 128.0f));
    rig.render(left, right, 44100);
    EXPECT_NEAR(rig.voice->pitch, 72 / 128.0f, 1e-6f);
    // Starting from its own key, a voice does not glide.
    VoiceRig still;
    still.noteOn(60);
    still.render(left, right, 64);
    EXPECT_EQ(still.voice->pitch, 60 / 128.0f);
}

// At any rate a glide passes through the pitches it takes at 44.1 kHz, each held as long: the
// oscillators' periods that start during the glide, and so their phase against the part's other
// voices, follow the same steps.
TEST(Voice, GlideTakesItsFortyFourKilohertzStepsAtEveryRate) {
    struct Move {
        float pitch;
        double seconds;
    };
    const auto glide = [](float rate, int steps) {
        VoiceRig rig(rate);
        rig.part->set(GlideSteps, steps);
        rig.part->set(GlideTime, steps ? 0 : 30);
        rig.noteOnGliding(72, 48 / 128.0f);
        std::vector<float> left, right;
        std::vector<Move> moves;
        float last = rig.voice->pitch;
        for (int block = 0; block * 16.0 < 0.04 * rate; ++block) {
            rig.render(left, right, 16, 16);
            if (rig.voice->pitch != last) moves.push_back({rig.voice->pitch, block * 16.0 / rate});
            last = rig.voice->pitch;
        }
        return moves;
    };
    for (int steps : {0, 1}) {
        const std::vector<Move> reference = glide(44100.0f, steps);
        ASSERT_GT(reference.size(), 10u);
        for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, stepped " << steps);
            const std::vector<Move> moves = glide(rate, steps);
            ASSERT_NEAR(double(moves.size()), double(reference.size()), 1.0);
            const double slack = 16.0 / 44100.0 + 16.0 / rate;
            for (size_t i = 0; i < std::min(moves.size(), reference.size()); ++i) {
                EXPECT_EQ(moves[i].pitch, reference[i].pitch) << i;
                EXPECT_NEAR(moves[i].seconds, reference[i].seconds, slack) << i;
            }
        }
    }
}

}  // namespace

namespace {

// The probe reads the block's working "Volume" destination from the steady output.
struct VolumeProbe {
    VoiceRig rig;
    VolumeProbe() { useInputProbe(*rig.part); }
    PartValues& part() { return *rig.part; }
    // Per-block volume readings over the given number of blocks after the start.
    std::vector<float> read(int blocks, int velocity = 100) {
        rig.setConstantInput(1.0f, 0.0f, static_cast<size_t>(blocks) * 16);
        rig.noteOn(60, velocity);
        std::vector<float> left, right, out;
        rig.render(left, right, static_cast<size_t>(blocks) * 16, 16);
        // The amplifier envelope is 1 in the first block, at its sustain afterwards.
        for (int i = 0; i < blocks; ++i) out.push_back(left[i * 16 + 15] / (probeGain() * 2.0f * (i == 0 ? 1.0f : kSustain)));
        return out;
    }
    float settled(int velocity = 100) { return read(50, velocity).back(); }
};

void setSlot(PartValues& p, int slot, int source, int destination, int amount) {
    p.set(Modulation1Source + 3 * slot, source);
    p.set(Modulation1Source + 3 * slot + 1, destination);
    p.set(Modulation1Source + 3 * slot + 2, amount);
}

TEST(VoiceModulation, MatrixSlotAddsItsAmountTimesTheSource) {
    struct Case { int slot; int source; int amount; float added; };
    const Case cases[] = {
        {0, ModSource::Maximum, 127, 2.0f},
        {6, ModSource::Minimum, 127, -2.0f},  // the amplifier gain stops at 0
        {15, ModSource::Maximum, 96, 0x1p-5f},  // A[96]: 2^-11 doubled six times
        {9, ModSource::Velocity, 0, -2.0f * 100 / 128.0f},
    };
    for (const Case& c : cases) {
        VolumeProbe probe;
        setSlot(probe.part(), c.slot, c.source, ModDest::Volume, c.amount);
        EXPECT_NEAR(probe.settled(), std::max(0.0f, 0.5f + c.added), 1e-5f) << c.slot;
    }
}

TEST(VoiceModulation, MatrixAndModifiersFollowParameterChangesDuringANote) {
    VolumeProbe probe;
    probe.rig.setConstantInput(1.0f, 0.0f, 16);
    probe.rig.noteOn(60);
    std::vector<float> left, right;
    probe.rig.render(left, right, 160, 16);
    // Modifier 1 (Maximum - constant -1 = 2) reaches the volume through slot 9 at 2^-5.
    PartValues& p = probe.part();
    p.set(Modifier1SourceA, ModSource::Maximum);
    p.set(Modifier1SourceA + 2, 1);
    p.set(Modifier1SourceA + 3, 0);
    setSlot(p, 8, ModSource::Modifier1, ModDest::Volume, 96);
    probe.rig.voice->parametersChanged();
    probe.rig.render(left, right, 32, 16);
    EXPECT_NEAR(left.back() / (probeGain() * 2.0f * kSustain), 0.5f + 2.0f * 0x1p-5f, 1e-5f);
    setSlot(p, 8, ModSource::Modifier1, ModDest::Volume, 64);
    probe.rig.voice->parametersChanged();
    probe.rig.render(left, right, 32, 16);
    EXPECT_NEAR(left.back() / (probeGain() * 2.0f * kSustain), 0.5f, 1e-5f);
}

TEST(VoiceModulation, NeutralAmountsAndOffSourcesDoNothing) {
    VolumeProbe plain;
    const float reference = plain.settled();
    EXPECT_NEAR(reference, 0.5f, 1e-4f);
    VolumeProbe neutral;
    for (int slot = 4; slot < 16; ++slot) setSlot(neutral.part(), slot, ModSource::Maximum, ModDest::Volume, 64);
    setSlot(neutral.part(), 0, ModSource::Off, ModDest::Volume, 127);
    EXPECT_EQ(neutral.settled(), reference);
}

TEST(VoiceModulation, AmountOffsetsOfTheFirstFourSlotsActOneBlockLater) {
    VolumeProbe probe;
    // Slot 1 at a neutral amount; slot 2 moves "M1 Amount" by Maximum x 2^-5: slot 1 then adds
    // 4 x that offset x Maximum to the volume, from the second block on.
    setSlot(probe.part(), 0, ModSource::Maximum, ModDest::Volume, 64);
    setSlot(probe.part(), 1, ModSource::Maximum, ModDest::M1Amount, 84);
    const float offset = mod_tables::matrixAmountCurve()[84];
    const std::vector<float> blocks = probe.read(3);
    EXPECT_NEAR(blocks[0], 0.5f, 1e-6f);
    EXPECT_NEAR(blocks[1], 0.5f + 4.0f * offset, 1e-6f);
    EXPECT_NEAR(blocks[2], 0.5f + 4.0f * offset, 1e-6f);
}

// A controller's routing follows the controller during a note, whether it comes first on its
// destination or after a routing from a source that moves on its own.
TEST(VoiceModulation, MatrixFollowsControllersDuringANote) {
    struct Case { const char* name; int source; bool behindAnother; };
    const Case cases[] = {
        {"mod wheel", ModSource::ModWheel, false},
        {"poly pressure", ModSource::PolyPressure, false},
        {"mod wheel behind another routing", ModSource::ModWheel, true},
    };
    for (const Case& c : cases) {
        VolumeProbe probe;
        PartValues& p = probe.part();
        const float before = c.behindAnother ? mod_tables::matrixAmountCurve()[65] : 0.0f;
        if (c.behindAnother) setSlot(p, 4, ModSource::Maximum, ModDest::Volume, 65);
        setSlot(p, 5, c.source, ModDest::Volume, 127);  // past the slots whose amounts move
        probe.rig.setConstantInput(1.0f, 0.0f, 16);
        probe.rig.noteOn(60);
        std::vector<float> left, right;
        probe.rig.render(left, right, 160, 16);
        const auto volume = [&] { return left.back() / (probeGain() * 2.0f * kSustain); };
        EXPECT_NEAR(volume(), 0.5f + before, 1e-5f) << c.name;
        for (float value : {0.125f, 0.0625f}) {
            probe.rig.voice->sources[c.source] = value;
            probe.rig.render(left, right, 32, 16);
            EXPECT_NEAR(volume(), 0.5f + before + 2.0f * value, 1e-5f) << c.name << " " << value;
        }
    }
}

TEST(VoiceModulation, ModifiersCombineTheirSources) {
    struct Case { int sourceA; int sourceB; int operand; int constant; float expected; };
    const Case cases[] = {
        {ModSource::Maximum, 0, 0, 64, 1.0f},                        // + constant 0
        {ModSource::Maximum, 0, 2, 64, 0.0f},                        // x constant 0
        {ModSource::Maximum, ModSource::Minimum, 1, 64, 2.0f},       // 1 - (-1)
        {ModSource::Maximum, ModSource::Minimum, 6, 64, 1.0f},       // greater
        {ModSource::Maximum, ModSource::Minimum, 7, 64, -1.0f},      // lesser
        {ModSource::Maximum, 0, 3, 96, 0.5f},                        // 1.0 AND 0.5 in 16.16 ... = 0
        {ModSource::Velocity, 0, 4, 96, 0.78125f},                   // 0xC800 OR 0x8000
        {ModSource::Velocity, 0, 5, 96, 0.28125f},                   // 0xC800 XOR 0x8000
    };
    for (const Case& c : cases) {
        VolumeProbe probe;
        PartValues& p = probe.part();
        p.set(Modifier1SourceA, c.sourceA);
        p.set(Modifier1SourceA + 1, c.sourceB);
        p.set(Modifier1SourceA + 2, c.operand);
        p.set(Modifier1SourceA + 3, c.constant);
        // Modifier 1 reaches the volume at amount 0.0625 (byte 104).
        setSlot(p, 4, ModSource::Modifier1, ModDest::Volume, 104);
        const float expected = c.operand == 3 ? 0.0f : c.expected;  // 0x10000 & 0x8000 = 0
        EXPECT_NEAR(probe.settled(), 0.5f + mod_tables::matrixAmountCurve()[104] * expected, 1e-4f)
            << "operand " << c.operand;
    }
}

TEST(VoiceModulation, VelocityScalesTheVolume) {
    // "Amp Velocity" 127: a = 126/128 x ... full velocity dependence; 0: the inverse.
    for (int amount : {127, 0}) {
        VolumeProbe soft, hard;
        soft.part().set(AmpVelocity, amount);
        hard.part().set(AmpVelocity, amount);
        const float a = 2.0f * amount / 128.0f - 1.0f;
        const float v1 = 20 / 128.0f, v2 = 120 / 128.0f;
        const auto scale = [a](float v) { return a >= 0 ? 1.0f + a * (v - 1.0f) : 1.0f + a * v; };
        EXPECT_NEAR(soft.settled(20), 0.5f * scale(v1), 1e-4f);
        EXPECT_NEAR(hard.settled(120), 0.5f * scale(v2), 1e-4f);
    }
}

TEST(VoiceModulation, VelocityScaleFollowsItsAmountAndALegatoVelocityDuringANote) {
    const auto scale = [](int amount, int velocity) {
        const float a = 2.0f * amount / 128.0f - 1.0f;
        const float v = velocity / 128.0f;
        return a >= 0 ? 1.0f + a * (v - 1.0f) : 1.0f + a * v;
    };
    VolumeProbe probe;
    PartValues& p = probe.part();
    p.set(AmpVelocity, 127);
    p.set(FeTrigger + EnvelopeStride, 1);  // the legato note keeps the amplifier envelope at its sustain
    probe.rig.setConstantInput(1.0f, 0.0f, 16);
    probe.rig.noteOn(60, 20);
    std::vector<float> left, right;
    const auto volume = [&] {
        probe.rig.render(left, right, 32, 16);
        return left.back() / (probeGain() * 2.0f * kSustain);
    };
    probe.rig.render(left, right, 160, 16);
    EXPECT_NEAR(volume(), 0.5f * scale(127, 20), 1e-4f);
    p.set(AmpVelocity, 0);
    probe.rig.voice->parametersChanged();
    EXPECT_NEAR(volume(), 0.5f * scale(0, 20), 1e-4f);
    const uint8_t legato[4] = {0x90, 60, 120, 0};
    probe.rig.voice->retrigger(legato, 0);
    EXPECT_NEAR(volume(), 0.5f * scale(0, 120), 1e-4f);
}

TEST(VoiceModulation, PolyPressureOfTheLastNoteDoesNotCarryOver) {
    VolumeProbe probe;
    setSlot(probe.part(), 0, ModSource::PolyPressure, ModDest::Volume, 127);
    probe.rig.voice->sources[ModSource::PolyPressure] = 0.5f;  // the previous key's pressure
    EXPECT_NEAR(probe.settled(), 0.5f, 1e-5f);
    probe.rig.voice->sources[ModSource::PolyPressure] = 0.25f;  // live, from the dispatch
    std::vector<float> left, right;
    probe.rig.render(left, right, 160, 16);
    EXPECT_NEAR(left.back() / (probeGain() * 2.0f * kSustain), 1.0f, 1e-5f);
}

TEST(VoiceModulation, ParameterChangesAreSmoothedOverManyBlocks) {
    VolumeProbe probe;
    probe.rig.setConstantInput(1.0f, 0.0f, 16 * 400);
    probe.rig.noteOn(60);
    std::vector<float> left, right;
    probe.rig.render(left, right, 16 * 100, 16);
    probe.part().set(PartVolume, 96);
    probe.rig.voice->parametersChanged();
    probe.rig.render(left, right, 16 * 300, 16);
    const auto volumeAt = [&](int block) { return left[block * 16 + 15] / (probeGain() * 2.0f * kSustain); };
    // Volume smooths by 1 % a block: 63 % of the way after about 100 blocks.
    EXPECT_NEAR(volumeAt(99), 0.5f, 2e-4f);
    EXPECT_NEAR(volumeAt(199), 0.5f + 0.25f * (1.0f - std::pow(0.99f, 100.0f)), 2e-3f);
    EXPECT_NEAR(volumeAt(399), 0.75f, 0.02f);
}

}  // namespace

namespace {

bool isDenormal(float x) { return x != 0.0f && std::fabs(x) < std::numeric_limits<float>::min(); }

TEST(VoiceHealth, NoNaNOrDenormalsAfterDensePlayingThenSilence) {
    // Every filter type, resonance at its peak, drive curves, noise of every colour: notes start
    // and stop in quick succession, then the voice is left alone for 60 s.
    for (int type = 0; type < 10; ++type) {
        VoiceRig rig(48000.0f);
        PartValues& p = *rig.part;
        p.set(NoiseLevel, 127);
        p.set(NoiseLevel + 1, 64);
        p.set(F1Type, type);
        p.set(F1Resonance, 127);
        p.set(F1Drive, 40 + 8 * type);
        p.set(F1DriveCurve, type % 8);
        p.set(F1Active + FilterStride, 1);
        p.set(F1Type + FilterStride, 9 - type);
        p.set(F1Resonance + FilterStride, 120);
        p.set(F1FmSource, 4);  // noise
        p.set(F1FmAmount, 90);
        p.set(FeRelease + EnvelopeStride, 30);
        std::vector<float> left, right;
        for (int note = 0; note < 40; ++note) {
            p.set(NoiseColour, (note * 37) % 128);
            rig.noteOn(30 + (note * 7) % 70, 1 + note * 3);
            rig.render(left, right, 1000 + 97 * (note % 5), 64);
            rig.noteOff(30 + (note * 7) % 70);
            rig.render(left, right, 300, 64);
        }
        rig.render(left, right, 48000 * 60, 4096);
        EXPECT_EQ(rig.voice->active, 0) << type;
        for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "type " << type << " at " << i;
            ASSERT_FALSE(isDenormal(left[i]) || isDenormal(right[i])) << "type " << type << " at " << i;
        }
    }
}

TEST(VoiceHealth, ALoudResonantVoiceStaysBounded) {
    VoiceRig rig;
    PartValues& p = *rig.part;
    useInputProbe(p);
    p.set(F1Active, 1);
    p.set(F1Type, 9);  // "Comb-" at full resonance
    p.set(F1Resonance, 127);
    p.set(F1Active + FilterStride, 1);
    p.set(F1Type + FilterStride, 0);
    p.set(F1Resonance + FilterStride, 127);
    p.set(FilterRouting, 1);
    rig.setConstantInput(1.0f, 1.0f, 48000);
    rig.noteOn(60);
    std::vector<float> left, right;
    rig.render(left, right, 48000);
    for (float x : left) ASSERT_TRUE(std::isfinite(x));
}

// A filter that only passes what lies above its cutoff: the probe's constant input reaches the
// output only while the cutoff is low.
TEST(VoiceModulation, FilterEnvelopeMovesTheCutoffUnlessBothAmountsAreNeutral) {
    auto level = [](int amount, int velocityAmount) {
        VoiceRig rig;
        PartValues& p = *rig.part;
        useInputProbe(p);
        p.set(F1Active, 1);
        p.set(F1Type, 5);  // 12 dB high-pass
        p.set(F1Cutoff, 64);
        p.set(InputChannels, 1);
        p.set(NoiseLevel + 1, 0);  // filter 1 alone
        p.set(F1EnvelopeAmount, amount);
        p.set(F1EnvelopeAmount + 1, velocityAmount);
        p.set(FeAttack, 0);
        p.set(FeSustain, 127);
        rig.inputLeft.resize(48000);
        rig.inputRight.assign(48000, 0.0f);
        for (size_t i = 0; i < rig.inputLeft.size(); ++i) rig.inputLeft[i] = std::sin(0.05f * static_cast<float>(i));
        rig.noteOn(64);
        std::vector<float> left, right;
        rig.render(left, right, 48000);
        double sum = 0;
        for (size_t i = 24000; i < left.size(); ++i) sum += left[i] * left[i];
        return std::sqrt(sum / 24000);
    };
    const double neutral = level(64, 64);
    EXPECT_LT(level(127, 64), neutral * 0.5);  // the envelope opens the high-pass upwards
    EXPECT_GT(level(0, 64), neutral * 1.2);
    EXPECT_LT(level(64, 127), neutral * 0.8);  // through velocity alone
}

// A fast envelope opens the filter over the note's first blocks. At a higher rate the blocks
// that end before the first 44.1 kHz block does take the cutoff that block has at its end, else
// the onset is darker than at 44.1 kHz (its low thump is weaker).
TEST(VoiceModulation, TheFirstBlocksTakeTheCutoffOfTheFirst44100Block) {
    struct Case {
        const char* name;
        int envelope;  // 0 the filter envelope through its own amount, else through matrix slot 1
    };
    const Case cases[] = {{"filter envelope", 0}, {"envelope 3 through the matrix", 2}};
    const auto cutoffs = [](const Case& c, float rate) {
        VoiceRig rig(rate);
        PartValues& p = *rig.part;
        p.set(F1Active, 1);
        p.set(F1Type, 1);
        p.set(F1Cutoff, 64);
        p.set(F1EnvelopeAmount, c.envelope == 0 ? 127 : 64);
        p.set(F1EnvelopeAmount + 1, 64);
        const int row = c.envelope * EnvelopeStride;
        p.set(FeAttack + row, 20);  // about 3 ms
        p.set(FeSustain + row, 127);
        if (c.envelope != 0) {
            p.set(Modulation1Source, ModSource::FilterEnvelope + c.envelope);
            p.set(Modulation1Source + 1, ModDest::F1Cutoff);
            p.set(Modulation1Source + 2, 127);
        }
        rig.noteOn(64);
        std::vector<float> left, right, out;
        for (int block = 0; block < 8; ++block) {
            rig.render(left, right, 16, 16);
            out.push_back(rig.voice->filter(0).cutoff);
        }
        return out;
    };
    for (const Case& c : cases) {
        const std::vector<float> reference = cutoffs(c, 44100.0f);
        ASSERT_GT(reference[0], 0.05f) << c.name << ": the first block's envelope opens the filter";
        for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
            const std::vector<float> other = cutoffs(c, rate);
            int held = 0;
            for (; (held + 1) * 44100.0 < rate; ++held)
                EXPECT_NEAR(other[held], reference[0], 1e-4f) << c.name << ", block " << held << " at " << rate << " Hz";
            // The block that reaches that time takes its own value, no lower.
            EXPECT_GE(other[held], reference[0] - 1e-4f) << c.name << " at " << rate << " Hz";
        }
    }
}

}  // namespace

namespace {

TEST(VoiceLegato, SingleTriggerEnvelopesContinueAndMultipleOnesRestart) {
    for (int trigger : {0, 1}) {  // 0 "Multiple", 1 "Single"
        VoiceRig rig;
        useInputProbe(*rig.part);
        rig.part->set(FeAttack + EnvelopeStride, 40);
        rig.part->set(FeTrigger + EnvelopeStride, trigger);
        rig.setConstantInput(1.0f, 0.0f, 44100);
        rig.noteOn(60);
        std::vector<float> left, right;
        rig.render(left, right, 22050);
        ASSERT_EQ(rig.voice->envelopes[Voice::kAmpEnvelope].stage, EnvelopeStage::Decay);
        const uint8_t legato[4] = {0x90, 64, 90, 0};
        rig.voice->retrigger(legato, 1);
        EXPECT_EQ(rig.voice->key, 64);
        EXPECT_EQ(rig.voice->keyChannel, 64 * 256);
        EXPECT_EQ(rig.voice->pitch, 64 / 128.0f);  // no glide: the pitch jumps
        EXPECT_EQ(rig.voice->envelopes[Voice::kAmpEnvelope].stage,
                  trigger == 0 ? EnvelopeStage::Attack : EnvelopeStage::Decay);
    }
}

TEST(VoiceLegato, ARetriggerAfterTheReleaseRestartsEveryEnvelope) {
    VoiceRig rig;
    rig.part->set(FeTrigger + EnvelopeStride, 1);
    rig.noteOn(60);
    std::vector<float> left, right;
    rig.render(left, right, 4410);
    rig.noteOff(60);
    rig.render(left, right, 64);
    const uint8_t legato[4] = {0x90, 62, 90, 0};
    rig.voice->retrigger(legato, 2);
    for (const Envelope& envelope : rig.voice->envelopes) EXPECT_EQ(envelope.stage, EnvelopeStage::Attack);
}

// A retrigger meeting the terms the voice holds already (the same stamp) moves only their key and
// velocity shares: it must sound exactly as one that takes the terms whole again.
TEST(VoiceLegato, ARetriggerWithTheTermsItHoldsSoundsAsOneTakingThemAgain) {
    std::vector<float> sound[2];
    for (int pass = 0; pass < 2; ++pass) {
        VoiceRig rig;
        rig.part->set(Lfo1Keytrack, 100);  // key and velocity shares that a new key moves
        rig.part->set(F1Keytrack, 100);
        rig.part->set(AmpVelocity, 100);
        PartTerms terms;
        terms.compute(rig.part->bytes, rig.part->values);
        terms.generation = 7;
        const uint8_t on[4] = {0x90, 60, 100, 0};
        rig.voice->noteOn(on, rig.part->bytes, rig.part->values, 60 / 128.0f, rig.controllers, 0, &terms);
        std::vector<float> left, right;
        rig.render(left, right, 256);
        PartTerms again = terms;
        again.generation = pass == 0 ? 7 : 8;
        const uint8_t legato[4] = {0x90, 79, 30, 0};
        rig.voice->retrigger(legato, 1, &again);
        rig.render(left, right, 8192);
        sound[pass] = left;
        sound[pass].insert(sound[pass].end(), right.begin(), right.end());
    }
    ASSERT_EQ(sound[0].size(), sound[1].size());
    EXPECT_EQ(std::memcmp(sound[0].data(), sound[1].data(), sound[0].size() * sizeof(float)), 0);
}

TEST(VoiceLegato, GlideOnRetriggerFromTheGlideSwitchOrTheArpeggiatorStep) {
    for (int source : {0, 1}) {
        VoiceRig rig;
        if (source == 0) rig.part->set(GlideActive, 1);
        else rig.shared->arpGlide[0] = 1;
        rig.part->set(GlideSteps, 1);
        rig.noteOn(60);
        std::vector<float> left, right;
        rig.render(left, right, 256);
        const uint8_t legato[4] = {0x90, 67, 90, 0};
        rig.voice->retrigger(legato, 1);
        EXPECT_EQ(rig.voice->pitch, 60 / 128.0f);
        rig.render(left, right, 16, 16);
        rig.render(left, right, 44100 * 4);
        EXPECT_EQ(rig.voice->pitch, 67 / 128.0f) << source;
    }
}

TEST(VoiceUnison, SpreadPansTheOuterVoicesApart) {
    for (int i : {0, 2}) {
        VoiceRig rig;
        useInputProbe(*rig.part);
        rig.part->set(InputChannels, 1);  // filter 1 only
        rig.part->set(NoiseLevel + 1, 0);
        rig.setConstantInput(1.0f, 0.0f, 4096);
        rig.noteOn(60);
        rig.voice->setUnisonPosition(i, 3);
        std::vector<float> left, right;
        rig.render(left, right, 4096);
        // Position -1 or +1 with "Unisono Spread" 127: the pan moves by 2 x 127/128.
        if (i == 0) {
            EXPECT_GT(left.back(), 0.1f);
            EXPECT_NEAR(right.back(), 0.0f, 1e-3f);
        } else {
            EXPECT_NEAR(left.back(), 0.0f, 1e-3f);
            EXPECT_GT(right.back(), 0.1f);
        }
    }
}

TEST(VoiceSources, ModulationSourceBuffers) {
    VoiceRig rig;
    rig.part->set(Osc1Active + OscStride, 0);
    rig.noteOn(60);
    const Voice& voice = *rig.voice;
    EXPECT_EQ(voice.getModulationSourceBuffer(0), nullptr);
    EXPECT_NE(voice.getModulationSourceBuffer(1), nullptr);  // oscillator 1 is on
    EXPECT_EQ(voice.getModulationSourceBuffer(2), nullptr);  // oscillator 2 is off
    EXPECT_NE(voice.getModulationSourceBuffer(4), nullptr);  // noise
    const int sources[] = {ModSource::Lfo1, ModSource::Lfo2, ModSource::Lfo3, ModSource::FilterEnvelope,
                           ModSource::AmpEnvelope, ModSource::AmpEnvelope + 1, ModSource::AmpEnvelope + 2};
    for (int index = 5; index <= 11; ++index)
        EXPECT_EQ(voice.getModulationSourceBuffer(index), &voice.sources[sources[index - 5]]) << index;
    EXPECT_EQ(voice.getModulationSourceBuffer(12), nullptr);
}

// Voices of two parts sharing one context, rendered as the engine renders them: by its batch,
// or (the batch's way for the longest host ranges) one voice after the other.
struct VoicePool {
    static constexpr int kVoices = 40;  // more than one flush of the batch holds at long ranges
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    std::unique_ptr<EngineShared> shared = std::make_unique<EngineShared>();
    std::unique_ptr<PartValues> parts[2] = {std::make_unique<PartValues>(), std::make_unique<PartValues>()};
    std::unique_ptr<Voice[]> voices = std::make_unique<Voice[]>(kVoices);
    std::unique_ptr<VoiceBatch> batch = std::make_unique<VoiceBatch>();
    float controllers[Voice::kSourceCount] = {};
    std::array<std::vector<float>, 8> out;

    // inLanes: which filters take their blocks (1: filter 1, 2: filter 2, 3: both); the other is a
    // comb, which runs on its own. With 4, filter 2 is off.
    VoicePool(int inLanes, float rate) {
        dsp->setSampleRate(rate);
        for (int i = 0; i < kVoices; ++i) voices[i].setDspContext(dsp.get(), shared.get());
        // Lane sets of two keys on each filter that takes its blocks.
        constexpr int kComb = 8;  // "Comb+"
        for (int part = 0; part < 2; ++part) {
            PartValues& p = *parts[part];
            p.set(F1Active, 1);
            p.set(F1Type, (inLanes & 1) == 0 ? kComb : part == 0 ? 0 : 2);  // "24dB LP", "24dB BP"
            p.set(F1Active + FilterStride, (inLanes & 4) == 0 ? 1 : 0);
            p.set(F1Type + FilterStride, (inLanes & 2) == 0 ? kComb : part == 0 ? 1 : 0);
            // Filter 2 hears the oscillators only through filter 1 (in series).
            if ((inLanes & 1) == 0) p.set(FilterRouting, 1);
            p.set(F1Cutoff, 70);
            p.set(F1Resonance, 90);
            p.set(FeRelease + EnvelopeStride, 10);  // voices end within the song
        }
    }
    void noteOn(int voice, int part, int key) {
        const uint8_t message[4] = {static_cast<uint8_t>(0x90 | part), static_cast<uint8_t>(key), 100, 0};
        voices[voice].noteOn(message, parts[part]->bytes, parts[part]->values, key / 128.0f, controllers, voice);
    }
    void noteOff(int voice) {
        const uint8_t message[4] = {0x80, voices[voice].key, 64, 0};
        voices[voice].noteOff(message);
    }
    void render(uint32_t n, bool oneByOne) {
        const std::size_t at = out[0].size();
        float* outputs[8];
        for (int c = 0; c < 8; ++c) {
            out[c].resize(at + n, 0.0f);
            outputs[c] = out[c].data();
        }
        dsp->inputReadPosition = -32;
        if (oneByOne) {
            for (int i = 0; i < kVoices; ++i) {
                Voice& voice = voices[i];
                if (voice.active != 0) voice.render(outputs[2 * voice.part] + at, outputs[2 * voice.part + 1] + at, n);
            }
        } else {
            batch->render(voices.get(), kVoices, shared->voiceSeeds, outputs, static_cast<uint32_t>(at), n);
        }
        dsp->sampleCounter += static_cast<int32_t>(n);
        dsp->samplePosition += static_cast<double>(n);
    }
};

// Which filters are in lanes (as VoicePool takes it), and the rate: above 44.1 kHz the lane sets
// keep the filters' top-octave inputs too.
class VoiceBatchFilters : public ::testing::TestWithParam<std::tuple<int, float>> {};

// The batch keeps its voices' filters side by side from one host range to the next, each flush's
// voices in their own sets when a range needs several flushes (long ranges), and runs two sets at
// once, of one filter or of the two. Voices that start, end, are freed by the engine, are taken
// for a new note while they sound, or miss a block of a range must sound bit for bit as they do
// rendered one by one, at host ranges of every length, with the filters of either stage in sets
// alone (the other a comb; its sets pair only with each other) or both, or filter 1 with filter 2
// off (each voice then finishes its blocks straight after filter 1). The notes start at
// samples all over the 16-sample grid, so most ranges hold one block fewer of some voices than of
// others, whose lanes sit the last round out.
TEST_P(VoiceBatchFilters, RendersWhatTheVoicesRenderOneByOne) {
    const int inLanes = std::get<0>(GetParam());
    const float rate = std::get<1>(GetParam());
    struct Event {
        uint32_t at;
        int voice, part, key;  // key 0: the voice's note off; -1: the engine frees the voice at once
    };
    std::vector<Event> events;
    for (int i = 0; i < 80; ++i) {
        const auto at = static_cast<uint32_t>(37 * i * i % 9000 + 16 * i);
        events.push_back({at, (7 * i) % VoicePool::kVoices, i % 3 == 0 ? 1 : 0, 40 + (7 * i) % 40});
        if (i % 4 == 1) events.push_back({at + 1500 + 13u * static_cast<uint32_t>(i), (7 * i) % VoicePool::kVoices, 0, 0});
        if (i % 7 == 3) events.push_back({at + 900, (7 * i) % VoicePool::kVoices, 0, -1});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    constexpr uint32_t kLength = 16000;
    const auto play = [&](const std::vector<uint32_t>& ranges, bool oneByOne) {
        auto pool = std::make_unique<VoicePool>(inLanes, rate);
        uint32_t done = 0;
        std::size_t next = 0;
        for (std::size_t r = 0; done < kLength; ++r) {
            while (next < events.size() && events[next].at <= done) {
                const Event& e = events[next++];
                if (e.key == 0) pool->noteOff(e.voice);
                else if (e.key < 0) pool->voices[e.voice].active = 0;
                else pool->noteOn(e.voice, e.part, e.key);
            }
            uint32_t n = std::min(ranges[r % ranges.size()], kLength - done);
            if (next < events.size()) n = std::min(n, events[next].at - done);
            pool->render(n, oneByOne);
            done += n;
        }
        return std::move(pool->out);
    };
    const auto reference = play({32}, true);
    for (const auto& ranges : {std::vector<uint32_t>{32}, std::vector<uint32_t>{1, 7, 16, 32, 5, 64},
                               std::vector<uint32_t>{256}, std::vector<uint32_t>{1024}, std::vector<uint32_t>{27, 33},
                               std::vector<uint32_t>{2048, 300, 1024}}) {
        const auto batched = play(ranges, false);
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(batched[c].size(), reference[c].size());
            for (std::size_t i = 0; i < reference[c].size(); ++i)
                ASSERT_EQ(std::memcmp(&batched[c][i], &reference[c][i], sizeof(float)), 0)
                    << "output " << c << ", sample " << i << " with ranges from " << ranges[0] << ": " << batched[c][i]
                    << " one by one " << reference[c][i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FiltersInLanes, VoiceBatchFilters,
                         ::testing::Combine(::testing::Values(3, 1, 2, 1 | 4), ::testing::Values(44100.0f, 96000.0f)));

// A batch steps the envelopes and LFOs of voices whose inputs rest over a host range side by side
// in vector lanes, and the voices fall back on their own steps wherever anything may move. Every
// voice must sound bit for bit as rendered one by one, with each case's settings: an LFO read into
// the volume with its phase shared by the part's voices (a note that starts takes the phase the
// sounding voices leave), a delayed LFO, one that fades, a looping envelope, an LFO and the
// modulation wheel moving the amplifier's decay, and a change of its decay and sustain during the
// notes; at ranges of every length, and above
// and at the longest range the lanes take (32 blocks). (Each against the voices one by one at the
// same ranges: where a note starts on a shared phase, the phase it takes may come from a block
// that starts after its own, prepared within the same range.)
TEST(VoiceBatchModulators, StepLikeTheVoicesOwn) {
    struct Case {
        const char* name;
        int source, destination, amount;          // matrix slot 1
        std::vector<std::pair<int, int>> others;  // row, byte
    };
    const int lfo1 = Lfo1Shape, lfo2 = Lfo1Shape + LfoStride;
    const int ae = EnvelopeStride;  // the amplifier envelope's rows from the filter envelope's
    const int aeDecay = ModDest::FirstEnvelope + 4 + 1;
    const Case cases[] = {
        {"a shared LFO read", ModSource::Lfo1, ModDest::Volume, 90, {{lfo1 + 3, 1}}},
        {"a delayed LFO", ModSource::Lfo1, ModDest::F1Cutoff, 80, {{lfo1 + 6, 3}}},
        {"an LFO that fades", ModSource::Lfo1, ModDest::Volume, 80, {{lfo1 + 7, 40}}},
        {"a looping envelope", ModSource::FilterEnvelope + 2, ModDest::Volume, 100,
         {{FeMode + 2 * ae, EnvelopeMode::LoopAll}, {FeDecay + 2 * ae, 30}}},
        {"a decay the LFO moves", ModSource::Lfo2, aeDecay, 100, {{lfo2 + 1, 100}}},
        {"a decay the wheel moves", ModSource::ModWheel, aeDecay, 0, {}},
    };
    struct Event {
        uint32_t at;
        int voice, part, key;  // key 0: the voice's note off; -1: the decays change; -2: the wheel moves
    };
    std::vector<Event> events;
    for (int i = 0; i < 30; ++i) {
        const auto at = static_cast<uint32_t>(37 * i + 700 * (i / 10));
        events.push_back({at, i % VoicePool::kVoices, i % 3 == 0 ? 1 : 0, 40 + (11 * i) % 40});
        if (i % 5 == 2) events.push_back({at + 6000, i % VoicePool::kVoices, 0, 0});
    }
    events.push_back({4000, 0, 0, -1});
    events.push_back({1500, 0, 0, -2});
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    constexpr uint32_t kLength = 12000;
    for (const Case& c : cases) {
        const auto play = [&](const std::vector<uint32_t>& ranges, bool oneByOne) {
            auto pool = std::make_unique<VoicePool>(3, 48000.0f);
            for (auto& part : pool->parts) {
                // The amplifier's decay to a low sustain, heard while it moves.
                part->set(FeDecay + ae, 100);
                part->set(FeSustain + ae, 40);
                setSlot(*part, 0, c.source, c.destination, c.amount);
                for (const auto& [row, byte] : c.others) part->set(row, byte);
            }
            uint32_t done = 0;
            std::size_t next = 0;
            for (std::size_t r = 0; done < kLength; ++r) {
                while (next < events.size() && events[next].at <= done) {
                    const Event& e = events[next++];
                    if (e.key == 0) {
                        pool->noteOff(e.voice);
                    } else if (e.key == -2) {
                        for (int v = 0; v < VoicePool::kVoices; ++v)
                            pool->voices[v].sources[ModSource::ModWheel] = 0.75f;
                    } else if (e.key < 0) {
                        for (auto& part : pool->parts) {
                            part->set(FeDecay + ae, 80);
                            part->set(FeSustain + ae, 70);
                        }
                        for (int v = 0; v < VoicePool::kVoices; ++v)
                            if (pool->voices[v].active != 0) pool->voices[v].parametersChanged();
                    } else {
                        pool->noteOn(e.voice, e.part, e.key);
                    }
                }
                uint32_t n = std::min(ranges[r % ranges.size()], kLength - done);
                if (next < events.size()) n = std::min(n, events[next].at - done);
                pool->render(n, oneByOne);
                done += n;
            }
            return std::move(pool->out);
        };
        for (const auto& ranges : {std::vector<uint32_t>{32}, std::vector<uint32_t>{1, 7, 16, 32, 5, 64},
                                   std::vector<uint32_t>{256}, std::vector<uint32_t>{27, 33},
                                   std::vector<uint32_t>{512}, std::vector<uint32_t>{513, 100}}) {
            const auto reference = play(ranges, true);
            const auto batched = play(ranges, false);
            for (int ch = 0; ch < 4; ++ch) {
                ASSERT_EQ(batched[ch].size(), reference[ch].size());
                for (std::size_t i = 0; i < reference[ch].size(); ++i)
                    ASSERT_EQ(std::memcmp(&batched[ch][i], &reference[ch][i], sizeof(float)), 0)
                        << c.name << ": output " << ch << ", sample " << i << " with ranges from " << ranges[0];
            }
        }
    }
}

// A batch prepares a voice's blocks of a range before any of them reaches its filters, so a drive
// that an LFO turns on and off is off in some of a range's blocks and on in others, and running
// (its stage emptying) after it turns off. Every voice must sound bit for bit as rendered one by
// one, in series and in parallel, with a curve at the rate and one at twice the rate, either
// filter's drive moving, at ranges of every length.
TEST(VoiceBatchDrives, DrivesTurnedOnAndOffWithinARangePlayAsTheVoicesOwn) {
    struct Case {
        const char* name;
        int routing, curve, stage;
    };
    const Case cases[] = {
        {"filter 1 at twice the rate, in series", 1, DriveCurve::Pickup1, 0},
        {"filter 1 at twice the rate, in parallel", 0, DriveCurve::Pickup1, 0},
        {"filter 2 at the rate, in series", 1, DriveCurve::Light, 1},
        {"filter 2 at twice the rate, in parallel", 0, DriveCurve::Pickup1, 1},
    };
    constexpr uint32_t kLength = 9000;
    for (const Case& c : cases) {
        const auto play = [&](const std::vector<uint32_t>& ranges, bool oneByOne) {
            auto pool = std::make_unique<VoicePool>(3, 48000.0f);
            for (auto& part : pool->parts) {
                part->set(FilterRouting, c.routing);
                part->set(F1DriveCurve + c.stage * FilterStride, c.curve);
                part->set(Lfo1Speed, 110);  // fast: the drive crosses 0 within most long ranges
                setSlot(*part, 0, ModSource::Lfo1, c.stage == 0 ? ModDest::F1Drive : ModDest::F2Drive, 110);
            }
            uint32_t done = 0;
            int notes = 0;
            for (std::size_t r = 0; done < kLength; ++r) {
                // A note every 700 samples, on the range's grid.
                for (; notes < 12 && static_cast<uint32_t>(notes) * 700 <= done; ++notes)
                    pool->noteOn(notes, notes % 2, 40 + 5 * notes);
                const uint32_t n = std::min(ranges[r % ranges.size()], kLength - done);
                pool->render(n, oneByOne);
                done += n;
            }
            return std::move(pool->out);
        };
        for (const auto& ranges : {std::vector<uint32_t>{1, 7, 16, 32, 5, 64}, std::vector<uint32_t>{256},
                                   std::vector<uint32_t>{513, 100}, std::vector<uint32_t>{2048}}) {
            const auto reference = play(ranges, true);
            const auto batched = play(ranges, false);
            bool sounded = false;
            for (int ch = 0; ch < 4; ++ch) {
                ASSERT_EQ(batched[ch].size(), reference[ch].size());
                for (std::size_t i = 0; i < reference[ch].size(); ++i) {
                    ASSERT_EQ(std::memcmp(&batched[ch][i], &reference[ch][i], sizeof(float)), 0)
                        << c.name << ": output " << ch << ", sample " << i << " with ranges from " << ranges[0]
                        << ": " << batched[ch][i] << " one by one " << reference[ch][i];
                    sounded = sounded || reference[ch][i] != 0.0f;
                }
            }
            EXPECT_TRUE(sounded) << c.name;
        }
    }
}

// The part's terms work out each envelope's attack power once for all its notes; worked out
// again in place after the times change, they hold what fresh terms hold, and a voice started
// with them plays bit for bit as one that works its terms out itself (at 48 kHz the first block
// also steps each envelope at 44.1 kHz).
TEST(VoiceTerms, AttackPowersFollowThePartsTimesAndPlayAsTheVoicesOwn) {
    PartValues first, second;
    for (int n = 0; n < Voice::kEnvelopeCount; ++n) {
        first.set(FeAttack + n * EnvelopeStride, 10 + 20 * n);
        second.set(FeAttack + n * EnvelopeStride, n == 2 ? 0 : 70 - 10 * n);  // one without attack
    }
    PartTerms kept, fresh;
    kept.compute(first.bytes, first.values);
    kept.compute(second.bytes, second.values);
    fresh.compute(second.bytes, second.values);
    for (int n = 0; n < Voice::kEnvelopeCount; ++n) {
        if (second.bytes[FeAttack + n * EnvelopeStride] == 0) continue;  // no power needed
        EXPECT_EQ(kept.attackPowers[n].input, fresh.attackPowers[n].input) << n;
        EXPECT_EQ(kept.attackPowers[n].power, fresh.attackPowers[n].power) << n;
    }
    for (float rate : {44100.0f, 48000.0f}) {
        VoiceRig own(rate), shared(rate);
        *own.part = second;
        *shared.part = second;
        own.noteOn(60);
        const uint8_t message[4] = {0x90, 60, 100, 0};
        shared.voice->noteOn(message, shared.part->bytes, shared.part->values, 60 / 128.0f, shared.controllers, 0, &kept);
        std::vector<float> left[2], right[2];
        own.render(left[0], right[0], 4096);
        shared.render(left[1], right[1], 4096);
        EXPECT_GT(*std::max_element(left[0].begin(), left[0].end()), 0.01f) << rate;
        ASSERT_EQ(0, std::memcmp(left[0].data(), left[1].data(), sizeof(float) * 4096)) << rate;
        ASSERT_EQ(0, std::memcmp(right[0].data(), right[1].data(), sizeof(float) * 4096)) << rate;
    }
}

}  // namespace
