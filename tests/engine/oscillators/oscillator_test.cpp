// The oscillators as a musician hears them: pitch, band-limiting, sync, the sub-oscillator,
// FM, start phases, and the pulse's clock running across its 32-bit wrap.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/PulseSteps.h"
#include "engine/oscillators/WaveSpectra.h"
#include "engine/oscillators/Wavetables.h"
#include "engine/voice/DspContext.h"
#include "tests/engine/SignalMeasure.h"

namespace {

using signal_measure::cents;
using signal_measure::frequencyNear;
using signal_measure::strayPowerDb;

// Oscillator pitch of a MIDI key: key 8 is 12.978 Hz, a semitone is 1/128.
float pitchOfKey(int key) { return static_cast<float>(key - 8) / 128.0f; }
double hertzOfKey(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

constexpr uint8_t wavetableShape(int table) { return static_cast<uint8_t>(kShapeFirstWavetable + table); }

// The frequency an oscillator of this shape really plays: the pulse's periods are whole
// 1/256 samples, which puts a high pulse up to a few tenths of a cent sharp.
double playedHertz(const DspContext& dsp, uint8_t shape, int key) {
    if (shape != kShapePulse) return hertzOfKey(key);
    return 256.0 * dsp.sampleRate / std::trunc(dsp.periodAt(pitchOfKey(key)));
}

struct Rig {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    Oscillator osc;

    explicit Rig(float rate = 44100.0f) {
        dsp->setSampleRate(rate);
        osc.setDspContext(dsp.get());
    }
    void start(uint8_t shape, float pitch, float wave = 1.0f, uint8_t startPhase = 0) {
        osc.setShape(shape, false);
        osc.prepare(wave, pitch, startPhase);
    }
    std::vector<float> render(size_t samples, OscInput input, const SubInput* sub = nullptr) {
        std::vector<float> out(samples / kControlBlock * kControlBlock);
        for (size_t i = 0; i < out.size(); i += kControlBlock) {
            dsp->syncCount = 0;
            osc.render(&out[i], input, sub);
        }
        return out;
    }
};

double rms(const std::vector<float>& x, size_t from = 0) {
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

// --- pitch -------------------------------------------------------------------------------------

struct OscillatorPitchCase {
    const char* name;
    uint8_t shape;
    float wave;
    int key;
    float rate;
};

class OscillatorPitch : public ::testing::TestWithParam<OscillatorPitchCase> {};

TEST_P(OscillatorPitch, RendersTheKeysFrequencyWithinATenthOfACent) {
    const OscillatorPitchCase& c = GetParam();
    Rig rig(c.rate);
    rig.start(c.shape, pitchOfKey(c.key), c.wave);
    const std::vector<float> out = rig.render(static_cast<size_t>(c.rate * 2), {pitchOfKey(c.key), 0.0f, c.wave});
    const double expected = hertzOfKey(c.key);
    const double measured = frequencyNear(out, c.rate, expected, 2048);
    EXPECT_NEAR(cents(measured, expected), 0.0, 0.1) << measured << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OscillatorPitch,
    ::testing::Values(OscillatorPitchCase{"Pulse69", kShapePulse, 1.0f, 69, 44100}, OscillatorPitchCase{"Saw69", kShapeSaw, 0, 69, 44100},
                      OscillatorPitchCase{"Triangle69", kShapeTriangle, 0, 69, 44100}, OscillatorPitchCase{"Sine69", kShapeSine, 0, 69, 44100},
                      OscillatorPitchCase{"Wavetable69", wavetableShape(8), 1.0f, 69, 44100},
                      OscillatorPitchCase{"NarrowPulse69At48k", kShapePulse, 0.5f, 69, 48000},
                      OscillatorPitchCase{"Saw33At48k", kShapeSaw, 0, 33, 48000}, OscillatorPitchCase{"Sine100At96k", kShapeSine, 0, 100, 96000},
                      OscillatorPitchCase{"Pulse45At96k", kShapePulse, 1.0f, 45, 96000},
                      OscillatorPitchCase{"Wavetable57At22k", wavetableShape(58), -0.2f, 57, 22050},
                      OscillatorPitchCase{"Wavetable81At192k", wavetableShape(34), 0.3f, 81, 192000},
                      OscillatorPitchCase{"Triangle24At8k", kShapeTriangle, 0, 24, 8000}),
    [](const auto& info) { return std::string(info.param.name); });

// --- band-limiting -----------------------------------------------------------------------------

struct AliasCase {
    const char* name;
    uint8_t shape;
    float wave;
    int key;
    float rate;
    double limitDb;
};

class OscillatorAliasing : public ::testing::TestWithParam<AliasCase> {};

TEST_P(OscillatorAliasing, HighNotesCarryNoAliasingWorthMentioning) {
    const AliasCase& c = GetParam();
    Rig rig(c.rate);
    rig.start(c.shape, pitchOfKey(c.key), c.wave);
    const std::vector<float> out = rig.render(80000, {pitchOfKey(c.key), 0.0f, c.wave});
    EXPECT_LT(strayPowerDb(out, c.rate, playedHertz(*rig.dsp, c.shape, c.key)), c.limitDb);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OscillatorAliasing,
    ::testing::Values(AliasCase{"Saw96", kShapeSaw, 0, 96, 44100, -80}, AliasCase{"Saw108", kShapeSaw, 0, 108, 48000, -80},
                      AliasCase{"Triangle110", kShapeTriangle, 0, 110, 44100, -80},
                      AliasCase{"Square96", kShapePulse, 1.0f, 96, 44100, -80},
                      AliasCase{"Square108", kShapePulse, 1.0f, 108, 44100, -80},
                      AliasCase{"NarrowPulse100", kShapePulse, 0.35f, 100, 48000, -80},
                      AliasCase{"BrightWavetable96", wavetableShape(8), 1.0f, 96, 44100, -80},
                      AliasCase{"SyncWavetable104", wavetableShape(35), 0.8f, 104, 48000, -80},
                      AliasCase{"PwmWavetable112", wavetableShape(43), 0.6f, 112, 44100, -80}),
    [](const auto& info) { return std::string(info.param.name); });

// A naive saw at the same pitch would fail the check above: the measure does see aliasing.
TEST(OscillatorAliasing, TheMeasureSeesANaiveSawsAliasing) {
    const double rate = 44100, f = hertzOfKey(96);
    std::vector<float> naive(80000);
    for (size_t i = 0; i < naive.size(); ++i) naive[i] = static_cast<float>(std::fmod(i * f / rate, 1.0) - 0.5);
    EXPECT_GT(strayPowerDb(naive, rate, f), -30.0);
}

// --- pulse -------------------------------------------------------------------------------------

// The pulse's clock wraps at 2^32 (about 6.3 minutes at 44.1 kHz). An oscillator whose clock
// crosses the wrap must sound exactly like one that started at 0.
TEST(PulseOscillator, ItsClockCrossesTheWrapWithoutMissingAnEdge) {
    for (float wave : {1.0f, 0.6f}) {
        Rig fresh, wrapping;
        fresh.start(kShapePulse, pitchOfKey(69), wave, 1);
        wrapping.osc.setShape(kShapePulse, false);
        wrapping.osc.clock = 0u - 40u * 4096u;  // 40 blocks before the wrap
        wrapping.osc.prepare(wave, pitchOfKey(69), 1);
        const OscInput input{pitchOfKey(69), 0.0f, wave};
        const std::vector<float> a = fresh.render(44100, input);
        const std::vector<float> b = wrapping.render(44100, input);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i << ", width " << wave;
        EXPECT_LT(wrapping.osc.clock, 44100u * 256u);
        EXPECT_NEAR(cents(frequencyNear(b, 44100, 440.0), 440.0), 0.0, 0.1);
    }
}

// Free running (start phase 0) across the wrap, with the pitch changing between notes.
TEST(PulseOscillator, FreeRunningNotesAcrossTheWrapKeepPlaying) {
    Rig rig;
    rig.osc.setShape(kShapePulse, false);
    rig.osc.clock = 0u - 100u * 4096u;
    for (int note = 0; note < 6; ++note) {
        const int key = 50 + 5 * note;
        rig.osc.prepare(1.0f, pitchOfKey(key), 0);
        const std::vector<float> out = rig.render(11025, {pitchOfKey(key), 0.0f, 1.0f});
        EXPECT_GT(rms(out, 2048), 0.1) << "note " << note;
        EXPECT_NEAR(cents(frequencyNear(out, 44100, hertzOfKey(key), 2048), hertzOfKey(key)), 0.0, 1.0) << "note " << note;
    }
}

// A note with a start phase early in the period, right after a shape change (the clock at 0):
// the period began "before zero", and its falling step must still follow its rising one.
TEST(PulseOscillator, AStartPhaseRightAfterAShapeChangeGivesAPulse) {
    for (uint8_t startPhase : {2, 10, 40, 63}) {
        Rig rig;
        rig.start(kShapePulse, pitchOfKey(60), 1.0f, startPhase);
        const std::vector<float> out = rig.render(22050, {pitchOfKey(60), 0.0f, 1.0f});
        EXPECT_GT(rms(out, 11025), 0.1) << int(startPhase);
        EXPECT_NEAR(cents(frequencyNear(out, 44100, hertzOfKey(60), 2048), hertzOfKey(60)), 0.0, 0.1) << int(startPhase);
    }
}

TEST(PulseOscillator, WidthOneIsAnExactSquareAndWidthZeroIsSilent) {
    Rig square;
    square.start(kShapePulse, pitchOfKey(57), 1.0f, 1);
    const std::vector<float> sq = square.render(44100, {pitchOfKey(57), 0.0f, 0.995f});
    std::vector<float> high, low;
    for (size_t i = 22050; i < sq.size(); ++i) (sq[i] > 0 ? high : low).push_back(sq[i]);
    EXPECT_NEAR(double(high.size()) / double(high.size() + low.size()), 0.5, 0.01);
    // Levels of +-0.125 (peak-to-peak 0.25, no offset).
    std::nth_element(high.begin(), high.begin() + high.size() / 2, high.end());
    std::nth_element(low.begin(), low.begin() + low.size() / 2, low.end());
    EXPECT_NEAR(high[high.size() / 2], 0.125, 0.005);
    EXPECT_NEAR(low[low.size() / 2], -0.125, 0.005);

    Rig zero;
    zero.start(kShapePulse, pitchOfKey(57), 0.0f, 1);
    const std::vector<float> z = zero.render(44100, {pitchOfKey(57), 0.0f, 0.0f});
    for (size_t i = 22050; i < z.size(); ++i) ASSERT_LT(std::abs(z[i]), 1e-5f) << i;
    // Left alone for long, the integrator reaches zero rather than the denormal range.
    zero.render(5 * 44100, {pitchOfKey(57), 0.0f, 0.0f});
    EXPECT_EQ(zero.osc.integrator, 0.0f);
}

// --- table shapes and wavetables ---------------------------------------------------------------

TEST(TableOscillator, StartPhasesSetThePhase) {
    Rig a, b;
    a.start(kShapeSine, pitchOfKey(60), 0, 1);
    b.start(kShapeSine, pitchOfKey(60), 0, 64);  // half a cycle on
    EXPECT_EQ(a.osc.phase, 0u);
    EXPECT_EQ(b.osc.phase, 63u * 34087042u);
    const std::vector<float> x = a.render(1024, {pitchOfKey(60), 0, 0});
    const std::vector<float> y = b.render(1024, {pitchOfKey(60), 0, 0});
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(x[i], -y[i], 0.002) << i;
}

TEST(TableOscillator, BrillianceLiftsTheHighs) {
    Rig dull, bright;
    dull.start(kShapeSaw, pitchOfKey(60));
    bright.start(kShapeSaw, pitchOfKey(60));
    bright.osc.setBrilliance(1.0f);
    const auto x = dull.render(8192, {pitchOfKey(60), 0, 0});
    const auto y = bright.render(8192, {pitchOfKey(60), 0, 0});
    double dx = 0, dy = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        dx += std::abs(x[i] - x[i - 1]);
        dy += std::abs(y[i] - y[i - 1]);
    }
    EXPECT_GT(dy, 1.5 * dx);
}

// A saw that has played at a pitch, then has its rate or its shape changed, plays as one that
// starts there from the same phase: the pitch's level and step are looked up again.
TEST(TableOscillator, ARateOrShapeChangeAtTheSamePitchTakesTheNewLevelAndStep) {
    struct Case {
        const char* name;
        float rate;
        uint8_t shape;
    };
    const Case cases[] = {{"rate", 96000.0f, kShapeSaw}, {"shape", 44100.0f, kShapeSine}};
    const OscInput input{pitchOfKey(60), 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig played;
        played.start(kShapeSaw, input.pitch);
        played.render(64, input);
        played.dsp->setSampleRate(c.rate);
        played.osc.setShape(c.shape, false);
        Rig fresh(c.rate);
        fresh.start(c.shape, input.pitch);
        fresh.osc.phase = played.osc.phase;
        fresh.osc.lastSample = played.osc.lastSample;
        EXPECT_EQ(played.render(256, input), fresh.render(256, input));
    }
}

// The eight-a-step block (where the processor has AVX2) and the four-a-step one against the
// sample-by-sample sum, to the bit: random waves, phases and steps (across the wrap, the wave's
// last pair included), brilliance and previous samples, and the carry from step to step.
TEST(TableOscillator, TheWideAndNarrowBaseWaveBlocksGiveTheSampleBySampleSum) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-1.0f, 1.0f);
    std::vector<float> wave(2049);
    const float brilliances[] = {0.0f, 0.37f, 1.0f, 3.9f, -0.5f};
    for (int trial = 0; trial < 200; ++trial) {
        for (float& x : wave) x = level(random);
        const uint32_t phase = static_cast<uint32_t>(random());
        // Steps of every size, and some that end the block near the cycle's last phase.
        const uint32_t step = trial % 4 == 0 ? (0xFFFFFFFFu - phase) / (1 + trial / 4 % 16)
                                             : static_cast<uint32_t>(random()) >> (trial % 32);
        const float b = brilliances[trial % std::size(brilliances)];
        const float last = level(random);
        float expected[16];
        float previous = last;
        uint32_t p = phase;
        for (float& e : expected) {
            p += step;
            const uint32_t n = p >> 21;
            const float v = wave[n] + (wave[n + 1] - wave[n]) * (static_cast<float>((p >> 13) & 255) * (1.0f / 256.0f));
            e = v + (v - previous) * b;
            previous = v;
        }
        float narrow[16], wide[16];
        const float narrowLast = Oscillator::baseWaveBlock(narrow, wave.data(), phase, step, last, b, false);
        const float wideLast = Oscillator::baseWaveBlock(wide, wave.data(), phase, step, last, b, true);
        ASSERT_EQ(std::memcmp(narrow, expected, sizeof narrow), 0) << "trial " << trial;
        ASSERT_EQ(std::memcmp(wide, expected, sizeof wide), 0) << "trial " << trial;
        ASSERT_EQ(std::bit_cast<uint32_t>(narrowLast), std::bit_cast<uint32_t>(previous)) << "trial " << trial;
        ASSERT_EQ(std::bit_cast<uint32_t>(wideLast), std::bit_cast<uint32_t>(previous)) << "trial " << trial;
    }
}

