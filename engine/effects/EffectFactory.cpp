/*
 * Maps an effect type to a newly allocated object that the caller owns through the returned
 * pointer. Allocation uses nothrow new, so a shortage of memory shows as an empty pointer, which
 * the caller must test before use, instead of as std::bad_alloc.
 */
#include "engine/effects/EffectFactory.h"

#include <new>

#include "engine/effects/CNewPhaser.h"
#include "engine/effects/cp1chorus.h"
#include "engine/effects/cp1delay.h"
#include "engine/effects/cp1drive.h"
#include "engine/effects/cp1flanger.h"

std::unique_ptr<cp1fx> createEffect(int32_t type) {
    switch (type) {
        case kEffectChorus:
            return std::unique_ptr<cp1fx>(new (std::nothrow) cp1chorus());
        case kEffectFlanger:
            return std::unique_ptr<cp1fx>(new (std::nothrow) cp1flanger());
        case kEffectPhaser:
            return std::unique_ptr<cp1fx>(new (std::nothrow) CNewPhaser());
        case kEffectOverdrive:
            return std::unique_ptr<cp1fx>(new (std::nothrow) cp1drive());
        case kEffectDelay:
            return std::unique_ptr<cp1fx>(new (std::nothrow) cp1delay());
        default:
            return std::unique_ptr<cp1fx>(new (std::nothrow) cp1fx());
    }
}
