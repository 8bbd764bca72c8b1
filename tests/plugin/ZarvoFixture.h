// One Zarvo instance made in-process and attached to a recording host.
#pragma once

#include <gtest/gtest.h>

#include "PluginHarness.h"
#include "plugin/Zarvo.h"

class ZarvoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host.bind();
        AudioEffect* made = createEffectInstance(&HostRecorder::callback);
        HostRecorder::unbind();
        ASSERT_NE(made, nullptr);
        zarvo = static_cast<Zarvo*>(made);
        zarvo->getAeffect()->user = &host;
    }
    void TearDown() override {
        if (zarvo) zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    }

    // One event list holding a MIDI program change alone, as the host's audio thread sends it.
    void sendProgramChange(int32_t program) {
        VstMidiEvent midi{};
        midi.type = kVstMidiType;
        midi.byteSize = sizeof midi;
        midi.midiData[0] = char(0xC0);
        midi.midiData[1] = char(program);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&midi);
        zarvo->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
    }

    HostRecorder host;
    Zarvo* zarvo = nullptr;
};
