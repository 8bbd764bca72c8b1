/*
 * Decodes the bytes of a WAV file into float samples per channel and measures stretches of such
 * samples. The measurements take a plain pointer and length and keep nothing between calls but a
 * table that fft() reuses per thread; several answer 0 for a stretch too short to judge. The
 * strongest peak and the centroid come from the magnitudes spectrum() gets out of fft(), while the
 * other pitch measurements work on the samples directly. partialFrequency() needs a guess close to
 * the truth, which fundamentalFrequency() can supply.
 */
#include "tools/analyze/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned first, as shifting 128 or more up by 24 does not fit an int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Magnitudes of the Hann-windowed spectrum of the first power-of-two samples (at most 65536).
std::vector<double> spectrum(const float* x, std::size_t n, std::size_t& size) {
    // Ends at the largest power of two within both limits: 4800 samples give 4096, and the other
    // 704 are left out. n must be at least 1.
    size = 1;
    while (size * 2 <= std::min<std::size_t>(n, 65536)) size *= 2;
    std::vector<std::complex<double>> a(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Fades both ends so that a partial between two bins spreads little into distant ones.
        // Dividing by size gives the periodic form: for size 4 the weights are 0, 0.5, 1, 0.5.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(size));
        a[i] = x[i] * w;
    }
    analysis::fft(a);
    // For real input the upper half of the bins mirrors the lower one. Bin i lies at i * rate /
    // size hertz; the magnitudes are not scaled, so only their ratios carry meaning.
    std::vector<double> magnitude(size / 2);
    for (std::size_t i = 0; i < size / 2; ++i) magnitude[i] = std::abs(a[i]);
    return magnitude;
}

}  // namespace

bool readWav(const std::string& path, WavData& wav, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot open " + path, false;
    // In large pieces: a byte at a time through a stream iterator took seconds for a long
    // multichannel rendering in an unoptimised build.
    std::vector<uint8_t> d;
    char piece[1 << 16];
    // The last read comes up short and fails, yet gcount() tells how many bytes arrived; without
    // the second test the end of the file would be lost.
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        d.insert(d.end(), reinterpret_cast<const uint8_t*>(piece), reinterpret_cast<const uint8_t*>(piece) + in.gcount());
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4))
        return error = path + " is not a WAV file", false;
    int format = 0, bits = 0;
    const uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    // Each chunk is a four-byte name, a four-byte size and a body; unknown ones are skipped.
    // Decoding waits until the walk is over, so the order of "fmt " and "data" does not matter.
    for (std::size_t pos = 12; pos + 8 <= d.size();) {
        const uint32_t size = le32(&d[pos + 4]);
        const std::size_t body = pos + 8;
        // A chunk may claim more than the file holds, as in a recording cut short; only the bytes
        // present are used.
        const std::size_t available = std::min<std::size_t>(size, d.size() - body);
        if (!std::memcmp(&d[pos], "fmt ", 4) && available >= 16) {
            format = le16(&d[body]);
            wav.channels = le16(&d[body + 2]);
            wav.sampleRate = le32(&d[body + 4]);
            bits = le16(&d[body + 14]);
            // An extensible header keeps the real code in the first two bytes of the sub-format,
            // at offset 24. If it is too short for that, format stays 0xFFFE and the file is
            // refused below.
            if (format == 0xFFFE && available >= 26) format = le16(&d[body + 24]);  // the sub-format
        } else if (!std::memcmp(&d[pos], "data", 4)) {
            data = &d[body];
            dataSize = available;
        }
        // Bodies are padded to an even length: after 5 bytes the next header starts 6 bytes on.
        pos = body + size + (size & 1);
    }
    if (!data || wav.channels <= 0 || wav.sampleRate <= 0.0) return error = path + " has no audio", false;
    const bool isFloat = format == 3 && (bits == 32 || bits == 64);
    const bool isPcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!isFloat && !isPcm) return error = path + ": sample format not read", false;
    const std::size_t bytes = std::size_t(bits / 8);
    // The division drops an incomplete last frame: 1003 bytes of 16-bit stereo give 250 frames.
    const std::size_t frames = dataSize / (bytes * std::size_t(wav.channels));
    wav.samples.assign(std::size_t(wav.channels), std::vector<float>(frames));
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < wav.channels; ++c) {
            const uint8_t* p = data + (f * std::size_t(wav.channels) + std::size_t(c)) * bytes;
            double v = 0.0;
            if (isFloat && bits == 32) {
                float s;
                std::memcpy(&s, p, 4);
                v = s;
            } else if (isFloat) {
                std::memcpy(&v, p, 8);
            } else if (bits == 8) {
                // 8-bit samples are unsigned with their middle at 128, so 0 becomes -1.0 and 255
                // about 0.992.
                v = (p[0] - 128) / 128.0;
            } else if (bits == 16) {
                v = int16_t(le16(p)) / 32768.0;
            } else if (bits == 24) {
                // The bytes go into the upper 24 bits so that shifting back copies the sign: FF FF
                // FF becomes -1, not 16777215.
                const int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                v = s / 8388608.0;
            } else {
                v = int32_t(le32(p)) / 2147483648.0;
            }
            wav.samples[std::size_t(c)][f] = static_cast<float>(v);
        }
    }
    return true;
}

