// MIDI events as the benchmarks' hosts hand them to a plug-in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vst2/aeffect.h"

inline VstMidiEvent midiEvent(uint8_t status, uint8_t data1, uint8_t data2) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    return event;
}

// A four-note chord on each of the first `channels` channels, the odd ones an octave up.
inline std::vector<VstMidiEvent> partChords(int channels) {
    std::vector<VstMidiEvent> events;
    for (int channel = 0; channel < channels; ++channel)
        for (int key : {48, 55, 60, 64})
            events.push_back(midiEvent(static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key + 12 * (channel % 2)), 90));
    return events;
}
