// The least a benchmark's host answers a plug-in it drives directly: its VST version, one sample
// rate and one block size, and the product name it goes by.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/vst2/aeffect.h"

template <int Rate, int Block>
intptr_t bareHostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return Rate;
    case audioMasterGetBlockSize:
        return Block;
    case audioMasterGetProductString:
        if (ptr) std::strcpy(static_cast<char*>(ptr), "zarvo benchmark");
        return 1;
    default:
        return 0;
    }
}
