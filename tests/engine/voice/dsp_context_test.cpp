// The rate-dependent constants and tables every voice reads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/voice/DspContext.h"

namespace {

TEST(DspContext, ConstantsAt44100) {
    const auto dsp = std::make_unique<DspContext>();
    EXPECT_FLOAT_EQ(dsp->periodScale, 869884.69f);
    EXPECT_FLOAT_EQ(dsp->cutoffOmegaBase, 0.033208542f);
    EXPECT_FLOAT_EQ(dsp->piOverRate, 7.1237926e-5f);
    EXPECT_FLOAT_EQ(dsp->rateOver880, 50.113636f);
    EXPECT_FLOAT_EQ(dsp->rateRatio, 1.0f);
    EXPECT_NEAR(dsp->mipBasePitch, 0.34419f, 1e-5f);
    EXPECT_NEAR(dsp->lfoRates[127], 0.31927437, 1e-7);
    EXPECT_DOUBLE_EQ(dsp->lfoRates[46], 4.0 * 32.0 / 44100.0);
}

// Speeds are hertz at any rate: semitones from 440 Hz up to half a cycle per block.
TEST(DspContext, LfoRatesFollowTheRateUpToHalfACyclePerBlock) {
    auto dsp = std::make_unique<DspContext>();
    dsp->setSampleRate(48000.0f);
    EXPECT_NEAR(dsp->lfoRates[126], 440.0 * std::exp2(-1.0 / 12.0) * 32.0 / 48000.0, 1e-9);
    EXPECT_NEAR(dsp->lfoRates[127], 440.0 * 32.0 / 48000.0, 1e-7);
    EXPECT_NEAR(dsp->lfoRates[147], 440.0 * std::exp2(20.0 / 12.0) * 32.0 / 48000.0, 1e-7);
    EXPECT_DOUBLE_EQ(dsp->lfoRates[255], 1.0);
    // Eighth-octaves down to 0.25 Hz at entry 14, then sixth- and half-octaves.
    EXPECT_NEAR(dsp->lfoRates[14] / dsp->lfoRates[46], std::pow(1.090507733, -32.0), 1e-9);
    EXPECT_NEAR(dsp->lfoRates[0] * 48000.0 / 32.0, 0.0078125, 1e-4);
    // The tempo table is 2.5 x the length of the sync value in ticks at 96 per bar.
    EXPECT_DOUBLE_EQ(dsp->lfoTempoRates[0], 2.5 * 24576 * 5);
}

TEST(DspContext, AnEnvelopeTimeOfZeroJumpsAtOnceAtAnyRate) {
    auto dsp = std::make_unique<DspContext>();
    for (float rate : {8000.0f, 44100.0f, 384000.0f}) {
        dsp->setSampleRate(rate);
        EXPECT_EQ(dsp->envelopeRetention[0], 0.0f);
        EXPECT_EQ(dsp->envelopeCoefficient[0], 1.0f);
        for (int i = 1; i < 128; ++i) {
            EXPECT_NEAR(dsp->envelopeRetention[i] + dsp->envelopeCoefficient[i], 1.0f, 1e-6f);
            EXPECT_GE(dsp->envelopeRetention[i], dsp->envelopeRetention[i - 1]);
        }
    }
    // The longest time (60 s) at 44.1 kHz: retention per block of exp(-16/(60 x 44100)) or so.
    dsp->setSampleRate(44100.0f);
    EXPECT_NEAR(dsp->envelopeRetention[127], 1.0 - 2.0 * 8.0 / (0.0005 * std::pow(1.096478196143185, 127) * 44100),
                1e-6);
}

TEST(DspContext, PitchTablesGiveFrequencyAndPhaseStep) {
    auto dsp = std::make_unique<DspContext>();
    for (float rate : {44100.0f, 96000.0f}) {
        dsp->setSampleRate(rate);
        // x = 0 is 12.978 Hz; one octave up is 12/128.
        EXPECT_NEAR(dsp->stepAt(0.0f), 4294967296.0 * 12.978 / rate, 4294967296.0 * 12.978 / rate * 1e-4);
        EXPECT_NEAR(dsp->periodAt(0.0f), 256.0 * rate / 12.978, 256.0 * rate / 12.978 * 1e-4);
        const float a4 = (69.0f - 8.0f) / 128.0f;
        EXPECT_NEAR(dsp->stepAt(a4) / 4294967296.0 * rate, 440.0, 440.0 * 1e-3);
        // Position 256 (x = 1) gives the last entry, not an extrapolation.
        EXPECT_EQ(dsp->stepAt(1.0f), dsp->stepTable[255].value);
        EXPECT_EQ(dsp->stepTable[255].slope, 0.0f);
    }
}

TEST(DspContext, ProcessWideTables) {
    const float* signs = dsp_tables::noiseSigns();
    EXPECT_FLOAT_EQ(signs[0], -1e-12f);  // the seed 0xBADC0C0A is negative
    for (int i = 0; i < dsp_tables::kNoiseSignCount; ++i) EXPECT_EQ(std::fabs(signs[i]), 9.999999960041972e-13f);
}

TEST(DspContext, MipLevelsAddressTheWaveRow) {
    const auto dsp = std::make_unique<DspContext>();
    int samples = 0;
    for (int level = 0; level < kMipLevelCount; ++level) {
        const MipLevel& m = dsp->mipLevels[level];
        EXPECT_EQ(m.offset, samples);
        EXPECT_EQ(m.mask + 1, 128 >> level);
        EXPECT_EQ(m.indexShift, 25 + level);
        EXPECT_EQ(m.fractionShift, 17 + level);
        samples += 128 >> level;
    }
    EXPECT_EQ(samples, 254);
}

}  // namespace
