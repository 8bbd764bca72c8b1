// The voice filters: measured sine responses against the editor's curve, the smoothing of
// cutoff jumps, the combs, modulation, and stability at every type's extremes and rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "SignalMeasure.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/VoiceFilter.h"

namespace {

using signal_measure::kTwoPi;

struct FilterRig {
    std::unique_ptr<DspContext> dsp;  // null when the filter reads a shared one
    std::unique_ptr<VoiceFilter> filter = std::make_unique<VoiceFilter>();
    uint8_t switches[2] = {1, 0};  // active, type

    explicit FilterRig(int type, float rate = 44100.0f) : dsp(std::make_unique<DspContext>()) {
        dsp->setSampleRate(rate);
        filter->setDspContext(dsp.get());
        start(type);
    }
    // A filter that reads the given context, as an engine's voices all read the engine's.
    FilterRig(int type, const DspContext& shared) {
        filter->setDspContext(&shared);
        start(type);
    }
    void start(int type, bool active = true) {
        switches[0] = active ? 1 : 0;
        switches[1] = static_cast<uint8_t>(type);
        filter->init(&switches[1]);
    }
    // Runs a signal through in 16-sample blocks with fixed controls.
    std::vector<float> run(const std::vector<float>& input, float cutoff, float resonance, float amount = 0.0f) {
        std::vector<float> out(input.size());
        for (size_t i = 0; i + 16 <= input.size(); i += 16) {
            float control[3] = {cutoff, resonance, amount};
            filter->process(input.data() + i, out.data() + i, control);
        }
        return out;
    }
};

std::vector<float> sine(double frequency, double rate, size_t count, double amplitude) {
    std::vector<float> s(count);
    for (size_t i = 0; i < count; ++i) s[i] = static_cast<float>(amplitude * std::sin(kTwoPi * frequency * i / rate));
    return s;
}

// Amplitude of the frequency component of out[from..] over a whole number of periods.
double amplitudeAt(const std::vector<float>& out, size_t from, double frequency, double rate) {
    const double period = rate / frequency;
    const size_t cycles = std::max<size_t>(1, static_cast<size_t>((out.size() - from) / period));
    const size_t count = static_cast<size_t>(cycles * period);
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double phase = kTwoPi * frequency * (from + i) / rate;
        re += out[from + i] * std::cos(phase);
        im += out[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / count;
}

// A small sine's gain through a filter of the type in dB, after 1/settleParts of a second to settle,
// over 1/measureParts of a second.
double sineGainDb(int type, double rate, double frequency, float cutoffValue, float resonance, int settleParts,
                  int measureParts) {
    FilterRig rig(type, static_cast<float>(rate));
    const size_t settle = static_cast<size_t>(rate / settleParts), measure = static_cast<size_t>(rate / measureParts);
    const double amplitude = 1e-3;
    const auto out =
        rig.run(sine(frequency, rate, (settle + measure) / 16 * 16, amplitude), 2 * cutoffValue - 1, resonance);
    return 20.0 * std::log10(amplitudeAt(out, settle, frequency, rate) / amplitude);
}

struct ResponseCase {
    int type;
    float cutoffValue;
    float resonance;  // the resonance curve's value, which the voice passes on unchanged
};

class FilterResponse : public ::testing::TestWithParam<ResponseCase> {};

// The sound (state-variable and biquad forms) and the editor's curve are the same filter
// wherever the curve's damping floor does not apply.
TEST_P(FilterResponse, MeasuredSineGainsMatchTheCurve) {
    const ResponseCase& p = GetParam();
    constexpr int kPoints = 48;
    float curve[kPoints];
    VoiceFilter::getFilterResponse(p.type, p.cutoffValue, p.resonance, curve, kPoints);
    const double rate = 44100.0;
    double theta = 0.0007123793;
    const double ratio = std::pow(2000.0, 1.0 / kPoints);
    int compared = 0;
    for (int i = 0; i < kPoints; ++i, theta *= ratio) {
        const double frequency = theta * rate / kTwoPi;
        if (i % 3 != 0 || frequency < 30.0) continue;
        FilterRig rig(p.type);
        const size_t settle = 44100, measure = static_cast<size_t>(std::max(8192.0, 20 * rate / frequency));
        const double amplitude = 1e-3;
        const auto out = rig.run(sine(frequency, rate, (settle + measure) / 16 * 16, amplitude), 2 * p.cutoffValue - 1,
                                 p.resonance);
        const double measuredDb = 20.0 * std::log10(amplitudeAt(out, settle, frequency, rate) / amplitude);
        const double curveDb = 20.0 * curve[i];
        if (curveDb < -70.0) {
            EXPECT_LT(measuredDb, -60.0) << "at " << frequency << " Hz";
        } else {
            EXPECT_NEAR(measuredDb, curveDb, curveDb < -40.0 ? 1.0 : 0.05) << "at " << frequency << " Hz";
        }
        ++compared;
    }
    EXPECT_GT(compared, 8);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, FilterResponse,
    ::testing::Values(ResponseCase{0, 0.5f, -1.0f}, ResponseCase{1, 0.5f, -1.0f}, ResponseCase{1, 0.75f, 0.5f},
                      ResponseCase{0, 0.3f, 0.72395f}, ResponseCase{2, 0.6f, 0.0f}, ResponseCase{3, 0.4f, 0.72395f},
                      ResponseCase{4, 0.45f, 0.0f}, ResponseCase{5, 0.7f, 0.5f}, ResponseCase{6, 0.55f, -0.5f},
                      ResponseCase{7, 0.35f, 0.0f}, ResponseCase{1, 1.0f, -1.0f}, ResponseCase{5, 0.0f, 0.8f}),
    [](const auto& info) {
        return "Type" + std::to_string(info.param.type) + "_" + std::to_string(info.index);
    });

// Programs are voiced at 44.1 kHz: at any other rate each type keeps that rate's response
// through the audible range (the resonance where the reference has it, the same slopes).
class FilterAtOtherRates : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(FilterAtOtherRates, SineGainsMatchTheReferenceRate) {
    const ResponseCase& p = GetParam();
    const auto gainDb = [&](double rate, double frequency) {
        return sineGainDb(p.type, rate, frequency, p.cutoffValue, p.resonance, 2, 5);
    };
    for (double frequency : {60.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 3000.0, 4000.0}) {
        const double reference = gainDb(44100.0, frequency);
        if (reference < -40.0) continue;
        for (double rate : {48000.0, 96000.0, 192000.0})
            EXPECT_NEAR(gainDb(rate, frequency), reference, 0.75) << frequency << " Hz at " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    StateVariableTypes, FilterAtOtherRates,
    ::testing::Values(ResponseCase{0, 0.5f, -1.0f}, ResponseCase{1, 0.75f, 0.5f}, ResponseCase{0, 0.8f, 0.0f},
                      ResponseCase{0, 0.3f, 0.72395f}, ResponseCase{2, 0.6f, 0.0f}, ResponseCase{3, 0.4f, 0.72395f},
                      ResponseCase{4, 0.45f, 0.0f}, ResponseCase{5, 0.7f, 0.5f}, ResponseCase{1, 0.9f, -0.5f},
                      ResponseCase{6, 0.55f, -0.5f},
                      // high cutoffs, where the passes' numerators must follow their poles
                      ResponseCase{4, 0.7f, 0.0f}, ResponseCase{5, 0.787f, 0.0f}, ResponseCase{3, 0.787f, 0.0f}),
    [](const auto& info) {
        return "Type" + std::to_string(info.param.type) + "_" + std::to_string(info.index);
    });

// The low and band passes fall to nothing at 44.1 kHz's Nyquist frequency (the 24 dB forms
// twice over); at higher rates they keep that fall through the top octave, so a program is no
// brighter there than at 44.1 kHz, and a wide-open low pass is no darker.
struct TopOctaveCase {
    int type;
    float cutoffValue;
    float resonance;
    double at12k;  // allowed difference at 12 kHz: more where a resonance above 8 kHz sits higher
};

class FilterTopOctave : public ::testing::TestWithParam<TopOctaveCase> {};

TEST_P(FilterTopOctave, GainsAt8To16kHzFollowTheReferenceRate) {
    const TopOctaveCase& p = GetParam();
    const auto gainDb = [&](double rate, double frequency) {
        return sineGainDb(p.type, rate, frequency, p.cutoffValue, p.resonance, 4, 10);
    };
    for (double frequency : {8000.0, 12000.0, 16000.0}) {
        const double reference = gainDb(44100.0, frequency);
        const double allowed = frequency == 8000.0 ? 0.5 : frequency == 16000.0 ? 1.0 : p.at12k;
        for (double rate : {48000.0, 88200.0, 96000.0, 192000.0})
            EXPECT_NEAR(gainDb(rate, frequency), reference, allowed) << frequency << " Hz at " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwelveDecibelPasses, FilterTopOctave,
    ::testing::Values(TopOctaveCase{1, 0.6f, 0.0f, 3.0}, TopOctaveCase{1, 0.8f, -0.5f, 3.0},
                      TopOctaveCase{1, 0.9f, 0.5f, 4.5}, TopOctaveCase{1, 1.0f, -1.0f, 1.0},
                      TopOctaveCase{3, 0.6f, 0.0f, 1.5}, TopOctaveCase{3, 0.8f, 0.5f, 1.5},
                      TopOctaveCase{3, 0.9f, 0.0f, 1.5}),
    [](const auto& info) {
        return "Type" + std::to_string(info.param.type) + "_" + std::to_string(info.index);
    });

// Where the 24 dB forms are loud enough at 12 kHz to matter.
INSTANTIATE_TEST_SUITE_P(
    TwentyFourDecibelPasses, FilterTopOctave,
    ::testing::Values(TopOctaveCase{0, 0.85f, 0.0f, 4.0}, TopOctaveCase{0, 0.85f, -1.0f, 1.5},
                      TopOctaveCase{0, 1.0f, -1.0f, 1.0}, TopOctaveCase{2, 0.6f, 0.0f, 3.0},
                      TopOctaveCase{2, 0.75f, 0.3f, 3.0}, TopOctaveCase{2, 0.85f, 0.0f, 1.5}),
    [](const auto& info) {
        return "Type" + std::to_string(info.param.type) + "_" + std::to_string(info.index);
    });

TEST(VoiceFilter, LowPassAtFullCutoffAndNoResonancePassesLowFrequenciesAtUnity) {
    FilterRig rig(1);
    const auto out = rig.run(std::vector<float>(4096, 0.25f), 1.0f, -1.0f);
    EXPECT_NEAR(out.back(), 0.25f, 1e-5f);
    const auto tone = rig.run(sine(100.0, 44100.0, 44100, 0.1), 1.0f, -1.0f);
    EXPECT_NEAR(amplitudeAt(tone, 22050, 100.0, 44100.0), 0.1, 1e-3);
}

TEST(VoiceFilter, FullResonanceSelfOscillatesWithinTheSaturation) {
    FilterRig rig(1);
    std::vector<float> input(44100, 0.0f);
    input[0] = 0.01f;
    const auto out = rig.run(input, 0.0f, 1.0f);
    float peak = 0.0f;
    for (size_t i = 22050; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 0.1f) << "a self-oscillating filter keeps ringing";
    EXPECT_LE(std::fabs(rig.filter->band), 0.76980036f);
}

TEST(VoiceFilter, CutoffJumpsAreImmediateOnTheFirstBlockAndSmoothedAfter) {
    FilterRig rig(1);
    float block[16] = {};
    float control[3] = {1.0f, 0.0f, 0.0f};
    rig.filter->process(block, block, control);
    EXPECT_EQ(rig.filter->cutoff, 1.0f);
    int blocks = 0;
    while (rig.filter->cutoff != -1.0f && blocks < 1000) {
        float jump[3] = {-1.0f, 0.0f, 0.0f};
        rig.filter->process(block, block, jump);
        ++blocks;
        if (blocks == 1) {
            EXPECT_FLOAT_EQ(rig.filter->cutoff, 0.9f);
        }
    }
    // 2 x 0.95^n falls below 0.01 after 104 blocks; the last step lands exactly.
    EXPECT_EQ(blocks, 105);
}

// A note's filter envelope that rises in 0.7 ms and falls back in 3 ms (each block sees the
// level at its end, as the voice's envelopes give it): the cutoff the filter takes in its first
// blocks decides where the glide starts, so it must be the one from the same moment at every rate.
TEST(VoiceFilter, AFastEnvelopeGlidesAlikeAtEveryRate) {
    // The mean cutoff over the note's first milliseconds.
    const auto meanCutoffs = [](float rate, const std::vector<double>& spans) {
        FilterRig rig(1, rate);
        float block[16] = {};
        std::vector<double> means;
        double sum = 0.0;
        for (int b = 0; means.size() < spans.size(); ++b) {
            const double end = (b + 1) * 16.0 / rate;
            const double level = end < 0.0007 ? end / 0.0007 : std::exp(-(end - 0.0007) / 0.003);
            float control[3] = {static_cast<float>(-0.5 + 0.8 * level), 0.0f, 0.0f};
            rig.filter->process(block, block, control);
            sum += rig.filter->cutoff;
            if (end >= spans[means.size()]) means.push_back(sum / (b + 1));
        }
        return means;
    };
    const std::vector<double> spans = {0.005, 0.01, 0.02};
    const auto reference = meanCutoffs(44100.0f, spans);
    for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        const auto other = meanCutoffs(rate, spans);
        for (size_t k = 0; k < spans.size(); ++k)
            EXPECT_NEAR(other[k], reference[k], 0.04) << "first " << spans[k] * 1000 << " ms at " << rate << " Hz";
    }
}

TEST(VoiceFilter, AGlideEndsAtTheSameTimeAtEveryRate) {
    // The cutoff jumps at 1 ms, then holds or settles as an envelope's decay does; the glide
    // that follows ends (the cutoff takes its target) when it does at 44.1 kHz.
    struct Case {
        const char* name;
        double decay;  // seconds; 0 holds
    };
    const Case cases[] = {{"held", 0.0}, {"settling over 5 ms", 0.005}, {"settling over 20 ms", 0.02}};
    const auto glideEnd = [](float rate, double decay) {
        FilterRig rig(1, rate);
        float block[16] = {};
        for (int b = 0; b < 20000; ++b) {
            const double end = (b + 1) * 16.0 / rate;
            const double since = end - 0.001;
            const double target = since < 0.0 ? -0.4 : decay > 0.0 ? 0.2 + 0.3 * std::exp(-since / decay) : 0.5;
            float control[3] = {static_cast<float>(target), 0.0f, 0.0f};
            rig.filter->process(block, block, control);
            if (since > 0.0 && rig.filter->cutoff == control[0]) return end;
        }
        return -1.0;
    };
    for (const Case& c : cases) {
        const double reference = glideEnd(44100.0f, c.decay);
        ASSERT_GT(reference, 0.002) << c.name;
        for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f})
            EXPECT_NEAR(glideEnd(rate, c.decay), reference, 0.0005) << c.name << " at " << rate << " Hz";
    }
}

TEST(VoiceFilter, AGlideStartsFromTheTargetAtTheEndOfTheFirstBlock) {
    // The cutoff rises through the note's first 16 samples at 44.1 kHz and on; at every rate
    // the glide starts from where the rise stood at their end, not a block earlier or later.
    const auto cutoffsAt = [](float rate, const std::vector<double>& times) {
        FilterRig rig(1, rate);
        float block[16] = {};
        std::vector<double> cutoffs;
        double before = 0.0, beforeEnd = 0.0;
        for (int b = 0; cutoffs.size() < times.size(); ++b) {
            const double end = (b + 1) * 16.0 / rate;
            float control[3] = {static_cast<float>(std::min(0.5, -0.5 + end / 0.0006)), 0.0f, 0.0f};
            rig.filter->process(block, block, control);
            while (cutoffs.size() < times.size() && end >= times[cutoffs.size()]) {
                const double t = times[cutoffs.size()];  // between two updates: interpolated
                cutoffs.push_back(before + (rig.filter->cutoff - before) * (t - beforeEnd) / (end - beforeEnd));
            }
            before = rig.filter->cutoff;
            beforeEnd = end;
        }
        return cutoffs;
    };
    const std::vector<double> times = {0.001, 0.002, 0.004};
    const auto reference = cutoffsAt(44100.0f, times);
    for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        const auto other = cutoffsAt(rate, times);
        for (size_t k = 0; k < times.size(); ++k)
            EXPECT_NEAR(other[k], reference[k], 0.015) << times[k] * 1000 << " ms at " << rate << " Hz";
    }
}

