// Answers to the NKS hosts of Native Instruments: the capability "NKSCallbacks" and the
// vendor-specific queries whose opcode carries 'NI', 'Ni' or 'ni' in its high 16 bits.
// The answers read no shared state; any thread.
#pragma once

#include <cstdint>

#include "platform/vst2/aeffect.h"

class CKompleteBase {
public:
    explicit CKompleteBase(audioMasterCallback hostCallback) : hostCallback_(hostCallback) {}
    virtual ~CKompleteBase() = default;

    // 1 for exactly "NKSCallbacks", else 0.
    virtual int32_t canDo(char* text);
    // The host's capability query and the plug-in's record, supplied by the plug-in.
    virtual int32_t hostCanDo(const char* text) = 0;
    virtual AEffect* getEffect() = 0;
    // Non-zero when the call is one of the NKS queries (and then answered); 0 otherwise.
    virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float option);
    // Tells an NKS host of a change ('KI' << 16 | code); true when the host answered 1.
    // False without calling when the host does not offer the vendor-specific callbacks.
    bool notifyHost(int32_t code, void* ptr, intptr_t value);

private:
    audioMasterCallback hostCallback_;
};
