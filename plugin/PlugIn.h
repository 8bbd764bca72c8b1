// The plug-in base: answers the host, owns the bank, the internal and preference
// parameters and the editor, and offers the editor and the browser its parameter
// and program operations. The product class Zarvo builds on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/SpscRing.h"
#include "framework/core/Broadcaster.h"
#include "parameters/FxpHeader.h"
#include "parameters/ParameterTables.h"
#include "platform/vst2/audioeffectx.h"
#include "plugin/EventRings.h"
#include "plugin/PresetLibrary.h"
#include "plugin/UiNotices.h"

class CEditor;
class Clipboard;
class Parameter;
class ParameterHandler;
class ParameterType;
class ParameterTypeSet;
class XMLParameterReader;
class ZarvoBank;
class ZarvoProgram;
struct XMLRoot;


// Indices up to this one are automated and bracketed by begin and end edit.
inline constexpr int32_t kLastAutomatedIndex = 0x3FFF;

// The identity hosts see is the one the program and bank files carry.
inline constexpr int32_t kZarvoUniqueId = static_cast<int32_t>(kProgramFxID);
inline constexpr int32_t kZarvoVersion = static_cast<int32_t>(kProgramFxVersion);
inline constexpr int32_t kZarvoNumPrograms = 128;
inline constexpr int32_t kZarvoNumOutputs = 8;

// The plug-in's identifier text: heads copied program lists and names the staging folder.
inline constexpr const char* kPlugInIdentifier = "com.vardeko.zarvo";

// Program commands shared by the menu tables and the editor's program list.
namespace ProgramCommand {
inline constexpr int32_t Copy = 1;
inline constexpr int32_t Paste = 2;
inline constexpr int32_t PasteExchange = 3;
inline constexpr int32_t Init = 4;
inline constexpr int32_t Randomize = 5;
inline constexpr int32_t Recall = 7;
inline constexpr int32_t Load = 8;
inline constexpr int32_t Save = 9;
inline constexpr int32_t SaveUpToCurrent = 10;
inline constexpr int32_t SortNameUp = 12;
inline constexpr int32_t SortNameDown = 13;
inline constexpr int32_t SortCategoryUp = 14;
inline constexpr int32_t SortCategoryDown = 15;
}  // namespace ProgramCommand

// One item of dragged or dropped data as the editor's kit hands it over.
struct ProgramDragItem {
    enum Kind { kText, kFile };
    Kind kind = kText;
    std::string data;  // the text, or the file's UTF-8 path
};
using ProgramDragData = std::vector<ProgramDragItem>;

// File selector modes of runFileSelector.
enum FileSelectorMode : int32_t { kOpenFile = 0, kSaveFile = 1, kOpenFiles = 2, kChooseFolder = 3 };

class PlugIn : public AudioEffectX, public Listener {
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
    // UI thread: the whole state as the host keeps it (bank or current program).
    int32_t getChunk(void** data, bool isPreset) override;
    // UI thread: 1 when the chunk was taken (a bank's then selects its program, sending it to the
    // engine); 0 when it was refused, and then nothing changed.
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
    // UI thread: the host announces data it is about to load.
    int32_t beginLoadBank(VstPatchChunkInfo* info) override;
    int32_t beginLoadProgram(VstPatchChunkInfo* info) override;
    // UI thread: program names per MIDI channel (every channel shows the one bank).
    int32_t getMidiProgramName(int32_t channel, MidiProgramName* name) override;
    int32_t getCurrentMidiProgram(int32_t channel, MidiProgramName* current) override;
    int32_t getMidiProgramCategory(int32_t channel, MidiProgramCategory* category) override;
    // Host threads: marks the thread that runs effProcessEvents as the audio thread while it
    // runs, and hands work that audio-thread calls left for it to the user-interface opcodes.
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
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

