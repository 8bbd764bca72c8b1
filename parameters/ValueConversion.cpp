#include "parameters/ValueConversion.h"

#include "parameters/ParameterType.h"

#include <algorithm>
#include <climits>
#include <cmath>

int truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int(value);
}

int roundToInt(double value) { return truncateToInt(value + 0.5); }

float normalisedToPlain(const ParameterType& type, float normalised) {
    const float lo = type.getMin();
    const float hi = type.getMax();
    const float steps = type.getStep();
    const bool unbounded = lo == kUnboundedMin || hi == kUnboundedMax;

    float x = std::isnan(normalised) ? 0.0f : normalised;
    if (!unbounded) x = std::clamp(x, 0.0f, 1.0f);
    // One step (or less) has nothing to quantise to and would divide by zero.
    if (steps > 1.0f) x = std::floor(std::min(steps, steps * x)) / (steps - 1.0f);
    if (unbounded) return x;

    float v = (hi - lo) * x + lo;
    // Values a hair below an integer become that integer.
    if (hi > 1.0f && double(v) - std::floor(double(v)) > 0.999) v = float(std::floor(double(v) + 0.5));
    return lo > v ? lo : std::min(hi, v);
}

float plainToNormalised(const ParameterType& type, float plain) {
    const float lo = type.getMin();
    const float hi = type.getMax();
    if (lo == kUnboundedMin || hi == kUnboundedMax) return plain;
    if (std::isnan(plain) || !(hi > lo)) return 0.0f;
    const float n = (plain - lo) / (hi - lo);
    return n < 0.0f ? 0.0f : std::min(1.0f, n);
}

float clampToRange(const ParameterType& type, float plain) {
    const float lo = type.getMin();
    const float hi = type.getMax();
    if (std::isnan(plain)) return lo;
    if (plain < lo) return lo;
    if (plain > hi) return hi;
    return plain;
}
