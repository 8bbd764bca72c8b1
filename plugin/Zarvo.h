// The product: Zarvo, a four-part synthesizer with 2010 host parameters, 128
// programs and eight outputs (a stereo pair per part).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/control/EngineControl.h"
#include "editor/curves/ZarvoLineGraphics.h"
#include "engine/control/SynthEngine.h"
#include "parameters/Pages.h"
#include "parameters/EffectTypeTable.h"
#include "parameters/ParameterDefinition.h"
#include "plugin/KompleteBase.h"
#include "plugin/PlugIn.h"
#include "plugin/PreparedProgramBytes.h"

class Zarvo : public PlugIn, public CKompleteBase {
public:
    // Host's UI thread (the module entry).
    explicit Zarvo(audioMasterCallback audioMaster);
    ~Zarvo() override;
    // Host's UI thread: an instance is most of a megabyte, on pages of its own, so that what it
    // never writes (the voice batch's lane sets no filter claims) costs no memory.
    static void* operator new(std::size_t size) { return allocateWholePages(size); }
    static void operator delete(void* instance, std::size_t size) { freeWholePages(instance, size); }

    // --- VST 2 operations ---------------------------------------------------------
    // UI thread: the factory bank.
    void open() override;
    // UI thread, while suspended: processing starts; every part is reset; each program's bytes
    // are prepared for a program change on the audio thread.
    void resume() override;
    // UI thread (some hosts' audio thread): processing stops.
    void suspend() override;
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
    // UI thread: typed entry of a host parameter, matched against its value texts.
    bool string2parameter(int32_t index, char* text) override;
    // UI thread: the chunk, with the conversions that the announced version of the data asks for.
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
    // UI thread: keeps the announced version for the next setChunk; another plug-in's data is refused (-1).
    int32_t beginLoadBank(VstPatchChunkInfo* info) override;
    int32_t beginLoadProgram(VstPatchChunkInfo* info) override;

    // --- NKS ------------------------------------------------------------------------------
    int32_t hostCanDo(const char* text) override;
    AEffect* getEffect() override { return getAeffect(); }

    // --- PlugIn operations ----------------------------------------------------------
    ZarvoProgram* getCurrentProgram() override;
    int32_t getSelectedPart() override;
    int32_t getGlobalIndex(int32_t part, int32_t index) override;
    ParameterHandler* resolveParameter(int32_t& part, int32_t& index) override;
    void setParameterPlain(int32_t part, int32_t index, float value) override;
    // Any thread: effect slot parameters take the type of the effect selected in their slot.
    ParameterType* getParameterType(int32_t index) override;
    void restoreFactoryPrograms() override;
    void initProgram(int32_t program) override;
    void randomizeProgram(int32_t program) override;
    void copyPart(int32_t part) override;
    void pastePart(int32_t part) override;
    void recallProgram() override;
    void recallPart(int32_t part) override;
    void initPart(int32_t part) override;
    void resetPart(int32_t part) override;
    void rebuildCategoryList() override;
    int32_t setProgramCategory(int32_t program, const char* text) override;
    int32_t getProgramCategory(int32_t program, char* text) override;
    void setParameterFromText(int32_t part, int32_t index, const char* text) override;
    void getParameterDisplayText(int32_t index, float value, char* text) override;
    int32_t getParameterController(int32_t index) override;
    void getParameterControllerText(int32_t index, char* text) override;
    int32_t getNumGlobalParameters() override;

