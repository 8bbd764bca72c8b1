// The VST 2.x plug-in base: events, parameter properties, pins, names, capabilities,
// MIDI program names and the host services a 2.x plug-in asks for.
#pragma once

#include "platform/vst2/audioeffect.h"

// Records the 2.x opcodes point at; only their addresses pass through here.
struct MidiProgramName;
struct MidiProgramCategory;
struct MidiKeyName;
struct VstPatchChunkInfo;
struct VstSpeakerArrangement;

class AudioEffectX : public AudioEffect {
public:
    // Any thread (usually the host's UI thread), from the module entry.
    AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    ~AudioEffectX() override = default;

    // Host threads: the 2.x opcodes, then those of the base.
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    // UI thread: a synth asks for MIDI each time processing starts.
    void resume() override;

    // Audio thread: timed events before the next processReplacing; 1 when taken.
    virtual int32_t processEvents(VstEvents* events);

    // UI thread: parameters.
    virtual bool canParameterBeAutomated(int32_t index);
    virtual bool string2parameter(int32_t index, char* text);
    virtual bool getParameterProperties(int32_t index, VstParameterProperties* properties);
    // UI thread: bracket a user gesture on a host parameter; true when the host took it.
    virtual bool beginEdit(int32_t index);
    virtual bool endEdit(int32_t index);

    // UI thread: programs.
    virtual int32_t getNumCategories() { return 1; }
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text);
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }
    // UI thread: announce a bank or program about to come through setChunk (1 can load, -1 refuse, 0 unknown).
    virtual int32_t beginLoadBank(VstPatchChunkInfo* info);
    virtual int32_t beginLoadProgram(VstPatchChunkInfo* info);

    // Host services; 0 or false when the host gives no answer.
    virtual bool ioChanged();
    virtual double updateSampleRate();
    virtual int32_t updateBlockSize();
    virtual int32_t getInputLatency();
    virtual int32_t getOutputLatency();
    // Audio thread: transport and tempo for this block, null when the host has none.
    virtual VstTimeInfo* getTimeInfo(int32_t filter);
    virtual int32_t getCurrentProcessLevel();
    virtual int32_t getAutomationState();
    virtual bool sendVstEventsToHost(VstEvents* events);
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual int32_t getHostVendorVersion();
    virtual intptr_t hostVendorSpecific(int32_t arg1, intptr_t arg2, void* ptr, float opt);
    virtual int32_t canHostDo(char* text);
    virtual int32_t getHostLanguage();
    // UI thread: asks the host for MIDI events (audioMasterWantMidi).
    virtual void wantEvents(int32_t filter = 1);
    // UI thread: the host re-reads names and values.
    virtual bool updateDisplay();
    // UI thread: the editor asks the host for a new window size.
    virtual bool sizeWindow(int32_t width, int32_t height);

    // UI thread: pins.
    virtual bool getInputProperties(int32_t index, VstPinProperties* properties);
    virtual bool getOutputProperties(int32_t index, VstPinProperties* properties);
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output);
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);
    virtual bool setBypass(bool) { return false; }
    virtual bool setProcessPrecision(int32_t) { return false; }
    virtual int32_t getNumMidiInputChannels() { return 0; }
    virtual int32_t getNumMidiOutputChannels() { return 0; }
    virtual int32_t startProcess() { return 0; }
    virtual int32_t stopProcess() { return 0; }
    virtual bool setPanLaw(int32_t, float) { return false; }

    // UI thread: what the plug-in is.
    virtual void isSynth(bool state = true);
    virtual void noTail(bool state = true);
    virtual int32_t getPlugCategory();
    virtual int32_t getGetTailSize() { return 0; }
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual int32_t getVendorVersion() { return 0; }
    virtual intptr_t vendorSpecific(int32_t arg1, intptr_t arg2, void* ptr, float opt);
    // UI thread: 1 yes, -1 no, 0 unknown.
    virtual int32_t canDo(char* text);
    virtual int32_t getVstVersion() { return kVstVersion; }

    // UI thread: MIDI program names.
    virtual int32_t getMidiProgramName(int32_t channel, MidiProgramName* name);
    virtual int32_t getCurrentMidiProgram(int32_t channel, MidiProgramName* current);
    virtual int32_t getMidiProgramCategory(int32_t channel, MidiProgramCategory* category);
    virtual bool hasMidiProgramsChanged(int32_t) { return false; }
    virtual bool getMidiKeyName(int32_t channel, MidiKeyName* keyName);
};
