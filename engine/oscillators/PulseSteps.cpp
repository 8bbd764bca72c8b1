#include "engine/oscillators/PulseSteps.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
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

// The windowed sinc at t samples from its middle.
double kernelImpulse(double t) {
    constexpr double kPi = 3.141592653589793;
    const double x = 2.0 * kPi * kCutoff * t;
    return (x == 0.0 ? 1.0 : std::sin(x) / x) * kaiser::window(t / kHalfLength, kBeta);
}

struct Table {
    alignas(64) float rows[kRows][kTaps];
    Table() {
        // The step at every 1/256 sample from kLatency before its middle to kTaps - kLatency
        // after it, by the trapezoid rule over the impulse.
        const int points = kTaps * kRows + 1;
        std::vector<double> step(points, 0.0);
        auto impulse = [&](int i) { return kernelImpulse(double(i) / kRows - kLatency); };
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
    }
};

// The impulse at every 1/256 sample from kLatency before its middle to kLatency after it, and its
// moments summed from its start: moments[m][i] is the integral of impulse x tau^m up to point i
// (tau = (i - half) / 256), all over the impulse's whole integral.
struct Moments {
    static constexpr int kHalf = kLatency * kRows;
    static constexpr int kPoints = 2 * kHalf + 1;
    std::vector<double> impulse = std::vector<double>(kPoints);
    std::vector<double> moments[kOrders];
    Moments() {
        for (int i = 0; i < kPoints; ++i) impulse[i] = kernelImpulse(double(i - kHalf) / kRows);
        for (int m = 0; m < kOrders; ++m) {
            moments[m].assign(kPoints, 0.0);
            auto f = [&](int i) { return impulse[i] * std::pow(double(i - kHalf) / kRows, m); };
            for (int i = 1; i < kPoints; ++i) moments[m][i] = moments[m][i - 1] + 0.5 * (f(i - 1) + f(i)) / kRows;
        }
        const double total = moments[0][kPoints - 1];
        for (auto& m : moments)
            for (double& v : m) v /= total;
        for (double& v : impulse) v /= total;
    }
    // The point of sample n after the first past a jump q / 256 of a sample before it.
    static int pointOf(int n, int q) { return std::min(std::max(n * kRows + q + kHalf, 0), kPoints - 1); }
};

// Row q, tap k is sample n = k - kRestartTap after the first sample past a jump at t = n + q / 256
// after it. A jump of derivative m is (t - tau)^m / m! from the jump on; filtered, its difference
// from the plain samples is the integral of the impulse times that polynomial over the taus that
// cross the jump. Split by the binomial theorem, those are sums of the impulse's moments up to or
// past t.
struct RestartTable {
    alignas(64) RestartRow rows[kRows + 1];
    RestartTable() {
        const Moments sums;
        const auto& moments = sums.moments;
        const int points = Moments::kPoints;
        const double factorial[kOrders] = {1.0, 1.0, 2.0, 6.0};
        const double binomial[kOrders][kOrders] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
        for (int q = 0; q <= kRows; ++q)
            for (int k = 0; k < kTaps; ++k) {
                const int n = k - kRestartTap;
                const int at = Moments::pointOf(n, q);
                const double t = double(n) + double(q) / kRows;
                for (int order = 0; order < kOrders; ++order) {
                    double sum = 0.0;
                    for (int m = 0; m <= order; ++m) {
                        const double part = n < 0 ? moments[m][at] : moments[m][at] - moments[m][points - 1];
                        sum += binomial[order][m] * std::pow(t, order - m) * (m % 2 == 0 ? part : -part);
                    }
                    rows[q].orders[order][k] = static_cast<float>(sum / factorial[order]);
                }
            }
    }
};

// A partial of w radians a sample that starts at a jump, e^(i w (t - tau)) from it on: filtered, its
// difference from the plain samples is e^(i w t) times the integral of the impulse times
// e^(-i w tau) up to t, less, past the jump, that integral's whole (the kernel's gain at w, whose
// part outlasts the kernel and is left out as the restart table leaves it out).
struct PartialTable {
    alignas(64) PartialRows rows[kPartialFrequencies];
    PartialTable() {
        const Moments sums;
        const int points = Moments::kPoints;
        const double step = 1.0 / kRows;
        std::vector<std::complex<double>> integral(points);
        for (int f = 0; f < kPartialFrequencies; ++f) {
            const double w = 2.0 * 3.141592653589793 * partialFrequency(f);
            // e^(-i w tau) from the impulse's start on, turned point by point (its error stays far
            // below the floats the rows keep).
            const std::complex<double> turn = std::polar(1.0, -w * step);
            std::complex<double> at = std::polar(1.0, w * Moments::kHalf * step), last = sums.impulse[0] * at;
            integral[0] = 0.0;
            for (int i = 1; i < points; ++i) {
                at *= turn;
                const std::complex<double> here = sums.impulse[i] * at;
                integral[i] = integral[i - 1] + 0.5 * (last + here) * step;
                last = here;
            }
            const std::complex<double> sampleTurn = std::polar(1.0, w);
            for (int q = 0; q <= kPartialRows; ++q) {
                // e^(i w t) at t = n + q / kPartialRows, from the first tap's n on.
                std::complex<double> e = std::polar(1.0, w * (double(-kRestartTap) + double(q) / kPartialRows));
                for (int k = 0; k < kTaps; ++k, e *= sampleTurn) {
                    const int n = k - kRestartTap;
                    const int at = Moments::pointOf(n, q * (kRows / kPartialRows));
                    const std::complex<double> v = e * (n < 0 ? integral[at] : integral[at] - integral[points - 1]);
                    rows[f][2 * q][k] = static_cast<float>(v.real());
                    rows[f][2 * q + 1][k] = static_cast<float>(v.imag());
                }
            }
        }
    }
};

const Table& table() {
    static const Table built;
    return built;
}

}  // namespace

const float (*rows())[kTaps] { return table().rows; }

const RestartRow* restartRows() {
    static const RestartTable built;
    return built.rows;
}

const PartialRows* partialRows() {
    static const std::unique_ptr<const PartialTable> built = std::make_unique<const PartialTable>();
    return built->rows;
}

}  // namespace pulse_steps