TEST(VoiceFilter, ControlsAreClampedInPlace) {
    FilterRig rig(1);
    float block[16] = {};
    float control[3] = {3.0f, -7.0f, 0.5f};
    rig.filter->process(block, block, control);
    EXPECT_EQ(control[0], 1.0f);
    EXPECT_EQ(control[1], -1.0f);
    float bad[3] = {NAN, NAN, NAN};
    rig.filter->process(block, block, bad);
    for (float v : block) EXPECT_TRUE(std::isfinite(v));
}

TEST(VoiceFilter, AnUnchangedFilterRecomputesAfterInit) {
    // A fresh filter whose first controls equal the (zero) cache must still get coefficients.
    FilterRig rig(1);
    const auto out = rig.run(std::vector<float>(4096, 0.5f), 0.0f, 0.0f);
    EXPECT_NEAR(out.back(), 0.5f, 1e-3f);
}

// At 44 kHz and cutoff 0 the comb delay is exactly 50 samples.
TEST(VoiceFilter, CombsEchoAtTheirDelayWithOppositeSigns) {
    for (int type : {8, 9}) {
        FilterRig rig(type, 44000.0f);
        std::vector<float> input(1024, 0.0f);
        input[0] = 0.5f;
        const auto out = rig.run(input, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ(out[0], 0.5f);
        EXPECT_NEAR(out[50], type == 8 ? 0.5f : -0.5f, 1e-6f) << type;
        EXPECT_NEAR(out[49], 0.0f, 1e-6f);
    }
}

// The comb (type 8) at 880 Hz plucked by one sample, for 0.15 s.
std::vector<float> combPluck(float rate, float resonance) {
    FilterRig rig(8, rate);
    std::vector<float> input(static_cast<size_t>(rate * 0.15) / 16 * 16, 0.0f);
    input[0] = 0.5f;
    return rig.run(input, 0.0f, resonance);
}

// dB a frequency of the pluck loses from the 40 ms window at 20 ms to the one at `later`
// seconds (by default 100 ms).
double combFadeDb(const std::vector<float>& out, float rate, double frequency, double later = 0.1) {
    const auto level = [&](double from) {
        const std::vector<float> window(out.begin() + static_cast<long>(from * rate),
                                        out.begin() + static_cast<long>((from + 0.04) * rate));
        return 20.0 * std::log10(amplitudeAt(window, 0, frequency, rate));
    };
    return level(0.02) - level(later);
}

// A pluck: the loop's interpolation at 44.1 kHz damps the upper harmonics on every pass, which
// sets how bright the comb rings and how soon it dulls. Above that rate each harmonic must fade
// as fast in seconds as there (the interpolation of a finer grid would barely damp them).
TEST(VoiceFilter, CombHarmonicsFadeAsAt44100AtHigherRates) {
    // dB lost by harmonics 1 and 6 of 880 Hz from the 20-60 ms window to the 100-140 ms one
    // (about 1.3 and 18 dB at 44.1 kHz; a whole-sample grid at 96 kHz lost 1.3 and 4).
    const auto fades = [](float rate) {
        const auto out = combPluck(rate, 0.9f);
        return std::pair{combFadeDb(out, rate, 880.0), combFadeDb(out, rate, 5280.0)};
    };
    const auto reference = fades(44100.0f);
    EXPECT_GT(reference.second, reference.first + 10.0) << "the sixth harmonic fades faster";
    for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        const auto [first, sixth] = fades(rate);
        EXPECT_NEAR(sixth - first, reference.second - reference.first, 4.0) << rate;
    }
}

