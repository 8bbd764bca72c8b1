// Builds the effect object for a slot's Type byte when a slot switches type.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/effects/cp1fx.h"

// Parameter thread, never the audio thread (it allocates up to 1 MiB): a new chorus, flanger,
// phaser, overdrive or delay for types 0 to 4; the pass-through cp1fx for any other type
// (the engine takes its preallocated reverbs for type 5). Null when memory cannot be had.
// The caller sets the DSP context and attaches the slot's parameters.
std::unique_ptr<cp1fx> createEffect(int32_t type);