TEST(WavetableOscillator, ThePositionMixesNeighbouringWavesAndTheLimitCapsIt) {
    // At low pitch and level 0, the kernel interpolates the stored cycle: compare the output's
    // level with that of the waves the position selects.
    auto level = [](uint8_t shape, float wave, bool limit, bool fm) {
        Rig rig;
        rig.osc.setShape(shape, limit);
        rig.osc.prepare(wave, pitchOfKey(30), 0);
        static const float zero[kControlBlock] = {};
        rig.osc.fmSource = fm ? zero : nullptr;
        return rms(rig.render(8192, {pitchOfKey(30), fm ? 0.5f : 0.0f, wave}));
    };
    auto stored = [](int table, int wave) {
        const float* w = waveSamples(table, wave);
        double sum = 0;
        for (int i = 0; i < kWaveCycle; ++i) sum += double(w[i]) * w[i];
        return 0.25 * std::sqrt(sum / kWaveCycle);  // the kernel's gain
    };
    // Table 52 ("1-2-3-4-5") has silent waves at 48 and 63 but not at 60.
    const uint8_t shape = wavetableShape(52);
    EXPECT_NEAR(level(shape, 1.0f, false, false), stored(52, 63), 1e-4);
    EXPECT_NEAR(level(shape, 1.0f, true, false), stored(52, 60), 0.01 * stored(52, 60));
    EXPECT_GT(stored(52, 60), 0.05);
    // With FM active the limit no longer applies: wave 63 (silent) again.
    EXPECT_NEAR(level(shape, 1.0f, true, true), 0.0, 1e-4);
    // Wavetables 0 and 1 are never limited.
    Rig rig;
    rig.osc.setShape(wavetableShape(1), true);
    EXPECT_EQ(rig.osc.maxWave, 63);
    rig.osc.setShape(wavetableShape(2), true);
    EXPECT_EQ(rig.osc.maxWave, 60);
    // Position 1/63 of the way from wave 48 (silent) to 49: the level is near wave 49's share.
    const float between = (48.5f / 32.0f) - 1.0f;
    EXPECT_NEAR(level(shape, between, false, false), 0.5 * stored(52, 49), 0.1 * stored(52, 49));
}

// At low pitches with brilliance the raw samples of level 0 are read; the neighbour of the
// last sample is the first sample of the same cycle, never the first of the next level.
TEST(WavetableOscillator, TheBrilliancePathStaysInsideItsLevel) {
    // The wave whose level-0 first sample differs most from level 1's first sample.
    int table = 0, waveIndex = 0;
    float most = 0.0f;
    for (int t = 0; t < kWavetableCount; ++t)
        for (int w = 0; w < kWavesPerTable; ++w) {
            const float* s = waveSamples(t, w);
            if (std::abs(s[0] - s[128]) > most) most = std::abs(s[0] - s[128]), table = t, waveIndex = w;
        }
    ASSERT_GT(most, 0.01f);
    const float* w = waveSamples(table, waveIndex);
    const float position = waveIndex / 32.0f - 1.0f;

    Rig rig;
    rig.osc.setShape(wavetableShape(table), false);
    rig.osc.setBrilliance(1.0f);
    const float pitch = pitchOfKey(20);
    const uint32_t step = static_cast<uint32_t>(rig.dsp->stepAt(pitch));
    ASSERT_LT(step, rig.osc.brillianceThreshold);
    // After one step the read index is 127 near its end, where the steep transition has
    // reached the next sample.
    rig.osc.phase = (127u << 25) + 0x1FFFFFFu - step - 1000u;
    float out[kControlBlock];
    rig.osc.render(out, {pitch, 0.0f, position}, nullptr);
    EXPECT_NEAR(out[0], 0.25f * w[0], 1e-6f);
}

// One wave of a mip level through the wavetable kernel at a phase, in double precision: the
// row of the phase's fraction interpolated towards the next, over the 16 samples around it.
double kernelAt(const float* wave, const MipLevel& m, uint32_t phase) {
    namespace wk = wavetable_kernel;
    const uint32_t rowShift = m.indexShift - wk::kRowBits;
    const wk::Row& row = wk::rows()[(phase >> rowShift) & (wk::kRows - 1)];
    const double u = double(phase & ((1u << rowShift) - 1u)) / double(1u << rowShift);
    const uint32_t index = phase >> m.indexShift;
    double sum = 0.0;
    for (int k = 0; k < wk::kTaps; ++k)
        sum += (row.taps[k] + u * row.slopes[k]) * wave[m.offset + ((index + k - wk::kCentre) & m.mask)];
    return sum;
}

// The kernel path against its definition: both waves read through the kernel on the pitch's
// mip level (and the next, faded in near the top of the octave), mixed by the position's
// weights. With FM (here from a silent source) the phase runs at 31 bits with half the step.
TEST(WavetableOscillator, TheKernelReadsTheMipLevelOfThePitch) {
    static const float silence[kControlBlock] = {};
    for (bool fm : {false, true})
        for (int key : {30, 60, 75, 87, 90, 100, 110, 120}) {
            Rig rig(48000.0f);
            const int table = key % kWavetableCount;
            const float pitch = pitchOfKey(key) + 0.003f;
            const float position = -0.37f;  // between waves 20 and 21
            rig.osc.setShape(wavetableShape(table), false);
            rig.osc.phase = 0x9E3779B8u;
            rig.osc.fmSource = fm ? silence : nullptr;
            rig.osc.fmStride = 1;
            const uint32_t step = static_cast<uint32_t>(rig.dsp->stepAt(pitch));
            const auto blend = wavetable_kernel::mipBlend(*rig.dsp, pitch);
            const MipLevel& lower = rig.dsp->mipLevels[blend.level];
            const MipLevel& upper = rig.dsp->mipLevels[std::min(blend.level + 1, kMipLevelCount - 1)];
            const float p = (position + 1.0f) * 32.0f;
            const int n = static_cast<int>(p);
            const float* a = waveSamples(table, n);
            const float* b = waveSamples(table, n + 1);
            uint32_t phase = rig.osc.phase;
            float out[kControlBlock];
            for (int block = 0; block < 40; ++block) {
                rig.osc.render(out, {pitch, fm ? 0.5f : 0.0f, position}, nullptr);
                for (int i = 0; i < kControlBlock; ++i) {
                    phase = fm ? (((phase >> 1) + (step >> 1)) & 0x7FFFFFFFu) << 1 : phase + step;
                    auto read = [&](const MipLevel& m) {
                        return kernelAt(a, m, phase) * (1.0 - (p - n)) + kernelAt(b, m, phase) * (p - n);
                    };
                    const double low = read(lower);
                    const double expected = low + (read(upper) - low) * blend.upperWeight;
                    ASSERT_NEAR(out[i], expected, 1e-6) << "key " << key << (fm ? " with FM" : "") << " block "
                                                        << block << " sample " << i;
                }
            }
        }
}

