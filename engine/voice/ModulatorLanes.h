// The steady envelopes and LFOs of up to eight voices, stepped side by side in vector lanes for
// the blocks of one host range (Envelope::SteadyDecay, Lfo::FreeRun). Each lane runs the
// operations of its voice's own steps in their order, so every level, phase and value is the
// voice's own to the bit; the voices then take their values block by block. The steps live in
// VoiceModulation.cpp, beside the voice's own.
#pragma once

#include <cstdint>

#include "engine/modulators/Envelope.h"
#include "engine/modulators/Lfo.h"

struct ModulatorLanes {
    static constexpr int kLanes = 8;
    static constexpr int kEnvelopes = 4;
    static constexpr int kLfos = 3;
    // A block's values in a lane: the three LFOs', then the four envelopes', kLanes floats apart.
    static constexpr int kValues = kLfos + kEnvelopes;
    static constexpr int kBlockStride = kValues * kLanes;
    // Blocks a range may hold (512 samples); longer ranges step their voices' own.
    static constexpr uint32_t kMostBlocks = 32;

    // Audio thread: lane `count` takes one voice's states, for `blocks` blocks.
    void add(const Envelope::SteadyDecay* decays, const Lfo::FreeRun* runs, uint32_t blocks);
    // Audio thread, where the processor has AVX2 (wide_paths::hasAvx2): every lane's blocks. The
    // levels, rests and phases are left where each lane's last block leaves them.
    void run();

    alignas(32) float level[kEnvelopes][kLanes] = {};
    alignas(32) uint32_t rest[kEnvelopes][kLanes] = {};
    alignas(32) float target[kEnvelopes][kLanes] = {};
    alignas(32) float fraction[kEnvelopes][kLanes] = {};
    alignas(32) double phase[kLfos][kLanes] = {};
    alignas(32) double rate[kLfos][kLanes] = {};
    alignas(32) int32_t read[kLfos][kLanes] = {};  // all ones where the value is read
    alignas(32) int32_t blocks[kLanes] = {};
    alignas(32) float values[kMostBlocks][kValues][kLanes] = {};
    int count = 0;
};
