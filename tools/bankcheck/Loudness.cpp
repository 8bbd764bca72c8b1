/*
 * Measures a stereo signal by gating block energies twice. integrated weights both channels
 * through kWeighted, sums their squares into quarter blocks, joins four neighbouring quarters per
 * block and averages the blocks above a gate, first a fixed one, then one derived from the first
 * mean. The filter coefficients are worked out from the rate on each call, and no state outlives a
 * call.
 */
#include "tools/bankcheck/Loudness.h"

#include <algorithm>
#include <cmath>

namespace loudness {

namespace {

struct Biquad {
    double b0, b1, b2, a1, a2;
};

// The two stages at any rate, from the analogue prototypes of the recommendation's 48 kHz
// coefficients (the same derivation as EBU Tech 3341 meters use).
Biquad shelf(double rate) {
    const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    // The tangent prewarps f0, so that the bilinear transform leaves it at its analogue frequency.
    const double k = std::tan(M_PI * f0 / rate);
    const double vh = std::pow(10.0, gain / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    // run has no a0 term, so the feedback coefficients must come divided by it.
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad highPass(double rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(M_PI * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    // The numerator sums to zero, which removes a constant offset.
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// Filters in place from a zero state; x1 must take v before v is overwritten.
void run(const Biquad& f, std::vector<double>& x) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
        const double y = f.b0 * v + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

double toLufs(double meanSquare) { return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : kSilence; }

}  // namespace

std::vector<double> kWeighted(const float* x, std::size_t frames, double rate) {
    std::vector<double> y(x, x + frames);
    run(shelf(rate), y);
    run(highPass(rate), y);
    return y;
}

double integrated(const float* left, const float* right, std::size_t frames, double rate) {
    // Zeros stay zeros through the weighting: a part that plays nothing needs no filtering.
    const auto silent = [frames](const float* x) { return std::all_of(x, x + frames, [](float v) { return v == 0.0f; }); };
    if (silent(left) && silent(right)) return kSilence;
    const std::vector<double> l = kWeighted(left, frames, rate);
    const std::vector<double> r = kWeighted(right, frames, rate);
    const std::size_t block = std::size_t(std::lround(0.4 * rate));
    const std::size_t step = block / 4;
    // With a step of zero the loop below would never end.
    if (frames < block || step == 0) return kSilence;
    // Running sums over 100 ms quarters make each block four additions.
    std::vector<double> quarters;
    for (std::size_t start = 0; start + step <= frames; start += step) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + step; ++i) sum += l[i] * l[i] + r[i] * r[i];
        quarters.push_back(sum);
    }
    std::vector<double> blocks;
    // The divisor is the number of samples summed, which can be less than block: at 11025 Hz, 4408
    // against 4410.
    for (std::size_t q = 0; q + 4 <= quarters.size(); ++q)
        blocks.push_back((quarters[q] + quarters[q + 1] + quarters[q + 2] + quarters[q + 3]) / double(4 * step));
    const auto gatedMean = [&](double gate) {
        double sum = 0.0;
        std::size_t count = 0;
        for (double z : blocks) {
            if (toLufs(z) > gate) {
                sum += z;
                ++count;
            }
        }
        return count ? sum / double(count) : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0.0) return kSilence;
    // Energies are averaged, not decibels; a first mean of -20 LUFS keeps the blocks above -30.
    return toLufs(gatedMean(toLufs(absolute) - 10.0));
}

}  // namespace loudness
