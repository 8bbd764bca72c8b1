// Conversions between normalised values (0..1: host, views, chunks) and plain values
// (the type's Min..Max), shared by the handlers and the bank.
#pragma once

class ParameterType;

// A Step of s > 1 quantises to s values; -1e10 / 1e10 bounds pass the value through.
// A NaN input counts as 0; bounded ranges take only 0..1.
float normalisedToPlain(const ParameterType& type, float normalised);
// 0..1 for bounded ranges (NaN gives 0); unbounded ranges pass the value through.
float plainToNormalised(const ParameterType& type, float plain);
// The value limited to the type's Min and Max; NaN becomes Min.
float clampToRange(const ParameterType& type, float plain);
// value + 0.5 truncated toward zero, saturated to the int range (NaN gives 0).
int roundToInt(double value);
// value truncated toward zero, saturated to the int range (NaN gives 0).
int truncateToInt(double value);
