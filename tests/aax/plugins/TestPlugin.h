// A small VST 2 instrument built in several variants for the host tests; the test reaches
// its settings and its record of calls through the C functions below.
#pragma once

#include <cstdint>

#include "platform/vst2/aeffect.h"

enum TestPinMode : int32_t {
    kPinsAllStereo = 0,      // one stereo pin per output pair
    kPinsMonoSpeakerAt2 = 1, // mono pins; the third carries kVstPinUseSpeaker
    kPinsStereoOddCount = 2, // every pin stereo, also the last of an odd count
};

struct TestPluginConfig {
    int32_t numOutputs = 2;
    int32_t numPrograms = 4;
    int32_t numParams = 4;
    int32_t pinMode = kPinsAllStereo;
    int32_t canDoMidi = 1;              // answer to canDo "receiveVstMidiEvent"
    int32_t wantMidiFromEntry = 0;      // sends audioMasterWantMidi from the entry
    int32_t emptyName = 0;
    int32_t updateDisplayInEvents = 0;  // sends audioMasterUpdateDisplay from processEvents
};

struct TestPluginLog {
    int32_t opcodes[512];       // dispatcher opcodes in call order
    int32_t opcodeCount;
    intptr_t versionAnswer;     // what audioMasterVersion answered inside the entry
    int32_t setParameterCalls;
    int32_t processCalls;
    int32_t eventsReceived;
    int32_t liveEffects;
};

extern "C" {
typedef void (*tp_configure_fn)(const TestPluginConfig*);
typedef TestPluginLog* (*tp_log_fn)();
typedef intptr_t (*tp_call_host_fn)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
}
