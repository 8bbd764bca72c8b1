/*
 * Computes allpass coefficients for elliptic half-band filters in closed form. The transition
 * width gives the selectivity k, k gives the nome q, and two fast-converging series in q give each
 * coefficient. The two fixed designs are built on first use, and their lane forms copy the same
 * floats, so scalar and vector chains filter alike.
 */
#include "engine/support/HalfBand.h"

#include <algorithm>
#include <cmath>

namespace half_band {
namespace {

constexpr double kPi = 3.141592653589793;

// The elliptic half-band's sums (Valenzuela and Constantinides).
double numeratorSum(double q, int order, int c) {
    double sum = 0.0, term = 0.0;
    int i = 0, sign = 1;
    do {
        term = std::pow(q, double(i) * (i + 1)) * std::sin((2 * i + 1) * c * kPi / order) * sign;
        sum += term;
        sign = -sign;
        ++i;
    } while (std::fabs(term) > 1e-100 && i < 1000);
    return sum;
}

double denominatorSum(double q, int order, int c) {
    double sum = 0.0, term = 0.0;
    int i = 1, sign = -1;
    do {
        term = std::pow(q, double(i) * i) * std::cos(2 * i * c * kPi / order) * sign;
        sum += term;
        sign = -sign;
        ++i;
    } while (std::fabs(term) > 1e-100 && i < 1000);
    return sum;
}

}  // namespace

Design design(int count, double transition) {
    Design d;
    // An odd count drops to the even one below, as sections run in pairs: 7 gives 6, and 0 is
    // raised to 2.
    d.count = std::clamp(count & ~1, 2, kMaxCoefficients);
    const double t = std::tan((1.0 - 2.0 * transition) * kPi / 4.0);
    const double k = t * t;
    const double root = std::pow(1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - root) / (1.0 + root);
    const double e4 = e * e * e * e;
    // The nome's series e + 2e^5 + 15e^9 + 150e^13, nested; e is at most 0.5.
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    const int order = 2 * d.count + 1;
    for (int i = 0; i < d.count; ++i) {
        // The 0.5 is the theta series' leading 1, halved because both sums leave out their factor
        // of 2.
        const double w = numeratorSum(q, order, i + 1) * std::pow(q, 0.25) / (denominatorSum(q, order, i + 1) + 0.5);
        const double w2 = w * w;
        const double x = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        d.c[i] = static_cast<float>((1.0 - x) / (1.0 + x));
    }
    return d;
}

const Design& audioBand() {
    static const Design d = design(kAudioBandCount, 0.0465);
    return d;
}

const Design& wideBand() {
    static const Design d = design(kWideBandCount, 0.22);
    return d;
}

LaneDesign laneDesign(const Design& d) {
    LaneDesign l;
    // Each even and odd coefficient pair is repeated for the second chain pair; entries past the
    // design's count stay zero.
    for (int k = 0; k < kMaxCoefficients / 2; ++k) l.c[k] = _mm_setr_ps(d.c[2 * k], d.c[2 * k + 1], d.c[2 * k], d.c[2 * k + 1]);
    return l;
}

const LaneDesign& audioBandLanes() {
    static const LaneDesign l = laneDesign(audioBand());
    return l;
}

const LaneDesign& wideBandLanes() {
    static const LaneDesign l = laneDesign(wideBand());
    return l;
}

}  // namespace half_band
