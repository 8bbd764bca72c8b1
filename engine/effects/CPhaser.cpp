#include "engine/effects/CPhaser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/support/DenormalGuard.h"

namespace {

constexpr int32_t kTableSize = CPhaser::kTableSize;
constexpr float kLowestFrequency = 11.56232572f;
constexpr double kFrequencySpan = 1625.4986760570175;
// Sweep angles are limited as the resonator designs' are, so the sections keep their poles
// inside the unit circle at rates below the top of the sweep (18.8 kHz).
constexpr double kMaxAngle = 1.34;
// Spacing is the sections' damping; at 0 their poles sit on the unit circle, where rounding
// errors ring for ever and a moving sweep pumps them up. This floor keeps them decaying.
constexpr float kMinSpacing = 1.0f / 1024.0f;

struct LfoTables {
    float values[2][kTableSize + 2];
    LfoTables() {
        for (int i = 0; i < kTableSize; ++i) {
            values[0][i] = static_cast<float>(0.5 + 0.5 * std::cos(2.0 * 3.141592653589793 * i / kTableSize));
            values[1][i] = i <= 128 ? 1.0f - i / 128.0f : (i - 128) / 128.0f;
        }
        for (auto& table : values) table[kTableSize] = table[kTableSize + 1] = table[kTableSize - 1];
    }
};

const LfoTables& lfoTables() {
    static const LfoTables tables;
    return tables;
}

// Linear interpolation in a 256-entry table with two guard entries; positions outside the
// table give its ends.
inline float lookup(const float* table, float e) {
    if (!(e >= 0.0f)) return table[0];
    if (e >= static_cast<float>(kTableSize)) return table[kTableSize + 1];
    const int32_t i = static_cast<int32_t>(e);
    return table[i] + (table[i + 1] - table[i]) * (e - static_cast<float>(i));
}

}  // namespace

CPhaser::CPhaser() {
    lfoTables();
    buildCoefficientTable();
}

void CPhaser::reset() {
    clearFilters();
    offsetPhase_ = phaseOffset_;
    smoothedCenter_ = center_;
}

void CPhaser::clearFilters() {
    std::memset(bands_, 0, sizeof bands_);
    std::memset(lows_, 0, sizeof lows_);
    lastOutput_ = 0.0f;
    std::memset(history_, 0, sizeof history_);
}

void CPhaser::setSampleRate(float rate) {
    if (!(rate >= 100.0f)) rate = 44100.0f;
    if (rate == sampleRate_) return;  // the table depends on the rate alone: built once per rate
    // States rung up at one rate do not belong to the coefficients of another: kept, each change
    // of rate could pump them up further, until they overflowed.
    clearFilters();
    sampleRate_ = rate;
    inverseRate_ = 1.0f / rate;
    angularStep_ = 3.14159f / rate;
    // The centre moves 1 % of the way per sample at 44.1 kHz: as fast in seconds at any rate.
    centerRetention_ = rate == 44100.0f ? 0.99 : std::pow(0.99, 44100.0 / double(rate));
    centerShare_ = rate == 44100.0f ? 0.01 : 1.0 - centerRetention_;
    const double delay = std::min(double(rate) / 44100.0, double(kHistory - 2));
    feedbackWhole_ = static_cast<int32_t>(delay);
    feedbackFraction_ = static_cast<float>(delay - feedbackWhole_);
    buildCoefficientTable();
    updateLfoSteps();
}

void CPhaser::buildCoefficientTable() {
    const bool matched = matchesReferenceDamping();
    for (int i = 0; i < kTableSize; ++i) {
        const double hertz = kLowestFrequency * std::pow(kFrequencySpan, i / 256.0);
        const double f = 2.0 * std::sin(std::min(angularStep_ * hertz, kMaxAngle));
        coefficients_[i] = static_cast<float>(f);
        // Above 44.1 kHz, the damping that makes a section ring out as fast in seconds as at
        // 44.1 kHz, where it is 2 - f: the poles' distance from the unit circle is f (2 - f)
        // spacing / 2 per sample. (Below, 2 - f keeps the sections stable where their angle is
        // limited.)
        const double f44 = 2.0 * std::sin(std::min(double(3.14159f / 44100.0f) * hertz, kMaxAngle));
        dampings_[i] = matched ? static_cast<float>(f44 * (2.0 - f44) * (44100.0 / sampleRate_) / f) : 0.0f;
    }
    coefficients_[kTableSize] = coefficients_[kTableSize + 1] = coefficients_[kTableSize - 1];
    dampings_[kTableSize] = dampings_[kTableSize + 1] = dampings_[kTableSize - 1];
}

