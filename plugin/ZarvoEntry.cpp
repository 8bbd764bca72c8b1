// The module's only export: the VST 2 entry point "main".
#include "plugin/Zarvo.h"

// C++ forbids a function called main of this type, so the symbol gets its name from the assembler.
extern "C" __attribute__((visibility("default"))) AEffect* zarvoMain(audioMasterCallback audioMaster) __asm__("main");

// Host's UI thread: one new instance per call; null for a host that gives no version.
AEffect* zarvoMain(audioMasterCallback audioMaster) {
    if (!audioMaster) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}
