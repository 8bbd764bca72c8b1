// Views that show or produce MIDI (the on-screen keyboard) and the editor that connects them
// to the plug-in.
#pragma once

#include <cstdint>

#include "platform/vst2/aeffect.h"

class IMIDIControl;

class IMIDIControlListener {
public:
    virtual ~IMIDIControlListener() = default;
    // UI thread: an event the view produced, for the plug-in.
    virtual void sendMidiFromControl(IMIDIControl* control, const VstMidiEvent& event) = 0;
};

class IMIDIControl {
public:
    virtual ~IMIDIControl() = default;
    virtual void setMidiValue(int32_t value) {
        const bool changed = value != midiValue_;
        midiValue_ = value;
        if (changed) midiValueChanged();
    }
    virtual int32_t getMidiValue() const { return midiValue_; }
    virtual void setMidiListener(IMIDIControlListener* listener) { midiListener_ = listener; }
    virtual void midiValueChanged() {}
    // UI thread: an event on the channel of the view's part.
    virtual void onMidiEvent(const VstMidiEvent& event) = 0;

protected:
    int32_t midiValue_ = 0;
    IMIDIControlListener* midiListener_ = nullptr;
};
