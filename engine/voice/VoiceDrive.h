// The drive stage after each voice filter: eight shaping curves ("Light" to "Pickup 2") with an
// amount; below 0.4 the shaped signal is crossfaded with the dry one.
#pragma once

#include <cstdint>

namespace DriveCurve {
inline constexpr int Light = 0;
inline constexpr int Tube = 1;
inline constexpr int Medium = 2;
inline constexpr int Hard = 3;  // also every value above Pickup2
inline constexpr int Shaper = 4;
inline constexpr int Fuzz = 5;
inline constexpr int Pickup1 = 6;
inline constexpr int Pickup2 = 7;
}  // namespace DriveCurve

// Audio thread: shapes one 16-sample block in place with amount t > 0 and a curve; follower is
// the level follower of "Fuzz", kept by the caller across blocks. wide lets the clamped curves
// run eight samples a step where the processor has AVX (the same samples; false is for tests).
void applyDrive(float* x, float amount, int curve, float& follower, bool wide = true);
