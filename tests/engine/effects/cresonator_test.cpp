// The equaliser bands: measured sine responses against getResponse for every type, the band
// gains a musician sets, value texts, parameter handling and stability up to half the rate.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "SignalMeasure.h"
#include "engine/effects/CResonator.h"

namespace {

using signal_measure::kTwoPi;

// The complex gain of out relative to a unit sine at frequency, over whole periods after from.
std::complex<double> measure(CResonator& band, double frequency, double rate, double amplitude) {
    // Half a second is discarded so that the start-up transient has faded before the gain is
    // summed.
    const size_t settle = static_cast<size_t>(rate / 2);
    const double period = rate / frequency;
    // At least 20 periods are summed, more when they fit into 8192 samples, and the length is cut
    // to a whole sample. 1000 Hz at 44100 Hz has 44.1 samples a period, so 185 periods give 8158
    // samples; 40 Hz takes the minimum of 20 periods, 22050 samples. Near-whole periods keep the
    // sine and cosine sums from leaking into each other.
    const size_t count = static_cast<size_t>(std::max<size_t>(20, static_cast<size_t>(8192 / period)) * period);
    std::vector<float> signal(settle + count);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float>(amplitude * std::sin(kTwoPi * frequency * i / rate));
    // The band runs in place in blocks of 64, the last one shorter, so its state has to carry over
    // from call to call for the sine to stay unbroken.
    for (size_t i = 0; i < signal.size(); i += 64) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(64, signal.size() - i));
        band.process(signal.data() + i, signal.data() + i, n);
    }
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count; ++i) {
        // The phase counts from the start of the signal, not of the summed part; without settle
        // the measured phase would be off by a constant.
        const double phase = kTwoPi * frequency * (settle + i) / rate;
        re += signal[settle + i] * std::sin(phase);
        im += signal[settle + i] * std::cos(phase);
    }
    // x = sin(phase) in, y = |H| sin(phase + arg H) out: re = |H| cos(arg) N/2, im = |H| sin(arg) N/2.
    return std::complex<double>(re, im) * (2.0 / count / amplitude);
}

// The frequency is in hertz, while gain and quality are the normalised 0 to 1 values. A gain g
// stands for (g - 0.5) * 40 dB, so 0.8 is +12 dB and 0.15 is -14 dB.
struct BandSetting {
    float frequency;
    float gain;
    float quality;
};

// The parameter is the filter type's number.
class ResonatorResponse : public ::testing::TestWithParam<int> {};

TEST_P(ResonatorResponse, MeasuredSineGainsMatchGetResponse) {
    const int type = GetParam();
    const BandSetting settings[] = {{1000.0f, 0.8f, 0.3f}, {150.0f, 0.15f, 0.7f}, {6000.0f, 0.5f, 0.0f},
                                    {300.0f, 0.95f, 0.9f}};
    for (float rate : {44100.0f, 96000.0f}) {
        for (const BandSetting& s : settings) {
            // Steps of 2.3 from 40 Hz give eight probes, the last near 13619 Hz, which is below
            // half of both rates.
            for (double frequency = 40.0; frequency < 18000.0; frequency *= 2.3) {
                // A new band for each probe keeps the ringing of the previous sine out of the
                // measurement.
                CResonator band;
                band.setSampleRate(rate);
                band.setType(type);
                band.setFrequencyAndQuality(s.frequency, s.quality);
                band.setParameter(CResonator::kGain, s.gain);
                const std::complex<double> expected = band.getResponse(static_cast<float>(frequency));
                // The amplitude is small because getResponse describes a linear filter, and a
                // filter that saturates departs from that at higher levels.
                const std::complex<double> measured = measure(band, frequency, rate, 1e-3);
                const double expectedDb = 20.0 * std::log10(std::abs(expected));
                const std::string where = "type " + std::to_string(type) + " at " + std::to_string(frequency) +
                                          " Hz, band " + std::to_string(s.frequency) + " rate " + std::to_string(rate);
                // Close to a zero of the response the decibel value runs towards minus infinity
                // and the phase means nothing, so the measured gain only has to lie below 1e-3,
                // which is -60 dB.
                if (expectedDb < -70.0) {
                    EXPECT_LT(std::abs(measured), 1e-3) << where;
                    continue;
                }
                // Between -70 and -40 dB little of the sine is left and rounding weighs more,
                // hence the wider tolerance.
                EXPECT_NEAR(20.0 * std::log10(std::abs(measured)), expectedDb, expectedDb < -40.0 ? 0.5 : 0.02)
                    << where;
                if (expectedDb > -40.0) {
                    // The remainder brings the difference into -pi to pi, so that 3.14 against
                    // -3.14 counts as about -0.003 and not as a full turn.
                    EXPECT_NEAR(std::remainder(std::arg(measured) - std::arg(expected), kTwoPi), 0.0, 0.01) << where;
                }
            }
        }
    }
}

