#include "engine/oscillators/PulseSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/oscillators/KaiserWindow.h"

namespace pulse_steps {
namespace {

// The step is the integral of a Kaiser-windowed sinc: cut-off 0.43 of the sample rate (flat
// within 0.1 dB to 0.35, -1.7 dB at 0.4), beta 9, 15 samples either side of its middle; below
// -90 dB from 0.55.
constexpr double kCutoff = 0.43;
constexpr double kBeta = 9.0;
constexpr double kHalfLength = 15.0;

struct Table {
    alignas(64) float rows[kRows][kTaps];
    alignas(64) float bends[kRows][kTaps];
    Table() {
        constexpr double kPi = 3.141592653589793;
        // The step at every 1/256 sample from kLatency before its middle to kTaps - kLatency
        // after it, by the trapezoid rule over the impulse.
        const int points = kTaps * kRows + 1;
        std::vector<double> step(points, 0.0);
        auto impulse = [&](int i) {
            const double t = double(i) / kRows - kLatency;
            const double x = 2.0 * kPi * kCutoff * t;
            return (x == 0.0 ? 1.0 : std::sin(x) / x) * kaiser::window(t / kHalfLength, kBeta);
        };
        for (int i = 1; i < points; ++i) step[i] = step[i - 1] + 0.5 * (impulse(i - 1) + impulse(i));
        const double total = step[points - 1];
        for (double& s : step) s *= 0.25 / total;
        auto at = [&](int i) { return i < 0 ? 0.0 : step[std::min(i, points - 1)]; };
        for (int j = 0; j < kRows; ++j) {
            // Sample k of the step placed j / 256 after sample 0, less sample k - 1.
            double sum = 0.0;
            for (int k = 0; k < kTaps; ++k) {
                rows[j][k] = static_cast<float>(at(k * kRows - j) - at((k - 1) * kRows - j));
                sum += rows[j][k];
            }
            rows[j][kTaps - 1] += static_cast<float>(0.25 - sum);  // the tail past the last sample
        }
        // The bend less the plain one is the integral of the step less the plain step.
        std::vector<double> bend(points, 0.0);
        for (int i = 1; i < points; ++i) {
            auto rest = [&](int n) { return 4.0 * step[n] - (n >= kLatency * kRows ? 1.0 : 0.0); };
            bend[i] = bend[i - 1] + 0.5 * (rest(i - 1) + rest(i)) / kRows;
        }
        for (int j = 0; j < kRows; ++j)
            for (int k = 0; k < kTaps; ++k) {
                const int n = k * kRows - j;
                bends[j][k] = n < 0 ? 0.0f : static_cast<float>(bend[std::min(n, points - 1)]);
            }
    }
};

const Table& table() {
    static const Table built;
    return built;
}

}  // namespace

const float (*rows())[kTaps] { return table().rows; }

const float (*bendRows())[kTaps] { return table().bends; }

}  // namespace pulse_steps