    // --- Zarvo's own operations -------------------------------------------------------
    // UI thread: the module's "default.fxb" into the bank and into the factory copies;
    // false when the resource is missing or was refused.
    virtual bool loadFactoryBank();
    // UI thread: the definition reader's types and lists into "zarvo.xml" beside the plug-in;
    // true when the file was written.
    virtual bool exportParameterDefinitions();
    // UI thread: moves modulation-matrix routings of a program into the dedicated modulation
    // parameters of their destinations.
    virtual void convertLegacyModulation(int32_t program);
    // UI thread: the legacy bank resource "default.qvb"; false (nothing changed) without it.
    virtual bool loadLegacyBank();
    // UI thread: programs, names and user data of a legacy bank (one program into the current
    // one with currentOnly); reads nothing past size.
    virtual void importLegacyBank(const uint8_t* data, std::size_t size, bool currentOnly);
    // The global index and plain value a legacy value at a position stands for; false when
    // the position has no parameter.
    static bool mapLegacyValue(int32_t position, float value, int32_t& index, float& plain);
    // UI thread: names and categories of the programs up to the first "Init Program" into
    // names.txt and allnames.txt under the export folder; false when they could not be written.
    virtual bool exportProgramNames();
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
    // UI thread: the curve of a part's parameter for the editor's curve views.
    void computeCurve(float* values, int32_t count, int32_t part, int32_t index) override;
    // Any thread: the effect memories, per part, slot and effect type. updateEffectMemory takes
    // a part row and its normalised value.
    virtual void resetEffectMemories();
    virtual void storeEffectMemory(int32_t part, int32_t slot);
    virtual void updateEffectMemory(int32_t part, int32_t index, float value);
    virtual void recallEffectMemory(int32_t part, int32_t slot);
    // Builds the effect type sets (once per process) and this instance's effect memories;
    // returns 2014.
    virtual int32_t buildParameterTypeSets();
    // Any thread: the sixteen plain values of one memory, marked as handed out (null for a bad
    // part, slot or type).
    std::atomic<float>* getEffectMemory(int32_t part, int32_t slot, int32_t type);
    // The factory copy of a program (as loaded on open), or null.
    const ZarvoProgram* getFactoryProgram(int32_t index) const;

    // The values of one part (plain value / 128) as the engine reads them; null for a bad part.
    // Either thread may write them at any time: read each with a relaxed std::atomic_ref load.
    const float* getPartValueArray(int32_t part) const;
    int32_t getScratchSize() const { return scratchSize_; }
    // The part parameter a MIDI controller drives on a part (-1 none).
    int16_t getControllerMapping(int32_t part, int32_t controller) const;
    // UI thread: part 1's controller assignments as the text file "Zarvo MIDI Controller
    // Numbers.txt" in the export folder; false when it could not be written.
    virtual bool exportControllerList();
    // UI thread: types for count records of a definition table (up to the first without a name)
    // at firstIndex + i in typeSet, and their controllers into the part's controller map;
    // returns count.
    virtual int32_t registerParameterTable(const ParameterDefinition* table, int32_t count, int32_t part,
                                           ParameterTypeSet* typeSet, int32_t firstIndex);
    // For tests and tools: the engine and the way other threads reach it.
    const SynthEngine& getEngine() const { return engine_; }
    EngineControl& getEngineControl() { return engineControl_; }
    const std::vector<std::string>& getCategoryList() const { return categoryList_; }

    // The program category's sorting key: its position in the fixed list, else its four
    // characters in lower case packed into 32 bits, first character highest.
    static int64_t categoryKey(const char* category);

protected:
    void handleUiNotices(uint32_t notices) override;
    bool holdSelection() override;
    void releaseSelection() override;
    // UI thread: also frees the effect objects the engine replaced and renews its spares, and
    // makes anew the prepared bytes of programs changed since.
    void serviceUiNotices() override;

private:
    // A part parameter (part 0..3) or part-level value (part 4) for the engine: at once on the
    // audio thread, else queued for its next block.
    void sendToEngine(int32_t part, int32_t index, float value);
    // Audio thread: a MIDI program change that found another selection running, now.
    void selectPendingMidiProgram();
    // Audio thread: one MIDI event from the host or the editor (controllers, program changes,
    // the engine's queue, the editor's ring).
    void receiveMidiEvent(VstMidiEvent& midi);
    // Audio thread, first in every call: the events the editor's views played since the last one.
    void receiveEditorMidiEvents();
    // The host's transport for this block (tempo 0 counts as 120, no record as stopped at 0).
    EngineTime readTransport();
    // The value text of a host parameter by its display kind and the values it depends on.
    void formatHostValueText(int32_t index, float value, char* text);
    // The editor's MIDI views hear a program change on every part.
    void routeProgramChangeToViews();
    // A part parameter set through setParameter (plain: its value as the program now holds it)
    // reaches the part's values and the engine; the effect memories follow.
    void followEffectMemories(int32_t part, int32_t row, float plain);
    // UI or audio thread: the slot's Type and values from the part's values to the engine, on
    // the audio thread in one pass, else value by value.
    void sendSlotToEngine(int32_t part, int32_t slot);
    // getEffectMemory for the slot's current type.
    std::atomic<float>* currentEffectMemory(int32_t part, int32_t slot);
    // What a program change does to the effect memories: every other type back to its defaults,
    // each slot's current type holding the program's values.
    void takeProgramEffectMemories();
    // Any thread: takeProgramEffectMemories, when a program change on the audio thread left it
    // due. The first use of a memory does it, or the change's record once its crossing is over.
    void settleEffectMemories();

