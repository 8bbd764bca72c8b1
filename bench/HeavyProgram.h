// The heavy part setting the benchmarks measure: all three oscillators on (1 and 2 play
// wavetables with moving wave positions; oscillator 3 has no wavetables and plays a sine), two
// 24 dB filters with drive in series, and all sixteen matrix slots in use. As (part row, plain
// value) pairs.
#pragma once

#include <utility>
#include <vector>

#include "parameters/ParameterTables.h"

inline std::vector<std::pair<int, int>> heavyPartSettings() {
    using namespace PartRow;
    constexpr int kWaveAmount = Osc1WaveSource + 1;
    std::vector<std::pair<int, int>> settings;
    for (int n = 0; n < 3; ++n) {
        const int osc = n * OscStride;
        settings.push_back({Osc1Active + osc, 1});
        settings.push_back({Osc1Shape + osc, n < 2 ? 10 + 7 * n : 3});  // wavetables 6 and 13, a sine
        settings.push_back({kWaveAmount + osc, 30});
    }
    for (int n = 0; n < 2; ++n) {
        const int filter = n * FilterStride;
        settings.push_back({F1Active + filter, 1});
        settings.push_back({F1Type + filter, 2 * n});  // 24 dB low pass, 24 dB band pass
        settings.push_back({F1Cutoff + filter, 70});
        settings.push_back({F1Resonance + filter, 90});
        settings.push_back({F1Drive + filter, 60});
        settings.push_back({F1DriveCurve + filter, n == 0 ? 1 : 3});
    }
    settings.push_back({FilterRouting, 1});
    for (int slot = 0; slot < 16; ++slot) {
        settings.push_back({Modulation1Source + 3 * slot, 1 + slot % 30});
        settings.push_back({Modulation1Source + 3 * slot + 1, (slot * 7) % 30});
        settings.push_back({Modulation1Source + 3 * slot + 2, 70});
    }
    return settings;
}
