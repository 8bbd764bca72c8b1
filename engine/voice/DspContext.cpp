#include "engine/voice/DspContext.h"

#include <algorithm>
#include <cmath>

#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/PulseSteps.h"
#include "engine/voice/VoiceFilter.h"
#include "parameters/TempoSync.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The guard-noise generator: the sign of the state gives the sample, then the state doubles,
// XOR 175 when it was not positive. Unsigned arithmetic wraps the way the sequence expects.
int32_t nextGuardState(int32_t state) {
    const uint32_t doubled = static_cast<uint32_t>(state) << 1;
    return static_cast<int32_t>(state > 0 ? doubled : doubled ^ 175u);
}

struct NoiseSignTable {
    float values[dsp_tables::kNoiseSignCount];
    NoiseSignTable() {
        int32_t state = static_cast<int32_t>(0xBADC0C0Au);
        for (float& v : values) {
            v = state > 0 ? 9.999999960041972e-13f : -9.999999960041972e-13f;
            state = nextGuardState(state);
        }
    }
};

// The share of the way to its target a voice's destination moves per block at 44.1 kHz:
// cutoffs, filter pans, volume and LFO speeds follow their parameters more slowly.
constexpr float kDestinationSmoothing[DspContext::kSmoothedDestinations] = {
    0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f,  // 0..9
    0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f,  // 10..19
    0.01f, 0.02f, 0.02f, 0.02f, 0.01f, 0.01f, 0.02f, 0.02f, 0.02f, 0.01f,  // 20..29
    0.01f, 0.01f, 0.01f, 0.01f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f,  // 30..39
    0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f,  // 40..49
    0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f,                // 50..57
    0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,                               // padding
};

// The pulse steps sound pulse_steps::kLatency samples after their time: 0.36 ms at 44.1 kHz. At
// a higher rate they wait the rest of that time, as far as the oscillators' step rings reach.
uint32_t stepDelayAt(float rate) {
    constexpr double kLongest = Oscillator::kStepRing - kControlBlock - pulse_steps::kTaps;
    const double samples = pulse_steps::kLatency * (double(rate) / 44100.0 - 1.0);
    return samples > 0.0 ? static_cast<uint32_t>(std::llround(256.0 * std::min(samples, kLongest))) : 0u;
}

}  // namespace

namespace dsp_tables {

const float* noiseSigns() {
    static const NoiseSignTable table;
    return table.values;
}

}  // namespace dsp_tables

DspContext::DspContext() {
    // Built here, off the audio thread, so the first render finds them ready.
    dsp_tables::noiseSigns();
    static constexpr uint8_t kOffsets[kMipLevelCount] = {0, 128, 192, 224, 240, 248, 252};
    for (int level = 0; level < kMipLevelCount; ++level)
        mipLevels[level] = {static_cast<uint8_t>(25 + level), static_cast<uint8_t>(17 + level), kOffsets[level],
                            static_cast<uint8_t>(127 >> level)};
    setSampleRate(44100.0f);
}

