// Measurements on rendered signals for the engine tests: the frequency of a component to a
// small fraction of a cent, and the share of a signal's power that is not on its harmonics.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace signal_measure {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 2.0 * kPi;

// The frequency of the component near `guess` Hz: the phase of Hann-weighted quadrature sums
// over consecutive windows (50 ms, or eight periods of low guesses, so that neighbouring
// harmonics do not leak in), fitted by a straight line. Needs |true - guess| well below one
// over the window length.
inline double frequencyNear(const std::vector<float>& x, double rate, double guess, size_t skip = 0) {
    const size_t window = static_cast<size_t>(std::max(rate / 20.0, 8.0 * rate / guess));
    std::vector<double> phases;
    for (size_t start = skip; start + window <= x.size(); start += window) {
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < window; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * n / window);
            const double angle = -2.0 * kPi * guess * static_cast<double>(start + n) / rate;
            sum += w * x[start + n] * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        double phase = std::arg(sum);
        if (!phases.empty()) {
            while (phase - phases.back() > kPi) phase -= 2.0 * kPi;
            while (phase - phases.back() < -kPi) phase += 2.0 * kPi;
        }
        phases.push_back(phase);
    }
    const double n = static_cast<double>(phases.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t k = 0; k < phases.size(); ++k) {
        sx += k;
        sy += phases[k];
        sxx += double(k) * k;
        sxy += k * phases[k];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);  // radians per window
    return guess + slope / (2.0 * kPi) * rate / static_cast<double>(window);
}

inline double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

inline void fft(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    for (size_t i = 0, j = 0; i < n; ++i) {
        if (j > i) std::swap(x[i], x[j]);
        size_t bit = n >> 1;
        while (bit >= 1 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    for (size_t span = 1; span < n; span <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -kPi / span);
        for (size_t start = 0; start < n; start += 2 * span) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < span; ++k) {
                const std::complex<double> t = w * x[start + k + span];
                x[start + k + span] = x[start + k] - t;
                x[start + k] += t;
                w *= turn;
            }
        }
    }
}

// Power spectrum (bins 0..n/2) of n samples from `skip`, Blackman-Harris windowed.
inline std::vector<double> powerSpectrum(const std::vector<float>& x, size_t skip, size_t n) {
    std::vector<std::complex<double>> buffer(n);
    for (size_t i = 0; i < n; ++i) {
        const double p = 2.0 * kPi * i / n;
        const double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        buffer[i] = w * x[skip + i];
    }
    fft(buffer);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(buffer[k]);
    return power;
}

// The power that lies away from the harmonics of `fundamental` (below Nyquist) and from DC,
// relative to all power, in dB: what aliasing (or any other stray component) adds.
inline double strayPowerDb(const std::vector<float>& x, double rate, double fundamental, size_t skip = 4096,
                           size_t n = 65536) {
    const std::vector<double> power = powerSpectrum(x, skip, n);
    const double binHz = rate / n;
    std::vector<bool> onHarmonic(power.size(), false);
    const int guard = 6;  // the window's main lobe and a little
    for (int k = 0; k <= guard; ++k) onHarmonic[k] = true;
    for (double f = fundamental; f < rate / 2; f += fundamental) {
        const long centre = std::lround(f / binHz);
        for (long b = centre - guard; b <= centre + guard; ++b)
            if (b >= 0 && b < static_cast<long>(power.size())) onHarmonic[b] = true;
    }
    double total = 0.0, stray = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        total += power[k];
        if (!onHarmonic[k]) stray += power[k];
    }
    return 10.0 * std::log10(std::max(stray, 1e-300) / total);
}

}  // namespace signal_measure
