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

float plainToNormalised(const ParameterType& type, float plain) {
    const float lo = type.getMin();
    const float hi = type.getMax();
    if (lo == kUnboundedMin || hi == kUnboundedMax) return plain;
    if (std::isnan(plain) || !(hi > lo)) return 0.0f;
    const float n = (plain - lo) / (hi - lo);
    return n < 0.0f ? 0.0f : std::min(1.0f, n);
}