// Each level serves an octave of pitch; the next fades in over the top quarter, the lower one
// leaving evenly in decibels (so its top octave, which the next lacks, never drops in one step),
// the weights run continuously into the next octave, and the two-sample top level is never read.
TEST(WavetableOscillator, EachLevelFadesIntoTheNextAtTheTopOfItsOctave) {
    DspContext dsp;
    const auto at = [&](float octaves) { return wavetable_kernel::mipBlend(dsp, dsp.mipBasePitch + octaves / 10.666667f); };
    EXPECT_EQ(at(-2.0f).level, 0);
    EXPECT_EQ(at(-2.0f).upperWeight, 0.0f);
    for (int level = 0; level < wavetable_kernel::kTopLevel; ++level) {
        const float base = static_cast<float>(level);
        EXPECT_EQ(at(base + 0.1f).level, level);
        EXPECT_EQ(at(base + 0.7f).upperWeight, 0.0f) << level;
        const auto lowerDb = [&](float octaves) { return 20.0 * std::log10(1.0 - at(base + octaves).upperWeight); };
        EXPECT_NEAR(lowerDb(0.8125f), -24.0, 0.2) << level;
        EXPECT_NEAR(lowerDb(0.875f), -48.0, 0.2) << level;
        EXPECT_NEAR(lowerDb(0.9375f), -72.0, 0.5) << level;
        EXPECT_EQ(at(base + 0.9999f).level, level);
        EXPECT_GT(at(base + 0.9999f).upperWeight, 0.999f) << level;
        EXPECT_EQ(at(base + 1.0001f).upperWeight, 0.0f) << level;
    }
    EXPECT_EQ(at(6.5f).level, wavetable_kernel::kTopLevel);
    EXPECT_EQ(at(20.0f).upperWeight, 0.0f);
}

// A pitch that crosses from one level's octave into the next (as a vibrato does) changes the
// samples by no more than the pitch change itself: nothing switches at the boundary.
TEST(WavetableOscillator, CrossingIntoTheNextLevelIsSeamless) {
    for (float rate : {44100.0f, 96000.0f})
        for (int boundary = 1; boundary <= wavetable_kernel::kTopLevel; ++boundary) {
            Rig below(rate), above(rate);
            const float pitch = below.dsp->mipBasePitch + static_cast<float>(boundary) / 10.666667f;
            float a[kControlBlock], b[kControlBlock];
            for (Rig* rig : {&below, &above}) {
                rig->osc.setShape(wavetableShape(8), false);
                rig->osc.phase = 0x12345678u;
            }
            below.osc.render(a, {pitch - 2e-6f, 0.0f, 1.0f}, nullptr);
            above.osc.render(b, {pitch + 2e-6f, 0.0f, 1.0f}, nullptr);
            for (int i = 0; i < kControlBlock; ++i)
                ASSERT_NEAR(a[i], b[i], 1e-4f) << "level " << boundary << " at " << rate << " Hz, sample " << i;
        }
}

// A block plays the same whatever pitches and rate the blocks before it had: the oscillator keeps
// the step and the level of the last pitch, and must let them go where a pitch leaves their
// interval (a step-table entry, a level's octave) or the rate changes. Pitches on either side of
// those edges, after pitches near and far.
TEST(Oscillator, ABlockDoesNotDependOnThePitchesBeforeIt) {
    for (uint8_t shape : {kShapeSaw, kShapeSine, wavetableShape(8)})
        for (float rate : {44100.0f, 96000.0f}) {
            const Rig reference(rate);
            const float base = reference.dsp->mipBasePitch;
            const auto octaves = [&](float pitch) { return (pitch - base) * 10.666667f; };
            std::vector<float> pitches = {-1.0f, 1.0f, base - 0.2f};
            for (int k : {0, 1, 97, 128, 180, 255, 256})
                for (float d : {-1e-6f, 0.0f, 1e-6f})
                    pitches.push_back(std::clamp(static_cast<float>(k - 128) / 128.0f + d, -1.0f, 1.0f));
            for (int level = 0; level <= wavetable_kernel::kTopLevel + 1; ++level) {
                for (float d : {-0.03f, 0.9f}) pitches.push_back(base + (static_cast<float>(level) + d) / 10.666667f);
                // The pitches whose octaves come nearest the level's start, on either side.
                float pitch = base + static_cast<float>(level) / 10.666667f;
                while (octaves(pitch) >= static_cast<float>(level)) pitch = std::nextafter(pitch, -2.0f);
                for (int i = 0; i < 4; ++i, pitch = std::nextafter(pitch, 2.0f)) pitches.push_back(pitch);
            }
            for (float& pitch : pitches) pitch = std::clamp(pitch, -1.0f, 1.0f);
            for (float pitch : pitches)
                for (float before : {pitch, pitch - 3e-6f, pitch + 0.02f, -1.0f, 1.0f}) {
                    Rig played, fresh(rate);
                    played.start(shape, before);
                    fresh.start(shape, pitch);
                    played.render(32, {before, 0.0f, 0.3f});
                    played.dsp->setSampleRate(rate);
                    fresh.osc.phase = played.osc.phase;
                    fresh.osc.lastSample = played.osc.lastSample;
                    ASSERT_EQ(played.render(32, {pitch, 0.0f, 0.3f}), fresh.render(32, {pitch, 0.0f, 0.3f}))
                        << "shape " << int(shape) << " at " << rate << " Hz, pitch " << pitch << " after " << before;
                }
        }
}

// The vector kernels (four or eight samples a step) must sum exactly as one sample alone does:
// the waves premixed by their weights, the taps interpolated between rows, tap k and k + 8
// together, then ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)); where the next level fades
// in, the two levels' sums mixed by its weight.
TEST(WavetableOscillator, TheKernelSumsEverySampleExactlyAsOneSampleAlone) {
    namespace wk = wavetable_kernel;
    for (int key : {24, 45, 60, 81, 86, 96, 98, 108, 118}) {
        Rig rig(44100.0f);
        const int table = (key * 7) % kWavetableCount;
        const float pitch = pitchOfKey(key) + 0.0017f;
        const float position = 0.41f;
        rig.osc.setShape(wavetableShape(table), false);
        rig.osc.phase = 0x6A09E667u;
        const uint32_t step = static_cast<uint32_t>(rig.dsp->stepAt(pitch));
        const auto blend = wk::mipBlend(*rig.dsp, pitch);
        const float p = (position + 1.0f) * 32.0f;
        const int n = static_cast<int>(p);
        const float second = p - static_cast<float>(n);
        const float first = 1.0f - second;
        const float* a = waveSamples(table, n);
        const float* b = waveSamples(table, n + 1);
        auto alone = [&](const MipLevel& m, uint32_t phase) {
            const uint32_t rowShift = m.indexShift - wk::kRowBits;
            const wk::Row& row = wk::rows()[(phase >> rowShift) & (wk::kRows - 1)];
            const float u = static_cast<float>(phase & ((1u << rowShift) - 1u)) * (1.0f / static_cast<float>(1u << rowShift));
            const uint32_t index = phase >> m.indexShift;
            float w[wk::kTaps];
            for (int k = 0; k < wk::kTaps; ++k) {
                const uint32_t at = m.offset + ((index + k - wk::kCentre) & m.mask);
                w[k] = a[at] * first + b[at] * second;
            }
            float s[8];
            for (int k = 0; k < 8; ++k)
                s[k] = (row.taps[k] + u * row.slopes[k]) * w[k] + (row.taps[k + 8] + u * row.slopes[k + 8]) * w[k + 8];
            return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
        };
        uint32_t phase = rig.osc.phase;
        float out[kControlBlock];
        for (int block = 0; block < 30; ++block) {
            rig.osc.render(out, {pitch, 0.0f, position}, nullptr);
            for (int i = 0; i < kControlBlock; ++i) {
                phase += step;
                float expected = alone(rig.dsp->mipLevels[blend.level], phase);
                if (blend.upperWeight > 0.0f)
                    expected += (alone(rig.dsp->mipLevels[blend.level + 1], phase) - expected) * blend.upperWeight;
                ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0)
                    << "key " << key << " block " << block << " sample " << i << ": " << out[i] << " alone " << expected;
            }
        }
    }
}

// The block forms of the kernel (the positions worked out eight samples a step with AVX2, or
// sample by sample; the sums by AVX-512, AVX, or the SSE step processors without AVX run; each
// form this processor has) against one
// sample alone, bit for bit, on random windows, phases and steps of every level: steps up to
// three samples of the level, phases about to wrap, a step of nothing and the largest step.
TEST(WavetableKernel, EveryBlockFormSumsExactlyAsOneSampleAlone) {
    namespace wk = wavetable_kernel;
    const DspContext dsp;
    const wk::Row* rows = wk::rows();
    std::mt19937 random(2718);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int level = 0; level < wk::kTopLevel; ++level) {
        const uint32_t shift = dsp.mipLevels[level].indexShift;
        const uint64_t longest = std::min<uint64_t>(3ull << shift, 1ull << 31);
        for (int trial = 0; trial < 400; ++trial) {
            float window[64 + wk::kTaps];
            for (float& v : window) v = sample(random);
            const uint32_t phase = trial % 4 == 1 ? ~0u - (random() & 0xFFFFu) : static_cast<uint32_t>(random());
            const uint32_t step = trial == 0   ? 0u
                                  : trial == 2 ? static_cast<uint32_t>(longest - 1)
                                               : static_cast<uint32_t>(random() % longest);
            const uint32_t rowShift = shift - wk::kRowBits;
            const wk::Row* rowAt[kControlBlock];
            float u[kControlBlock];
            const float* taps[kControlBlock];
            float alone[kControlBlock];
            for (int i = 0; i < kControlBlock; ++i) {
                const uint64_t unwrapped = uint64_t{phase} + uint64_t(i + 1) * step;
                const uint32_t at = static_cast<uint32_t>(unwrapped);
                rowAt[i] = &rows[(at >> rowShift) & (wk::kRows - 1)];
                u[i] = static_cast<float>(at & ((1u << rowShift) - 1u)) * (1.0f / static_cast<float>(1u << rowShift));
                taps[i] = window + ((unwrapped >> shift) - (phase >> shift));
                ASSERT_LE(taps[i] + wk::kTaps, std::end(window));
                alone[i] = wk::kernelSum(*rowAt[i], u[i], taps[i]);
            }
            float forms[5][kControlBlock];
            wk::windowBlock(rows, window, phase, step, shift, forms[0]);
            wk::windowBlock(rows, window, phase, step, shift, forms[1], wk::Width::avx2);
            wk::windowBlock(rows, window, phase, step, shift, forms[2], wk::Width::sse);
            wk::kernelBlock(rowAt, u, taps, forms[3]);
            wk::kernelBlock(rowAt, u, taps, forms[4], wk::Width::sse);
            for (int form = 0; form < 5; ++form)
                ASSERT_EQ(std::memcmp(forms[form], alone, sizeof alone), 0)
                    << "form " << form << " level " << level << " phase " << phase << " step " << step;
        }
    }
}