// Range leaves out its end, so the types run from 0 to kTypeCount - 1 and an added type is tested
// as soon as the count grows.
INSTANTIATE_TEST_SUITE_P(EveryType, ResonatorResponse, ::testing::Range(0, CResonator::kTypeCount));

// Makes a band with the limits that kNormalisedFrequency is mapped onto. The sample rate stays as
// constructed, and BandGain measures such a band at 44100 Hz.
CResonator equaliserBand(int type, float lower, float upper) {
    CResonator band;
    band.setFrequencyRange(lower, upper);
    band.setType(type);
    return band;
}

TEST(CResonator, BandsAtZeroDecibelsPassTheSignalUnchanged) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(4096);
    for (float& x : input) x = noise(rng);
    for (int type : {CResonator::kLowShelf, CResonator::kHighShelf, CResonator::kPeak}) {
        for (float quality : {0.0f, 0.5f, 0.99f}) {
            CResonator band = equaliserBand(type, 20.0f, 20000.0f);
            // The mapping is geometric: 0.4 between 20 and 20000 Hz is 20 * 1000^0.4, about 317
            // Hz.
            band.setParameter(CResonator::kNormalisedFrequency, 0.4f);
            band.setParameter(CResonator::kQuality, quality);
            // Gain 0.5 is the neutral point, (0.5 - 0.5) * 40 = 0 dB.
            band.setParameter(CResonator::kGain, 0.5f);
            std::vector<float> out(input.size());
            // The output goes to its own buffer because the input is compared afterwards and used
            // again for the next band.
            band.process(input.data(), out.data(), static_cast<int32_t>(input.size()));
            for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(out[i], input[i], 1e-4f) << type << " " << i;
        }
    }
}

// The expected decibels follow (gain - 0.5) * 40: 127/128 gives 0.4921875 * 40 = 19.6875.
struct GainCase {
    int type;
    float gain;
    double decibels;
};

class BandGain : public ::testing::TestWithParam<GainCase> {};