// Each harmonic of the pluck up to 6 kHz fades by as much in the same time at any rate: the
// reads between the grid's samples that stand in for the 44.1 kHz taps must not damp it further
// on every pass (a cubic read at 48 kHz took 6 dB more off the seventh in these 80 ms; beyond it
// the harmonics have faded by 30 dB and more, into the other harmonics' leakage).
TEST(VoiceFilter, EachCombHarmonicFadesAsAt44100) {
    const auto fades = [](float rate) {
        const auto out = combPluck(rate, 0.97f);
        std::vector<double> fade;
        for (int harmonic = 1; harmonic <= 7; ++harmonic) fade.push_back(combFadeDb(out, rate, 880.0 * harmonic));
        return fade;
    };
    const auto reference = fades(44100.0f);
    for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        const auto fade = fades(rate);
        for (size_t h = 0; h < fade.size(); ++h)
            EXPECT_NEAR(fade[h], reference[h], 1.5) << "harmonic " << h + 1 << " at " << rate << " Hz";
    }
}

// A low, long-ringing pluck (220 Hz, as a keyboard plays it): over the 400 ms from one window
// to the other the positive comb's direct-current filter lifts every pass a little at 44.1 kHz,
// less at a finer grid, and a harmonic that fades by a dB more there makes a program's held
// sound and its tail quieter.
TEST(VoiceFilter, ThePositiveCombsLowPluckFadesAsAt44100) {
    const auto fades = [](float rate) {
        FilterRig rig(8, rate);
        std::vector<float> input(static_cast<size_t>(rate * 0.5) / 16 * 16, 0.0f);
        input[0] = 0.5f;
        const float cutoff = static_cast<float>(-std::log(4.0) / std::log(40.317474365234375));  // 220 Hz
        const auto out = rig.run(input, cutoff, 0.9f);
        std::vector<double> fade;
        for (int harmonic = 1; harmonic <= 4; ++harmonic) fade.push_back(combFadeDb(out, rate, 220.0 * harmonic, 0.42));
        return fade;
    };
    const auto reference = fades(44100.0f);
    for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        const auto fade = fades(rate);
        for (size_t h = 0; h < fade.size(); ++h)
            EXPECT_NEAR(fade[h], reference[h], 0.4) << "harmonic " << h + 1 << " at " << rate << " Hz";
    }
}

