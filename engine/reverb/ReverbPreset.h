// The reverb's room models: per delay unit and per output tap, where it sits in the loop, how
// long it is (in samples at 44.1 kHz) and its two gains.
#pragma once

#include <array>
#include <cstdint>

struct ReverbRecord {
    double position;
    double length;
    float lowGain;
    float highGain;  // a tap's gain
};

// Record order: input diffusers A0..A3, loop units B0..B7, left taps L1..L3, right taps
// R1..R3, output diffusers C0..C5 (C0..C2 left, C3..C5 right).
namespace ReverbRecordIndex {
inline constexpr int A = 0;
inline constexpr int B = 4;
inline constexpr int LeftTaps = 12;
inline constexpr int RightTaps = 15;
inline constexpr int C = 18;
inline constexpr int Count = 24;
}  // namespace ReverbRecordIndex

struct ReverbPreset {
    const char* name;
    std::array<ReverbRecord, ReverbRecordIndex::Count> records;
};

// "Small Hall" and "Large Hall".
const std::array<ReverbPreset, 2>& builtInReverbPresets();