// Gain 0 cuts 20 dB, 127/128 boosts 19.69 dB, and the top byte 127 as the engine passes it
// (0.99606) boosts 19.84 dB: at the peak's frequency, deep in a shelf.
TEST_P(BandGain, ReachesItsDecibelsWhereTheBandActs) {
    const GainCase& p = GetParam();
    CResonator band = equaliserBand(p.type, 20.0f, 20000.0f);
    band.setFrequencyAndQuality(1000.0f, 0.3f);
    band.setParameter(CResonator::kGain, p.gain);
    // A shelf reaches its full gain only far from its 1000 Hz corner, so the low shelf is probed
    // at 10 Hz and the high shelf at 21000 Hz, still below half of 44100 Hz.
    const float probe = p.type == CResonator::kPeak ? 1000.0f : p.type == CResonator::kLowShelf ? 10.0f : 21000.0f;
    EXPECT_NEAR(20.0 * std::log10(std::abs(band.getResponse(probe))), p.decibels, 0.05);
    // The same gain is checked on processed samples, with twice the tolerance of the computed
    // response.
    EXPECT_NEAR(20.0 * std::log10(std::abs(measure(band, probe, 44100.0, 1e-3))), p.decibels, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    PeakAndShelves, BandGain,
    ::testing::Values(GainCase{CResonator::kPeak, 0.0f, -20.0}, GainCase{CResonator::kPeak, 127.0f / 128.0f, 19.6875},
                      GainCase{CResonator::kPeak, 0.99606f, 19.8424}, GainCase{CResonator::kLowShelf, 0.0f, -20.0},
                      GainCase{CResonator::kLowShelf, 0.99606f, 19.8424},
                      GainCase{CResonator::kHighShelf, 0.0f, -20.0},
                      GainCase{CResonator::kHighShelf, 127.0f / 128.0f, 19.6875}));

TEST(CResonator, PeakResponseAtItsFrequencyIsVOrItsInverse) {
    for (float gain : {0.1f, 0.3f, 0.7f, 0.9f}) {
        for (float quality : {0.0f, 0.8f}) {
            CResonator band = equaliserBand(CResonator::kPeak, 20.0f, 20000.0f);
            band.setFrequencyAndQuality(2500.0f, quality);
            band.setParameter(CResonator::kGain, gain);
            // v is the linear size of the gain whatever its sign: gain 0.1 is -16 dB, so v is
            // about 6.31 and the cut is expected at 1/v, about 0.158. The quality must not change
            // the value at the centre.
            const double v = std::pow(10.0, std::fabs((gain - 0.5) * 40.0) / 20.0);
            EXPECT_NEAR(std::abs(band.getResponse(2500.0f)), gain > 0.5f ? v : 1.0 / v, 1e-3 * v);
        }
    }
}

TEST(CResonator, ValueTexts) {
    // The texts are made from the value passed in, not from the band's own settings; the gain, for
    // one, is not set here at all.
    CResonator band = equaliserBand(CResonator::kPeak, 20.0f, 20000.0f);
    char text[CResonator::kTextSize];
    band.getParameterText(CResonator::kGain, 1.0f, text);
    EXPECT_STREQ(text, "20.00 dB");
    band.getParameterText(CResonator::kGain, 0.5f, text);
    EXPECT_STREQ(text, " 0.00 dB");
    band.getParameterText(CResonator::kNormalisedFrequency, 1.0f, text);
    EXPECT_STREQ(text, "20000.00 Hz");
    band.getParameterText(CResonator::kFrequency, 440.0f, text);
    EXPECT_STREQ(text, "440.00 Hz");
    band.getParameterText(CResonator::kQuality, 0.0f, text);
    EXPECT_STREQ(text, "0.71%");
    // The quality text depends on the type: the same 0 reads 0.71 on a peak but 0.00 on a low
    // pass.
    band.setType(CResonator::kLowPass);
    band.getParameterText(CResonator::kQuality, 0.0f, text);
    EXPECT_STREQ(text, "0.00%");
    band.getParameterText(CResonator::kQuality, 0.5f, text);
    EXPECT_STREQ(text, "50.00%");
    // kType has no text, and the buffer must then keep what it held.
    std::snprintf(text, sizeof text, "untouched");
    band.getParameterText(CResonator::kType, 3.0f, text);
    EXPECT_STREQ(text, "untouched");
    // A short buffer is cut, never overrun.
    char small[4] = {'x', 'x', 'x', 'x'};
    // A size of 3 leaves room for two characters and the terminator; the fourth element shows
    // whether anything was written beyond it.
    band.getParameterText(CResonator::kFrequency, 12345.0f, small, 3);
    EXPECT_STREQ(small, "12");
    EXPECT_EQ(small[3], 'x');
}

TEST(CResonator, QualityRangeOfTheDesigns) {
    CResonator band = equaliserBand(CResonator::kPeak, 20.0f, 20000.0f);
    char text[CResonator::kTextSize];
    band.getParameterText(CResonator::kQuality, 127.0f / 128.0f, text);
    // stof reads the leading number and stops at the unit. The scale is steep at its top: a step
    // of about 0.004 in the value takes the quality from 39.9 to 50.9.
    EXPECT_NEAR(std::stof(text), 39.9, 0.1);
    band.getParameterText(CResonator::kQuality, 0.99606f, text);
    EXPECT_NEAR(std::stof(text), 50.9, 0.1);
}

TEST(CResonator, ParameterHandling) {
    CResonator band;
    struct {
        float value;
        int type;
    } const types[] = {{3.4f, 3}, {3.5f, 4}, {20.0f, 14}, {-3.0f, 0}, {14.49f, 14}};
    // Types given as floats are rounded to the nearest number and held within 0 to 14; setType
    // holds its integers to the same limits.
    for (const auto& t : types) {
        band.setParameter(CResonator::kType, t.value);
        EXPECT_EQ(band.getType(), t.type) << t.value;
    }
    band.setType(-5);
    EXPECT_EQ(band.getType(), 0);
    band.setType(99);
    EXPECT_EQ(band.getType(), 14);

    band.setFrequencyRange(10.0f, 1000.0f);
    // Halfway is the geometric mean, 10 * 100^0.5 = 100 Hz, and not the arithmetic 505 Hz.
    band.setParameter(CResonator::kNormalisedFrequency, 0.5f);
    EXPECT_NEAR(band.getFrequency(), 100.0f, 1e-3f);
    EXPECT_NEAR(band.getParameter(CResonator::kNormalisedFrequency), 0.5f, 1e-6f);
    EXPECT_NEAR(band.fromDisplayValue(CResonator::kFrequency, 100.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(band.toDisplayValue(CResonator::kNormalisedFrequency, 1.0f), 1000.0f, 1e-2f);
    EXPECT_FLOAT_EQ(band.toDisplayValue(CResonator::kGain, 0.75f), 10.0f);
    EXPECT_FLOAT_EQ(band.fromDisplayValue(CResonator::kGain, 10.0f), 0.75f);
    EXPECT_EQ(band.getMinimum(CResonator::kFrequency), 10.0f);
    EXPECT_EQ(band.getMaximum(CResonator::kFrequency), 1000.0f);
    EXPECT_EQ(band.getMaximum(CResonator::kType), 14.0f);
    // Kind 5 reads as 0 although the parameter count is 6.
    EXPECT_EQ(band.getParameter(5), 0.0f);
    EXPECT_EQ(band.getParameterCount(), 6);

    // Unknown kinds, not-a-number values and unusable ranges change nothing.
    band.setParameter(CResonator::kGain, 0.25f);
    band.setParameter(5, 0.9f);
    band.setParameter(CResonator::kGain, NAN);
    EXPECT_EQ(band.getParameter(CResonator::kGain), 0.25f);
    // A geometric range needs a lower limit above zero, and the second call has its limits
    // reversed; both leave 10 to 1000 Hz in force.
    band.setFrequencyRange(0.0f, 100.0f);
    band.setFrequencyRange(100.0f, 50.0f);
    EXPECT_EQ(band.getMaximum(CResonator::kFrequency), 1000.0f);
}

TEST(CResonator, SettingTheSameValueKeepsCoefficientsAndState) {
    CResonator band = equaliserBand(CResonator::kPeak, 20.0f, 20000.0f);
    band.setFrequencyAndQuality(500.0f, 0.5f);
    band.setParameter(CResonator::kGain, 0.8f);
    // Only the first sample is 1, the rest are zero; processing it leaves the band ringing, so a
    // cleared state would show below.
    float impulse[8] = {1.0f};
    band.process(impulse, impulse, 8);
    // Same value again: the ringing continues exactly as without the call.
    CResonator twin = band;
    band.setParameter(CResonator::kGain, 0.8f);
    band.setParameter(CResonator::kType, static_cast<float>(CResonator::kPeak));
    // With silence as input, the output is nothing but the ringing held in the state.
    float a[64] = {}, b[64] = {};
    band.process(a, a, 64);
    twin.process(b, b, 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(a[i], b[i]);
    // Shows that the ringing lasts to the end, as two silent bands would be equal as well.
    EXPECT_NE(a[63], 0.0f);
}

// A band set from several values at once, designed once, is the band those values leave one by
// one: the same settings and coefficients, with changed, repeated, refused and unknown values.
TEST(CResonator, SeveralValuesAtOnceLeaveWhatTheyLeaveOneByOne) {
    std::mt19937 random(59);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // 7 and -1 are kinds the band does not know; both ways of setting must ignore them.
    const int32_t kinds[] = {CResonator::kNormalisedFrequency, CResonator::kQuality, CResonator::kGain,
                             CResonator::kFrequency, CResonator::kType, 7, -1};
    for (int round = 0; round < 200; ++round) {
        CResonator single = equaliserBand(round % 2 ? CResonator::kPeak : CResonator::kLowShelf, 20.0f, 20000.0f);
        single.setSampleRate(48000.0f);
        single.setFrequencyAndQuality(300.0f, 0.3f);
        // The copy is taken before any value is set, so both bands start from equal settings and
        // coefficients.
        CResonator batch = single;
        int32_t chosen[4];
        float values[4];
        const int count = round % 5;  // none to four, kinds may repeat
        for (int i = 0; i < count; ++i) {
            chosen[i] = kinds[random() % std::size(kinds)];
            // One value in eight is not a number and one in eight repeats the current setting.
            // That setting is read before the round's values are applied, so after an earlier
            // change of the same kind it sets the old value back. Types are drawn from 0 to 19 and
            // so also exceed the top type, 14.
            const int pick = int(random() % 8);
            values[i] = pick == 0   ? std::nanf("")
                        : pick == 1 ? single.getParameter(chosen[i])
                        : chosen[i] == CResonator::kFrequency ? 20.0f + 5000.0f * unit(random)
                        : chosen[i] == CResonator::kType      ? float(random() % 20)
                                                              : unit(random);
        }
        for (int i = 0; i < count; ++i) single.setParameter(chosen[i], values[i]);
        batch.setParameters(chosen, values, count);
        // Equality is exact, and as not-a-number differs from itself, a stored one would fail here
        // too.
        for (int32_t kind = CResonator::kType; kind <= CResonator::kQuality; ++kind)
            EXPECT_EQ(batch.getParameter(kind), single.getParameter(kind)) << "round " << round << ", kind " << kind;
        double a[5], b[5];
        single.getCoefficients(a[0], a[1], a[2], a[3], a[4]);
        batch.getCoefficients(b[0], b[1], b[2], b[3], b[4]);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(a[k], b[k]) << "round " << round << ", coefficient " << k;
    }
}

TEST(CResonator, RatesBelow100AreTakenAs44100) {
    CResonator a, b;
    // A peak with a gain away from 0.5 has a response that depends on the rate; a flat band would
    // agree at any rate.
    a.setType(CResonator::kPeak);
    b.setType(CResonator::kPeak);
    a.setParameter(CResonator::kGain, 0.9f);
    b.setParameter(CResonator::kGain, 0.9f);
    a.setSampleRate(50.0f);
    b.setSampleRate(44100.0f);
    EXPECT_EQ(a.getResponse(100.0f), b.getResponse(100.0f));
    // The band already works at 44100 Hz here, so this holds whether not-a-number is ignored or
    // replaced by 44100.
    a.setSampleRate(NAN);
    EXPECT_EQ(a.getResponse(100.0f), b.getResponse(100.0f));
}

// A top band at 20 kHz, at rates whose half lies below it.
TEST(CResonator, BandsAboveHalfTheRateStayStable) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (float rate : {8000.0f, 22050.0f, 32000.0f, 40000.0f}) {
        for (int type : {CResonator::kLowShelf, CResonator::kHighShelf, CResonator::kPeak, CResonator::kLowPass,
                         CResonator::kHighPass}) {
            for (float gain : {0.0f, 0.99606f}) {
                for (float quality : {0.0f, 0.99606f}) {
                    CResonator band = equaliserBand(type, 200.0f, 20000.0f);
                    band.setSampleRate(rate);
                    // The top of the range, 20000 Hz, is above half the rate at the first three
                    // rates and exactly half of 40000 Hz.
                    band.setParameter(CResonator::kNormalisedFrequency, 1.0f);
                    band.setParameter(CResonator::kGain, gain);
                    band.setParameter(CResonator::kQuality, quality);
                    // One second of noise gives an unstable band time to grow.
                    std::vector<float> signal(static_cast<size_t>(rate));
                    for (float& x : signal) x = noise(rng) * 0.5f;
                    band.process(signal.data(), signal.data(), static_cast<int32_t>(signal.size()));
                    float peak = 0.0f;
                    for (float y : signal) peak = std::max(peak, std::fabs(y));
                    // The limit is generous: the largest gain, 19.84 dB, is a factor of about 9.8
                    // on noise within 0.5, which leaves room for resonance but not for runaway
                    // growth.
                    EXPECT_LT(peak, 100.0f) << "rate " << rate << " type " << type << " gain " << gain << " q "
                                            << quality;
                    EXPECT_TRUE(std::isfinite(std::abs(band.getResponse(rate * 0.25f))));
                }
            }
        }
    }
}

TEST(CResonator, SaturatingFilterKeepsAnUndampedResonatorBounded) {
    CResonator band;
    band.setType(0);
    band.setFrequencyAndQuality(3000.0f, 1.0f);  // quality 1: no damping
    std::vector<float> signal(44100 * 4, 0.0f);
    // An undamped resonator keeps the energy of each pulse, so 177 pulses of 2 over four seconds
    // would pile up if saturation did not limit them.
    for (size_t i = 0; i < signal.size(); i += 1000) signal[i] = 2.0f;
    band.process(signal.data(), signal.data(), static_cast<int32_t>(signal.size()));
    for (float y : signal) ASSERT_LT(std::fabs(y), 8.0f);
    // At 3000 Hz a period is 14.7 samples, so these two samples lie about a quarter period apart
    // and cannot both fall on a zero crossing of a ringing tone.
    EXPECT_GT(std::fabs(signal.back()) + std::fabs(signal[signal.size() - 5]), 0.0f);
}

TEST(CResonator, ProcessAddAddsTheInput) {
    CResonator a, b;
    // Both bands get equal settings and an empty state, so their filtered parts can be compared
    // sample by sample.
    for (CResonator* band : {&a, &b}) {
        band->setType(CResonator::kPeak);
        band->setParameter(CResonator::kGain, 0.7f);
    }
    float input[256], plain[256], added[256];
    for (int i = 0; i < 256; ++i) input[i] = std::sin(i * 0.3f);
    a.process(input, plain, 256);
    std::copy(input, input + 256, added);
    // Input and output are the same buffer, so each input sample has to be read before the sum
    // overwrites it.
    b.processAdd(added, added, 256);
    for (int i = 0; i < 256; ++i) EXPECT_FLOAT_EQ(added[i], input[i] + plain[i]);
}

}  // namespace
