// State that all voices of one engine share and that changes while the engine renders: the
// random generator of the LFOs' starts and "rand" parameter entries, the count that seeds each
// voice's own noise and random values, and the glide bit of the step each part's arpeggiator
// played last. One per engine instance, so two instances in one host never disturb each
// other's sequences.
#pragma once

#include <atomic>
#include <cstdint>

#include "parameters/ParameterDefinition.h"

// The noise and the random values of one voice. Each voice draws from its own generators,
// seeded when its note starts, so what a voice plays does not depend on how the host's blocks
// interleave the voices' rendering.
struct VoiceRandom {
    int32_t noiseState = 1;  // the shift-XOR noise (state x 2, XOR 175 when it was negative); never 0
    uint32_t randomState = 333333333u;  // x 3 per value (odd, for the longest sequence)

    // Audio thread: a start of both sequences far apart from any other seed's.
    void seed(uint32_t n) {
        const auto mix = [](uint32_t x) {
            x ^= x >> 16;
            x *= 0x7feb352du;
            x ^= x >> 15;
            x *= 0x846ca68bu;
            return x ^ (x >> 16);
        };
        noiseState = static_cast<int32_t>(mix(n) | 1u);
        randomState = mix(n ^ 0x9e3779b9u) | 1u;
    }
    // Audio thread: the next random value in -1..1.
    float randomBipolar() {
        randomState *= 3u;
        return static_cast<float>(static_cast<int32_t>(randomState)) * 4.656612873077393e-10f;
    }
};

struct EngineShared {
    // Audio thread, and the thread that sets a parameter to a random value. A drawn value may
    // repeat or skip one drawn by the other thread, which is harmless; the state stays whole.
    std::atomic<uint32_t> randomState{333333333u};
    // Audio thread: written by each part's arpeggiator, read by note dispatch and the voices.
    uint8_t arpGlide[kNumParts] = {};
    // Audio thread: counts the notes started, each voice's seed.
    uint32_t voiceSeeds = 0;

    // Any thread: the next random value in -1..1 (state x 3, wrapping; state / 2^31).
    float randomBipolar() {
        const uint32_t next = randomState.load(std::memory_order_relaxed) * 3u;
        randomState.store(next, std::memory_order_relaxed);
        return static_cast<float>(static_cast<int32_t>(next)) * 4.656612873077393e-10f;
    }
};
