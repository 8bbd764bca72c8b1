// Building blocks of the wavetable generator: harmonic spectra of one cycle, analysis of a
// cycle given as a function of phase, the naive waveforms, filter and formant responses.
//
// A wave is held as its harmonics 1..64 (the most a 128-sample cycle can carry); DC is never
// kept. The generator runs on the build machine, in double precision, with no dependencies.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace wavegen {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 2.0 * kPi;
inline constexpr int kHarmonics = 64;
inline constexpr int kWaves = 64;

// x(theta) = sum over h of a[h] cos(h theta) + b[h] sin(h theta), h = 1..64.
struct Spectrum {
    std::array<double, kHarmonics + 1> a{};
    std::array<double, kHarmonics + 1> b{};

    // Adds amplitude x sin(h theta + phase).
    void add(int h, double amplitude, double phase = 0.0) {
        if (h < 1 || h > kHarmonics) return;
        a[h] += amplitude * std::sin(phase);
        b[h] += amplitude * std::cos(phase);
    }
    // Adds a partial at a fractional harmonic number, split between its two neighbours.
    void addBetween(double h, double amplitude) {
        const int low = static_cast<int>(std::floor(h));
        const double upper = h - low;
        add(low, amplitude * std::sqrt(1.0 - upper));
        add(low + 1, amplitude * std::sqrt(upper));
    }
    double magnitude(int h) const { return std::hypot(a[h], b[h]); }
    void scale(int h, double gain) {
        a[h] *= gain;
        b[h] *= gain;
    }
    Spectrum& operator+=(const Spectrum& o) {
        for (int h = 1; h <= kHarmonics; ++h) {
            a[h] += o.a[h];
            b[h] += o.b[h];
        }
        return *this;
    }
    Spectrum operator*(double g) const {
        Spectrum s = *this;
        for (int h = 1; h <= kHarmonics; ++h) s.scale(h, g);
        return s;
    }
    Spectrum operator+(const Spectrum& o) const {
        Spectrum s = *this;
        s += o;
        return s;
    }
    // Value at phase 0..1 (the harmonics' angles by repeated rotation).
    double at(double phase) const {
        const std::complex<double> turn = std::polar(1.0, kTwoPi * phase);
        std::complex<double> angle = turn;
        double v = 0.0;
        for (int h = 1; h <= kHarmonics; ++h, angle *= turn) v += a[h] * angle.real() + b[h] * angle.imag();
        return v;
    }
};

inline Spectrum lerp(const Spectrum& x, const Spectrum& y, double t) { return x * (1.0 - t) + y * t; }

// Harmonics 1..64 of a cycle given as a function of phase 0..1, sampled finely enough that
// what folds back from above the sampling rate stays below -80 dB.
template <class F>
Spectrum analyse(F&& wave, int points = 16384) {
    std::vector<std::complex<double>> x(points);
    for (int n = 0; n < points; ++n) x[n] = wave(static_cast<double>(n) / points);
    // Iterative radix-2 transform.
    for (int i = 0, j = 0; i < points; ++i) {
        if (j > i) std::swap(x[i], x[j]);
        int bit = points >> 1;
        while (bit >= 1 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    for (int span = 1; span < points; span <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -kPi / span);
        for (int start = 0; start < points; start += 2 * span) {
            std::complex<double> w = 1.0;
            for (int k = 0; k < span; ++k) {
                const std::complex<double> t = w * x[start + k + span];
                x[start + k + span] = x[start + k] - t;
                x[start + k] += t;
                w *= turn;
            }
        }
    }
    Spectrum s;
    for (int h = 1; h <= kHarmonics; ++h) {
        s.a[h] = 2.0 * x[h].real() / points;
        s.b[h] = -2.0 * x[h].imag() / points;
    }
    return s;
}

// Additive: amplitude(h) x sin(h theta) for every harmonic.
template <class F>
Spectrum additive(F&& amplitude) {
    Spectrum s;
    for (int h = 1; h <= kHarmonics; ++h) s.add(h, amplitude(h));
    return s;
}

// --- naive waveforms of phase 0..1 (band-limited later, when the cycle is analysed) ---------

inline double wrap01(double p) { return p - std::floor(p); }
inline double sine(double p) { return std::sin(kTwoPi * p); }
inline double saw(double p) { return 1.0 - 2.0 * wrap01(p); }
inline double square(double p) { return wrap01(p) < 0.5 ? 1.0 : -1.0; }
inline double pulse(double p, double width) { return wrap01(p) < width ? 1.0 : -1.0; }
inline double triangle(double p) {
    const double q = wrap01(p + 0.25);
    return q < 0.5 ? 4.0 * q - 1.0 : 3.0 - 4.0 * q;
}
// Phase modulation: carrier ratio c, modulator ratio m, index i.
inline double fm(double p, double c, double m, double index) { return std::sin(kTwoPi * c * p + index * std::sin(kTwoPi * m * p)); }

// --- spectral shapes ---------------------------------------------------------------------------

inline double sawAmp(int h) { return 1.0 / h; }
inline double squareAmp(int h) { return h % 2 ? 1.0 / h : 0.0; }

// Two-pole responses at harmonic h for a cutoff (in harmonics) and a quality.
inline double lowpass(double h, double cutoff, double q) {
    const double r = h / cutoff;
    return 1.0 / std::sqrt((1.0 - r * r) * (1.0 - r * r) + (r / q) * (r / q));
}
inline double highpass(double h, double cutoff, double q) {
    const double r = h / cutoff;
    return r * r * lowpass(h, cutoff, q);
}
inline double bandpass(double h, double centre, double q) {
    const double r = h / centre;
    return r / q * lowpass(h, centre, q);
}

// A bell-shaped bump around a harmonic number, width in octaves.
inline double bump(double h, double centre, double octaves) {
    const double d = std::log2(h / centre) / octaves;
    return std::exp(-0.5 * d * d);
}

inline double db(double decibels) { return std::pow(10.0, decibels / 20.0); }

// A vowel: five formants (frequency Hz, level dB, bandwidth Hz).
struct Vowel {
    double frequency[5];
    double level[5];
    double bandwidth[5];
};

inline double formantGain(const Vowel& v, double hertz) {
    double g = 0.0;
    for (int k = 0; k < 5; ++k) {
        const double d = (hertz - v.frequency[k]) / (0.5 * v.bandwidth[k]);
        g += db(v.level[k]) / std::sqrt(1.0 + d * d);
    }
    return g;
}

inline Vowel blend(const Vowel& x, const Vowel& y, double t) {
    Vowel v{};
    for (int k = 0; k < 5; ++k) {
        v.frequency[k] = x.frequency[k] * std::pow(y.frequency[k] / x.frequency[k], t);
        v.level[k] = x.level[k] + (y.level[k] - x.level[k]) * t;
        v.bandwidth[k] = x.bandwidth[k] + (y.bandwidth[k] - x.bandwidth[k]) * t;
    }
    return v;
}

// Position t (0..1) through a sequence of n key points: the segment and where in it.
inline void segment(double t, int n, int& index, double& within) {
    const double s = t * (n - 1);
    index = std::min(static_cast<int>(s), n - 2);
    within = s - index;
}

inline double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// A small deterministic generator, so every build makes the same tables.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

}  // namespace wavegen
