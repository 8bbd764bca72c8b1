// The product: Zarvo, a four-part synthesizer with 2010 host parameters, 128
// programs and eight outputs (a stereo pair per part).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parameters/ParameterDefinition.h"
#include "plugin/PlugIn.h"

class Zarvo : public PlugIn {
public:
    // Host's UI thread (the module entry).
    explicit Zarvo(audioMasterCallback audioMaster);
    ~Zarvo() override;

    // --- VST 2 operations ---------------------------------------------------------
    // UI thread, while suspended: processing starts.
    void resume() override;
    // UI thread, while suspended.
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t size) override;
    // UI or audio thread: the set chain and the part value arrays.
    void setParameter(int32_t index, float value) override;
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
    // into the part value arrays and the views.
    virtual void applyProgramToEngine();

    // The values of one part (plain value / 128) as the engine reads them; null for a bad part.
    // Either thread may write them at any time: read each with a relaxed std::atomic_ref load.
    const float* getPartValueArray(int32_t part) const;
    int32_t getScratchSize() const { return scratchSize; }
    const std::vector<std::string>& getCategoryList() const { return categoryList; }

    // The program category's sorting key: its position in the fixed list, else its four
    // characters in lower case packed into 32 bits, first character highest.
    static int64_t categoryKey(const char* category);

private:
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
    uint32_t randomState = 0x2545F491u;
};

// Host's UI thread: one new instance, or null when it cannot be built.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
