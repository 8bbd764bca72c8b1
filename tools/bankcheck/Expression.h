// How a program answers a player's gestures: the same chord played plainly and with one
// gesture (a softer touch, the mod wheel up, channel or key pressure), the two renderings
// compared sample by sample.
#pragma once

#include <cstddef>

enum Gesture { kVelocityGesture, kModWheelGesture, kPressureGesture, kPolyPressureGesture, kGestureCount };

inline constexpr const char* kGestureNames[kGestureCount] = {"velocity", "the mod wheel", "aftertouch",
                                                             "poly aftertouch"};

// The level of what the gesture changed against the plain rendering, in dB: 10 log10 of the
// energy of the difference over the energy of the plain one. 0 dB: a change as large as the
// sound itself; a level 3 dB lower alone gives about -11 dB; kNoChange for equal signals (or
// a silent plain one).
inline constexpr double kNoChange = -200.0;
double changeDb(const float* plain, const float* moved, std::size_t frames);
