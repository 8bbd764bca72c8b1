// The plug-in side's editor object as the VST 2 dispatcher sees it: the
// effect hands the editor opcodes to it. The kit's AEffGUIEditor builds on it.
#pragma once

#include <cstdint>

#include "platform/vst2/aeffect.h"

class AudioEffect;

// Key of effEditKeyDown/effEditKeyUp as the dispatcher hands it on. It never
// crosses the binary interface as memory: hosts pass the three scalars.
struct VstKeyCode {
    int32_t character;
    unsigned char virt;
    unsigned char modifier;
};

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual AudioEffect* getEffect() { return effect; }
    // UI thread: the window size the host makes room for; false without one.
    virtual bool getRect(ERect** rect) {
        if (rect) *rect = nullptr;
        return false;
    }
    // UI thread: ptr is the host's parent window (an X11 window id on Linux).
    virtual bool open(void* ptr) {
        systemWindow = ptr;
        return false;
    }
    // UI thread.
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    // UI thread: the host's periodic editor idle.
    virtual void idle() {}
    // UI thread: keys the host forwards; true when the editor used the key.
    virtual bool onKeyDown(VstKeyCode&) { return false; }
    virtual bool onKeyUp(VstKeyCode&) { return false; }
    // UI thread: knob mode from the host (0 circular, 1 relative circular, 2 linear).
    virtual bool setKnobMode(int32_t) { return false; }

protected:
    AudioEffect* effect = nullptr;
    void* systemWindow = nullptr;
};
