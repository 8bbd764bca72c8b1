#include "parameters/ValueConversion.h"

#include "parameters/ParameterType.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

int truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int(value);
}

int roundToInt(double value) { return truncateToInt(value + 0.5); }

const PlainConversion* plainConversions(ParameterType* const* types, std::size_t count) {
    thread_local std::vector<PlainConversion> table;
    thread_local ParameterType* const* madeFrom = nullptr;
    thread_local uint64_t madeAt = 0;
    const uint64_t generation = ParameterType::rangeGeneration();
    if (types != madeFrom || table.size() != count || generation != madeAt) {
        table.clear();
        for (std::size_t i = 0; i < count; ++i) table.emplace_back(*types[i]);
        madeFrom = types;
        madeAt = generation;
    }
    return table.data();
}

float plainToNormalised(const ParameterType& type, float plain) {
    const float lo = type.getMin();
    const float hi = type.getMax();
    if (lo == kUnboundedMin || hi == kUnboundedMax) return plain;
    if (std::isnan(plain) || !(hi > lo)) return 0.0f;
    const float n = (plain - lo) / (hi - lo);
    return n < 0.0f ? 0.0f : std::min(1.0f, n);
}