    // --- parameter definition file and data files -------------------------------------
    // UI thread: "zarvo.xml" into the definition reader.
    virtual void readParameterDefinitions();
    // UI thread: a data file beside the plug-in as a parsed document (free it with
    // xmlFreeDocument); null when there is none.
    virtual XMLRoot* loadDataFile(const std::string& name);
    // Any thread: the folder of the plug-in module, with its trailing "/" ("./" when unknown).
    virtual std::string getPlugInFolder();
    // The types read from "zarvo.xml" (empty without the file).
    XMLParameterReader& getParameterReader() { return *parameterReader_; }

    // --- programs -------------------------------------------------------------------
    // Not the audio thread: held for an edit or a load that writes programs and selects or sends
    // one, so that a selection on another thread (a MIDI program change) comes wholly before or
    // after it. Nests within a hold or a selection on the same thread.
    class SelectionHold {
    public:
        explicit SelectionHold(PlugIn& plugIn) : plugIn_(plugIn), taken_(plugIn.holdSelection()) {}
        ~SelectionHold() {
            if (taken_) plugIn_.releaseSelection();
        }
        SelectionHold(const SelectionHold&) = delete;
        SelectionHold& operator=(const SelectionHold&) = delete;

    private:
        PlugIn& plugIn_;
        bool taken_;
    };
    // UI thread: the factory copies back into the bank (the base keeps none).
    virtual void restoreFactoryPrograms();
    // UI thread, while a bank chunk is applied: the program that takes program number's block,
    // or null when it was filled otherwise (the base: the bank's program).
    virtual ZarvoProgram* bankProgramFor(int32_t number);
    // UI thread: sets the first count values of a program from big-endian normalised floats
    // (count limited to the program's values); the bytes read.
    virtual int32_t setProgramFromBigEndianValues(int32_t program, const uint8_t* values, int32_t count);
    // UI thread: editing commands on whole programs and on one part of the current program.
    virtual void copyProgram(int32_t program);
    virtual void pasteProgram(int32_t program);
    virtual void recallProgram();
    virtual void initProgram(int32_t program);
    virtual void randomizeProgram(int32_t program);
    virtual void initPrograms(const std::vector<int32_t>& programs);
    virtual void copyPart(int32_t part);
    virtual void pastePart(int32_t part);
    virtual void recallPart(int32_t part);
    virtual void initPart(int32_t part);
    virtual void resetPart(int32_t part);
    // UI thread: sorts the listed programs in place (an empty list: 0 to the current program,
    // whose numbers are then appended to it).
    virtual void sortPrograms(int32_t command, std::vector<int32_t>& programs);
    // UI thread: the editor's program list.
    virtual void performProgramListAction(int32_t part, int32_t id, std::vector<int32_t> programs, int32_t command);
    virtual bool isProgramListActionEnabled(int32_t part, int32_t id, int32_t command);
    virtual bool canPasteProgramData(int32_t part, int32_t id, const std::vector<int32_t>& programs, int32_t command);

    // --- program exchange (clipboard and drag data) --------------------------------------
    virtual std::string makeInstanceTag(int32_t id);
    virtual std::string makeProgramListLine(int32_t program);
    // UI thread: the programs as the editor's drag source offers them: staged program files
    // (paths each ended by a NUL; none unless every program gave a file) and the text.
    virtual bool exportProgramsToBuffers(int32_t part, int32_t id, const std::vector<int32_t>& programs,
                                         std::vector<char>& paths, std::string& text);
    virtual bool exportProgramsToClipboard(int32_t part, int32_t id, const std::vector<int32_t>& programs,
                                           Clipboard& clipboard);
    // UI thread: true when at least one program was loaded.
    virtual bool importPrograms(int32_t part, int32_t id, std::vector<int32_t> programs, Clipboard& clipboard,
                                int32_t mode);
    virtual bool parseProgramDragData(int32_t part, int32_t id, const std::vector<int32_t>& programs,
                                      const ProgramDragData* dragData, const std::string* text,
                                      bool& fromThisInstance, int32_t& sourceId, int32_t& foreign);
    virtual bool dropPrograms(int32_t part, int32_t id, std::vector<int32_t> programs, const ProgramDragData& dragData,
                              int32_t mode);
    virtual bool setProgramsFromChunks(int32_t part, int32_t id, const std::vector<int32_t>& programs,
                                       const uint8_t* data, std::size_t size);
    // UI thread: texts the editor hands over; stored only.
    virtual void addStringToList(const char* text, bool clear);
    const std::vector<std::string>& getStringList() const { return stringList_; }

