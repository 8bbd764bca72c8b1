#include "tools/ratecheck/RateFigures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "tools/analyze/AudioAnalysis.h"

namespace rate_check {
namespace {

constexpr double kPi = 3.141592653589793;

double toDb(double power) { return power > 0.0 ? std::max(10.0 * std::log10(power), kFloorDb) : kFloorDb; }

double meanSquare(const std::vector<float>& x, std::size_t from, std::size_t to) {
    to = std::min(to, x.size());
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return sum / double(to - from);
}

// Mean power per octave band of x[from, to) by averaged Hann-windowed transforms of the same
// length in seconds at every rate (8192 samples at 44.1 kHz, about 0.19 s), so that a window
// spans the same stretch of sound and resolves the same width in hertz at every rate. Each is
// zero-padded to a power of two at least four times its length: a tone within a few hertz of a
// band's edge leaks part of its window's side lobes into the next band, and the bins have to
// sample those lobes finely for the share to come out the same whatever the padding (bins
// 5.4 Hz apart at 44.1 kHz against 2.9 Hz at 48 kHz put a sine at 165 Hz 4.5 dB louder into
// the 250 Hz band).
void bandPowers(const std::vector<float>& x, std::size_t from, std::size_t to, double rate, double* bands) {
    const auto length = static_cast<std::size_t>(std::llround(rate * (8192.0 / 44100.0)));
    std::size_t n = 1;
    while (n < 4 * length) n *= 2;
    std::vector<double> window(length);
    double windowPower = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(length));
        windowPower += window[i] * window[i];
    }
    // Each bin's band, found once rather than in every frame.
    std::vector<int> bandOf(n / 2, -1);
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double f = double(k) * rate / double(n);
        const int band = int(std::floor(std::log2(f / 31.25) + 0.5));
        if (band >= 0 && band < kBandCount) bandOf[k] = band;
    }
    std::fill(bands, bands + kBandCount, 0.0);
    int frames = 0;
    std::vector<std::complex<double>> a(n);
    for (std::size_t start = from; start + length <= to; start += length / 4, ++frames) {
        std::fill(a.begin(), a.end(), 0.0);
        for (std::size_t i = 0; i < length; ++i) a[i] = window[i] * double(x[start + i]);
        analysis::fft(a);
        // Bin k of a one-sided spectrum holds 2 |X|^2 / (n x window power) of the mean square.
        for (std::size_t k = 1; k < n / 2; ++k)
            if (bandOf[k] >= 0) bands[bandOf[k]] += 2.0 * std::norm(a[k]) / (double(n) * windowPower);
    }
    for (int b = 0; b < kBandCount; ++b) bands[b] = toDb(frames ? bands[b] / frames : 0.0);
}

}  // namespace

RateFigures measure(const std::vector<float>& mix, double rate, std::size_t noteOff) {
    RateFigures f;
    const auto at = [&](double seconds) { return std::size_t(std::max(0.0, seconds) * rate); };
    const std::size_t heldFrom = at(kHeldFrom);
    bandPowers(mix, heldFrom, noteOff, rate, f.band);
    const double held = meanSquare(mix, heldFrom, noteOff);
    f.held = toDb(held);
    for (int k = 0; k < kTailPoints; ++k)
        f.tail[k] = toDb(meanSquare(mix, noteOff + at(kTailTimes[k] - 0.05), noteOff + at(kTailTimes[k] + 0.05)));
    // The decay: the end of the last 20 ms window at or above 30 dB below the held level.
    const std::size_t step = at(0.02);
    const double threshold = held * 1e-3;
    f.decay = 0.0;
    for (std::size_t start = noteOff; step > 0 && start + step <= mix.size(); start += step)
        if (meanSquare(mix, start, start + step) >= threshold) f.decay = double(start + step - noteOff) / rate;
    f.rendered = true;
    return f;
}

Deviation compare(const RateFigures& reference, const RateFigures& other, const Tolerance& tolerance) {
    Deviation d;
    const auto fail = [&](const char* format, double a, double b) {
        if (!d.pass) return;
        d.pass = false;
        char text[160];
        std::snprintf(text, sizeof text, format, a, b);
        d.why = text;
    };
    const double loudest = *std::max_element(reference.band, reference.band + kBandCount);
    for (int b = 0; b < kBandCount; ++b) {
        const double r = reference.band[b], o = other.band[b];
        if (std::max(r, o) < std::max(loudest - tolerance.bandSpan, tolerance.floor)) continue;
        const double diff = o - r;
        if (std::fabs(diff) > std::fabs(d.worstBand)) {
            d.worstBand = diff;
            d.worstBandIndex = b;
        }
        const double limit = b == kBandCount - 1 ? tolerance.topBand : tolerance.band;
        if (std::fabs(diff) > limit) fail("band %.0f Hz differs by %+.1f dB", 31.25 * std::exp2(b), diff);
    }
    for (int k = 0; k < kTailPoints; ++k) {
        const double r = reference.tail[k], o = other.tail[k];
        // Both below the floor: silent in both, whatever the numbers.
        if (std::max(r, o) < tolerance.floor) continue;
        const double diff = std::max(o, tolerance.floor - 10.0) - std::max(r, tolerance.floor - 10.0);
        if (kTailTimes[k] == 1.2) d.tailAtOneSecond = diff;
        if (std::fabs(diff) > std::fabs(d.worstTail)) d.worstTail = diff;
        if (std::fabs(diff) > tolerance.tail) fail("tail at %.1f s differs by %+.1f dB", kTailTimes[k], diff);
    }
    d.decay = other.decay - reference.decay;
    if (std::fabs(d.decay) > tolerance.decay * reference.decay + tolerance.decaySlack)
        fail("decay %.2f s against %.2f s", other.decay, reference.decay);
    return d;
}

}  // namespace rate_check