void CPhaser::setStages(int32_t n) {
    n = std::clamp(n, 1, kMaxStages);
    if (n > stages_) {
        for (int32_t k = stages_; k < kMaxStages; ++k) bands_[k] = lows_[k] = 0.0f;
    }
    stages_ = n;
}

float CPhaser::getCenterFrequency() const { return 11.56232572f * std::pow(1625.4986572265625f, center_); }

void CPhaser::setWaveform(int32_t index) { waveform_ = std::clamp(index, 0, 1); }

void CPhaser::setRate(float hertz) {
    hertz = hertz > 0.0f ? hertz : 0.0f;
    // A slot's settings are applied whole at every install and program load: the same speed
    // keeps its steps (the rate's own change makes them anew).
    if (hertz == lfoHertz_) return;
    lfoHertz_ = hertz;
    updateLfoSteps();
}

void CPhaser::updateLfoSteps() {
    lfoStep_ = std::min(lfoHertz_, sampleRate_ * 0.5f) / sampleRate_;
    // What 44.1 kHz's float phase gains per sample in each octave (p + step rounds to a multiple
    // of the octave's unit), per sample of this rate.
    const float step = std::min(lfoHertz_, 22050.0f) / 44100.0f;
    const double scale = 44100.0 / double(sampleRate_);
    double unit = 0x1p-24;  // of [2^-(k+1), 2^-k): 2^(-k-24), halved exactly each octave
    for (int32_t k = 0; k < kLfoOctaves; ++k, unit *= 0.5)
        lfoSteps_[k] = std::nearbyint(double(step) / unit) * unit * scale;
    lfoSteps_[kLfoOctaves] = double(step) * scale;
}

void CPhaser::setRateLike(const CPhaser& other) {
    if (other.sampleRate_ != sampleRate_) {
        setRate(other.lfoHertz_);
        return;
    }
    if (other.lfoHertz_ == lfoHertz_) return;
    lfoHertz_ = other.lfoHertz_;
    lfoStep_ = other.lfoStep_;
    std::copy(std::begin(other.lfoSteps_), std::end(other.lfoSteps_), lfoSteps_);
}

void CPhaser::setDepth(float x) { depth_ = std::clamp(x, 0.0f, 1.0f); }

void CPhaser::setPhaseOffset(float x) {
    if (x == phaseOffset_) return;
    const float phase = lfoPhase();
    phaseOffset_ = std::clamp(x, 0.0f, 1.0f);
    offsetPhase_ = phase + phaseOffset_;
    if (offsetPhase_ >= 1.0f) offsetPhase_ -= 1.0f;
}

void CPhaser::setFeedback(float x) { feedback_ = std::clamp(x, -1.0f, 1.0f); }

void CPhaser::setMix(float x) { mix_ = std::clamp(x, 0.0f, 1.0f); }

void CPhaser::renderLfo(float* buffer, int32_t count) {
    const float* table = lfoTables().values[waveform_];
    // The phase is kept with the offset added, so the sweep does not depend on how the host
    // splits its blocks (adding and removing the offset each block would round differently).
    if (sampleRate_ == 44100.0f) {
        float p = static_cast<float>(offsetPhase_);
        for (int32_t i = 0; i < count; ++i) {
            buffer[i] = lookup(table, 256.0f * p);
            p += lfoStep_;
            if (p >= 1.0f) p -= 1.0f;
        }
        offsetPhase_ = p;
        return;
    }
    // Elsewhere the phase follows 44.1 kHz's in seconds: a double, stepping at the speed of the
    // octave it is in.
    constexpr double kLowest = 1.0 / 16777216.0;  // 2^-kLfoOctaves
    double p = offsetPhase_, low = 1.0, high = 0.0, step = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        buffer[i] = lookup(table, static_cast<float>(256.0 * p));
        if (!(p >= low && p < high)) {
            if (p < kLowest) {
                low = 0.0, high = kLowest, step = lfoSteps_[kLfoOctaves];
            } else {
                // p in [2^(exponent - 1), 2^exponent), read from its bits (a normal double here):
                // frexp and ldexp are library calls that each block would pay for.
                const auto biased = static_cast<int>((std::bit_cast<uint64_t>(p) >> 52) & 0x7FF);
                const int exponent = std::min(biased - 1022, 0);  // a phase of exactly 1 (an offset of 1) steps as below it
                high = std::bit_cast<double>(static_cast<uint64_t>(1023 + exponent) << 52);
                low = high * 0.5, step = lfoSteps_[-exponent];
            }
        }
        p += step;
        if (p >= 1.0) p -= 1.0;
    }
    offsetPhase_ = p;
}

