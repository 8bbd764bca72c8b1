// What the VST 2 host passes on to the adapter side: automation and display
// refreshes to the parameters object, edit gestures to the open editor.
#pragma once

#include <cstdint>

class IMainHost {
public:
    // Any thread the plug-in reports automation from.
    virtual void automate(int32_t parameterIndex, float value) = 0;
    // Main thread (display updates from the audio thread arrive through CVst2Host::idle).
    virtual void refreshAll() = 0;

protected:
    ~IMainHost() = default;
};

class IEditHost {
public:
    // User-interface thread: the plug-in's editor frames a gesture.
    virtual void beginEdit(int32_t parameterIndex, int32_t modifierMask) = 0;
    // Any thread the plug-in reports automation from.
    virtual void performEdit(int32_t parameterIndex, int32_t modifierMask) = 0;
    // User-interface thread.
    virtual void endEdit(int32_t parameterIndex, int32_t modifierMask) = 0;

protected:
    ~IEditHost() = default;
};