TEST(VoiceFilter, PositiveCombAtFullResonanceSustainsItsPeriod) {
    FilterRig rig(8, 88000.0f);
    std::vector<float> input(88000, 0.0f);
    for (int i = 0; i < 100; ++i) input[i] = static_cast<float>(std::sin(kTwoPi * i / 100.0) * 0.5);
    const auto out = rig.run(input, 0.0f, 1.0f);
    // One second later the 880 Hz tone is still there, repeating every 100 samples.
    const double level = amplitudeAt(out, 80000, 880.0, 88000.0);
    EXPECT_GT(level, 0.1);
    double same = 0.0, energy = 0.0;
    for (size_t i = 86000; i < 87000; ++i) {
        same += out[i] * out[i + 100];
        energy += out[i] * out[i];
    }
    EXPECT_GT(same / energy, 0.95);
}

TEST(VoiceFilter, NegativeCombAtFullResonanceWithAnIntegerDelayStaysBounded) {
    // A tone at the comb's first pole (rate / 2D) adds up every period at loop gain 1.
    FilterRig rig(9, 88000.0f);
    const auto out = rig.run(sine(440.0, 88000.0, 88000 * 10, 0.5), 0.0f, 1.0f);
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LE(peak, 1.5f);
}

TEST(VoiceFilter, TypesAboveElevenAndSwitchedOffFiltersPassTheSignal) {
    const auto input = sine(3000.0, 44100.0, 512, 0.3);
    for (int type : {12, 200}) {
        FilterRig rig(type);
        EXPECT_EQ(rig.filter->mode, VoiceFilter::kBypass);
        EXPECT_EQ(rig.run(input, -1.0f, 0.0f), input);
    }
    FilterRig off(0);
    off.start(0, false);
    EXPECT_EQ(off.run(input, -1.0f, 0.0f), input);
    for (int type : {10, 11}) EXPECT_EQ(FilterRig(type).filter->mode, VoiceFilter::kCombAlt);
}

TEST(VoiceFilter, TypeTableGivesModeAndSlope) {
    const uint64_t modes[10] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    for (int type = 0; type < 10; ++type) {
        FilterRig rig(type);
        EXPECT_EQ(rig.filter->mode, modes[type]) << type;
        EXPECT_EQ(rig.filter->steep, type % 2 == 0) << type;
    }
}

