#include "engine/modulators/Modulation.h"

#include <cmath>

namespace {

struct ResonanceCurve {
    float values[128];
    ResonanceCurve() {
        for (int i = 0; i < 128; ++i) values[i] = static_cast<float>(1.0 - 2.0 * std::pow(0.9695313, i));
    }
};

// Fine steps near 0, doubling every four steps up to 0.5, then linear to 1.75; 2 at the ends.
struct MatrixAmountCurve {
    float values[128];
    MatrixAmountCurve() {
        float half[64];
        for (int k = 0; k <= 8; ++k) half[k] = k * 0x1p-14f;
        for (int k = 8; k < 48; ++k) {
            const int octave = (k - 8) / 4;
            const float low = std::ldexp(1.0f, -11 + octave);
            half[k] = low + (low * ((k - 8) % 4)) / 4.0f;
        }
        for (int k = 48; k <= 56; ++k) half[k] = 0.5f + 0.0625f * (k - 48);
        for (int k = 56; k <= 62; ++k) half[k] = 1.0f + 0.125f * (k - 56);
        half[63] = 2.0f;
        for (int k = 0; k < 64; ++k) values[64 + k] = half[k];
        for (int k = 1; k <= 62; ++k) values[64 - k] = -half[k];
        values[1] = -1.875f;
        values[0] = -2.0f;
    }
};

// Only the nine octave steps (indices 4, 7, ..., 28, 12 semitones apart) are reachable; the
// entries between continue the same line, i / 32.
struct OctaveTable {
    float values[mod_tables::kOctaveEntries];
    OctaveTable() {
        for (int i = 0; i < mod_tables::kOctaveEntries; ++i) values[i] = i / 32.0f;
    }
};

}  // namespace

namespace mod_tables {

const float* resonanceCurve() {
    static const ResonanceCurve table;
    return table.values;
}

const float* matrixAmountCurve() {
    static const MatrixAmountCurve table;
    return table.values;
}

const float* octaveTable() {
    static const OctaveTable table;
    return table.values;
}

}  // namespace mod_tables
