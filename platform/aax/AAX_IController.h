// What the host offers each plug-in instance: the controller (rate, latency, packets to the
// algorithm, the instance's parameters object) and the automation delegate through which the
// plug-in asks the host to change a parameter. The host object passed to Initialize answers both.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

class AAX_IController : public IACFUnknown {
public:
    // Main thread.
    virtual AAX_Result GetSampleRate(float* sampleRate) = 0;
    virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
    virtual AAX_Result GetSignalLatency(int32_t* samples) = 0;
    // Main thread: a coefficient packet for the algorithm's port.
    virtual AAX_Result PostPacket(AAX_CFieldIndex port, const void* data, uint32_t size) = 0;
    // Main / user-interface thread: the instance's parameters object (no reference added).
    virtual IACFUnknown* GetEffectParameters() = 0;

protected:
    ~AAX_IController() = default;
};

class AAX_IAutomationDelegate : public IACFUnknown {
public:
    virtual AAX_Result RegisterParameter(AAX_CParamID id) = 0;
    virtual AAX_Result UnregisterParameter(AAX_CParamID id) = 0;
    // Main / user-interface thread: the host answers with UpdateParameterNormalizedValue.
    virtual AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) = 0;
    virtual AAX_Result PostCurrentValue(AAX_CParamID id, double normalizedValue) = 0;
    virtual AAX_Result PostTouchRequest(AAX_CParamID id) = 0;
    virtual AAX_Result PostReleaseRequest(AAX_CParamID id) = 0;

protected:
    ~AAX_IAutomationDelegate() = default;
};

constexpr acfIID IID_AAX_IController = {0xd53f665b, 0xec42, 0x4103, {0x80, 0x93, 0x7f, 0x7f, 0x11, 0x38, 0x67, 0xea}};
constexpr acfIID IID_AAX_IAutomationDelegate = {0xbe6b6a0a, 0x354c, 0x4361, {0xad, 0xb1, 0x22, 0xec, 0x3a, 0x6f, 0x8d, 0x33}};
