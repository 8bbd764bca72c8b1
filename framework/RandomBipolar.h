#pragma once

// Any thread: the next value of the process-wide random sequence, from -1 up to (not
// including) 1. The state starts at 333,333,333 when the module loads; each draw multiplies
// it by 3 (low 32 bits) and reads it as a signed number times 2^-31. Draws from several
// threads each take their own step of the one sequence.
float frameworkRandomBipolar();
