// Complex helpers for the frequency-response queries (equaliser and filter curves).
#pragma once

#include <cmath>
#include <complex>

using ComplexPair = std::complex<double>;

// Smith's division: scales by the ratio of the divisor's smaller part to its greater one, so
// neither overflows nor loses precision where a naive |d|^2 would.
inline ComplexPair complexDivide(ComplexPair n, ComplexPair d) {
    const double a = n.real(), b = n.imag(), c = d.real(), e = d.imag();
    if (std::fabs(c) >= std::fabs(e)) {
        if (c == 0.0 && e == 0.0) return {a / c, b / c};
        const double ratio = e / c;
        const double denominator = c + e * ratio;
        return {(a + b * ratio) / denominator, (b - a * ratio) / denominator};
    }
    const double ratio = c / e;
    const double denominator = c * ratio + e;
    return {(a * ratio + b) / denominator, (b * ratio - a) / denominator};
}
