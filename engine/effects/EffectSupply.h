// Where the engine's effect objects come from: the slot types 0..4 are built by the effect
// factory on a thread that is not rendering; each slot's reverb is made with the engine.
#pragma once

#include <cstdint>

class cp1fx;

// Constructor or parameter thread: a new object of effect kind 0..4 (chorus, flanger, phaser,
// overdrive, delay), or null when memory runs out.
cp1fx* makeSlotEffect(int32_t kind);
// Engine constructor: the reverb of one slot.
cp1fx* makeSlotReverb();