float CPhaser::lfoPhase() const {
    const float p = offsetPhase_ - phaseOffset_;
    return p < 0.0f ? p + 1.0f : p;
}

template <int Sections, bool kReference>
void CPhaser::run(const float* input, float* output, const float* modulation, int32_t count) {
    const float spacing = std::max(spacing_, kMinSpacing);
    const float depth = depth_, center = center_, feedback = feedback_, mix = mix_;
    const double retention = centerRetention_, share = centerShare_;
    double smoothed = smoothedCenter_;
    float last = lastOutput_;
    int32_t newest = historyIndex_;
    const int32_t whole = feedbackWhole_;
    const float fraction = feedbackFraction_;
    // Fixed-size copies: a handful of moves rather than a copy loop each way.
    float band[Sections], low[Sections];
    std::memcpy(band, bands_, sizeof band);
    std::memcpy(low, lows_, sizeof low);
    for (int32_t i = 0; i < count; ++i) {
        smoothed = static_cast<float>(smoothed * retention + center * share);
        const float position = (depth * modulation[i] + static_cast<float>(smoothed)) * 256.0f;
        const float f = lookup(coefficients_, position);
        // The sections' damping: r = f m.
        const float m = (kReference ? 2.0f - f : lookup(dampings_, position)) * spacing;
        const float x = input[i];
        float u;
        if constexpr (kReference) {
            u = x + feedback * last;
        } else {
            const float nearer = history_[(newest - whole + 1) & (kHistory - 1)];
            const float farther = history_[(newest - whole) & (kHistory - 1)];
            u = x + feedback * (nearer + (farther - nearer) * fraction);
        }
        // Each section is the allpass (a2 + a1 z^-1 - z^-2) / (1 - a1 z^-1 - a2 z^-2) with
        // a1 = 2 - f^2 - r, a2 = r - 1, computed as a state-variable filter whose output is
        // m (band + previous band) - input: the same response, but it stays stable while the
        // sweep moves the coefficients, where the direct form pumps itself up.
        for (int k = 0; k < Sections; ++k) {
            low[k] += f * band[k];
            const float high = u - low[k] - m * band[k];
            const float next = band[k] + f * high;
            u = m * (next + band[k]) - u;
            band[k] = next;
        }
        last = u;
        if constexpr (!kReference) {
            newest = (newest + 1) & (kHistory - 1);
            history_[newest] = u;
        }
        output[i] = x * (1.0f - mix) + last * mix;
    }
    smoothedCenter_ = static_cast<float>(smoothed);
    lastOutput_ = last;
    historyIndex_ = newest;
    std::memcpy(bands_, band, sizeof band);
    std::memcpy(lows_, low, sizeof low);
}

template <int Sections>
void CPhaser::runAtRate(const float* input, float* output, const float* modulation, int32_t count) {
    if (!matchesReferenceDamping()) run<Sections, true>(input, output, modulation, count);
    else run<Sections, false>(input, output, modulation, count);
}

// The sweep and the glide of the centre step as run steps them (a phaser put to sleep before its
// centre has settled wakes with it where processing would have left it).
void CPhaser::skip(float* modulation, int32_t count) {
    if (lfoActive_) renderLfo(modulation, count);
    const double retention = centerRetention_, share = centerShare_;
    const float center = center_;
    double smoothed = smoothedCenter_;
    for (int32_t i = 0; i < count; ++i) {
        const double next = static_cast<float>(smoothed * retention + center * share);
        if (next == smoothed) break;  // settled: every later step leaves it there
        smoothed = next;
    }
    smoothedCenter_ = static_cast<float>(smoothed);
}

void CPhaser::process(const float* input, float* output, float* modulation, int32_t count) {
    const ScopedFlushDenormals flush;
    if (lfoActive_) renderLfo(modulation, count);
    switch ((stages_ + 1) / 2) {
        case 1:
            runAtRate<2>(input, output, modulation, count);
            break;
        case 2:
            runAtRate<4>(input, output, modulation, count);
            break;
        case 3:
            runAtRate<6>(input, output, modulation, count);
            break;
        case 4:
            runAtRate<8>(input, output, modulation, count);
            break;
        case 5:
            runAtRate<10>(input, output, modulation, count);
            break;
        default:
            runAtRate<12>(input, output, modulation, count);
            break;
    }
}
