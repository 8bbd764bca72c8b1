/*
 * Ties the equaliser's parameter rows to four CResonator bands and computes the response curve
 * they give together. setupBands() gives each band its type and range, after which applyValue() or
 * applyBand() feed it row values. EqualiserCurve does both on bands of its own, from a snapshot of
 * the part's values, and response() then only evaluates them.
 */
#include "engine/effects/EqualiserCurve.h"

#include <array>
#include <atomic>
#include <cmath>

#include "parameters/ParameterTables.h"

namespace {

constexpr int kFirstBandRow = PartRow::EqActive + 1;  // 446: three rows per band

struct BandSetup {
    int32_t type;
    float lower;
    float upper;
};
constexpr BandSetup kBands[equaliser::kBandCount] = {
    {CResonator::kLowShelf, 10.0f, 1000.0f},
    {CResonator::kPeak, 20.0f, 20000.0f},
    {CResonator::kPeak, 20.0f, 20000.0f},
    {CResonator::kHighShelf, 200.0f, 20000.0f},
};
// In row order within a band, which is also the bit order of applyBand()'s mask: rows = 5 sets
// frequency and gain.
constexpr int32_t kRowKinds[3] = {CResonator::kNormalisedFrequency, CResonator::kQuality, CResonator::kGain};

}  // namespace

// Must come before any frequency value, because a normalised frequency becomes Hz under the range
// in force when it is stored.
void equaliser::setupBands(CResonator* bands) {
    for (int band = 0; band < kBandCount; ++band) {
        bands[band].setType(kBands[band].type);
        bands[band].setFrequencyRange(kBands[band].lower, kBands[band].upper);
    }
}

namespace {
// Above 0.5 the top byte reaches 1.0.
float bandValue(float value) { return value > 0.5f ? (value - 0.5f) * 128.0f / 127.0f + 0.5f : value; }
}  // namespace

void equaliser::applyValue(CResonator* bands, int32_t row, float value) {
    if (row < kFirstBandRow || row > PartRow::EqLast) return;
    // With the first band row at 446, row 450 has offset 4: band 1, kind 1, its quality.
    bands[(row - kFirstBandRow) / 3].setParameter(kRowKinds[(row - kFirstBandRow) % 3], bandValue(value));
}

void equaliser::applyBand(CResonator* bands, int32_t band, const float* values, uint32_t rows) {
    if (band < 0 || band >= kBandCount) return;
    int32_t kinds[3];
    float mapped[3];
    int32_t count = 0;
    for (int32_t k = 0; k < 3; ++k) {
        if (!(rows & (1u << k))) continue;
        kinds[count] = kRowKinds[k];
        mapped[count++] = bandValue(values[k]);
    }
    bands[band].setParameters(kinds, mapped, count);
}

void equaliser::parameterText(int32_t row, float plain, char* text, std::size_t size) {
    if (!text || row < kFirstBandRow || row > PartRow::EqLast) return;
    // The band's own set-up decides the texts (frequency range, quality by type).
    static const auto bands = [] {
        // Built on the first call, with concurrent first calls waiting for it; afterwards the set
        // is only read.
        std::array<CResonator, kBandCount> set;
        setupBands(set.data());
        return set;
    }();
    // Byte 64 gives 0.5, shown as 0 dB for a gain row, and 127 gives 1.0, shown as 20 dB.
    const float scaled = plain > 64.0f ? plain / 127.0f : plain / 128.0f;
    bands[(row - kFirstBandRow) / 3].getParameterText(kRowKinds[(row - kFirstBandRow) % 3], scaled, text, size);
}

EqualiserCurve::EqualiserCurve(const float* partValues, float sampleRate) {
    const auto load = [&](int row) {
        // Another thread may be writing the values, so each is read atomically; the const_cast
        // only satisfies atomic_ref, and nothing is written. Rows are read one by one, so a
        // snapshot can mix old and new ones.
        return std::atomic_ref<float>(const_cast<float&>(partValues[row])).load(std::memory_order_relaxed);
    };
    active_ = static_cast<int32_t>(load(PartRow::EqActive) * 128.0f) != 0;
    for (CResonator& band : bands_) band.setSampleRate(sampleRate);
    equaliser::setupBands(bands_);
    for (int row = kFirstBandRow; row <= PartRow::EqLast; ++row) {
        const float value = load(row);
        // The engine takes whole bytes: the same steps here.
        const float stepped = std::floor(std::fmin(std::fmax(value, 0.0f), 127.0f / 128.0f) * 128.0f) / 128.0f;
        // For example 0.503 becomes 64 / 128 = 0.5. A NaN row becomes 0, since fmax returns its
        // other operand.
        equaliser::applyValue(bands_, row, stepped);
    }
}

float EqualiserCurve::response(float frequency) const {
    if (!active_) return 1.0f;
    ComplexPair product(1.0, 0.0);
    // Bands in series multiply, phase included; the result is a linear magnitude, with 1 meaning
    // unchanged.
    for (const CResonator& band : bands_) product *= band.getResponse(frequency);
    return static_cast<float>(std::abs(product));
}
