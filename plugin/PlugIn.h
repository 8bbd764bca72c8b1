// The plug-in base: answers the host, owns the bank, the internal and preference
// parameters and the editor, and offers the editor and the browser its parameter
// and program operations. The product class Zarvo builds on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/XmlDocument.h"
#include "parameters/FxpHeader.h"
#include "parameters/ParameterTables.h"
#include "platform/vst2/audioeffectx.h"
#include "plugin/MidiEventRing.h"

class CEditor;
class Clipboard;
namespace VSTGUI {
class CDragContainer;
}
class Parameter;
class ParameterHandler;
class ParameterType;
class ParameterTypeSet;
class ZarvoBank;
class ZarvoProgram;


// Indices up to this one are automated and bracketed by begin and end edit.
inline constexpr int32_t kLastAutomatedIndex = 0x3FFF;

// The identity hosts see is the one the program and bank files carry.
inline constexpr int32_t kZarvoUniqueId = static_cast<int32_t>(kProgramFxID);
inline constexpr int32_t kZarvoVersion = static_cast<int32_t>(kProgramFxVersion);
inline constexpr int32_t kZarvoNumPrograms = 128;
inline constexpr int32_t kZarvoNumOutputs = 8;

class PlugIn : public AudioEffectX {
public:
    // Host's UI thread (the module entry).
    explicit PlugIn(audioMasterCallback audioMaster);
    ~PlugIn() override;

    // --- VST 2 operations ---------------------------------------------------------
    // Audio thread: silence on every output.
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
    // UI or audio thread: the set chain; never tells the host.
    void setParameter(int32_t index, float value) override;
    // UI or audio thread: normalised value.
    float getParameter(int32_t index) override;
    // UI thread (audio thread for MIDI program changes).
    void setProgram(int32_t program) override;
    // UI thread: program names; host buffers hold 24 bytes.
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    // UI thread: texts of 63 characters at most.
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    // Audio thread.
    int32_t processEvents(VstEvents* events) override;
    // UI thread: identity.
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    int32_t canDo(char* text) override;

    // The SDK's current program number; getProgram(index) below is the program object.
    using AudioEffectX::getProgram;

    // --- the plug-in's own operations (editor, browser, later subsystems) -----------
    // UI thread: program objects; index must lie in 0..127 (null otherwise).
    virtual ZarvoProgram* getCurrentProgram();
    virtual ZarvoProgram* getProgram(int32_t index);
    // Stores a byte that nothing reads.
    virtual void setReservedFlag(uint8_t flag);
    // UI thread: every global parameter back to its default and out to the engine.
    virtual void resendGlobalParameters();
    // Any thread: who holds (part, index); part -1 (or above 3) is the selected part.
    virtual ParameterHandler* getHandlerFor(int32_t part, int32_t index);
    virtual Parameter* getParameterObject(int32_t part, int32_t index);
    virtual ZarvoBank* getBank();
    virtual int32_t getSelectedPart();
    virtual int32_t getPartMidiChannel(int32_t part);
    // Any thread: part-relative address to global index.
    virtual int32_t getGlobalIndex(int32_t part, int32_t index);
    // Any thread: global index to its handler; index and part as the owner sees them.
    virtual ParameterHandler* resolveParameter(int32_t& part, int32_t& index);
    // UI thread: ranges, steps and defaults for the views.
    virtual float getParameterMin(int32_t part, int32_t index);
    virtual float getParameterMinAt(int32_t index);
    virtual float getParameterMax(int32_t part, int32_t index);
    virtual float getParameterMaxAt(int32_t index);
    virtual float getParameterStep(int32_t index);
    virtual float getParameterDefaultAt(int32_t index);
    virtual float getParameterDefault(int32_t part, int32_t index);
    virtual float getParameterDefaultNormalised(int32_t index);
    // Any thread: conversions by global index.
    virtual float normalisedToPlain(int32_t index, float value);
    virtual float plainToNormalised(int32_t index, float value);
    // UI thread: the editor's setters; host parameters are automated.
    virtual void setParameterNormalised(int32_t part, int32_t index, float value);
    virtual void setParameterPlain(int32_t part, int32_t index, float value);
    // UI thread: program categories (the base keeps none).
    virtual void rebuildCategoryList();
    virtual int32_t setProgramCategory(int32_t program, const char* text);
    virtual int32_t getProgramCategory(int32_t program, char* text);
    // UI thread: typed entry (the base ignores it).
    virtual void setParameterFromText(int32_t part, int32_t index, const char* text);
    // UI thread: set without telling the host.
    virtual void applyParameterPlain(int32_t part, int32_t index, float value);
    // Any thread: current values.
    virtual float getParameterNormalised(int32_t part, int32_t index);
    virtual float getParameterPlain(int32_t part, int32_t index);
    // UI thread.
    virtual void resetParameterToDefault(int32_t part, int32_t index);
    // UI thread: value texts (at most 63 characters) into the caller's buffer.
    virtual void getParameterDisplayNormalised(int32_t index, float value, char* text);
    virtual void getParameterDisplayText(int32_t index, float value, char* text);
    // UI thread: program names typed into the editor's text fields.
    virtual void setParameterText(int32_t part, int32_t id, float value, const char* text);
    // UI thread: an open editor rebuilds the menus of one parameter.
    virtual void updateEditorParameter(int32_t id);
    // UI thread: MIDI controller that drives a parameter (-1 none known).
    virtual int32_t getParameterController(int32_t index);
    virtual void getParameterControllerText(int32_t index, char* text);
    // UI thread: an open editor reads every view again.
    virtual void updateEditor();
    virtual int32_t getReservedValue();
    virtual void reservedOperation();
    virtual int32_t getReservedValue2();
    virtual int32_t getNumGlobalParameters();