// A level's block summed sample by sample alone: the waves of `read` mixed tap by tap by their
// weights (the first alone when there is no second).
void levelAlone(const MipLevel& m, const wavetable_kernel::LevelWaves& read, uint32_t phase, uint32_t step,
                float* alone) {
    namespace wk = wavetable_kernel;
    const uint32_t shift = m.indexShift;
    const uint32_t rowShift = shift - wk::kRowBits;
    for (int i = 0; i < kControlBlock; ++i) {
        const uint32_t at = phase + static_cast<uint32_t>(i + 1) * step;
        const float u = static_cast<float>(at & ((1u << rowShift) - 1u)) * (1.0f / static_cast<float>(1u << rowShift));
        float w[wk::kTaps];
        for (int k = 0; k < wk::kTaps; ++k) {
            const uint32_t n = m.offset + (((at >> shift) + k - wk::kCentre) & m.mask);
            w[k] = read.second != nullptr ? read.first[n] * read.firstWeight + read.second[n] * read.secondWeight
                                          : read.first[n];
        }
        alone[i] = wk::kernelSum(wk::rows()[(at >> rowShift) & (wk::kRows - 1)], u, w);
    }
}

// Two waves of random samples for the level tests, after a first that stays unread.
struct RandomWaves {
    std::mt19937 random;
    std::uniform_real_distribution<float> sample{-1.0f, 1.0f};
    std::vector<float> waves = std::vector<float>(3 * kWaveFloats);
    const float* a = waves.data() + kWaveFloats;
    const float* b = waves.data() + 2 * kWaveFloats;
    explicit RandomWaves(uint32_t seed) : random(seed) {
        for (float& v : waves) v = sample(random);
    }
};

// A level's block of one wave or two mixed, at every width, against the waves mixed tap by tap
// and summed alone: stretches that wrap once or many times round a short level, and one that
// lies inside the level.
// A synced wavetable's restarts start its top partials afresh from each level's harmonics: with
// the level's mean they rebuild what the kernel reads of it anywhere in the cycle, for bright and
// plain waves, at every level a pitch reads.
TEST(WavetableKernel, EachLevelsHarmonicsRebuildWhatTheKernelReads) {
    namespace wk = wavetable_kernel;
    namespace sp = wave_spectra;
    const DspContext dsp;
    for (const auto& [table, wave] : {std::pair{34, 63}, std::pair{40, 0}, std::pair{0, 31}, std::pair{57, 20}}) {
        const float* samples = waveSamples(table, wave);
        for (int level = 0; level < sp::kLevels; ++level) {
            const MipLevel& m = dsp.mipLevels[level];
            const int length = kWaveCycle >> level;
            double mean = 0.0, peak = 0.0;
            for (int j = 0; j < length; ++j) {
                mean += samples[m.offset + j] / double(length);
                peak = std::max(peak, std::abs(double(samples[m.offset + j])));
            }
            const sp::Harmonic* harmonics = sp::harmonics(samples, level);
            const uint32_t step = 0x01234567u;
            double worst = 0.0;
            for (uint32_t phase = 0; phase < 0xF0000000u; phase += 0x10000000u + 12345u) {
                float out[kControlBlock];
                ASSERT_TRUE(wk::levelBlock(wk::rows(), {samples, nullptr, 1.0f, 0.0f}, m, phase, step, out));
                for (int i = 0; i < kControlBlock; ++i) {
                    const double theta = 2.0 * 3.141592653589793 * double(phase + uint32_t(i + 1) * step) / 4294967296.0;
                    double rebuilt = 0.25 * mean;
                    for (int k = 1; k <= sp::harmonicsOf(level); ++k)
                        rebuilt += harmonics[k - 1].re * std::cos(k * theta) - harmonics[k - 1].im * std::sin(k * theta);
                    worst = std::max(worst, std::abs(rebuilt - out[i]));
                }
            }
            EXPECT_LT(worst, 1e-4 * 0.25 * peak) << wavetableName(table) << " #" << wave << " level " << level;
        }
    }
}

TEST(WavetableKernel, ALevelsBlockIsTheMixedWavesSummedAlone) {
    namespace wk = wavetable_kernel;
    const DspContext dsp;
    const wk::Row* rows = wk::rows();
    RandomWaves fixture(31415);
    auto& [random, sample, waves, a, b] = fixture;
    for (int level = 0; level < wk::kTopLevel; ++level) {
        const MipLevel& m = dsp.mipLevels[level];
        const uint32_t shift = m.indexShift;
        const uint64_t longest = std::min<uint64_t>(3ull << shift, 1ull << 31);
        for (int trial = 0; trial < 300; ++trial) {
            const bool two = trial % 3 != 0;
            const float second = two ? sample(random) * 0.5f + 0.5f : 0.0f;
            const wk::LevelWaves read{a, two ? b : nullptr, 1.0f - second, second};
            const uint32_t phase = trial % 5 == 1 ? 0x02000000u : static_cast<uint32_t>(random());
            const uint32_t step = trial % 7 == 2 ? 1u << (shift - 4) : static_cast<uint32_t>(random() % longest);
            float alone[kControlBlock];
            levelAlone(m, read, phase, step, alone);
            for (wk::Width width : {wk::Width::widest, wk::Width::avx2, wk::Width::sse}) {
                float out[kControlBlock];
                ASSERT_TRUE(wk::levelBlock(rows, read, m, phase, step, out, width));
                ASSERT_EQ(std::memcmp(out, alone, sizeof alone), 0) << "width " << int(width) << " level "
                                                                   << level << " phase " << phase << " step " << step;
            }
        }
    }
}

// The stretch of a level that reads from one phase to another weigh: the waves mixed sample by
// sample from kCentre before the first phase's sample to kTaps past the last one's, wherever it
// wraps and whether it is read in place or copied. A stretch longer than the window is refused and
// leaves the window as it was.
TEST(WavetableKernel, ALevelsStretchHoldsTheMixedSamplesItsReadsWeigh) {
    namespace wk = wavetable_kernel;
    const DspContext dsp;
    RandomWaves fixture(27182);
    auto& [random, sample, waves, a, b] = fixture;
    int refused = 0;
    for (int level = 0; level <= wk::kTopLevel; ++level) {
        const MipLevel& m = dsp.mipLevels[level];
        const uint32_t shift = m.indexShift;
        for (int trial = 0; trial < 300; ++trial) {
            const bool two = trial % 3 != 0;
            const float second = two ? sample(random) * 0.5f + 0.5f : 0.0f;
            const wk::LevelWaves read{a, two ? b : nullptr, 1.0f - second, second};
            // Up to twice the window, and across the cycle's end in every third trial.
            const uint32_t from = trial % 3 == 2 ? 0u - (static_cast<uint32_t>(random()) >> (32 - shift + 1))
                                                 : static_cast<uint32_t>(random());
            const uint64_t span = random() % (uint64_t{2 * wk::kWindow} << shift);
            alignas(32) float window[wk::kWindow + 8];
            std::fill(std::begin(window), std::end(window), -7.0f);
            const float* stretch = wk::levelStretch(read, m, from, span, window);
            const uint64_t samples = ((uint64_t{from} + span) >> shift) - (from >> shift) + wk::kTaps;
            if (samples > wk::kWindow) {
                ++refused;
                EXPECT_EQ(stretch, nullptr);
                EXPECT_TRUE(std::all_of(std::begin(window), std::end(window), [](float v) { return v == -7.0f; }));
                continue;
            }
            ASSERT_NE(stretch, nullptr);
            for (uint64_t j = 0; j < samples; ++j) {
                const uint32_t n = m.offset + (((from >> shift) + static_cast<uint32_t>(j) - wk::kCentre) & m.mask);
                const float expected =
                    two ? read.first[n] * read.firstWeight + read.second[n] * read.secondWeight : read.first[n];
                ASSERT_EQ(std::bit_cast<uint32_t>(stretch[j]), std::bit_cast<uint32_t>(expected))
                    << "level " << level << " from " << from << " span " << span << " sample " << j;
            }
        }
    }
    EXPECT_GT(refused, 0);
}