    // --- files, dialogs and the preset library -----------------------------------------
    // UI thread: a bank or program file (the file decides which); offered to the library's
    // codecs when the plug-in's own reader does not take it.
    virtual bool loadFile(const std::string& path, bool isProgram, const std::vector<uint32_t>* acceptedIds = nullptr);
    // UI thread: writes the current program or the bank; whyNot says why it was not written.
    virtual bool saveFile(bool isProgram, const std::string& path, std::string* whyNot = nullptr);
    virtual void setLastFolder(const std::string& folder);
    const std::string& getLastFolder() const { return lastFolder_; }
    // UI thread, once the dialog has closed: the chosen paths (none when cancelled) and the
    // folder the next dialog starts in (the start folder when nothing was chosen).
    using FileSelectorDone = std::function<void(const std::vector<std::string>& paths, const std::string& folder)>;
    // UI thread: shows the file selector starting in folder; done runs once it closes (at once
    // on Windows, from the editor's idle on Linux). False when no dialog could be shown (no
    // file types, a dialog open already, no dialog program): the user has been told, and done
    // never runs.
    virtual bool runFileSelector(int32_t mode, const std::string& title, const std::vector<CodecFileType>& fileTypes,
                                 const std::string& folder, FileSelectorDone done,
                                 const std::string& fileName = std::string());
    virtual void collectFileTypes(uint32_t flags, std::vector<CodecFileType>& fileTypes);
    // UI thread, once a dialog's command has run: whether it did what was asked (false when
    // the dialog was cancelled).
    using CommandDone = std::function<void(bool succeeded)>;
    // UI thread: the load and save dialogs. The file is read or written when the dialog closes,
    // a program from or into the program that was current when the dialog was asked for; then
    // done runs when given. False when no dialog could be shown.
    virtual bool loadWithDialog(bool isProgram, CommandDone done = nullptr);
    virtual bool saveWithDialog(bool isProgram, CommandDone done = nullptr);
    virtual bool saveProgramsToFolder(const std::vector<int32_t>& programs, CommandDone done = nullptr);
    virtual void loadFilesIntoPrograms(const std::string& folder, const std::string& suffix,
                                       const std::vector<std::string>& names, int32_t first);
    virtual PresetLibrary& getPresetLibrary() { return *library_; }
    // UI thread: the library that serves the codecs and library entries (the plug-in's own
    // scanner until another is set).
    void setPresetLibrary(std::unique_ptr<PresetLibrary> library) {
        if (library) library_ = std::move(library);
    }
    // The library scanner, which owns the library tree (one per plug-in; it outlives the editor).
    virtual FolderScanThread* getFolderScanThread() { return library_->getFolderScanThread(); }
    // UI thread: the preferences and the user's library folders from and to the registry. Only
    // settings changed since they were loaded are written: opening and closing an instance (a
    // host's scan) writes nothing.
    virtual void loadBrowserFolders();
    virtual void saveBrowserFolders();
    // The folder that exports of lists and names go to (a setting; under the user's data folder).
    const std::string& getExportFolder() const { return exportFolder_; }
    void setExportFolder(const std::string& folder) { exportFolder_ = folder; }
    // UI thread: tells the user in the editor's own message box (standard error while the
    // editor is closed) that something they asked for did not happen.
    void tellUser(const std::string& text);
    // The last text tellUser showed (tests).
    const std::string& getLastMessage() const { return lastMessage_; }
    // UI thread: makes the User Library folder when missing and shows it as a scan folder;
    // its path, empty when it cannot be made. The browser's first showing and the first save
    // dialog make it; an instance a host only opens writes nothing.
    std::string makeUserLibrary();
    // UI thread: the library browser's "Selection Changed" loads the chosen entry.
    void notify(Broadcaster* sender, const char* message, int32_t first, int32_t second, float amount,
                void* data) override;

