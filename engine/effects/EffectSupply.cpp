/*
 * Hands out effect objects as raw pointers that the caller owns.
 */
#include "engine/effects/EffectSupply.h"

#include <new>

#include "engine/effects/EffectFactory.h"
#include "engine/reverb/ZarvoReverb.h"

cp1fx* makeSlotEffect(int32_t kind) {
    // Refused here because createEffect() would answer other kinds with a pass-through object.
    if (kind < 0 || kind > kEffectDelay) return nullptr;
    return createEffect(kind).release();
}

cp1fx* makeSlotReverb() { return new ZarvoReverb(); }