// Two levels' blocks faded, at every width and through the processor's own step, against each
// level summed alone and faded sample by sample (lower + (upper - lower) x weight): one wave or
// two, weights from barely to almost all the upper level. A stretch too long for either refuses
// the block and leaves it as it was.
TEST(WavetableKernel, ABlendBlockFadesTheLevelsSummedAlone) {
    namespace wk = wavetable_kernel;
    const DspContext dsp;
    const wk::Row* rows = wk::rows();
    RandomWaves fixture(1618);
    auto& [random, sample, waves, a, b] = fixture;
    for (int level = 0; level < wk::kTopLevel; ++level) {
        const MipLevel& lower = dsp.mipLevels[level];
        const MipLevel& upper = dsp.mipLevels[level + 1];
        const uint64_t longest = std::min<uint64_t>(3ull << lower.indexShift, 1ull << 31);
        for (int trial = 0; trial < 300; ++trial) {
            const bool two = trial % 3 != 0;
            const float second = two ? sample(random) * 0.5f + 0.5f : 0.0f;
            const wk::LevelWaves read{a, two ? b : nullptr, 1.0f - second, second};
            const float weight = trial % 4 == 0 ? 1e-6f : trial % 4 == 1 ? 0.99999f : sample(random) * 0.5f + 0.5f;
            const uint32_t phase = trial % 5 == 1 ? ~0u - (random() & 0xFFFFu) : static_cast<uint32_t>(random());
            const uint32_t step = static_cast<uint32_t>(random() % longest);
            float low[kControlBlock], high[kControlBlock], alone[kControlBlock];
            levelAlone(lower, read, phase, step, low);
            levelAlone(upper, read, phase, step, high);
            for (int i = 0; i < kControlBlock; ++i) alone[i] = low[i] + (high[i] - low[i]) * weight;
            float forms[4][kControlBlock];
            ASSERT_TRUE(wk::blendBlockHere(rows, read, lower, upper, weight, phase, step, forms[0]));
            int form = 1;
            for (wk::Width width : {wk::Width::widest, wk::Width::avx2, wk::Width::sse})
                ASSERT_TRUE(wk::blendBlock(rows, read, lower, upper, weight, phase, step, forms[form++], width));
            for (form = 0; form < 4; ++form)
                ASSERT_EQ(std::memcmp(forms[form], alone, sizeof alone), 0)
                    << "form " << form << " level " << level << " phase " << phase << " step " << step;
        }
        // Four samples a step: 64 samples and the taps, more than a block's stretch holds.
        const uint32_t tooLong = 4u << lower.indexShift;
        const wk::LevelWaves read{a, b, 0.5f, 0.5f};
        for (wk::Width width : {wk::Width::widest, wk::Width::avx2, wk::Width::sse}) {
            float out[kControlBlock];
            std::fill(std::begin(out), std::end(out), 7.0f);
            EXPECT_FALSE(wk::blendBlock(rows, read, lower, upper, 0.5f, 0x12345678u, tooLong, out, width));
            EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](float v) { return v == 7.0f; }))
                << "level " << level << " width " << int(width);
        }
    }
}

TEST(WavetableOscillator, BrillianceZeroAlwaysUsesTheKernel) {
    Rig a, b;
    a.start(wavetableShape(8), pitchOfKey(20), 1.0f);
    b.start(wavetableShape(8), pitchOfKey(20), 1.0f);
    b.osc.setBrilliance(0.0f);
    EXPECT_EQ(b.osc.brillianceThreshold, 0u);
    const auto x = a.render(4096, {pitchOfKey(20), 0, 1.0f});
    const auto y = b.render(4096, {pitchOfKey(20), 0, 1.0f});
    EXPECT_EQ(x, y);
    b.osc.setBrilliance(1.0f);
    EXPECT_EQ(b.osc.brillianceThreshold, 0x2800000u);
    b.osc.setBrilliance(0.1f);
    EXPECT_EQ(b.osc.brillianceThreshold, static_cast<uint32_t>(0.1f * 134217728.0f));
}

TEST(Oscillator, ShapeOffIsSilentAndClearsTheSyncEvents) {
    Rig rig;
    rig.osc.setShape(kShapeOff, false);
    rig.dsp->syncCount = 3;
    rig.dsp->syncOffsets[4] = 9;
    float out[kControlBlock];
    std::fill(out, out + kControlBlock, 1.0f);
    const SubInput sub{0.0f, 1.0f};
    rig.osc.render(out, {0.5f, 0.0f, 0.0f}, &sub);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(rig.dsp->syncCount, 0);
}

// --- sync --------------------------------------------------------------------------------------

// The voice's order: oscillator 1, then 3, then 2, which may follow oscillator 3's cycles.
struct SyncRig {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    Oscillator one, two, three;
    SyncRig() {
        for (Oscillator* o : {&one, &two, &three}) o->setDspContext(dsp.get());
    }
    std::vector<float> renderTwo(size_t samples, OscInput in1, OscInput in2, OscInput in3) {
        std::vector<float> out(samples), scratch(kControlBlock);
        for (size_t i = 0; i + kControlBlock <= samples; i += kControlBlock) {
            dsp->syncCount = 0;
            one.render(scratch.data(), in1, nullptr);
            dsp->syncCount = 0;
            three.render(scratch.data(), in3, nullptr);
            two.render(&out[i], in2, nullptr);
        }
        return out;
    }
};

struct SyncCase {
    const char* name;
    uint8_t slaveShape;
    uint8_t masterShape;
};

class OscillatorSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(OscillatorSync, ASyncedOscillatorRepeatsWithItsMaster) {
    const SyncCase& c = GetParam();
    SyncRig rig;
    const float master = pitchOfKey(45), slave = pitchOfKey(52), other = pitchOfKey(71);
    rig.one.setShape(kShapeSaw, false);  // its cycle ends must not reach oscillator 2
    rig.three.setShape(c.masterShape, false);
    rig.two.setShape(c.slaveShape, false);
    rig.two.syncToOther = 1;
    for (Oscillator* o : {&rig.one, &rig.two, &rig.three}) o->prepare(1.0f, master, 1);
    const std::vector<float> out = rig.renderTwo(88200, {other, 0, 0}, {slave, 0, 0.6f}, {master, 0, 1.0f});
    // Periodic at the master's frequency, with the slave's brighter partials.
    EXPECT_NEAR(cents(frequencyNear(out, 44100, hertzOfKey(45), 4096), hertzOfKey(45)), 0.0, 0.1);