    // What the value texts and the legacy import ask of the synthesis engine.
    std::string wavetableName(int32_t table);
    void eqParameterText(int32_t part, int32_t index, float value, char* text, std::size_t capacity);
    int32_t importLegacyUserData(int32_t index, const uint8_t* data);
    // UI or audio thread: one entry of partValueArrays_, stored atomically.
    void storePartValue(int32_t part, int32_t row, float value);
    // What the engine hears of a part row holding plain.
    float engineValue(int32_t row, float plain) const;
    // A part value the program now holds reaches partValueArrays_ and the engine.
    void takePartValue(int32_t part, int32_t row, float plain);
    // UI or audio thread: a part-level value (its index and normalised value) the program holds
    // reaches the engine, which is then known to have heard it.
    void hearPartLevel(int32_t index, float value);
    // The part's values from the program's array as the engine hears them, into partValueArrays_
    // and into `engine`, as asked.
    template <bool kRecord, bool kEngine>
    void partEngineValues(int32_t part, const std::atomic<float>* values, float* engine);
    // A part's bytes as the engine takes them, from the program's value array.
    void partBytes(int32_t part, const std::atomic<float>* values, uint8_t* bytes);
    // The state of a program's values that its prepared bytes are made from: the values' version
    // and whether the engine hears the input rows.
    uint64_t preparedState(const ZarvoProgram& program) const;
    // Any thread but the audio thread: the prepared bytes of each program whose values changed
    // since they were made (none while another thread makes them).
    void prepareProgramBytes();
    // The part-level values and part 2's "Part Active" from the program, stored back (as a load
    // would store them), shown, and heard by the engine.
    void takePartLevelValues();
    // Audio thread: what a program change there leaves for a later block, as it sounds no
    // different: partValueArrays_, and the part-level values shown (the program holds them, and
    // the engine heard those that changed at once). The copy is of what the program holds, so a
    // value set meanwhile is copied as set; the audio thread reads partValueArrays_ only for a
    // slot whose values it has just stored there. The effect memories' take-over, left due too,
    // is settled here unless a use settled it first.
    void finishProgramRecord();
    // Audio thread, first in each call: finishProgramRecord once the blocks of the change's
    // crossing are over (they are the dearest after a change: the old program's sound fades out
    // through its own effects beside the new program's). Not while another thread selects a
    // program, as it would copy the program being left over that one's: then at a later call.
    void finishDueProgramRecord() {
        if (!recordDue_.load(std::memory_order_relaxed) || samplesRendered_ < recordFrom_ ||
            selecting_.test_and_set(std::memory_order_acquire))
            return;
        finishProgramRecord();
        selecting_.clear(std::memory_order_release);
    }
    // Absolute value of a bipolar random number, for typed "rand".
    float nextRandomUnit();

