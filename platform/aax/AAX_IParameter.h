// One parameter of a plug-in instance as the parameter manager keeps it: its identity, its value
// (stored normalised through its taper), and the host's automation around changes.
#pragma once

#include <cstdint>

#include "platform/aax/AAX.h"

class AAX_IAutomationDelegate;

class AAX_IParameter {
public:
    virtual ~AAX_IParameter() = default;

    virtual AAX_CParamID Identifier() const = 0;
    virtual const char* Name() const = 0;
    virtual bool Automatable() const = 0;
    // Main thread: the manager attaches the host's delegate (null detaches it).
    virtual void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) = 0;

    // Main / user-interface thread: with a delegate the value is asked of the host (touch, post,
    // release) and becomes the parameter's when the host answers; without one it is stored.
    virtual void SetNormalizedValue(double value) = 0;
    // Any thread but the audio thread: stores the value (the host's answer).
    virtual void UpdateNormalizedValue(double value) = 0;
    virtual double GetNormalizedValue() const = 0;
    virtual double GetNormalizedDefaultValue() const = 0;
    // False when the parameter's type has no such view of its value.
    virtual bool GetValueAsFloat(float* value) const = 0;
    virtual bool GetValueAsBool(bool* value) const = 0;
    // The value as its display delegate writes it, into size bytes.
    virtual bool GetValueString(char* text, int32_t size) const = 0;

    virtual void SetNumberOfSteps(uint32_t steps) = 0;
    virtual uint32_t GetNumberOfSteps() const = 0;
    virtual void SetType(AAX_EParameterType type) = 0;
    virtual AAX_EParameterType GetType() const = 0;

    // Main / user-interface thread: a gesture on the parameter begins or ends (told to the host).
    virtual void Touch() = 0;
    virtual void Release() = 0;
};
