// Conversions between normalised values (0..1: host, views, chunks) and plain values
// (the type's Min..Max), shared by the handlers and the bank.
#pragma once

#include "parameters/ParameterType.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

// A Step of s > 1 quantises to s values; -1e10 / 1e10 bounds pass the value through.
// A NaN input counts as 0; bounded ranges take only 0..1. The type's range read once, for a
// loop that converts many values of one type (a bank load converts a quarter of a million).
struct PlainConversion {
    explicit PlainConversion(const ParameterType& type)
        : lo(type.getMin()), hi(type.getMax()), steps(type.getStep()), unbounded(lo == kUnboundedMin || hi == kUnboundedMax) {}

    float operator()(float normalised) const {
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
    // The value limited to Min and Max; NaN becomes Min.
    float clamped(float plain) const {
        if (std::isnan(plain)) return lo;
        if (plain < lo) return lo;
        if (plain > hi) return hi;
        return plain;
    }

    float lo, hi, steps;
    bool unbounded;
};

// The conversions of count types in a row, for passes over whole programs: made once and made
// again only after any type's range changed (ParameterType::rangeGeneration), rather than from
// every type for every value. One table serves every thread; what is given keeps it while the
// caller converts. Any thread but the audio thread (it may allocate, and it locks).
std::shared_ptr<const PlainConversion> plainConversions(ParameterType* const* types, std::size_t count);

inline float normalisedToPlain(const ParameterType& type, float normalised) {
    return PlainConversion(type)(normalised);
}

// 0..1 for bounded ranges (NaN gives 0); unbounded ranges pass the value through.
float plainToNormalised(const ParameterType& type, float plain);
// The value limited to the type's Min and Max; NaN becomes Min.
inline float clampToRange(const ParameterType& type, float plain) { return PlainConversion(type).clamped(plain); }

// value + 0.5 truncated toward zero, saturated to the int range (NaN gives 0).
int roundToInt(double value);
// value truncated toward zero, saturated to the int range (NaN gives 0).
int truncateToInt(double value);
