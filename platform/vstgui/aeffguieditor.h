// The kit's binding of an editor to a VST 2 plug-in: the window rectangle, the
// host's parent window, the frame that will draw into it, and the way back to
// the effect for edits.
#pragma once

#include <cstdint>

#include "platform/vst2/aeffeditor.h"

class AudioEffect;
class CFrame;

class AEffGUIEditor : public AEffEditor {
public:
    // UI thread, from the plug-in's constructor.
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // UI thread: the fixed window rectangle set by the product editor.
    bool getRect(ERect** rect) override;
    // UI thread: keeps the host's parent window; a null window is refused.
    bool open(void* ptr) override;
    // UI thread.
    void close() override;
    // UI thread: the host's editor idle.
    void idle() override;

    // UI or audio thread: a parameter changed; the editor shows it when open.
    virtual void setParameter(int32_t index, float value);
    // UI thread: a user gesture on a parameter starts or ends (told to the host).
    virtual void beginEdit(int32_t index);
    virtual void endEdit(int32_t index);

    // UI thread: the kit frame; null while no window is open.
    CFrame* getFrame() const { return frame; }
    void* getSystemWindow() const { return systemWindow; }

protected:
    ERect rect{};
    CFrame* frame = nullptr;
};
