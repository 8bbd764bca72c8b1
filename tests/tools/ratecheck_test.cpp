// zarvo-ratecheck's measures: the same sound rendered at two rates gives the same figures, and
// the comparison fails a rendering for the difference that counts and only for it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/ratecheck/RateFigures.h"

namespace {

using namespace rate_check;

// A 1 kHz sine at -12 dBFS plus a 100 Hz one at -30 dBFS, held, then decaying by 60 dB a
// second after the note-offs, at the given rate.
std::vector<float> tone(double rate, double decayDbPerSecond = 60.0) {
    const auto total = std::size_t((kHold + kTail) * rate);
    std::vector<float> x(total);
    for (std::size_t i = 0; i < total; ++i) {
        const double t = double(i) / rate;
        const double after = t > kHold ? t - kHold : 0.0;
        const double gain = std::pow(10.0, -decayDbPerSecond * after / 20.0);
        x[i] = float(gain * (0.251 * std::sin(2.0 * M_PI * 1000.0 * t) + 0.0316 * std::sin(2.0 * M_PI * 100.0 * t)));
    }
    return x;
}

TEST(RateFigures, TheSameSoundMeasuresTheSameAtEveryRate) {
    const RateFigures reference = measure(tone(44100.0), 44100.0, std::size_t(kHold * 44100.0));
    EXPECT_NEAR(reference.band[5], -15.0, 0.3) << "a sine of peak -12 dBFS has a mean power of -15 dB";
    EXPECT_NEAR(reference.band[2], -33.0, 0.5) << "the 100 Hz sine in the 125 Hz band";
    EXPECT_LT(reference.band[8], -80.0);
    EXPECT_NEAR(reference.decay, 0.5, 0.03) << "30 dB at 60 dB a second";
    for (double rate : {48000.0, 88200.0, 96000.0, 192000.0}) {
        const RateFigures other = measure(tone(rate), rate, std::size_t(kHold * rate));
        const Deviation d = compare(reference, other, Tolerance());
        EXPECT_TRUE(d.pass) << rate << ": " << d.why;
        EXPECT_LT(std::fabs(d.worstBand), 0.2) << rate;
        EXPECT_LT(std::fabs(d.worstTail), 0.2) << rate;
        EXPECT_LT(std::fabs(d.decay), 0.021) << rate;
    }
}

// A sine a few hertz below a band's upper edge spills its window's side lobes into the next
// band; that share is the window's, not the sound's, and has to be the same at every rate.
TEST(RateFigures, ASineNearABandEdgeMeasuresTheSameAtEveryRate) {
    const auto sine = [](double rate, double hertz) {
        std::vector<float> x(std::size_t((kHold + kTail) * rate));
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(0.5 * std::sin(2.0 * M_PI * hertz * double(i) / rate));
        return x;
    };
    // Below the edges of the 62, 125 and 250 Hz bands (88.4, 176.8, 353.6 Hz) and above one.
    for (double hertz : {82.4, 164.8, 329.6, 185.0}) {
        const RateFigures reference = measure(sine(44100.0, hertz), 44100.0, std::size_t(kHold * 44100.0));
        for (double rate : {48000.0, 88200.0, 96000.0, 192000.0}) {
            const RateFigures other = measure(sine(rate, hertz), rate, std::size_t(kHold * rate));
            const Deviation d = compare(reference, other, Tolerance());
            EXPECT_LT(std::fabs(d.worstBand), 0.5) << hertz << " Hz at " << rate << ": " << d.why;
        }
    }
}

TEST(RateFigures, AFasterDecayFails) {
    const RateFigures reference = measure(tone(44100.0), 44100.0, std::size_t(kHold * 44100.0));
    const RateFigures faster = measure(tone(96000.0, 120.0), 96000.0, std::size_t(kHold * 96000.0));
    const Deviation d = compare(reference, faster, Tolerance());
    EXPECT_FALSE(d.pass);
    EXPECT_NE(d.why.find("tail"), std::string::npos) << d.why;
    EXPECT_NEAR(d.decay, -0.25, 0.03);
}

struct CompareCase {
    const char* name;
    int band;            // the band changed, or -1
    double bandChange;   // dB
    int tail;            // the tail point changed, or -1
    double tailChange;   // dB
    double decayChange;  // seconds
    bool pass;
};

class RateComparison : public ::testing::TestWithParam<CompareCase> {};

TEST_P(RateComparison, CountsWhatIsAudible) {
    const CompareCase& c = GetParam();
    RateFigures reference;
    const double bands[kBandCount] = {-90, -60, -30, -20, -15, -12, -20, -30, -48, -95};
    for (int b = 0; b < kBandCount; ++b) reference.band[b] = bands[b];
    const double tails[kTailPoints] = {-20, -30, -45, -68, -90};
    for (int k = 0; k < kTailPoints; ++k) reference.tail[k] = tails[k];
    reference.decay = 1.0;
    RateFigures other = reference;
    if (c.band >= 0) other.band[c.band] += c.bandChange;
    if (c.tail >= 0) other.tail[c.tail] += c.tailChange;
    other.decay += c.decayChange;
    EXPECT_EQ(compare(reference, other, Tolerance()).pass, c.pass);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateComparison,
    ::testing::Values(CompareCase{"Same", -1, 0, -1, 0, 0, true},
                      CompareCase{"LoudBandWithin", 5, 1.4, -1, 0, 0, true},
                      CompareCase{"LoudBandBeyond", 5, -1.6, -1, 0, 0, false},
                      CompareCase{"BandFarBelowTheLoudest", 0, 12.0, -1, 0, 0, true},
                      CompareCase{"QuietBandRisingIntoView", 8, 8.0, -1, 0, 0, false},
                      CompareCase{"TopBandRisingIntoView", 9, 60.0, -1, 0, 0, false},
                      CompareCase{"TailBeyond", -1, 0, 1, -2.5, 0, false},
                      CompareCase{"TailNearTheFloorWithin", -1, 0, 3, 1.5, 0, true},
                      CompareCase{"TailBelowTheFloorInBoth", -1, 0, 4, 15.0, 0, true},
                      CompareCase{"TailRisingAboveTheFloor", -1, 0, 4, 25.0, 0, false},
                      CompareCase{"DecayWithin", -1, 0, -1, 0, 0.14, true},
                      CompareCase{"DecayBeyond", -1, 0, -1, 0, -0.2, false}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

}  // namespace
