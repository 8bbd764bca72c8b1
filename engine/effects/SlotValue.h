// Slot values as the effects read them: the part value limited to 0..1, not-a-number as 0,
// so a value that never went through the engine's quantisation cannot poison a setting.
#pragma once

inline float unitValue(float v) { return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); }