    std::vector<std::string> categoryList_;
    float partValueArrays_[kNumParts][kPartParameterCount] = {};
    bool usesInputs_ = false;
    std::array<std::unique_ptr<float[]>, kZarvoNumOutputs> scratchOutputs_;
    int32_t scratchSize_ = 0;
    uint32_t randomState_ = 0x2545F491u;
    SynthEngine engine_{SynthEngine::VoicesOnDemand{}};
    EngineControl engineControl_{engine_};
    ZarvoLineGraphics lineGraphics_{this};
    int16_t controllerMap_[kNumParts][128];
    // Program selection: held by the thread selecting; the audio thread only tries it.
    std::atomic_flag selecting_ = ATOMIC_FLAG_INIT;
    std::atomic<std::thread::id> selectionOwner_{};
    std::atomic<int32_t> pendingMidiProgram_{-1};
    // A program change on the audio thread left its record for a later block (see
    // finishProgramRecord); another thread finishes it only once processing is off (suspend).
    std::atomic<bool> recordDue_{false};
    uint64_t recordFrom_ = 0;       // the first sample past that change's crossing
    uint64_t samplesRendered_ = 0;  // audio thread: the samples of the processReplacing calls so far
    // Each part-level value's plain value as the engine last heard it (NaN: not yet).
    std::array<std::atomic<float>, kPartLevelParameterCount> partLevelHeard_;
    PreparedProgramBytes preparedBytes_{kZarvoNumPrograms};
    uint64_t preparedSeen_ = 0;  // ParameterHandler::valuesRenewals at the last pass (its maker's alone)
    // Audio thread: the block sample of the MIDI event being received, at which the parameter
    // and program changes it makes reach the engine (0 otherwise).
    uint32_t eventOffset_ = 0;
    bool ignoreDataEntry_ = true;
    // Outputs that share the eighth output's buffer are rendered here while no scratch exists.
    static constexpr int32_t kSpareScratch = 1024;
    float spareScratch_[kZarvoNumOutputs][kSpareScratch];

    int32_t announcedVersion_ = kZarvoVersion;
    // The programs as the factory bank loaded them: one read-only set shared by every
    // instance of the process, since all load the same embedded bank.
    using FactoryPrograms = std::vector<std::unique_ptr<const ZarvoProgram>>;
    // The embedded bank's image and its programs as a bank load reads them, read once per
    // process (no programs without a bank, or when the image is not a bank chunk).
    struct FactoryBank {
        const uint8_t* image = nullptr;
        std::size_t size = 0;
        std::shared_ptr<const FactoryPrograms> programs;
    };
    // Any thread; the first call reads the bank.
    static const FactoryBank& factoryBank();
    // Any thread: the new programs' set, made at the first call, for an instance without a
    // factory bank.
    static const std::shared_ptr<const FactoryPrograms>& freshPrograms();
    ZarvoProgram* bankProgramFor(int32_t number) override;
    // UI thread: the engine makes the voices that the bank's programs may sound, so that a MIDI
    // program change on the audio thread finds them made.
    void makeBankVoices();
    // The loaded bank's set; until one is loaded, the new programs'.
    const FactoryPrograms& factoryPrograms() const { return factoryCopies_ ? *factoryCopies_ : *freshPrograms(); }
    std::shared_ptr<const FactoryPrograms> factoryCopies_;
    // While loadFactoryBank applies the bank: its programs, already read.
    const FactoryPrograms* readyPrograms_ = nullptr;
    std::unique_ptr<ZarvoProgram> partClipboard_;
    // Per part, slot and type, the slot's plain values as the program held them: a switch copies
    // them without going through a parameter object per value.
    static constexpr int32_t kEffectMemoryCount = kNumParts * 2 * kNumEffectTypes;
    std::array<std::array<std::atomic<float>, kEffectSlotParameters>, kEffectMemoryCount> effectMemories_{};
    // Handed out since the last reset; the user-interface thread marks, the audio thread (a MIDI
    // program change) clears.
    std::array<std::atomic<bool>, kEffectMemoryCount> effectMemoryUsed_{};
    // A program change on the audio thread left takeProgramEffectMemories due.
    std::atomic<bool> memoriesDue_{false};
};

// Host's UI thread: one new instance, or null when it cannot be built.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
