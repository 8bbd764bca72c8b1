// The framework's random generator: one 32-bit state for the whole process (333333333 at load),
// tripled on every draw; the program randomiser's numbers. Any thread.
#pragma once

// The new state read as a signed 32-bit integer times 2^-31: -1 up to (not including) 1.
float frameworkRandomBipolar();