    // --- hand-over from the audio thread ----------------------------------------------------
    // Marks the calling thread as the audio thread while it lives (the host's event and
    // render calls); nests.
    class AudioThreadScope {
    public:
        AudioThreadScope();
        ~AudioThreadScope();
        AudioThreadScope(const AudioThreadScope&) = delete;
        AudioThreadScope& operator=(const AudioThreadScope&) = delete;
    };
    // Any thread: whether this thread is inside an AudioThreadScope.
    static bool onAudioThread();
    // UI thread: runs what audio-thread calls handed over (program changes reach the editor,
    // the recall copy and the host's display here).
    virtual void serviceUiNotices();

    // --- hand-over rings -------------------------------------------------------------
    // Audio thread: a copy of a host MIDI event for the editor (the oldest is lost when full).
    virtual void pushMidiEvent(const VstMidiEvent& event);
    // UI thread (the editor's idle): the oldest event not yet taken; false when none.
    virtual bool popMidiEvent(VstMidiEvent& event);
    // UI thread: an event the editor's views played (the on-screen keyboard), taken in by the
    // audio thread at the start of its next call as if the host had sent it; false when the
    // queue is full (the audio thread has not run for a while) and the event is dropped.
    virtual bool queueEditorMidiEvent(const VstMidiEvent& event);
    // Audio thread: a parameter change for the user-interface thread; nothing calls it.
    virtual void pushParameterChange(int32_t index, float value);
    // UI thread.
    virtual bool popParameterChange(int32_t& index, float& value);
    virtual void clearParameterChanges();

    // --- parameter types by index and by name --------------------------------------
    // Any thread: the type of a global index (the shared fallback type where none is held).
    virtual ParameterType* getParameterType(int32_t index);
    // UI thread: global index of a name, kIndexNotFound when none.
    virtual int32_t findParameterIndex(int32_t part, const std::string& name);
    // UI thread: the same, under the name the editor's layout reader asks for.
    virtual int32_t findIndexByName(int32_t part, const std::string& name) { return findParameterIndex(part, name); }
    // UI thread: a curve for a shape display (the base computes none).
    virtual void computeCurve(float* values, int32_t count, int32_t part, int32_t index);

