// The sweep of the modulated delays (delay, flanger): a phase in -1..1 that steps by a rate each
// sample and wraps from 1 to -1.
#pragma once

#include <cstdint>

// Audio thread: the phase after count steps, rounded at every step as the effects' runs round it.
[[nodiscard]] inline float sweepPhaseAfter(float phase, float rate, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        phase += rate;
        if (phase >= 1.0f) phase -= 2.0f;
    }
    return phase;
}
