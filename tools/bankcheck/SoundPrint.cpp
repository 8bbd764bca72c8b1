/*
 * Turns a stereo rendering into figures for comparing programs: a grid of band levels over time,
 * the distance between two such grids, and the share of energy above given frequencies. Both
 * measurements mix to mono, cut the signal into adjacent Hann-windowed frames and pass each
 * through analysis::fft. The print pads a short rendering with silence, while the shares use whole
 * frames only. No state is kept between calls.
 */
#include "tools/bankcheck/SoundPrint.h"

#include "tools/analyze/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kLowEdge = 50.0;
constexpr double kHighEdge = 16000.0;
constexpr float kFloor = -60.0f;
constexpr float kCeiling = 20.0f;

}  // namespace

// Both channels must hold frames samples. With a 48 kHz rate a bin is 23.4 Hz wide, so the lowest
// bands are hardly wider than one bin.
SoundPrint makeSoundPrint(const float* left, const float* right, std::size_t frames, double rate, double reference) {
    SoundPrint print;
    const int n = kPrintFrameSize;
    std::vector<double> window(n);
    double windowPower = 0.0;
    for (int i = 0; i < n; ++i) {
        window[std::size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
        windowPower += window[std::size_t(i)] * window[std::size_t(i)];
    }
    // Band k covers the bins between edge k and edge k + 1 (at least one bin each).
    std::array<int, kPrintBands + 1> edges{};
    for (int k = 0; k <= kPrintBands; ++k) {
        const double hz = kLowEdge * std::pow(kHighEdge / kLowEdge, double(k) / kPrintBands);
        edges[std::size_t(k)] = std::clamp(int(std::lround(hz * n / rate)), 1, n / 2);
    }
    // Rounding can give neighbouring edges the same bin. At 48 kHz edges 0 to 3 round to 2, 3, 3,
    // 4 and become 2, 3, 4, 5, so no band is empty. At low rates this can push edges past n / 2,
    // which is why the energy loop also stops there.
    for (int k = 1; k <= kPrintBands; ++k)
        edges[std::size_t(k)] = std::max(edges[std::size_t(k)], edges[std::size_t(k - 1)] + 1);

    // Cells are the band's mean square in dB (a full-scale sine: -3 dB), on the same scale as
    // the loudness, so "relative to the loudness" is a plain difference.
    std::vector<std::complex<double>> bins(static_cast<std::size_t>(n));
    for (int f = 0; f < kPrintFrames; ++f) {
        const std::size_t start = std::size_t(f) * std::size_t(n);
        for (int i = 0; i < n; ++i) {
            const std::size_t at = start + std::size_t(i);
            const double x = at < frames ? 0.5 * (double(left[at]) + double(right[at])) : 0.0;
            bins[std::size_t(i)] = x * window[std::size_t(i)];
        }
        analysis::fft(bins);
        for (int k = 0; k < kPrintBands; ++k) {
            double energy = 0.0;
            for (int b = edges[std::size_t(k)]; b < edges[std::size_t(k + 1)] && b < n / 2; ++b)
                energy += std::norm(bins[std::size_t(b)]);
            // Doubling adds the mirrored half of the spectrum, and windowPower * n undoes the
            // window and the transform's gain. The tiny addend keeps the logarithm finite for
            // silence.
            const double meanSquare = 2.0 * energy / (windowPower * n) + 1e-30;
            const double db = 10.0 * std::log10(meanSquare) - reference;
            print.cells[std::size_t(f)][std::size_t(k)] = std::clamp(float(db), kFloor, kCeiling);
        }
    }
    return print;
}

double printDistance(const SoundPrint& a, const SoundPrint& b) {
    double sum = 0.0;
    for (int f = 0; f < kPrintFrames; ++f)
        for (int k = 0; k < kPrintBands; ++k)
            sum += std::fabs(double(a.cells[std::size_t(f)][std::size_t(k)]) - b.cells[std::size_t(f)][std::size_t(k)]);
    // The mean runs over 192 * 24 = 4608 cells, so one band that is 24 dB off in all frames adds 1
    // dB.
    return sum / (kPrintFrames * kPrintBands);
}

void energySharesAbove(const float* left, const float* right, std::size_t frames, double rate, const double* edges,
                       double* shares, std::size_t count) {
    const std::size_t n = kPrintFrameSize;
    std::vector<std::size_t> splits(count);
    // The first bin at or above the edge: at 48 kHz, 12000 Hz gives 512 and 20000 Hz gives 853.3,
    // rounded up to 854.
    for (std::size_t k = 0; k < count; ++k) splits[k] = std::size_t(std::ceil(edges[k] * double(n) / rate));
    std::vector<double> window(n);
    for (std::size_t i = 0; i < n; ++i) window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
    std::vector<std::complex<double>> bins(n);
    std::vector<double> above(count, 0.0);
    double total = 0.0;
    // A last partial frame is dropped, so fewer than 2048 samples leave total at 0 and the shares
    // at 0.
    for (std::size_t start = 0; start + n <= frames; start += n) {
        for (std::size_t i = 0; i < n; ++i) bins[i] = 0.5 * (double(left[start + i]) + double(right[start + i])) * window[i];
        analysis::fft(bins);
        // Bin 0 is left out so that a constant offset weighs less in the total. The window's gain
        // cancels in the ratio, so no scaling is needed.
        for (std::size_t b = 1; b < n / 2; ++b) {
            const double e = std::norm(bins[b]);
            total += e;
            for (std::size_t k = 0; k < count; ++k)
                if (b >= splits[k]) above[k] += e;
        }
    }
    for (std::size_t k = 0; k < count; ++k) shares[k] = total > 0.0 ? above[k] / total : 0.0;
}

double energyShareAbove(const float* left, const float* right, std::size_t frames, double rate, double hz) {
    double share = 0.0;
    energySharesAbove(left, right, frames, rate, &hz, &share, 1);
    return share;
}
