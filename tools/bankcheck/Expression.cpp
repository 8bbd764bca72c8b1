/*
 * Turns the energy of a sample-by-sample difference, relative to the plain signal, into decibels
 * with a floor.
 */
#include "tools/bankcheck/Expression.h"

#include <algorithm>
#include <cmath>

double changeDb(const float* plain, const float* moved, std::size_t frames) {
    double difference = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double d = double(moved[i]) - double(plain[i]);
        difference += d * d;
        energy += double(plain[i]) * plain[i];
    }
    // Keeps zero out of the division and the logarithm.
    if (energy <= 0.0 || difference <= 0.0) return kNoChange;
    return std::max(kNoChange, 10.0 * std::log10(difference / energy));
}