    // --- the editor's views follow parameter changes ----------------------------------
    // Any thread: the editor shows the index's value at its next idle.
    void markEditorParameter(int32_t index);
    // Any thread: the editor's views follow a value just changed.
    void showParameterChange(int32_t index);
    // Any thread: the same for count values from first on, marked together.
    void showParameterChanges(int32_t first, int32_t count);
    // UI thread (the editor's idle): views follow the values marked since the last idle.
    virtual void deliverEditorUpdates();

protected:
    // Not the audio thread: takes the selection flag, waiting for it, unless this thread holds it
    // already; whether it took it (the base selects on one thread only and has none).
    virtual bool holdSelection() { return false; }
    // Gives back a flag holdSelection took.
    virtual void releaseSelection() {}
    // Any thread: whether this is the host's audio thread: inside a render call, or the thread
    // that made the last one (hosts automate parameters there between blocks).
    bool onHostAudioThread() const {
        return onAudioThread() || audioThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // Audio thread, in the render calls.
    void rememberAudioThread() { audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    // Audio thread: the oldest event the editor queued; false when none waits.
    bool takeEditorMidiEvent(VstMidiEvent& event) { return editorMidiEvents_.pop(event); }

    // The handler that holds the global index, or null when none does.
    ParameterHandler* owningHandler(int32_t index);
    // The program of a valid number, else null.
    ZarvoProgram* programAt(int32_t number);
    // The command of the menu row value of a menu parameter (32004..32008).
    void runMenuCommand(int32_t part, int32_t id, float value);
    // "Local Library" and "User Library", where their folders exist.
    void addFixedLibraryRoots();
    // What saveBrowserFolders writes, as one text to compare.
    std::string settingsState();
    // The notices the audio thread left, handled on the user-interface thread.
    virtual void handleUiNotices(uint32_t notices);
    // Applies a program or bank chunk that setChunk checked; 0 when refused.
    int32_t applyProgramChunk(const uint8_t* data, std::size_t size);
    int32_t applyBankChunk(const uint8_t* data, std::size_t size);
    // Runs work with the program selected, then selects the program that was current again.
    void withProgramSelected(int32_t program, const std::function<void()>& work);
    // The clipboard's programs into the listed ones; the user is told when none could be taken.
    void pasteFromClipboard(int32_t part, int32_t id, const std::vector<int32_t>& programs, int32_t mode);
    // Tells the user why files were not written (path: the first of them; whyNot: the writer's
    // reason for it, replacing: whether a file was there before).
    void tellSaveFailed(const std::string& what, const std::string& path, int32_t files, const std::string& whyNot,
                        bool replacing);
    // Loads a file into one program (its program file, or a library entry's text path).
    bool loadProgramFile(ZarvoProgram& program, const std::string& path);
    // The text payload for a list of programs.
    std::string programListText(int32_t id, const std::vector<int32_t>& programs);
    // The editor as the product's editor class, or null (any thread: the audio thread asks for
    // every value a change shows).
    CEditor* productEditor() const { return productEditor_; }
    // Constructor and destructor thread.
    void setEditor(AEffEditor* newEditor) override;
    // Program selection through 32011 and 32012: program / 128 both ways, 127 as 1.0.
    static float programToNormalised(int32_t program);
    static int32_t normalisedToProgram(float value);
    bool isProgramSelectionId(int32_t index) const;
    // Sets a global index normalised, automated when the host may know it.
    void setGlobalNormalised(int32_t index, float value);

    std::unique_ptr<ZarvoBank> bank_;
    std::unique_ptr<ZarvoProgram> recallCopy_;
    struct TypeSetRelease {
        void operator()(ParameterTypeSet* set) const;
    };
    std::unique_ptr<ParameterTypeSet, TypeSetRelease> internalTypeSet_;
    std::unique_ptr<ParameterHandler> internalHandler_;
    std::unique_ptr<ParameterHandler> preferenceHandler_;
    uint8_t reservedFlag_ = 0;

    struct ReaderRelease {
        void operator()(XMLParameterReader* reader) const;
    };
    std::unique_ptr<XMLParameterReader, ReaderRelease> parameterReader_;
    std::vector<std::string> stringList_;
    std::vector<uint8_t> chunkBuffer_;
    std::string lastFolder_;
    std::string exportFolder_;
    std::string loadedSettings_;  // settingsState() as loaded: what saving would not change
    std::string lastMessage_;
    std::string bankFileName_;  // of the last bank saved, without its extension
    std::unique_ptr<Clipboard> clipboard_;
    std::unique_ptr<PresetLibrary> library_;
    UiNotices uiNotices_;

private:
    static constexpr int32_t kEditorMarkCount = kControlModeIndex + 1 + kInternalParameterCount;
    // The mark of an index: host and global indices first, then the internal ones; -1 for none.
    static int32_t editorMarkBit(int32_t index);
    MidiEventRing midiEvents_;
    // The editor's events for the engine: the user-interface thread writes, the audio thread reads.
    SpscRing<VstMidiEvent, 256> editorMidiEvents_;
    ParameterChangeRing parameterChanges_;
    std::atomic<uint64_t> editorMarks_[(kEditorMarkCount + 63) / 64] = {};
    CEditor* productEditor_ = nullptr;  // the editor's class is known once, not at every change
    std::atomic<std::thread::id> audioThread_{};
};
