// Plug-in base of the VST 2 interface: owns the AEffect record the host sees,
// routes the host's calls to virtual operations and wraps the host callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/vst2/aeffect.h"

class AEffEditor;

// Four characters as the big-endian integer VST 2 uses for IDs ('Q7M4').
constexpr int32_t vstFourCC(char a, char b, char c, char d) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

class AudioEffect {
public:
    // Any thread (usually the host's UI thread), from the module entry.
    AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Host threads: one opcode of the host; effClose deletes this object.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // UI thread: life cycle.
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    // UI thread, while suspended.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }

    // Audio thread.
    virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames);

    // UI or audio thread (automation).
    virtual void setParameter(int32_t index, float value);
    virtual float getParameter(int32_t index);
    // UI thread: set, then tell the host the value now held so it can record the change (host
    // indices only).
    virtual void setParameterAutomated(int32_t index, float value);

    // UI thread: programs.
    virtual int32_t getProgram() { return curProgram; }
    virtual void setProgram(int32_t program) { curProgram = program; }
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);

    // UI thread: parameter texts; the buffers belong to the host.
    virtual void getParameterLabel(int32_t index, char* label);
    virtual void getParameterDisplay(int32_t index, char* text);
    virtual void getParameterName(int32_t index, char* text);

    // UI thread: whole state; getChunk returns the size and points data at it.
    virtual int32_t getChunk(void** data, bool isPreset = false);
    virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset = false);

    // Construction: identity and abilities written into the AEffect record.
    virtual void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(int32_t inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(int32_t outputs) { cEffect.numOutputs = outputs; }
    virtual void setInitialDelay(int32_t delay) { cEffect.initialDelay = delay; }
    virtual void setEditor(AEffEditor* newEditor);
    virtual AEffEditor* getEditor() { return editor; }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }

    // Any thread: the base's own copies (44100 and 1024 unless set).
    virtual float getSampleRate() { return sampleRate; }
    virtual int32_t getBlockSize() { return blockSize; }

    // Any thread: host callback wrappers; 0 without a callback.
    virtual int32_t getMasterVersion();
    virtual int32_t getCurrentUniqueId();
    virtual void masterIdle();

    AEffect* getAeffect() { return &cEffect; }
    int32_t getNumPrograms() const { return numPrograms; }
    int32_t getNumParams() const { return numParams; }

protected:
    // Sets the counts in the base and in the AEffect record together.
    void setNumPrograms(int32_t count);
    void setNumParams(int32_t count);
    void setFlag(int32_t flag, bool state);
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // Whether index addresses one of the parameters the host is told of.
    bool isHostParameter(int32_t index) const { return index >= 0 && index < numParams; }

    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t numPrograms = 0;
    int32_t numParams = 0;
    // Written by a MIDI program change on the audio thread while the user-interface thread reads it.
    std::atomic<int32_t> curProgram{0};
    audioMasterCallback audioMaster = nullptr;
    AEffEditor* editor = nullptr;
    AEffect cEffect{};
};