namespace analysis {

// Reorders the values by bit-reversed index, then merges transforms of length 2, 4, 8 and so on up
// to n. The result is not scaled: eight values of 1 give 8 in bin 0.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // The values as their real and imaginary parts (as std::complex lays them out): a sanitized
    // build copied each complex value through a checked memcpy, most of a transform's time.
    double* x = reinterpret_cast<double*>(a.data());
    // j counts in bit-reversed order by carrying from the top bit down: for n = 8 it takes 4, 2,
    // 6, 1, 5, 3, 7. Swapping only when i < j exchanges each pair once; a second swap would undo
    // the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(x[2 * i], x[2 * j]);
            std::swap(x[2 * i + 1], x[2 * j + 1]);
        }
    }
    // A stage's twiddles come from the same running product for every block of the stage:
    // made once per stage, they are the very values a per-block product gives, at a fraction
    // of the multiplications.
    thread_local std::vector<std::complex<double>> twiddles;
    // The last stage needs n / 2 factors; earlier stages overwrite and use only the first part.
    twiddles.resize(n / 2);
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2;
        const double angle = -2.0 * M_PI / double(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        std::complex<double> w(1.0, 0.0);
        for (std::size_t k = 0; k < half; ++k) {
            twiddles[k] = w;
            w *= step;
        }
        const double* t = reinterpret_cast<const double*>(twiddles.data());
        for (std::size_t i = 0; i < n; i += length) {
            double* low = x + 2 * i;
            double* high = low + 2 * half;
            for (std::size_t k = 0; k < half; ++k) {
                // Copied out first, since both results need the old values and low is overwritten
                // before high is computed.
                const double ur = low[2 * k], ui = low[2 * k + 1];
                const double hr = high[2 * k], hi = high[2 * k + 1];
                const double tr = t[2 * k], ti = t[2 * k + 1];
                const double vr = hr * tr - hi * ti, vi = hr * ti + hi * tr;
                low[2 * k] = ur + vr;
                low[2 * k + 1] = ui + vi;
                high[2 * k] = ur - vr;
                high[2 * k + 1] = ui - vi;
            }
        }
    }
}


double rms(const float* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

float peak(const float* x, std::size_t n) {
    float p = 0.0f;
    for (std::size_t i = 0; i < n; ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

double zeroCrossingFrequency(const float* x, std::size_t n, double rate) {
    if (n < 3) return 0.0;
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i) mean += x[i];
    mean /= double(n);
    // A rising crossing counts only after the signal has dropped this far below its mean, so noise
    // around the zero line is not taken for extra periods.
    const double hysteresis = 0.1 * (peak(x, n) + std::fabs(mean));
    double first = -1.0, last = -1.0;
    long crossings = 0;
    bool armed = false;
    for (std::size_t i = 1; i < n; ++i) {
        const double a = x[i - 1] - mean, b = x[i] - mean;
        if (b < -hysteresis) armed = true;
        if (armed && a < 0.0 && b >= 0.0) {
            // A straight line between the two samples: a = -0.2 and b = 0.6 put the crossing a
            // quarter of a sample after i - 1.
            const double t = double(i - 1) + (-a) / (b - a);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
            armed = false;
        }
    }
    // The crossings enclose one period fewer than their number: 5 of them spanning 400 samples at
    // 48000 Hz give 4 * 48000 / 400 = 480 Hz.
    return crossings >= 2 ? double(crossings - 1) * rate / (last - first) : 0.0;
}

double partialFrequency(const float* x, std::size_t n, double rate, double guess) {
    const std::size_t length = n / 2;
    if (length < 2) return 0.0;
    // Correlates one half with a sine at guess. t counts from the start of the whole stretch, so
    // the sine runs on without a jump and a partial exactly at guess has the same phase in both
    // halves.
    const auto phasor = [&](std::size_t from) {
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < length; ++i) {
            const double t = double(from + i) / rate;
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double(i) + 0.5) / double(length));
            sum += w * double(x[from + i]) * std::polar(1.0, -2.0 * M_PI * guess * t);
        }
        return sum;
    };
    const std::complex<double> a = phasor(0);
    const std::complex<double> b = phasor(length);
    // The turn between the halves over the time between their starts is the error of the guess.
    // arg() answers within half a turn either way, so with halves of 0.05 s the guess must be less
    // than 10 Hz off.
    return guess + std::arg(b / a) / (2.0 * M_PI * (double(length) / rate));
}

