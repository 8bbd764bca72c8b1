// A small VST 2 instrument built in several variants for the host tests; the test reaches
// its settings and its record of calls through the C functions below.
#pragma once

#include <cstdint>

#include "platform/vst2/aeffect.h"

enum TestPinMode : int32_t {
    kPinsAllStereo = 0,      // one stereo pin per output pair
    kPinsMonoSpeakerAt2 = 1, // mono pins; the third carries kVstPinUseSpeaker
    kPinsStereoOddCount = 2, // every pin stereo, also the last of an odd count
    kPinsNone = 3,           // no pin answers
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
    int32_t programChunks = 1;          // sets effFlagsProgramChunks
    int32_t isSynth = 1;                // sets effFlagsIsSynth
    int32_t initialDelay = 0;
    int32_t editorWidth = 800;          // the editor rectangle answered by effEditGetRect
    int32_t editorHeight = 600;
    int32_t automateOnSetParameter = 0; // sends audioMasterAutomate back from setParameter
    int32_t updateDisplayOnChunk = 0;   // sends audioMasterUpdateDisplay from effSetChunk
    int32_t refuseEntry = 0;            // the entry returns no effect
    int32_t risingDefaults = 0;         // parameter i starts at (i + 1) / 10 instead of 0
};

// What one render call saw.
struct TestPluginBlock {
    int32_t frames;
    int32_t events;       // events delivered just before this block
    double samplePos;     // the time information the block asked for
    double ppqPos;
    double tempo;
    int32_t timeFlags;
};

struct TestPluginEvent {
    int32_t deltaFrames;
    uint8_t bytes[4];
};

struct TestPluginLog {
    int32_t opcodes[512];       // dispatcher opcodes in call order
    int32_t opcodeCount;
    intptr_t versionAnswer;     // what audioMasterVersion answered inside the entry
    int32_t setParameterCalls;
    int32_t processCalls;
    int32_t eventsReceived;
    int32_t liveEffects;
    TestPluginBlock blocks[64];  // the first 64 render calls
    int32_t blockCount;
    TestPluginEvent events[2048]; // the first 2048 MIDI events
    int32_t eventCount;
    intptr_t editorWindow;       // the window of the last effEditOpen
    int32_t editorOpens;
    int32_t editorCloses;
    int32_t editorIdles;
    int32_t lastChunkSize;       // the length of the last effSetChunk
    int32_t setPrograms;         // effSetProgram calls
    AEffect* lastEffect;         // the effect the entry made last
    float params[64];            // the last instance's parameter values
    float sampleRate;            // the last effSetSampleRate
};

extern "C" {
typedef void (*tp_configure_fn)(const TestPluginConfig*);
typedef TestPluginLog* (*tp_log_fn)();
typedef intptr_t (*tp_call_host_fn)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
}
