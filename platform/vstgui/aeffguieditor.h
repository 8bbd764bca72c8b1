// The kit's binding of an editor to a VST 2 plug-in: the window rectangle, the host's parent
// window, the frame that draws into it, the process-wide knob mode, and the way back to the
// effect for edit gestures.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/vst2/aeffeditor.h"
#include "platform/vstgui/cframe.h"

class AudioEffect;

class AEffGUIEditor : public AEffEditor, public VSTGUI::VSTGUIEditorInterface {
public:
    // UI thread, from the plug-in's constructor: registers with the effect (setEditor).
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // UI thread: the window rectangle; true.
    bool getRect(ERect** rect) override;
    // UI thread: keeps the host's parent window (an X11 window id; null makes the frame draw
    // into an image only). The product editor makes the frame.
    bool open(void* ptr) override;
    // UI thread.
    void close() override;
    bool isOpen() override { return systemWindow != nullptr; }
    // UI thread: runs the frame's idle, unless the binding is inside its idle already.
    void idle() override;
    // UI thread: keys the host forwards go to the frame; true when a view used them.
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    bool onWheel(float distance) override { (void)distance; return false; }
    // UI thread: the host's knob mode, for every editor of the process.
    bool setKnobMode(int32_t mode) override;
    // UI or audio thread: a parameter changed; the product editor shows it.
    virtual void setParameter(int32_t index, float value);
    // UI thread: nothing (the frame draws itself).
    virtual void draw(ERect* rect) { (void)rect; }

    // VSTGUIEditorInterface (UI thread).
    void doIdleStuff() override;
    int32_t getKnobMode() const override { return knobMode.load(std::memory_order_relaxed); }
    // A control's edit gesture, to the host.
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;

    void* getSystemWindow() const { return systemWindow; }
    static int32_t getProcessKnobMode() { return knobMode.load(std::memory_order_relaxed); }

protected:
    ERect rect{};
    bool inIdleStuff = false;
    // One for the process: editors made on several threads at once (a session opening) each set it.
    static std::atomic<int32_t> knobMode;
};