double dominantFrequency(const float* x, std::size_t n, double rate) {
    std::size_t size = 0;
    const std::vector<double> m = spectrum(x, n, size);
    if (m.size() < 3) return 0.0;
    // Bin 0 holds the constant offset and is left out; the last bin is too, as the interpolation
    // needs a neighbour on both sides.
    std::size_t best = 1;
    for (std::size_t i = 2; i + 1 < m.size(); ++i)
        if (m[i] > m[best]) best = i;
    const double a = std::log(m[best - 1] + 1e-30), b = std::log(m[best] + 1e-30), c = std::log(m[best + 1] + 1e-30);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (double(best) + offset) * rate / double(size);
}

double fundamentalFrequency(const float* x, std::size_t n, double rate) {
    // At 48000 Hz the lags run from 12 to 1200 samples. At least 2 keeps minLag - 1 away from lag
    // 0, where any signal matches itself.
    const std::size_t minLag = std::max<std::size_t>(2, std::size_t(rate / 4000.0));
    const std::size_t maxLag = std::size_t(rate / 40.0);
    const std::size_t length = std::min<std::size_t>(n, 16384);
    if (length < 2 * maxLag + 2) return 0.0;
    // Chosen so that the furthest read, x[i + lag] at lag maxLag + 1, is still the last sample of
    // length.
    const std::size_t window = length - maxLag - 1;
    std::vector<double> r(maxLag + 2, 0.0);
    double energy = 0.0;
    for (std::size_t i = 0; i < window; ++i) energy += double(x[i]) * x[i];
    if (energy <= 0.0) return 0.0;
    for (std::size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double sum = 0.0, other = 0.0;
        for (std::size_t i = 0; i < window; ++i) {
            sum += double(x[i]) * x[i + lag];
            other += double(x[i + lag]) * x[i + lag];
        }
        // Divided by the energy of both windows, so a perfect repeat comes near 1 at any level,
        // even while the note fades.
        r[lag] = sum / std::sqrt(energy * other + 1e-30);
    }
    double best = 0.0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[lag]);
    if (best < 0.85) return 0.0;  // not clearly periodic (a chord, noise, a glide)
    for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
        // Takes the first peak close to the best, not the best itself: a signal with a period of
        // 100 samples matches about as well at 200, which would answer an octave too low.
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double denominator = a - 2.0 * b + c;
            const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
            return rate / (double(lag) + offset);
        }
    }
    return 0.0;
}

double spectralCentroid(const float* x, std::size_t n, double rate) {
    std::size_t size = 0;
    const std::vector<double> m = spectrum(x, n, size);
    double weighted = 0.0, total = 0.0;
    for (std::size_t i = 1; i < m.size(); ++i) {
        weighted += m[i] * double(i);
        total += m[i];
    }
    return total > 0.0 ? weighted / total * rate / double(size) : 0.0;
}

int countOnsets(const float* x, std::size_t n, double rate) {
    const std::size_t frame = std::max<std::size_t>(1, std::size_t(rate / 100.0));
    const std::size_t spacing = 5;  // frames: 50 ms between note starts
    // Far below the -50 dB threshold, so a sound that starts in the very first frame counts.
    double previous = -200.0;
    std::size_t lastOnset = 0;
    int onsets = 0;
    for (std::size_t f = 0; (f + 1) * frame <= n; ++f) {
        const double level = 20.0 * std::log10(rms(x + f * frame, frame) + 1e-12);
        // One attack may rise over several frames, and the spacing keeps it a single onset. The
        // test for 0 onsets is needed because lastOnset does not yet stand for a real one.
        if (level > -50.0 && level - previous > 9.0 && (onsets == 0 || f - lastOnset >= spacing)) {
            ++onsets;
            lastOnset = f;
        }
        previous = level;
    }
    return onsets;
}

std::size_t loudestStretch(const float* x, std::size_t n, std::size_t length) {
    if (n <= length) return 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < length; ++i) sum += double(x[i]) * x[i];
    double best = sum;
    std::size_t start = 0;
    for (std::size_t i = length; i < n; ++i) {
        // Adds the sample that enters and takes away the one that leaves, so the cost does not
        // grow with length. On a tie the earlier stretch stays.
        sum += double(x[i]) * x[i] - double(x[i - length]) * x[i - length];
        if (sum > best) {
            best = sum;
            start = i - length + 1;
        }
    }
    return start;
}

// Both frequencies must be above zero; 880 against 440 gives 1200.
double cents(double frequency, double reference) { return 1200.0 * std::log2(frequency / reference); }

}  // namespace analysis
