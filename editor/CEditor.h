// Editor base of the product: keeps its views in step with the plug-in's
// parameters and routes MIDI to the views that show or play it. Until the views
// exist every notification is taken and dropped, which is also what a closed
// editor does.
#pragma once

#include <cstdint>

#include "platform/vstgui/aeffguieditor.h"

struct VstMidiEvent;

class CEditor : public AEffGUIEditor {
public:
    // UI thread, from the plug-in's constructor.
    explicit CEditor(AudioEffect* plugin);
    ~CEditor() override;

    // UI or audio thread: one parameter changed (normalised value).
    void setParameter(int32_t index, float value) override;
    // UI thread: every view reads its parameter again.
    virtual void refreshAllViews();
    // UI thread: menus bound to the parameter rebuild their entries.
    virtual void fillValueMenus(int32_t id);
    // UI or audio thread: a MIDI event for the keyboard and MIDI views; null is ignored.
    virtual void routeMidiToViews(const VstMidiEvent* event);
    // UI thread: the host's editor idle.
    void idle() override;
};
