// A part's equaliser as its parameters describe it: the four bands' set-up and values, shared by
// the engine's bands and by the curve the editor draws, which is computed from the part values
// on the user-interface thread without touching the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effects/CResonator.h"

namespace equaliser {
inline constexpr int kBandCount = 4;  // Low, Mid 1, Mid 2, High
// Type and frequency range of each band.
void setupBands(CResonator* bands);
// A part value of an "EQ" row (446..457) to its band: above 0.5 the top byte reaches 1.0.
void applyValue(CResonator* bands, int32_t row, float value);
// The rows of a band whose bit is set in `rows` (bit 0 its first row), from values (the band's
// three rows in order), as applyValue row by row would leave the band, with one design.
void applyBand(CResonator* bands, int32_t band, const float* values, uint32_t rows);
// Any thread: the value text of an "EQ" row for a plain value 0..127 (scaled by 1/127 above 64,
// else by 1/128, so the top byte reads as 1.0); nothing for other rows.
void parameterText(int32_t row, float plain, char* text, std::size_t size);
}  // namespace equaliser

class EqualiserCurve {
public:
    // Any thread: the curve of a part's values (value / 128) at a sample rate.
    EqualiserCurve(const float* partValues, float sampleRate);
    // The magnitude of the four bands' product at a frequency in hertz; 1 while "EQ Active" is off.
    float response(float frequency) const;

private:
    bool active_ = false;
    CResonator bands_[equaliser::kBandCount];
};
