// State that all voices of one engine share and that changes while the engine renders: the
// noise generator, the random generator of random LFO shapes and "rand" parameter entries, and
// the glide bit of the step each part's arpeggiator played last. One per engine instance, so
// two instances in one host never disturb each other's sequences.
#pragma once

#include <atomic>
#include <cstdint>

#include "parameters/ParameterDefinition.h"

struct EngineShared {
    // Audio thread: the shift-XOR noise shared by the voices (state x 2, XOR 175 when it was
    // negative); never 0.
    int32_t noiseState = 1;
    // Audio thread, and the thread that sets a parameter to a random value. A drawn value may
    // repeat or skip one drawn by the other thread, which is harmless; the state stays whole.
    std::atomic<uint32_t> randomState{333333333u};
    // Audio thread: written by each part's arpeggiator, read by note dispatch and the voices.
    uint8_t arpGlide[kNumParts] = {};

    // Any thread: the next random value in -1..1 (state x 3, wrapping; state / 2^31).
    float randomBipolar() {
        const uint32_t next = randomState.load(std::memory_order_relaxed) * 3u;
        randomState.store(next, std::memory_order_relaxed);
        return static_cast<float>(static_cast<int32_t>(next)) * 4.656612873077393e-10f;
    }
};