    // Without sync the slave runs at its own pitch, and nothing of the master is left.
    SyncRig free;
    free.three.setShape(c.masterShape, false);
    free.two.setShape(c.slaveShape, false);
    for (Oscillator* o : {&free.two, &free.three}) o->prepare(1.0f, master, 1);
    const std::vector<float> own = free.renderTwo(88200, {other, 0, 0}, {slave, 0, 0.6f}, {master, 0, 1.0f});
    EXPECT_NEAR(cents(frequencyNear(own, 44100, hertzOfKey(52), 4096), hertzOfKey(52)), 0.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, OscillatorSync,
                         ::testing::Values(SyncCase{"SawToPulse", kShapeSaw, kShapePulse},
                                           SyncCase{"PulseToSine", kShapePulse, kShapeSine},
                                           SyncCase{"WavetableToSaw", wavetableShape(19), kShapeSaw},
                                           SyncCase{"TriangleToWavetable", kShapeTriangle, wavetableShape(4)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A restart is a jump and a bend: played as they are they fold back far into the audible band.
// Band-limited, what is left of them stays low up to high notes, on the sample-by-sample table
// path, the FM path and the wavetable kernel.
struct SyncAliasCase {
    const char* name;
    uint8_t slaveShape;
    int key;
    float fm;
    double limitDb;
    float rate = 44100.0f;
    float wave = 0.0f;
};

class SyncAliasing : public ::testing::TestWithParam<SyncAliasCase> {};

TEST_P(SyncAliasing, RestartsFoldLittleBack) {
    const SyncAliasCase& c = GetParam();
    SyncRig rig;
    rig.dsp->setSampleRate(c.rate);
    const float zero[kControlBlock] = {};
    rig.three.setShape(kShapeSaw, false);
    rig.two.setShape(c.slaveShape, false);
    rig.two.syncToOther = 1;
    rig.two.fmSource = zero;  // FM of nothing: the FM path, the same sound
    const float master = pitchOfKey(c.key), slave = pitchOfKey(c.key + 7);
    for (Oscillator* o : {&rig.two, &rig.three}) o->prepare(c.wave, master, 1);
    const std::vector<float> out = rig.renderTwo(80000, {master, 0, 0}, {slave, c.fm, c.wave}, {master, 0, 0});
    EXPECT_LT(strayPowerDb(out, c.rate, hertzOfKey(c.key)), c.limitDb);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SyncAliasing,
                         ::testing::Values(SyncAliasCase{"Saw60", kShapeSaw, 60, 0.0f, -48},
                                           SyncAliasCase{"Sine84", kShapeSine, 84, 0.0f, -68},
                                           SyncAliasCase{"SineWithFm84", kShapeSine, 84, 0.5f, -68},
                                           SyncAliasCase{"Triangle72", kShapeTriangle, 72, 0.0f, -58},
                                           SyncAliasCase{"Wavetable84", wavetableShape(5), 84, 0.0f, -51},
                                           SyncAliasCase{"WavetableWithFm84", wavetableShape(20), 84, 0.5f, -62},
                                           // Up to C8 the jumps of the value and its first three
                                           // derivatives are band-limited where the master's
                                           // cycle really ends: the saw and the triangle exactly,
                                           // the sine and the wavetables as far as three
                                           // derivatives reach.
                                           SyncAliasCase{"Saw108", kShapeSaw, 108, 0.0f, -86},
                                           SyncAliasCase{"SawWithFm102", kShapeSaw, 102, 0.5f, -86},
                                           SyncAliasCase{"Triangle108", kShapeTriangle, 108, 0.0f, -84, 48000},
                                           SyncAliasCase{"TriangleWithFm96", kShapeTriangle, 96, 0.5f, -85},
                                           SyncAliasCase{"Sine108", kShapeSine, 108, 0.0f, -73},
                                           SyncAliasCase{"Sine108At48k", kShapeSine, 108, 0.0f, -73, 48000},
                                           SyncAliasCase{"Wavetable100", wavetableShape(0), 100, 0.0f, -78, 48000},
                                           SyncAliasCase{"WavetableWithFm96", wavetableShape(20), 96, 0.5f, -83},
                                           // Bright waves made for sync, almost all their second
                                           // and third harmonics at these notes: those start
                                           // afresh exactly at each restart, where three
                                           // derivatives leave a quarter of their fold.
                                           SyncAliasCase{"SawSyncTopWave102", wavetableShape(34), 102, 0.0f, -87, 44100,
                                                         63.0f / 32.0f - 1.0f},
                                           SyncAliasCase{"SawSyncTopWave102At48k", wavetableShape(34), 102, 0.0f, -87,
                                                         48000, 63.0f / 32.0f - 1.0f},
                                           SyncAliasCase{"SineSync108", wavetableShape(40), 108, 0.0f, -85},
                                           // The pulse's steps after a restart lie where it was,
                                           // between the clock's 1/256-sample ticks.
                                           SyncAliasCase{"Square108", kShapePulse, 108, 0.0f, -85, 44100, 1.0f},
                                           SyncAliasCase{"NarrowPulseWithFm100", kShapePulse, 100, 0.5f, -80, 48000, 0.3f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Following sync, FM can run the saw and the triangle backwards: the saw then rises at its jump.
// Placed the wrong way round, its band-limited jump would double the plain one instead of
// smoothing it (the saw would reach 0.2); what is left is the band-limited jumps' overshoot.
TEST(OscillatorSync, ASyncedSawAndTriangleStayInTheirRangeWhenFmRunsThemBackwards) {
    float source[kControlBlock];
    for (int i = 0; i < kControlBlock; ++i) source[i] = i < kControlBlock / 2 ? -0.6f : 0.4f;
    for (uint8_t shape : {kShapeSaw, kShapeTriangle}) {
        SyncRig rig;
        rig.three.setShape(kShapeSaw, false);
        rig.two.setShape(shape, false);
        rig.two.syncToOther = 1;
        rig.two.fmSource = source;
        rig.two.fmStride = 1;
        for (Oscillator* o : {&rig.two, &rig.three}) o->prepare(0.0f, pitchOfKey(40), 1);
        // FM at 0.3 moves the phase about three times the step per unit: backwards for half of
        // every block.
        const std::vector<float> out =
            rig.renderTwo(44100, {pitchOfKey(40), 0, 0}, {pitchOfKey(47), 0.3f, 0}, {pitchOfKey(40), 0, 0});
        const float peak = shape == kShapeSaw ? 0.1f : 0.315f;
        float highest = 0.0f;
        for (float v : out) highest = std::max(highest, std::abs(v));
        EXPECT_LT(highest, 1.3f * peak) << "shape " << int{shape};
        EXPECT_GT(highest, 0.9f * peak) << "shape " << int{shape};
    }
}

// Following sync with FM, the saw's jump and the triangle's corners are band-limited whichever way
// the phase crosses them: a steady FM that runs the phase backwards plays the shape at a steady
// pitch, which folds back as little as the same shape played forwards. Nothing restarts them
// here, so every sample that the phase moves in is one that may cross a jump or a corner.
TEST(OscillatorSync, ASyncedSawAndTriangleWithSteadyFmFoldLittleBackEitherWay) {
    struct Case {
        uint8_t shape;
        double hertz;  // signed: below zero the phase runs backwards
        double limitDb;
    };
    for (const Case c : {Case{kShapeSaw, 1500.0, -75}, Case{kShapeSaw, -1500.0, -75}, Case{kShapeTriangle, 2500.0, -85},
                         Case{kShapeTriangle, -2500.0, -85}}) {
        SyncRig rig;
        rig.two.setShape(c.shape, false);
        rig.two.syncToOther = 1;
        rig.two.fmStride = 0;
        // At full depth one unit of FM moves the phase by 22050 Hz at any rate.
        const float fm = static_cast<float>((c.hertz - hertzOfKey(60)) / 22050.0);
        rig.two.fmSource = &fm;
        rig.two.prepare(0.0f, pitchOfKey(60), 1);
        const std::vector<float> out = rig.renderTwo(80000, {0, 0, 0}, {pitchOfKey(60), 1.0f, 0}, {0, 0, 0});
        const double played = frequencyNear(out, 44100, std::abs(c.hertz), 4096);
        EXPECT_LT(strayPowerDb(out, 44100, played), c.limitDb) << "shape " << int{c.shape} << ", " << c.hertz << " Hz";
    }
}

// The corrections for a jump of a derivative are, within each sample, the integrals over the jump's
// time of those for the derivative below (moving the jump later by dt moves the band-limited
// polynomial's difference by the lower one's times dt), and every order has settled to nothing
// at both ends of its taps.
TEST(OscillatorSync, EachOrdersCorrectionIsTheIntegralOfTheOneBelow) {
    namespace ps = pulse_steps;
    const ps::RestartRow* rows = ps::restartRows();
    for (int order = 1; order < ps::kOrders; ++order) {
        double worst = 0.0, largest = 0.0;
        for (int q = 0; q < ps::kRows; ++q)
            for (int k = 0; k < ps::kTaps; ++k) {
                const double slope = (rows[q + 1].orders[order][k] - rows[q].orders[order][k]) * double(ps::kRows);
                const double lower = 0.5 * (rows[q + 1].orders[order - 1][k] + rows[q].orders[order - 1][k]);
                worst = std::max(worst, std::abs(slope - lower));
                largest = std::max(largest, std::abs(lower));
            }
        EXPECT_LT(worst, 1e-3 * largest) << "order " << order;
    }
    for (int order = 0; order < ps::kOrders; ++order)
        for (int q : {0, 100, 256}) {
            EXPECT_LT(std::abs(rows[q].orders[order][0]), 1e-5f) << "order " << order << ", row " << q;
            EXPECT_LT(std::abs(rows[q].orders[order][ps::kTaps - 1]), 1e-5f) << "order " << order << ", row " << q;
        }
    // A plain jump of one and its correction: the band-limited step, rising through a half at the jump.
    for (int q : {0, 64, 200}) {
        const double since = q / 256.0;
        const int at = ps::kRestartTap;
        const double before = rows[q].orders[0][at - 1], after = 1.0 + rows[q].orders[0][at];
        EXPECT_LE(before, 0.5);
        EXPECT_GE(after, 0.5);
        EXPECT_NEAR(before + (after - before) * (1.0 - since), 0.5, 0.15) << "row " << q;
    }
}

// A restart's top partials go into the delay's ring as the real part of each one's jump times the
// partial table between its two frequencies and its two jump times, summed tap by tap: four taps a
// step or eight, and wherever the ring's end cuts the taps, the ring holds the same floats, within
// rounding of that sum worked out in doubles.
TEST(OscillatorSync, APartialsTapsAreItsJumpTimesTheTableBetweenItsNeighboursWhereverTheRingEnds) {
    namespace ps = pulse_steps;
    constexpr uint32_t kRing = Oscillator::kStepRing;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f), unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> frequency(0, ps::kPartialFrequencies - 2);
    const float sinces[] = {0.0f, 0.3f, 0.5f, 0.99f, 1.0f, 17.0f / 64.0f};
    const ps::PartialRows* table = ps::partialRows();
    for (int count = 1; count <= Oscillator::kTopPartials; ++count) {
        for (uint32_t first = 0; first < kRing; ++first) {
            const float since = sinces[first % std::size(sinces)];
            int frequencies[Oscillator::kTopPartials];
            float v[Oscillator::kTopPartials], jr[Oscillator::kTopPartials], ji[Oscillator::kTopPartials];
            for (int n = 0; n < count; ++n) {
                frequencies[n] = frequency(random);
                v[n] = first % 7 == 0 ? 0.0f : unit(random);
                jr[n] = value(random);
                ji[n] = value(random);
            }
            float start[kRing];
            for (float& r : start) r = value(random);
            const double position = double(since) * ps::kPartialRows;
            const int q = std::min(static_cast<int>(position), ps::kPartialRows - 1);
            const double u = position - q;
            double expected[kRing];
            std::copy(std::begin(start), std::end(start), expected);
            for (int k = 0; k < ps::kTaps; ++k)
                for (int n = 0; n < count; ++n) {
                    const auto at = [&](int f, int row) {
                        return std::complex<double>(table[f][2 * row][k], table[f][2 * row + 1][k]);
                    };
                    const int f = frequencies[n];
                    const std::complex<double> x =
                        (1.0 - v[n]) * ((1.0 - u) * at(f, q) + u * at(f, q + 1)) +
                        double(v[n]) * ((1.0 - u) * at(f + 1, q) + u * at(f + 1, q + 1));
                    expected[(first + static_cast<uint32_t>(k)) % kRing] += (std::complex<double>(jr[n], ji[n]) * x).real();
                }
            float narrow[kRing];
            for (bool wide : {false, true}) {
                float ring[kRing];
                std::copy(std::begin(start), std::end(start), ring);
                Oscillator::addPartials(ring, first, since, count, frequencies, v, jr, ji, wide);
                for (uint32_t i = 0; i < kRing; ++i)
                    ASSERT_NEAR(ring[i], expected[i], 2e-6) << count << " partials, first tap " << first << ", tap "
                                                             << i << ", wide " << wide;
                if (!wide) std::copy(std::begin(ring), std::end(ring), narrow);
                else ASSERT_EQ(std::memcmp(ring, narrow, sizeof ring), 0) << count << " partials, first tap " << first;
            }
        }
    }
}

// A partial that a restart starts afresh, e^(i w t) from the jump on: its exact correction is the
// series of the restart rows' orders in w, (i w)^m times order m, where that series holds (low w,
// each order adding less); it settles to nothing at both ends of its taps at every frequency; and
// its real and imaginary parts are the corrections of a cosine and a sine, whose jumps in the
// value are 1 and 0 at the jump.
TEST(OscillatorSync, APartialsExactStartIsTheSeriesWhereTheSeriesHolds) {
    namespace ps = pulse_steps;
    const ps::RestartRow* restart = ps::restartRows();
    const ps::PartialRows* partials = ps::partialRows();
    for (int f = 0; f < ps::kPartialFrequencies; ++f) {
        const double w = 2.0 * 3.141592653589793 * ps::partialFrequency(f);
        double worst = 0.0, largest = 0.0;
        for (int q = 0; q <= ps::kPartialRows; ++q) {
            const ps::RestartRow& row = restart[q * (ps::kRows / ps::kPartialRows)];
            for (int k = 0; k < ps::kTaps; ++k) {
                std::complex<double> series = 0.0, power = 1.0;
                for (int m = 0; m < ps::kOrders; ++m, power *= std::complex<double>(0.0, w))
                    series += power * double(row.orders[m][k]);
                const std::complex<double> exact(partials[f][2 * q][k], partials[f][2 * q + 1][k]);
                worst = std::max(worst, std::abs(exact - series));
                largest = std::max(largest, std::abs(exact));
            }
            for (int part = 0; part < 2; ++part) {
                EXPECT_LT(std::abs(partials[f][2 * q + part][0]), 1e-4f) << "frequency " << f << ", row " << q;
                EXPECT_LT(std::abs(partials[f][2 * q + part][ps::kTaps - 1]), 1e-4f) << "frequency " << f << ", row " << q;
            }
        }
        // The series' first left-out term grows as w^4: under 3 % of the correction at 0.094 of
        // the rate, the same order as the correction itself towards half the rate.
        if (f == 0) {
            EXPECT_LT(worst, 0.03 * largest);
        }
        if (ps::partialFrequency(f) <= 0.25) {
            EXPECT_LT(worst, (0.25 * std::pow(w, 4) / 24.0 + 1e-4) * largest) << "frequency " << f;
        }
    }
}

// Every restart, jump and corner of a synced shape goes into the delay's ring as its taps: each
// tap its two rows weighed and summed order by order, then added to the ring. Four taps a step or
// eight, and wherever the ring's end cuts the taps, the ring holds the same floats.
TEST(OscillatorSync, ACorrectionAddsTheSameTapsFourOrEightAStepWhereverTheRingEnds) {
    namespace ps = pulse_steps;
    constexpr uint32_t kRing = Oscillator::kStepRing;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    struct Orders {
        int first;
        int count;
    };
    const Orders cases[] = {{0, 1}, {1, 1}, {3, 1}, {0, 2}, {2, 2}, {0, 4}};
    const float sinces[] = {0.0f, 0.3f, 0.5f, 0.99f, 1.0f};
    for (const Orders& orders : cases) {
        for (uint32_t first = 0; first < kRing; ++first) {
            const float since = sinces[first % std::size(sinces)];
            float jumps[ps::kOrders], start[kRing];
            for (float& j : jumps) j = value(random);
            for (float& r : start) r = value(random);
            const float position = since * ps::kRows;
            const int q = std::min(static_cast<int>(position), ps::kRows - 1);
            const float u = position - static_cast<float>(q);
            const ps::RestartRow& early = ps::restartRows()[q];
            const ps::RestartRow& late = ps::restartRows()[q + 1];
            float expected[kRing];
            std::copy(std::begin(start), std::end(start), expected);
            for (int k = 0; k < ps::kTaps; ++k) {
                float sum = 0.0f;
                for (int m = 0; m < orders.count; ++m) {
                    const int order = orders.first + m;
                    const float earlyWeight = jumps[m] * (1.0f - u), lateWeight = jumps[m] * u;
                    const float part = earlyWeight * early.orders[order][k] + lateWeight * late.orders[order][k];
                    sum = m == 0 ? part : sum + part;
                }
                expected[(first + static_cast<uint32_t>(k)) % kRing] += sum;
            }
            for (bool wide : {false, true}) {
                float ring[kRing];
                std::copy(std::begin(start), std::end(start), ring);
                Oscillator::addCorrection(ring, first, since, orders.first, orders.count, jumps, wide);
                ASSERT_EQ(std::memcmp(ring, expected, sizeof ring), 0)
                    << "orders " << orders.first << " + " << orders.count << ", first tap " << first
                    << ", wide " << wide;
            }
        }
    }
}

// On every path of the table shapes (plain, FM, hard sync) brilliance adds its share of each
// sample's difference from the one before, across the blocks' joins, and changes nothing else.
TEST(TableOscillator, BrillianceAddsTheDifferenceOnEveryPath) {
    const float source[kControlBlock] = {0.3f, -0.2f, 0.1f, 0.4f, -0.5f, 0.2f, 0.0f, 0.6f,
                                         -0.1f, 0.3f, -0.4f, 0.5f, 0.2f, -0.3f, 0.1f, -0.6f};
    enum class Path { Plain, Fm, Sync };
    for (Path path : {Path::Plain, Path::Fm, Path::Sync}) {
        for (uint8_t shape : {kShapeSaw, kShapeTriangle, kShapeSine}) {
            std::vector<float> out[2];
            float gain = 0.0f;
            for (int bright = 0; bright < 2; ++bright) {
                SyncRig rig;
                rig.three.setShape(kShapeSaw, false);
                rig.two.setShape(shape, false);
                rig.two.syncToOther = path == Path::Sync ? 1 : 0;
                rig.two.fmSource = path == Path::Fm ? source : nullptr;
                rig.two.fmStride = 1;
                rig.two.setBrilliance(bright != 0 ? 0.6f : 0.0f);
                gain = rig.two.brillianceGain;
                for (Oscillator* o : {&rig.two, &rig.three}) o->prepare(1.0f, pitchOfKey(45), 1);
                const float fm = path == Path::Fm ? 0.5f : 0.0f;
                out[bright] = rig.renderTwo(4096, {pitchOfKey(40), 0, 0}, {pitchOfKey(57), fm, 0}, {pitchOfKey(45), 0, 0});
            }
            const std::vector<float>& dull = out[0];
            float previous = 0.0f;
            for (size_t i = 0; i < dull.size(); ++i) {
                const float expected = dull[i] + (dull[i] - previous) * gain;
                previous = dull[i];
                ASSERT_EQ(std::memcmp(&out[1][i], &expected, sizeof(float)), 0)
                    << "path " << static_cast<int>(path) << ", shape " << int{shape} << ", sample " << i;
            }
        }
    }
}

TEST(OscillatorSync, AnOscillatorRecordsWhereItsCyclesEnd) {
    Rig rig;
    rig.start(kShapeSaw, pitchOfKey(100));  // about 2.6 kHz: a cycle every 16.7 samples
    float out[kControlBlock];
    int events = 0;
    for (int block = 0; block < 100; ++block) {
        rig.dsp->syncCount = 0;
        rig.osc.render(out, {pitchOfKey(100), 0, 0}, nullptr);
        int marked = 0;
        for (int32_t e : rig.dsp->syncOffsets) {
            EXPECT_GE(e, 0);
            EXPECT_LE(e, 65536);
            marked += e != 0;
        }
        EXPECT_EQ(marked, rig.dsp->syncCount);
        events += rig.dsp->syncCount;
    }
    // 1600 samples at 2637 Hz: 95 or 96 cycles.
    EXPECT_NEAR(events, 1600 * hertzOfKey(100) / 44100, 1.0);
}

// A block marks a cycle end exactly when its phase passed 2^32, in the sample where it did: at
// pitches that wrap every block or two and every few dozen blocks, for the table shapes and a
// wavetable (blocks that end no cycle are told apart from the others without looking at every
// sample). Below key 101 at 44.1 kHz a block passes 2^32 at most once.
TEST(OscillatorSync, CycleEndsMarkExactlyTheSamplesWhereThePhaseWrapped) {
    for (uint8_t shape : {kShapeSaw, kShapeTriangle, kShapeSine, wavetableShape(8)}) {
        for (int key : {40, 70, 100}) {
            Rig rig;
            rig.start(shape, pitchOfKey(key));
            float out[kControlBlock];
            int ends = 0;
            for (int block = 0; block < 400; ++block) {
                rig.dsp->syncCount = 0;
                const uint32_t before = rig.osc.phase;
                rig.osc.render(out, {pitchOfKey(key), 0, 0}, nullptr);
                const uint32_t step = (rig.osc.phase - before) / kControlBlock;
                int expected = -1;  // the sample that passed 2^32, if one did
                for (int i = 0; i < kControlBlock; ++i)
                    if (uint64_t{before} + uint64_t{step} * uint64_t(i + 1) >= (uint64_t{1} << 32) && expected < 0)
                        expected = i;
                int marked = -1;
                for (int i = 0; i < kControlBlock; ++i)
                    if (rig.dsp->syncOffsets[i] != 0) marked = i;
                ASSERT_EQ(rig.dsp->syncCount, expected < 0 ? 0 : 1) << "shape " << int{shape} << ", key " << key
                                                                     << ", block " << block;
                ASSERT_EQ(marked, expected) << "shape " << int{shape} << ", key " << key << ", block " << block;
                ends += rig.dsp->syncCount;
            }
            EXPECT_NEAR(ends, 400 * kControlBlock * hertzOfKey(key) / 44100, 1.0) << "shape " << int{shape};
        }
    }
}

// --- sub-oscillator ----------------------------------------------------------------------------

class SubOscillator : public ::testing::TestWithParam<int> {};

TEST_P(SubOscillator, SoundsOneToSixOctavesDown) {
    const int octave = GetParam();
    for (uint8_t shape : {kShapePulse, kShapeSaw, wavetableShape(8)}) {
        Rig rig;
        rig.start(shape, pitchOfKey(93), 1.0f, 1);
        const SubInput sub{octave * 0.25f, 1.0f};
        const std::vector<float> out = rig.render(132300, {pitchOfKey(93), 0, 1.0f}, &sub);
        const double expected = playedHertz(*rig.dsp, shape, 93) / std::exp2(octave + 1);
        EXPECT_NEAR(cents(frequencyNear(out, 44100, expected, 8192), expected), 0.0, 0.1) << int(shape);
        EXPECT_EQ(rig.osc.subOctave, octave);
    }
}

INSTANTIATE_TEST_SUITE_P(Octaves, SubOscillator, ::testing::Range(0, 6));

// The sub's edges are band-limited like the pulse's and fall between the steps' 1/256-sample
// rows where the oscillator's cycle really ends, so even an octave under the top keys nothing
// strays from its harmonics.
struct SubAliasCase {
    const char* name;
    uint8_t shape;
    int key;
    int octave;  // the sub's octave value: octave + 1 octaves down
};

class SubOscillatorAliasing : public ::testing::TestWithParam<SubAliasCase> {};

TEST_P(SubOscillatorAliasing, StaysClearOfAliasing) {
    const SubAliasCase& c = GetParam();
    Rig rig;
    rig.start(c.shape, pitchOfKey(c.key));
    const SubInput sub{c.octave * 0.25f, 1.0f};
    const std::vector<float> out = rig.render(80000, {pitchOfKey(c.key), 0.0f, 1.0f}, &sub);
    const double fundamental = playedHertz(*rig.dsp, c.shape, c.key) / std::exp2(c.octave + 1);
    EXPECT_LT(strayPowerDb(out, 44100, fundamental), -80.0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SubOscillatorAliasing,
    ::testing::Values(SubAliasCase{"UnderSine106", kShapeSine, 106, 0}, SubAliasCase{"UnderSine96", kShapeSine, 96, 1},
                      SubAliasCase{"UnderWavetable104", wavetableShape(8), 104, 0},
                      SubAliasCase{"UnderSquare103", kShapePulse, 103, 0},
                      SubAliasCase{"UnderSaw98", kShapeSaw, 98, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubOscillatorLevel, FollowsTheLevelAndIsOffWithoutInput) {
    Rig with, without;
    with.start(kShapeSine, pitchOfKey(69));
    without.start(kShapeSine, pitchOfKey(69));
    const SubInput loud{0.0f, 1.0f};
    const auto a = with.render(44100, {pitchOfKey(69), 0, 0}, &loud);
    const auto b = without.render(44100, {pitchOfKey(69), 0, 0}, nullptr);
    // The square's fundamental at 220 Hz: about 0.25 x 4/pi / 2 peak.
    double inPhase = 0, quadrature = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        inPhase += (a[i] - b[i]) * std::cos(2 * M_PI * 220 * i / 44100.0);
        quadrature += (a[i] - b[i]) * std::sin(2 * M_PI * 220 * i / 44100.0);
    }
    EXPECT_NEAR(2.0 * std::hypot(inPhase, quadrature) / a.size(), 0.25 * 2 / M_PI, 0.02);
    EXPECT_EQ(without.osc.subLevel, 0.0f);
}

// --- the same sound at any rate ----------------------------------------------------------------

// Mean power per sample of x between two frequencies, in dB (the window's gain cancels out
// between two rates, as both use the same window over the same time).
double bandPowerDb(const std::vector<float>& x, double rate, double low, double high) {
    size_t n = 1;
    while (2 * n <= x.size() / 2) n *= 2;  // the later half or more, a power of two
    const std::vector<double> power = signal_measure::powerSpectrum(x, x.size() - n, n);
    double sum = 0.0;
    for (size_t k = 1; k < power.size(); ++k) {
        const double f = double(k) * rate / double(n);
        if (f >= low && f < high) sum += power[k];
    }
    return 10.0 * std::log10(std::max(sum / (double(n) * double(n)), 1e-30));
}

struct RateCase {
    const char* name;
    uint8_t shape;
    float wave;
    int key;
    float subLevel;  // 0: no sub-oscillator
    double low, high;  // the band compared, Hz
};

class OscillatorAtOtherRates : public ::testing::TestWithParam<RateCase> {};

// A band of each shape's spectrum has the level at 48, 96 and 192 kHz that it has at 44.1 kHz:
// the lowest notes' fundamentals (the integrators' leak) and the highest notes' top octaves.
TEST_P(OscillatorAtOtherRates, KeepsTheLevelOfABand) {
    const RateCase& c = GetParam();
    const auto level = [&](float rate) {
        Rig rig(rate);
        rig.start(c.shape, pitchOfKey(c.key), c.wave);
        const SubInput sub{0.0f, c.subLevel};
        const std::vector<float> out =
            rig.render(static_cast<size_t>(rate), {pitchOfKey(c.key), 0.0f, c.wave}, c.subLevel > 0 ? &sub : nullptr);
        return bandPowerDb(out, rate, c.low, c.high);
    };
    const double reference = level(44100.0f);
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) EXPECT_NEAR(level(rate), reference, 0.5) << rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OscillatorAtOtherRates,
    ::testing::Values(RateCase{"PulseFundamentalAt33Hz", kShapePulse, 1.0f, 24, 0.0f, 25.0, 40.0},
                      RateCase{"NarrowPulseFundamentalAt33Hz", kShapePulse, 0.4f, 24, 0.0f, 25.0, 40.0},
                      RateCase{"SubOscillatorAt33Hz", kShapeSine, 0.0f, 36, 1.0f, 25.0, 40.0},
                      RateCase{"WavetableTopOctave", wavetableShape(8), 1.0f, 100, 0.0f, 11000.0, 20000.0},
                      RateCase{"WavetableUpperOctaves", wavetableShape(34), 0.3f, 88, 0.0f, 5000.0, 20000.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The phase at time 0 of the component at `hertz`, in radians: a Hann-weighted quadrature sum
// over the samples from `from`.
double phaseAtStart(const std::vector<float>& x, double rate, double hertz, size_t from) {
    std::complex<double> sum = 0.0;
    const size_t n = x.size() - from;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
        const double angle = -2.0 * M_PI * hertz * double(from + i) / rate;
        sum += w * double(x[from + i]) * std::complex<double>(std::cos(angle), std::sin(angle));
    }
    return std::arg(sum);
}

// The pulse's steps and the sub-oscillator's sound as long after their time at every rate as at
// 44.1 kHz, so they keep their phase against the table shapes and wavetables of the same voice
// (a pulse and a saw an octave apart sum to the same spectrum).
TEST(OscillatorPhaseAtOtherRates, ThePulseAndTheSubKeepTheirs) {
    struct Case {
        const char* name;
        uint8_t shape;
        float subLevel;
        double divisor;  // the component measured: the played frequency over this
    };
    const Case cases[] = {{"pulse", kShapePulse, 0.0f, 1.0}, {"sub under a sine", kShapeSine, 1.0f, 2.0}};
    for (const Case& c : cases) {
        const auto phase = [&](float rate) {
            Rig rig(rate);
            rig.start(c.shape, pitchOfKey(69), 0.8f);
            const SubInput sub{0.0f, c.subLevel};
            const std::vector<float> out =
                rig.render(static_cast<size_t>(rate / 2), {pitchOfKey(69), 0.0f, 0.8f}, c.subLevel > 0 ? &sub : nullptr);
            return phaseAtStart(out, rate, playedHertz(*rig.dsp, c.shape, 69) / c.divisor, static_cast<size_t>(rate / 10));
        };
        const double reference = phase(44100.0f);
        for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
            const double difference = std::remainder(phase(rate) - reference, 2.0 * M_PI);
            EXPECT_NEAR(difference, 0.0, 0.01) << c.name << " at " << rate << " Hz";
        }
    }
}

// Moving a free-running oscillator on by some time between two notes is running it that much
// longer, and moving it back undoes that: the next note sounds the same. The pulse's band-limited
// steps still ringing out from before are cleared, which a move does not touch.
TEST(OscillatorShift, MovingOnOrBackIsRunningLongerOrShorter) {
    struct Case {
        const char* name;
        uint8_t shape;
        float wave;
    };
    const Case cases[] = {{"square", kShapePulse, 1.0f}, {"narrow pulse", kShapePulse, 0.6f}, {"saw", kShapeSaw, 1.0f},
                          {"sine", kShapeSine, 1.0f}, {"wavetable", wavetableShape(3), 0.2f}};
    for (const Case& c : cases) {
        for (const int key : {60, 79}) {
            const OscInput input{pitchOfKey(key), 0.0f, c.wave};
            // Blocks rendered, then the time moved (in samples), then a new note of 16 blocks.
            const auto play = [&](int blocks, double shift) {
                Rig rig;
                rig.start(c.shape, input.pitch, c.wave);
                rig.render(static_cast<size_t>(blocks) * kControlBlock, input);
                rig.osc.shiftTime(shift, input.pitch);
                std::fill(std::begin(rig.osc.stepRing), std::end(rig.osc.stepRing), 0.0f);
                rig.osc.prepare(c.wave, input.pitch, 0);
                return rig.render(16 * kControlBlock, input);
            };
            for (const int more : {1, 5, 13}) {
                const double samples = more * kControlBlock;
                const std::vector<float> longer = play(20 + more, 0.0), movedOn = play(20, samples);
                const std::vector<float> shorter = play(20, 0.0), movedBack = play(20 + more, -samples);
                double worstOn = 0.0, worstBack = 0.0;
                for (size_t i = 0; i < longer.size(); ++i) {
                    worstOn = std::max(worstOn, double(std::fabs(longer[i] - movedOn[i])));
                    worstBack = std::max(worstBack, double(std::fabs(shorter[i] - movedBack[i])));
                }
                EXPECT_LT(worstOn, 1e-6) << c.name << ", key " << key << ", on by " << more << " blocks";
                EXPECT_LT(worstBack, 1e-6) << c.name << ", key " << key << ", back by " << more << " blocks";
            }
        }
    }
}

// --- FM ----------------------------------------------------------------------------------------

TEST(OscillatorFm, ASteadyModulatorShiftsTheTableShapesPitch) {
    // A constant source adds depth x value to every phase step (31-bit phase).
    const float fmValue = 0.1f;
    const float source[kControlBlock] = {fmValue, fmValue, fmValue, fmValue, fmValue, fmValue, fmValue, fmValue,
                                         fmValue, fmValue, fmValue, fmValue, fmValue, fmValue, fmValue, fmValue};
    for (int stride : {0, 1}) {
        Rig rig;
        rig.start(kShapeSine, pitchOfKey(60));
        rig.osc.fmSource = source;
        rig.osc.fmStride = stride;
        const float amount = 0.5f;
        const auto out = rig.render(88200, {pitchOfKey(60), amount, 0});
        const double step31 = std::trunc(549755813888.0 / rig.dsp->periodAt(pitchOfKey(60)));
        const double depth = std::pow(amount, 3.0) * 1073741824.0;
        const double expected = (step31 + std::nearbyint(depth * fmValue)) / 2147483648.0 * 44100.0;
        EXPECT_NEAR(cents(frequencyNear(out, 44100, expected, 4096), expected), 0.0, 0.1) << stride;
    }
}

TEST(OscillatorFm, AmountsBelowTheThresholdLeaveTableShapesAlone) {
    const float source[kControlBlock] = {0.9f};
    Rig a, b;
    a.start(kShapeSaw, pitchOfKey(60));
    b.start(kShapeSaw, pitchOfKey(60));
    b.osc.fmSource = source;
    EXPECT_EQ(a.render(4096, {pitchOfKey(60), 0.005f, 0}), b.render(4096, {pitchOfKey(60), 0.005f, 0}));
}

TEST(OscillatorFm, ASteadyModulatorShiftsTheWavetablesPitch) {
    const float source[kControlBlock] = {-0.05f};
    Rig rig;
    rig.start(wavetableShape(8), pitchOfKey(60), 1.0f);
    rig.osc.fmSource = source;
    rig.osc.fmStride = 0;
    const auto out = rig.render(88200, {pitchOfKey(60), 0.4f, 1.0f});
    const double step = std::trunc(rig.dsp->stepAt(pitchOfKey(60)));
    const double halfDepth = std::pow(0.4, 3.0) * 1073741824.0;
    const double expected = (std::floor(step / 2) + std::trunc(halfDepth * -0.05)) / 2147483648.0 * 44100.0;
    EXPECT_NEAR(cents(frequencyNear(out, 44100, expected, 4096), expected), 0.0, 0.1);
}

TEST(OscillatorFm, ASteadyModulatorShortensThePulsesPeriods) {
    // Each period is the plain period x (1 - 0.1 a^3 x the source summed over the last
    // period); with a steady source that settles where P' = P / (1 + 0.1 a^3 v P' / 256 ...).
    const float v = -0.002f;
    const float source[kControlBlock] = {v};
    Rig rig;
    rig.start(kShapePulse, pitchOfKey(57), 1.0f, 1);
    rig.osc.fmSource = source;
    rig.osc.fmStride = 0;
    const float a = 0.8f;
    const auto out = rig.render(88200, {pitchOfKey(57), a, 1.0f});
    const double p = rig.dsp->periodAt(pitchOfKey(57));
    const double k = -0.1 * a * a * a * v / 256.0;  // period growth per 1/256 sample of period
    const double settled = p / (1.0 - k * p);
    const double expected = 256.0 * 44100.0 / settled;
    EXPECT_NEAR(cents(frequencyNear(out, 44100, expected, 8192), expected), 0.0, 5.0);
    EXPECT_LT(expected, hertzOfKey(57));
}

}  // namespace