TEST(VoiceFilter, ControlRateModulationUsesOneCoefficientForTheBlock) {
    // A control value read with stride 0 acts exactly as an audio buffer holding it 16 times.
    const auto input = sine(2000.0, 44100.0, 4096, 0.2);
    const float value = 0.3f;
    std::vector<float> outputs[2];
    for (int stride = 0; stride < 2; ++stride) {
        FilterRig rig(0);
        float source[16];
        std::fill(source, source + 16, value);
        rig.filter->modSource = source;
        rig.filter->modStride = stride;
        rig.filter->modOn = true;
        outputs[stride] = rig.run(input, -0.2f, 0.0f, 0.8f);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(VoiceFilter, ModulationOpensTheCutoff) {
    const auto input = sine(4000.0, 44100.0, 16384, 0.1);
    double levels[2];
    for (int i = 0; i < 2; ++i) {
        FilterRig rig(1);
        float source = i == 0 ? 0.0f : 1.0f;
        rig.filter->modSource = &source;
        rig.filter->modStride = 0;
        rig.filter->modOn = true;
        const auto out = rig.run(input, -0.5f, 0.0f, 1.0f);
        levels[i] = amplitudeAt(out, 8192, 4000.0, 44100.0);
    }
    EXPECT_GT(levels[1], 10.0 * levels[0]);
}

TEST(VoiceFilter, ProcessCountMatchesBlocksAndGainScalesTheSecondStage) {
    const auto input = sine(200.0, 44100.0, 4096, 0.2);
    FilterRig blocks(0), whole(0);
    const auto expected = blocks.run(input, 0.2f, 0.3f);
    std::vector<float> buffer = input;
    float control[3] = {0.2f, 0.3f, 0.0f};
    whole.filter->processCount(buffer.data(), buffer.data(), control, static_cast<int32_t>(buffer.size()));
    for (size_t i = 0; i < buffer.size(); ++i) ASSERT_NEAR(buffer[i], expected[i], 1e-6f) << i;

    // setGain changes the level at once and keeps the cutoff: no drop-out and slow reopening.
    FilterRig drive(0);
    std::vector<float> a = input;
    drive.filter->processCount(a.data(), a.data(), control, static_cast<int32_t>(a.size()));
    drive.filter->setGain(2.0f);
    std::vector<float> b = input;
    drive.filter->processCount(b.data(), b.data(), control, static_cast<int32_t>(b.size()));
    EXPECT_EQ(drive.filter->cutoff, 0.2f);
    EXPECT_NEAR(amplitudeAt(b, 0, 200.0, 44100.0), 2.0 * amplitudeAt(a, 2048, 200.0, 44100.0), 0.01);
}

// Above 44.1 kHz the low and band passes shape whole blocks by a path of their own, and parts
// of a block by the general one: a run cut into odd parts, which mixes both and carries the
// history from one to the other, gives what whole blocks give, at every tap spacing.
TEST(VoiceFilter, RunsCutIntoPartsMatchWholeBlocksAtEveryTapSpacing) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> input(1600);
    for (float& x : input) x = noise(random);
    const int32_t parts[] = {5, 16, 11, 3, 16, 29, 1, 16, 15, 48, 7, 2, 33};
    for (float rate : {48000.0f, 96000.0f, 132300.0f, 192000.0f, 220500.0f, 264600.0f, 308700.0f, 352800.0f}) {
        for (int type : {0, 1, 2, 3}) {
            FilterRig blocks(type, rate), cut(type, rate);
            ASSERT_GT(blocks.dsp->filterTopSpacing, 0) << rate;
            float control[3] = {0.9f, 0.3f, 0.0f};
            std::vector<float> expected = input, actual = input;
            for (size_t i = 0; i < input.size(); i += 16)
                blocks.filter->processCount(expected.data() + i, expected.data() + i, control, 16);
            for (size_t i = 0, k = 0; i < input.size(); ++k) {
                const int32_t n = std::min<int32_t>(parts[k % std::size(parts)], int32_t(input.size() - i));
                cut.filter->processCount(actual.data() + i, actual.data() + i, control, n);
                i += size_t(n);
            }
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ(actual[i], expected[i]) << "type " << type << " at " << rate << " Hz, sample " << i;
        }
    }
}

TEST(VoiceFilter, CombCurvesAreFinite) {
    float curve[128];
    for (int type : {8, 9})
        for (float v : {0.0f, 0.5f, 1.0f})
            for (float r : {-1.0f, 0.0f, 0.9607f}) {
                VoiceFilter::getFilterResponse(type, v, r, curve, 128);
                for (float x : curve) EXPECT_TRUE(std::isfinite(x)) << type << " " << v << " " << r;
            }
    // Comb+ peaks at multiples of 2 pi, where the curve starts.
    VoiceFilter::getFilterResponse(8, 0.5f, 0.5f, curve, 128);
    EXPECT_GT(curve[0], curve[64 / 8]);
}

// How the lanes run: block by block (runLanes, runLanesPortable), or as a set that keeps the
// states between blocks (with AVX where the processor has it, or in SSE passes).
enum class LaneRun { Lanes, LanesPortable, Set, SetAvx, SetPortable };

class FilterLanes : public ::testing::TestWithParam<std::tuple<int, LaneRun, float>> {};

// One context per rate for the program's lane cases, read by all their filters: a context per
// filter (its tables worked out with MinGW's slow long-double functions) took most of these
// cases' time under Wine.
const DspContext& sharedContext(float rate) {
    static std::map<float, std::unique_ptr<DspContext>> made;
    std::unique_ptr<DspContext>& context = made[rate];
    if (!context) {
        context = std::make_unique<DspContext>();
        context->setSampleRate(rate);
    }
    return *context;
}

// The draws from -1 to 1 of a seed, kept for the program: the cases of a filter type draw the
// same sequence whatever their run and rate, and drawing took a third of a sanitized case.
class KeptDraws {
public:
    explicit KeptDraws(unsigned seed) : kept_(keptFor(seed)) {}
    float operator()() {
        if (next_ == kept_.values.size()) kept_.values.push_back(kept_.any(kept_.random));
        return kept_.values[next_++];
    }

private:
    struct Kept {
        std::mt19937 random;
        std::uniform_real_distribution<float> any{-1.0f, 1.0f};
        std::vector<float> values;
    };
    static Kept& keptFor(unsigned seed) {
        static std::map<unsigned, Kept> kept;
        const auto [at, made] = kept.try_emplace(seed);
        if (made) at->second.random.seed(seed);
        return at->second;
    }
    Kept& kept_;
    std::size_t next_ = 0;
};

// Filters of one type run side by side compute, sample for sample and bit for bit, what each
// computes alone, whatever their settings and however many share a pass; with AVX's vectors and
// AVX-512's (where the processor has them) and without, at 44.1 kHz and at a rate where the low
// and band passes shape their top octave. A set is taken apart and made again now and then, as the engine does between
// host blocks.
TEST_P(FilterLanes, LanesMatchTheFiltersAlone) {
    const auto [type, run, rate] = GetParam();
    const bool portable = run == LaneRun::LanesPortable || run == LaneRun::SetPortable;
    const bool asSet = run == LaneRun::Set || run == LaneRun::SetAvx || run == LaneRun::SetPortable;
    const auto passes = run == LaneRun::SetPortable ? VoiceFilter::LanePasses::portable
                        : run == LaneRun::SetAvx    ? VoiceFilter::LanePasses::avx
                                                    : VoiceFilter::LanePasses::widest;
    KeptDraws any(unsigned(7 + type));
    for (int count = 2; count <= VoiceFilter::kLanes; ++count) {
        std::vector<std::unique_ptr<FilterRig>> alone, lanes;
        std::vector<float> cutoffs, resonances;
        for (int j = 0; j < count; ++j) {
            alone.push_back(std::make_unique<FilterRig>(type, sharedContext(rate)));
            lanes.push_back(std::make_unique<FilterRig>(type, sharedContext(rate)));
            cutoffs.push_back(any());
            resonances.push_back(j == 0 ? 1.0f : any());  // lane 0 self-oscillates
        }
        VoiceFilter::LaneSet set;
        // The blocks' buffers are made once: allocating them per block took most of a sanitized run.
        std::vector<VoiceFilter*> filters;
        std::vector<std::vector<float>> expected(count, std::vector<float>(16)), actual(count, std::vector<float>(16));
        std::vector<float*> buffers;
        for (int j = 0; j < count; ++j) {
            filters.push_back(lanes[j]->filter.get());
            buffers.push_back(actual[j].data());
        }
        std::vector<std::array<float, 3>> laneControls(count);
        std::vector<float*> controls;
        for (auto& control : laneControls) controls.push_back(control.data());
        for (int block = 0; block < 200; ++block) {
            for (int j = 0; j < count; ++j) {
                for (int i = 0; i < 16; ++i) expected[j][i] = any() * (block < 100 ? 0.8f : 0.001f);
                actual[j] = expected[j];
                // A cutoff that moves, so the coefficients change from block to block, and for
                // odd filters rests for two blocks in three; beyond the limits now and then.
                const int moved = j % 2 == 1 ? block / 3 * 3 : block;
                const float cutoff = cutoffs[j] * 1.1f + 0.3f * std::sin(0.05f * moved);
                float control[3] = {cutoff, resonances[j], 0.0f};
                ASSERT_TRUE(alone[j]->filter->startBlock(control));
                alone[j]->filter->runBlock(expected[j].data(), expected[j].data());
                laneControls[j] = {cutoff, resonances[j], 0.0f};
                // A set's filters start together, their designs side by side.
                if (!asSet) {
                    ASSERT_TRUE(lanes[j]->filter->startBlock(laneControls[j].data()));
                }
                ASSERT_EQ(lanes[j]->filter->laneKey(), lanes[0]->filter->laneKey());
            }
            if (asSet) VoiceFilter::startLaneBlocks(filters.data(), controls.data(), count);
            for (int j = 0; j < count; ++j) ASSERT_EQ(laneControls[j][0], std::clamp(laneControls[j][0], -1.0f, 1.0f));
            if (asSet && block % 37 == 0) {
                if (block != 0) VoiceFilter::unpackLanes(set);
                set.count = count;
                std::copy(filters.begin(), filters.end(), set.filters);
                VoiceFilter::packLanes(set, passes);
            }
            if (asSet)
                VoiceFilter::runLaneSet(set, buffers.data());
            else if (portable)
                VoiceFilter::runLanesPortable(filters.data(), buffers.data(), count);
            else
                VoiceFilter::runLanes(filters.data(), buffers.data(), count);
            // A lane's block is compared whole, and sample by sample only to name where it
            // differs: an assertion per sample took a third of a sanitized run.
            for (int j = 0; j < count; ++j) {
                if (std::memcmp(actual[j].data(), expected[j].data(), 16 * sizeof(float)) == 0) continue;
                for (int i = 0; i < 16; ++i)
                    ASSERT_EQ(std::memcmp(&actual[j][i], &expected[j][i], sizeof(float)), 0)
                        << "type " << type << ", " << count << " lanes, lane " << j << ", block " << block << ", sample "
                        << i << ": " << actual[j][i] << " alone " << expected[j][i];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StateVariableTypes, FilterLanes,
                         ::testing::Combine(::testing::Range(0, 8),
                                            ::testing::Values(LaneRun::Lanes, LaneRun::LanesPortable, LaneRun::Set,
                                                              LaneRun::SetAvx, LaneRun::SetPortable),
                                            ::testing::Values(44100.0f, 96000.0f)));

// Two sets run at once (the engine's filter 2 of a block with filter 1 of the next, or two sets of
// one filter, of one type or two) compute what each filter computes alone, for every pair of
// types, with sets of one vector (whose samples are taken in turn), sets of more than eight (in
// turn where both fill one or both two AVX-512 vectors) and sets of unlike sizes, at a rate
// without and one with the top-octave shaping.
TEST(FilterLaneSetPairs, PairsMatchTheFiltersAlone) {
    struct Counts {
        int a, b;
    };
    const Counts counts[] = {{8, 8}, {2, 5}, {8, 9}, {16, 3}, {12, 16}, {9, 20}, {32, 17}, {24, 32}};
    for (const float rate : {44100.0f, 96000.0f})
        for (int typeA = 0; typeA < 8; ++typeA)
            for (int typeB = 0; typeB < 8; ++typeB)
                for (const Counts& c : counts) {
                    KeptDraws any(unsigned(100 + 8 * typeA + typeB));
                    const int types[2] = {typeA, typeB}, sizes[2] = {c.a, c.b};
                    std::vector<std::unique_ptr<FilterRig>> alone[2], lanes[2];
                    std::vector<float> cutoffs[2], resonances[2];
                    VoiceFilter::LaneSet sets[2];
                    std::vector<std::vector<float>> expected[2], actual[2];
                    std::vector<float*> buffers[2];
                    for (int k = 0; k < 2; ++k) {
                        for (int j = 0; j < sizes[k]; ++j) {
                            alone[k].push_back(std::make_unique<FilterRig>(types[k], sharedContext(rate)));
                            lanes[k].push_back(std::make_unique<FilterRig>(types[k], sharedContext(rate)));
                            cutoffs[k].push_back(any());
                            resonances[k].push_back(j == 0 ? 1.0f : any());
                            sets[k].filters[j] = lanes[k][j]->filter.get();
                        }
                        sets[k].count = sizes[k];
                        VoiceFilter::packLanes(sets[k]);
                        expected[k].assign(sizes[k], std::vector<float>(16));
                        actual[k].assign(sizes[k], std::vector<float>(16));
                        for (auto& block : actual[k]) buffers[k].push_back(block.data());
                    }
                    for (int block = 0; block < 60; ++block) {
                        for (int k = 0; k < 2; ++k)
                            for (int j = 0; j < sizes[k]; ++j) {
                                for (int i = 0; i < 16; ++i) expected[k][j][i] = any() * 0.8f;
                                actual[k][j] = expected[k][j];
                                const float cutoff = cutoffs[k][j] + 0.3f * std::sin(0.05f * (j % 2 == 1 ? block / 3 * 3 : block));
                                float control[3] = {cutoff, resonances[k][j], 0.0f};
                                ASSERT_TRUE(alone[k][j]->filter->startBlock(control));
                                alone[k][j]->filter->runBlock(expected[k][j].data(), expected[k][j].data());
                                float laneControl[3] = {cutoff, resonances[k][j], 0.0f};
                                ASSERT_TRUE(lanes[k][j]->filter->startBlock(laneControl));
                            }
                        VoiceFilter::runLaneSets(sets[0], buffers[0].data(), sets[1], buffers[1].data());
                        for (int k = 0; k < 2; ++k)
                            for (int j = 0; j < sizes[k]; ++j)
                                ASSERT_EQ(std::memcmp(actual[k][j].data(), expected[k][j].data(), 16 * sizeof(float)), 0)
                                    << "types " << typeA << " and " << typeB << ", " << c.a << " and " << c.b
                                    << " lanes, set " << k << ", lane " << j << ", block " << block << ", rate " << rate;
                    }
                    for (int k = 0; k < 2; ++k) {
                        VoiceFilter::unpackLanes(sets[k]);
                        for (int j = 0; j < sizes[k]; ++j) {
                            EXPECT_EQ(lanes[k][j]->filter->low, alone[k][j]->filter->low);
                            EXPECT_EQ(lanes[k][j]->filter->secondStage.y1, alone[k][j]->filter->secondStage.y1);
                        }
                    }
                }
}

class FilterLaneSetChanges : public ::testing::TestWithParam<std::tuple<int, float>> {};

// A set the engine keeps from one host block to the next changes a lane at a time: filters join
// as their voices start, leave with their states as their voices end, and leave without them
// when their voices start afresh (the filter's new state counts, not the set's). Every filter,
// in the set or out of it, computes bit for bit what its twin computes alone, block after block.
TEST_P(FilterLaneSetChanges, FiltersJoiningAndLeavingMatchTheFiltersAlone) {
    const auto [type, rate] = GetParam();
    constexpr int kFilters = 40;  // more than a set holds
    std::mt19937 random(11 + type);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    std::vector<std::unique_ptr<FilterRig>> alone, twins;
    std::vector<float> cutoffs;
    for (int f = 0; f < kFilters; ++f) {
        alone.push_back(std::make_unique<FilterRig>(type, sharedContext(rate)));
        twins.push_back(std::make_unique<FilterRig>(type, sharedContext(rate)));
        cutoffs.push_back(any(random));
    }
    VoiceFilter::LaneSet set;
    std::vector<int> lanes;  // the filter in each lane
    std::vector<int> laneOf(kFilters, -1);
    const auto leave = [&](int j, bool keepState) {
        laneOf[std::size_t(lanes[std::size_t(j)])] = -1;
        VoiceFilter::leaveLaneSet(set, j, keepState);
        lanes[std::size_t(j)] = lanes.back();
        lanes.pop_back();
        if (j < int(lanes.size())) laneOf[std::size_t(lanes[std::size_t(j)])] = j;
    };
    for (int block = 0; block < 400; ++block) {
        // Some filters leave, some join, some start afresh; at least two stay in the set.
        for (int f = 0; f < kFilters; ++f) {
            const int roll = int(random() % 100);
            if (roll < 3) {
                alone[std::size_t(f)]->start(type);
                twins[std::size_t(f)]->start(type);
                if (laneOf[std::size_t(f)] >= 0) leave(laneOf[std::size_t(f)], false);
            } else if (roll < 10 && laneOf[std::size_t(f)] >= 0 && lanes.size() > 2) {
                leave(laneOf[std::size_t(f)], true);
            } else if (roll < 20 && laneOf[std::size_t(f)] < 0 && lanes.size() < std::size_t(VoiceFilter::kLanes)) {
                laneOf[std::size_t(f)] = int(lanes.size());
                lanes.push_back(f);
                VoiceFilter::joinLaneSet(set, *twins[std::size_t(f)]->filter);
            }
        }
        while (lanes.size() < 2)
            for (int f = 0; f < kFilters && lanes.size() < 2; ++f)
                if (laneOf[std::size_t(f)] < 0) {
                    laneOf[std::size_t(f)] = int(lanes.size());
                    lanes.push_back(f);
                    VoiceFilter::joinLaneSet(set, *twins[std::size_t(f)]->filter);
                }
        ASSERT_EQ(set.count, int(lanes.size()));
        std::vector<std::vector<float>> expected(kFilters), actual(kFilters);
        std::vector<float*> buffers(lanes.size());
        for (int f = 0; f < kFilters; ++f) {
            for (int i = 0; i < 16; ++i) expected[std::size_t(f)].push_back(any(random) * (block % 100 < 60 ? 0.8f : 0.001f));
            actual[std::size_t(f)] = expected[std::size_t(f)];
            const float cutoff = cutoffs[std::size_t(f)] + 0.3f * std::sin(0.05f * float(f % 3 == 0 ? block / 4 * 4 : block));
            const float resonance = f == 0 ? 1.0f : 0.5f;
            float control[3] = {cutoff, resonance, 0.0f};
            ASSERT_TRUE(alone[std::size_t(f)]->filter->startBlock(control));
            alone[std::size_t(f)]->filter->runBlock(expected[std::size_t(f)].data(), expected[std::size_t(f)].data());
            float twinControl[3] = {cutoff, resonance, 0.0f};
            ASSERT_TRUE(twins[std::size_t(f)]->filter->startBlock(twinControl));
            if (laneOf[std::size_t(f)] >= 0)
                buffers[std::size_t(laneOf[std::size_t(f)])] = actual[std::size_t(f)].data();
            else
                twins[std::size_t(f)]->filter->runBlock(actual[std::size_t(f)].data(), actual[std::size_t(f)].data());
        }
        VoiceFilter::runLaneSet(set, buffers.data());
        for (int f = 0; f < kFilters; ++f)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(std::memcmp(&actual[std::size_t(f)][std::size_t(i)], &expected[std::size_t(f)][std::size_t(i)],
                                      sizeof(float)),
                          0)
                    << "type " << type << ", filter " << f << " (lane " << laneOf[std::size_t(f)] << " of " << set.count
                    << "), block " << block << ", sample " << i;
    }
}

// At 384 kHz the shaping's taps reach its whole history back.
INSTANTIATE_TEST_SUITE_P(StateVariableTypes, FilterLaneSetChanges,
                         ::testing::Combine(::testing::Range(0, 8), ::testing::Values(44100.0f, 96000.0f, 384000.0f)));

// A rate change leaves the voices playing: filters started before it do not shape their top
// octave, those started after do, and a set may hold both. While the rate is at 44.1 kHz none
// shapes, and each takes up its history again when the rate goes back up; at a rate whose taps
// lie further apart they reach inputs from before the change. Every lane computes what its twin
// computes alone, and a filter that leaves takes its history with it.
TEST(FilterLaneSet, FiltersStartedAtTwoRatesShapeAsAlone) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    for (int type : {0, 3}) {  // 24 dB low pass, 12 dB band pass
        DspContext context;
        context.setSampleRate(44100.0f);
        std::vector<std::unique_ptr<FilterRig>> alone, twins;
        for (int f = 0; f < 6; ++f) {
            if (f == 2) context.setSampleRate(96000.0f);
            alone.push_back(std::make_unique<FilterRig>(type, context));
            twins.push_back(std::make_unique<FilterRig>(type, context));
        }
        VoiceFilter::LaneSet set;
        for (const auto& twin : twins) VoiceFilter::joinLaneSet(set, *twin->filter);
        for (int block = 0; block < 60; ++block) {
            if (block == 20) context.setSampleRate(44100.0f);
            if (block == 30) context.setSampleRate(96000.0f);
            if (block == 50) context.setSampleRate(384000.0f);
            std::vector<std::vector<float>> expected(6), actual(6);
            std::vector<float*> buffers;
            for (int f = 0; f < 6; ++f) {
                for (int i = 0; i < 16; ++i) expected[std::size_t(f)].push_back(0.8f * any(random));
                actual[std::size_t(f)] = expected[std::size_t(f)];
                const float cutoff = 0.6f + 0.3f * std::sin(0.1f * float(block + f));
                float control[3] = {cutoff, 0.4f, 0.0f}, twinControl[3] = {cutoff, 0.4f, 0.0f};
                ASSERT_TRUE(alone[std::size_t(f)]->filter->startBlock(control));
                alone[std::size_t(f)]->filter->runBlock(expected[std::size_t(f)].data(), expected[std::size_t(f)].data());
                ASSERT_TRUE(twins[std::size_t(f)]->filter->startBlock(twinControl));
                if (f < set.count) buffers.push_back(actual[std::size_t(f)].data());
                else twins[std::size_t(f)]->filter->runBlock(actual[std::size_t(f)].data(), actual[std::size_t(f)].data());
            }
            VoiceFilter::runLaneSet(set, buffers.data());
            for (int f = 0; f < 6; ++f)
                ASSERT_EQ(std::memcmp(actual[std::size_t(f)].data(), expected[std::size_t(f)].data(), 16 * sizeof(float)), 0)
                    << "type " << type << ", filter " << f << ", block " << block;
            // The last lane (started at 96 kHz) leaves with its state and plays on alone.
            if (block == 40) VoiceFilter::leaveLaneSet(set, set.count - 1, true);
        }
    }
}

// What a filter's design leaves for its blocks (besides the top-octave taps).
std::array<float, 16> designOf(const VoiceFilter& f) {
    return {f.l, f.damping, f.inputGain, f.half, f.cutoff, f.resonance,
            f.biquad.a1, f.biquad.a2, f.biquad.b0, f.biquad.b1, f.biquad.b2,
            f.secondStage.a1, f.secondStage.a2, f.secondStage.b0, f.secondStage.b1, f.secondStage.b2};
}

// A set's filters start their blocks together, the designs' matches to the rate side by side (in
// AVX-512's vectors, AVX's and none, as far as the processor has them): each gets the
// coefficients it gets alone, at the reference rate, at rates that match it, and at one too low
// to match (the plain design at the rate), whether or not its controls moved, from one lane to
// more than one vector of sixteen, and more filters than a set holds.
TEST(FilterLaneSet, FiltersStartedTogetherDesignAsAlone) {
    using Passes = VoiceFilter::LanePasses;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> any(-1.2f, 1.2f);
    for (const Passes passes : {Passes::widest, Passes::avx, Passes::portable})
        for (const float rate : {16000.0f, 44100.0f, 48000.0f, 96000.0f})
            for (int type = 0; type < 8; ++type)
                for (const int count : {1, 8, 27, 40}) {
                    std::vector<std::unique_ptr<FilterRig>> alone, together;
                    std::vector<VoiceFilter*> filters;
                    for (int j = 0; j < count; ++j) {
                        alone.push_back(std::make_unique<FilterRig>(type, sharedContext(rate)));
                        together.push_back(std::make_unique<FilterRig>(type, sharedContext(rate)));
                        filters.push_back(together.back()->filter.get());
                    }
                    std::vector<std::array<float, 3>> controls(count, {0.0f, 0.0f, 0.0f});
                    std::vector<float*> controlRows;
                    for (auto& control : controls) controlRows.push_back(control.data());
                    for (int block = 0; block < 12; ++block) {
                        for (int j = 0; j < count; ++j) {
                            // Every third filter keeps its controls after the first block; every
                            // fifth self-oscillates.
                            if (block == 0 || j % 3 != 0)
                                controls[j] = {any(random), j % 5 == 0 ? 1.0f : any(random), 0.0f};
                            std::array<float, 3> control = controls[j];
                            ASSERT_TRUE(alone[j]->filter->startBlock(control.data()));
                        }
                        VoiceFilter::startLaneBlocks(filters.data(), controlRows.data(), count, passes);
                        for (int j = 0; j < count; ++j) {
                            const VoiceFilter& a = *alone[j]->filter;
                            const VoiceFilter& b = *together[j]->filter;
                            const auto first = designOf(a), second = designOf(b);
                            ASSERT_EQ(std::memcmp(first.data(), second.data(), sizeof(first)), 0)
                                << "passes " << int(passes) << ", rate " << rate << ", type " << type << ", "
                                << count << " filters, filter " << j << ", block " << block;
                            ASSERT_EQ(std::memcmp(a.topTaps(), b.topTaps(), 5 * sizeof(float)), 0);
                            ASSERT_EQ(a.coefficientsMoved, b.coefficientsMoved);
                        }
                    }
                }
}

struct ExtremeCase {
    float rate;
    int type;
};

class FilterExtremes : public ::testing::TestWithParam<ExtremeCase> {};

// Loud noise through every type at both ends of cutoff, resonance and modulation: finite and
// bounded output at every rate.
TEST_P(FilterExtremes, OutputStaysFiniteAndBounded) {
    const auto [rate, type] = GetParam();
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(static_cast<size_t>(rate / 4) / 16 * 16);
    for (float& x : input) x = noise(rng);
    for (float cutoff : {-1.0f, 1.0f})
        for (float resonance : {-1.0f, 1.0f})
            for (int modulation = 0; modulation < 3; ++modulation) {
                FilterRig rig(type, rate);
                std::vector<float> source(16);
                for (float& s : source) s = modulation == 2 ? noise(rng) : 1.0f;
                rig.filter->modSource = source.data();
                rig.filter->modStride = modulation == 2 ? 1 : 0;
                rig.filter->modOn = modulation > 0;
                const auto out = rig.run(input, cutoff, resonance, 1.0f);
                float peak = 0.0f;
                for (float v : out) {
                    ASSERT_TRUE(std::isfinite(v));
                    peak = std::max(peak, std::fabs(v));
                }
                EXPECT_LT(peak, 64.0f) << "cutoff " << cutoff << " resonance " << resonance << " mod " << modulation;
            }
}

std::vector<ExtremeCase> extremeCases() {
    std::vector<ExtremeCase> cases;
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f})
        for (int type = 0; type < 12; ++type) cases.push_back({rate, type});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndRate, FilterExtremes, ::testing::ValuesIn(extremeCases()), [](const auto& info) {
    return "Rate" + std::to_string(static_cast<int>(info.param.rate)) + "_Type" + std::to_string(info.param.type);
});

}  // namespace
