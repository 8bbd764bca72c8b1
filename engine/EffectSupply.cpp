/*
 * Allocates effects: slot effects give null without memory, reverbs throw.
 */
#include "engine/EffectSupply.h"

#include <new>

#include "engine/cp1fx.h"

cp1fx* makeSlotEffect(int32_t) { return new (std::nothrow) cp1fx(); }

cp1fx* makeSlotReverb() { return new cp1fx(); }