    // --- parameter types by index and by name --------------------------------------
    // Any thread: the type of a global index (the shared fallback type where none is held).
    virtual ParameterType* getParameterType(int32_t index);
    // UI thread: global index of a name, kIndexNotFound when none.
    virtual int32_t findParameterIndex(int32_t part, const std::string& name);

    // --- services for the editor --------------------------------------------------------
    // UI thread: the index of a named parameter (bank, internal, preference parameters, in
    // that order); kIndexNotFound for an empty name or no match.
    virtual int32_t findIndexByName(int32_t part, const std::string& name);
    // UI thread: a data file parsed (the embedded table first, then the plug-in's folder), owned
    // by the caller (xmlFreeDocument); null when neither has it.
    virtual XMLRoot* loadDataFile(const char* name);
    // Any thread: the folder of the plug-in file, ending in "/"; "./" when it is not known.
    virtual std::string getPlugInFolder();
    // UI thread: the oldest MIDI event the plug-in received that the editor has not taken yet.
    virtual bool popMidiEvent(VstMidiEvent& event);
    // Audio or UI thread: keeps a received event for the editor (dropped when the ring is full).
    bool pushMidiEvent(const VstMidiEvent& event) { return midiEventRing.push(event); }
    // UI thread: clear empties the pending file paths of a drag; otherwise a copy of the text
    // (when not null) is appended.
    virtual void addStringToList(const char* text, bool clear);
    const std::vector<std::string>& getPendingStrings() const { return pendingStrings; }
    // UI thread: a curve for a shape display (the base computes none).
    virtual void computeCurve(float* values, int32_t count, int32_t part, int32_t index);

    // --- program lists as the editor's tables, menus and drops reach them -------------
    // UI thread. positions: program numbers of the list; drag: the kit's drag data (or null
    // with a text); the base answers false and changes nothing.
    virtual bool performProgramListAction(int32_t part, int32_t listTag, std::vector<int32_t>& positions,
                                          int32_t command);
    virtual bool isProgramListActionEnabled(int32_t part, int32_t listTag, int32_t command);
    virtual bool canPasteProgramData(int32_t part, int32_t listTag, int32_t command);
    // Returns a block of NUL-terminated file paths and a text; both stay the plug-in's.
    virtual bool exportProgramsToBuffers(int32_t part, int32_t listTag, const std::vector<int32_t>& positions,
                                         int32_t count, const char** paths, const char** text);
    virtual bool exportProgramsToClipboard(int32_t part, int32_t listTag, const std::vector<int32_t>& positions,
                                           Clipboard* clipboard, int32_t mode);
    virtual bool parseProgramDragData(int32_t part, int32_t listTag, std::vector<int32_t>& positions,
                                      VSTGUI::CDragContainer* drag, const char* text, bool& fromThisInstance,
                                      int32_t& sourceTag, int32_t& mode);
    virtual bool dropPrograms(int32_t part, int32_t listTag, std::vector<int32_t>& positions,
                              VSTGUI::CDragContainer* drag, int32_t mode);
    virtual bool importPrograms(int32_t part, int32_t listTag, std::vector<int32_t>& positions, Clipboard* clipboard,
                                int32_t mode);
    // UI thread: a bank or program file by its UTF-8 path (the base reads none).
    virtual bool loadFile(const char* path);

protected:
    // The handler that holds the global index, or null when none does.
    ParameterHandler* owningHandler(int32_t index);
    // The editor as the product's editor class, or null.
    CEditor* productEditor();
    // Program selection through 32011 and 32012: program / 128 both ways, 127 as 1.0.
    static float programToNormalised(int32_t program);
    static int32_t normalisedToProgram(float value);
    bool isProgramSelectionId(int32_t index) const;
    // Sets a global index normalised, automated when the host may know it.
    void setGlobalNormalised(int32_t index, float value);

    std::unique_ptr<ZarvoBank> bank;
    std::unique_ptr<ZarvoProgram> recallCopy;
    struct TypeSetRelease {
        void operator()(ParameterTypeSet* set) const;
    };
    std::unique_ptr<ParameterTypeSet, TypeSetRelease> internalTypeSet;
    std::unique_ptr<ParameterHandler> internalHandler;
    std::unique_ptr<ParameterHandler> preferenceHandler;
    uint8_t reservedFlag = 0;
    MidiEventRing midiEventRing;
    std::vector<std::string> pendingStrings;
};
