// Process-wide services of the host (trace output), asked for once at ACFStartup.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

class AAX_IHostServices : public IACFUnknown {
public:
    // Any thread but the audio thread.
    virtual AAX_Result Trace(int32_t priority, const char* message) = 0;

protected:
    ~AAX_IHostServices() = default;
};

constexpr acfIID IID_AAX_IHostServices = {0x523af6f7, 0xcb8a, 0x4570, {0x86, 0x1b, 0x96, 0x08, 0x95, 0x78, 0xdc, 0x40}};
