// The product: Zarvo, a four-part synthesizer with 2010 host parameters, 128
// programs and eight outputs (a stereo pair per part).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineControl.h"
#include "engine/SynthEngine.h"
#include "parameters/ParameterDefinition.h"
#include "plugin/PlugIn.h"

class Zarvo : public PlugIn {
public:
    // Host's UI thread (the module entry).
    explicit Zarvo(audioMasterCallback audioMaster);
    ~Zarvo() override;

    // --- VST 2 operations ---------------------------------------------------------
    // UI thread: the current program reaches the engine.
    void open() override;
    // UI thread, while suspended: processing starts; every part is reset.
    void resume() override;
    // UI thread, while suspended.
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t size) override;
    // UI or audio thread: the set chain, the part value arrays and the engine.
    void setParameter(int32_t index, float value) override;
    // Audio thread: MIDI for the coming block (controllers, program changes, the engine's queue,
    // the editor's ring).
    int32_t processEvents(VstEvents* events) override;
    // Audio thread: one block of the eight outputs.
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
    // UI thread (audio thread for MIDI program changes).
    void setProgram(int32_t program) override;
    // UI thread.
    bool getParameterProperties(int32_t index, VstParameterProperties* properties) override;
    bool getOutputProperties(int32_t index, VstPinProperties* properties) override;
    intptr_t vendorSpecific(int32_t arg1, intptr_t arg2, void* ptr, float opt) override;
    int32_t canDo(char* text) override;

    // --- PlugIn operations ----------------------------------------------------------
    ZarvoProgram* getCurrentProgram() override;
    int32_t getSelectedPart() override;
    int32_t getGlobalIndex(int32_t part, int32_t index) override;
    ParameterHandler* resolveParameter(int32_t& part, int32_t& index) override;
    void setParameterPlain(int32_t part, int32_t index, float value) override;
    void rebuildCategoryList() override;
    int32_t setProgramCategory(int32_t program, const char* text) override;
    int32_t getProgramCategory(int32_t program, char* text) override;
    void setParameterFromText(int32_t part, int32_t index, const char* text) override;
    void getParameterDisplayText(int32_t index, float value, char* text) override;
    int32_t getParameterController(int32_t index) override;
    void getParameterControllerText(int32_t index, char* text) override;
    int32_t getNumGlobalParameters() override;

    // --- Zarvo's own operations -------------------------------------------------------
    // UI thread: whether the host's inputs reach the engine (nothing calls it).
    virtual void setUsesInputs(bool state);
    // UI thread: the category choice (32014) follows the current program.
    virtual void selectProgramCategory();
    // UI thread: the program's sorting key from a category text (null: its own category).
    virtual void addProgramCategory(int32_t program, const char* text);
    // UI thread (audio thread for MIDI program changes): the current program's values
    // into the part value arrays, the engine and the views.
    virtual void applyProgramToEngine();
    // UI thread: count values of a part's equaliser curve from 10 Hz towards 20 kHz, each
    // log10 of the magnitude, limited to -1..1.
    virtual void getLevelMeterValues(float* values, int32_t count, int32_t part);

    // The values of one part (plain value / 128) as the engine reads them; null for a bad part.
    // Either thread may write them at any time: read each with a relaxed std::atomic_ref load.
    const float* getPartValueArray(int32_t part) const;
    int32_t getScratchSize() const { return scratchSize; }
    // The MIDI controller that drives each part parameter (-1 none), by part and controller.
    int16_t getControllerMapping(int32_t part, int32_t controller) const;
    // For tests and tools: the engine and the way other threads reach it.
    const SynthEngine& getEngine() const { return engine; }
    EngineControl& getEngineControl() { return engineControl; }
    const std::vector<std::string>& getCategoryList() const { return categoryList; }

    // The program category's sorting key: its position in the fixed list, else its four
    // characters in lower case packed into 32 bits, first character highest.
    static int64_t categoryKey(const char* category);

protected:
    void finishHandedOverWork() override;
    void deliverEditorUpdates() override;

private:
    // A part parameter (part 0..3) or part-level value (part 4) for the engine: at once on the
    // audio thread, else queued for its next block.
    void sendToEngine(int32_t part, int32_t index, float value);
    // The program selection on the audio thread: bank and engine now, the rest handed over.
    void selectProgramOnAudioThread(int32_t program);
    // The host's transport for this block (tempo 0 counts as 120, no record as stopped at 0).
    EngineTime readTransport();
    // The value text of a host parameter by display kind, as far as kinds are known here.
    void formatHostValueText(int32_t index, float value, char* text);
    // UI or audio thread: one entry of partValueArrays, stored atomically.
    void storePartValue(int32_t part, int32_t row, float value);
    // Absolute value of a bipolar random number, for typed "rand".
    float nextRandomUnit();

    std::vector<std::string> categoryList;
    float partValueArrays[kNumParts][kPartParameterCount] = {};
    bool usesInputs = false;
    std::array<std::unique_ptr<float[]>, kZarvoNumOutputs> scratchOutputs;
    int32_t scratchSize = 0;
    SynthEngine engine;
    EngineControl engineControl{engine};
    int16_t controllerMap[kNumParts][128];
    bool ignoreDataEntry = true;
    // Work a program change on the audio thread leaves for another thread.
    std::atomic<bool> programFollowUpPending{false};
    std::atomic<int32_t> viewsProgramPending{-1};
    // Outputs that share the eighth output's buffer are rendered here while no scratch exists.
    static constexpr int32_t kSpareScratch = 1024;
    float spareScratch[kZarvoNumOutputs][kSpareScratch];
    uint32_t randomState = 0x2545F491u;
};

// Host's UI thread: one new instance, or null when it cannot be built.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