void DspContext::setSampleRate(float rate) {
    sampleRate = rate;
    cutoffOmegaBase = 1464.4967f / rate;
    periodScale = static_cast<float>(double(rate) * 19.72527652);
    piOverRate = static_cast<float>(kPi / rate);
    rateOver880 = static_cast<float>(double(rate) / 880.0);
    buildLfoTables(rate);
    buildEnvelopeTables(rate);
    rateRatio = static_cast<float>(44100.0 / rate);
    integratorLeak = rate == 44100.0f ? 0.999f : static_cast<float>(std::pow(0.999, 44100.0 / double(rate)));
    // The same glide in seconds at any rate: 7.3 ms, from changes as fast as 0.01 in 16 samples
    // at 44.1 kHz.
    const double blocksPerReference = double(rate) / 44100.0;
    cutoffGlideStep = 0.01f;
    cutoffGlideSpan = rate == 44100.0f ? 0.0f : static_cast<float>(blocksPerReference - 1.0);
    cutoffGlideShare = rate == 44100.0f ? 0.05f : static_cast<float>(1.0 - std::pow(0.95, 1.0 / blocksPerReference));
    directCutoffBlocks = std::max(1, static_cast<int32_t>(blocksPerReference));
    const double rest = blocksPerReference > 1.0 ? blocksPerReference - directCutoffBlocks : 0.0;
    directCutoffRest = static_cast<float>(rest);
    directCutoffShare = rest > 0.0 ? static_cast<float>(1.0 - std::pow(0.95, (1.0 - rest) / blocksPerReference)) : 0.0f;
    combDcRetention = rate == 44100.0f ? 0.997f : static_cast<float>(std::pow(0.997, 44100.0 / double(rate)));
    stepDelay = stepDelayAt(rate);
    VoiceFilter::buildWarpTable(rate, filterWarp, kFilterWarpPoints);
    VoiceFilter::buildTopShape(rate, filterTopSpacing, filterTopShape);
    attackScale = rateRatio * 0.72562402f;
    for (int i = 0; i < kSmoothedDestinations; ++i) {
        const float share = kDestinationSmoothing[i];
        destinationSmoothing[i] =
            rate == 44100.0f ? share : static_cast<float>(1.0 - std::pow(1.0 - double(share), 44100.0 / double(rate)));
    }
    buildPitchTables();
    // The wavetables keep the harmonics they have at 44.1 kHz at any higher rate (a rate's own
    // Nyquist frequency would let a high note gain its top octaves); lower rates need their own.
    const double bandRate = std::min(double(rate), 44100.0);
    mipBasePitch = static_cast<float>(std::log(bandRate * 0.48 * 0.0078125 / 12.979999542236328) *
                                      0.13525265455245972);
}

void DspContext::buildLfoTables(float rate) {
    // Semitones down from 440 Hz, then eighth-octaves from 4 Hz, sixth-octaves below 0.25 Hz
    // and half-octaves below 0.125 Hz.
    const double perBlock = 2.0 / (double(rate) * 0.0625);
    double frequency = 440.0;
    double divisor = 1.0594630943592953;
    for (int t = 127; t >= 0; --t) {
        if (t == 46) {
            frequency = 4.0;
            divisor = 1.090507733;
        } else if (t == 14) {
            divisor = 1.122462048;
        } else if (t == 8) {
            divisor = 1.414213562;
        }
        lfoRates[t] = perBlock * frequency;
        frequency /= divisor;
    }
    // The fast end goes on in semitones from 440 Hz, up to half a cycle per block.
    const double ratio = 44100.0 / double(rate);
    for (int k = 0; k <= 128; ++k)
        lfoRates[127 + k] = std::min(1.0, 0.31927437641723355 * ratio * std::exp2(k / 12.0));
    for (int i = 0; i < 128; ++i) lfoTempoRates[i] = 2.5 * syncToTicks(127 - i, kSyncTicksPerBar);
}

void DspContext::buildEnvelopeTables(float rate) {
    envelopeRetention[0] = 0.0f;
    envelopeCoefficient[0] = 1.0f;
    for (int i = 1; i < 128; ++i) {
        const double seconds = 0.0005 * std::pow(1.096478196143185, i);  // 0.55 ms to 60 s
        // Times shorter than half a block (only below about 16 kHz) jump at once, instead of
        // letting the negative root make them slower than longer times.
        const double c = std::max(0.0, 1.0 - 1.0 / (seconds * double(rate) / 8.0));
        envelopeCoefficient[i] = static_cast<float>(1.0 - c * c);
        envelopeRetention[i] = static_cast<float>(1.0 - (1.0 - c * c));
    }
}

void DspContext::buildPitchTables() {
    float period[256];
    float step[256];
    for (int j = 0; j < 256; ++j) {
        const float a = -1.0f + static_cast<float>(j) / 128.0f;
        period[j] = static_cast<float>(std::pow(0.0006151958368718624, double(a)) * double(periodScale));
        step[j] = 1099511627776.0f / period[j];
    }
    auto fill = [](SlopeValue (&table)[257], const float (&v)[256]) {
        for (int j = 0; j < 255; ++j) {
            const float slope = v[j + 1] - v[j];
            table[j] = {slope, v[j] - static_cast<float>(j) * slope};
        }
        table[255] = {0.0f, v[255]};
        table[256] = {0.0f, v[255]};
    };
    fill(periodTable, period);
    fill(stepTable, step);
}
