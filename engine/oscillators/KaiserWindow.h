// The Kaiser window, for the kernels the engine builds at start-up and for the tools that
// measure it.
#pragma once

#include <cmath>

namespace kaiser {

// The modified Bessel function of order 0, by its series (ample for beta up to 20).
inline double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The window at r in -1..1 (0 beyond) for the shape beta.
inline double window(double r, double beta) {
    if (!(std::abs(r) <= 1.0)) return 0.0;
    return besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
}

}  // namespace kaiser
