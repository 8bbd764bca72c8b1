/*
 * Joins the VST 2 host calls, the editor and the stored parameters. An index is resolved to the
 * handler that owns it, and values travel either normalised from 0 to 1 or in plain units,
 * converted by the parameter's type. Changes end in setParameter, which stores the value and lets
 * the editor follow: at once on its own thread, otherwise through mark bits that
 * deliverEditorUpdates drains later. The chosen program lives in both curProgram and the bank, so
 * it must change through setProgram. Handlers and bank must exist before any lookup; the audio
 * output here is silence.
 */
#include "plugin/PlugIn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "editor/core/CEditor.h"
#include "editor/core/EmbeddedFiles.h"
#include "editor/core/ZarvoEditor.h"
#include "framework/files/CFile.h"
#include "framework/clipboard/Clipboard.h"
#include "framework/files/SpecialFolders.h"
#include "framework/xml/XmlHelpers.h"
#include "parameters/Bank.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ValueConversion.h"
#include "parameters/ZarvoProgram.h"
#include "parameters/XMLParameterReader.h"
#include "parameters/ZarvoTypeSets.h"
#include "plugin/HostText.h"
#include "plugin/ProgramMenus.h"

namespace {

constexpr int32_t kInternalProgramMax = 128;  // maxima of 32011 and 32012 in the handler
constexpr const char* kVersionText = "1.8.0";
constexpr const char* kCopyrightText = "Copyright Vardeko";
constexpr const char* kInformationText = "Zarvo 1.8.0 by Vardeko";

}  // namespace

// Lets an owning pointer give its object back through release() instead of delete.
void PlugIn::TypeSetRelease::operator()(ParameterTypeSet* set) const {
    if (set) set->release();
}

void PlugIn::ReaderRelease::operator()(XMLParameterReader* reader) const {
    if (reader) reader->release();
}

// The order follows the dependencies: definitions first, then type sets, handlers and the bank.
// The editor comes last because it receives this object and everything it may look up has to exist
// by then.
PlugIn::PlugIn(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kZarvoNumPrograms, 0) {
    setUniqueID(kZarvoUniqueId);
    setNumInputs(0);
    setNumOutputs(kZarvoNumOutputs);
    cEffect.version = kZarvoVersion;
    isSynth();

    parameterReader_.reset(new XMLParameterReader());
    readParameterDefinitions();

    internalTypeSet_.reset(createInternalTypeSet());
    // The handler gets a bare pointer to the type set, so the set has to outlive it; the
    // destructor resets the handler first.
    internalHandler_ = std::make_unique<ParameterHandler>(internalTypeSet_.get(), 0, kInternalIndexBase, "", "");
    internalHandler_->setMax(InternalId::CategoryList, 0);
    internalHandler_->setMax(InternalId::Program, kInternalProgramMax);
    internalHandler_->setMax(InternalId::ProgramList, kInternalProgramMax);

    preferenceHandler_ = std::make_unique<ParameterHandler>(&zarvoProgramTypeSet().controlModeSet, 0,
                                                           kControlModeIndex, "", "");
    bank_.reset(createZarvoBank(kZarvoNumPrograms, kNumParts));

    clipboard_ = std::make_unique<Clipboard>(kPlugInIdentifier);
    // Stays empty when there is no user data folder; otherwise the path would start at the root of
    // the file system.
    exportFolder_ = userDataFolder().empty() ? std::string() : userDataFolder() + "/Vardeko/Zarvo/Exports";
    library_ = createPresetLibrary(uint32_t(kZarvoUniqueId));
    addFixedLibraryRoots();
    loadBrowserFolders();

    setEditor(new ZarvoEditor(this));
}

PlugIn::~PlugIn() {
    saveBrowserFolders();
    // The editor goes before the handlers and the bank that its views read. Setting the editor to
    // null then clears both the base class's pointer and productEditor_, so that no later call
    // reaches the deleted object.
    delete editor;
    setEditor(nullptr);
    bank_.reset();
    recallCopy_.reset();
    preferenceHandler_.reset();
    internalHandler_.reset();
    internalTypeSet_.reset();
    library_.reset();
    clipboard_.reset();
    parameterReader_.reset();
}

// --- VST 2 operations -------------------------------------------------------------

void PlugIn::processReplacing(float**, float** outputs, int32_t sampleFrames) {
    if (!outputs || sampleFrames <= 0) return;
    // Silence still has to be written, because the host's buffers may hold old samples; a missing
    // channel is skipped.
    for (int32_t channel = 0; channel < cEffect.numOutputs; ++channel) {
        if (outputs[channel]) std::fill_n(outputs[channel], sampleFrames, 0.0f);
    }
}

// Stores a normalised value, then has the editor follow. A program selection goes to setProgram,
// which calls back here for every host parameter. That ends after one level because the selection
// ids are internal indices, not host ones.
void PlugIn::setParameter(int32_t index, float value) {
    if (std::isnan(value)) value = 0.0f;
    if (isProgramSelectionId(index)) {
        setProgram(normalisedToProgram(value));
    } else {
        ParameterHandler* handler = owningHandler(index);
        if (!handler) return;  // nobody holds the index: nothing to change
        handler->setNormalised(index, value);
    }
    showParameterChange(index);
}

// On the editor's own thread its views follow at once; any other thread's change waits for the
// editor's next idle.
void PlugIn::showParameterChange(int32_t index) {
    CEditor* view = productEditor();
    // The view gets the value read back rather than the one asked for, so it shows what was really
    // kept.
    if (view && view->isUserInterfaceThread())
        view->setParameter(index, getParameter(index));
    else
        markEditorParameter(index);
}

void PlugIn::showParameterChanges(int32_t first, int32_t count) {
    CEditor* view = productEditor();
    if (view && view->isUserInterfaceThread()) {
        for (int32_t index = first; index < first + count; ++index) view->setParameter(index, getParameter(index));
        return;
    }
    // One atomic or per word rather than per value.
    int32_t word = -1;
    // As long as word is -1, marks is 0, so the test before each flush also keeps that index away
    // from the array.
    uint64_t marks = 0;
    // Marks are collected until the word changes. Indices 60 to 70 fall into words 0 and 1, so
    // they cost two atomic operations instead of eleven.
    for (int32_t index = first; index < first + count; ++index) {
        const int32_t bit = editorMarkBit(index);
        if (bit < 0) continue;
        if (bit / 64 != word) {
            if (marks) editorMarks_[word].fetch_or(marks, std::memory_order_release);
            word = bit / 64;
            marks = 0;
        }
        marks |= uint64_t(1) << (bit % 64);
    }
    // The last word has no successor to trigger its flush.
    if (marks) editorMarks_[word].fetch_or(marks, std::memory_order_release);
}

// Program ids read curProgram, since their handler is not written on a selection. An index nobody
// owns reads the shared fallback, while setParameter ignores it.
float PlugIn::getParameter(int32_t index) {
    if (isProgramSelectionId(index)) return programToNormalised(curProgram);
    if (ParameterHandler* handler = owningHandler(index)) return handler->getNormalised(index);
    return sharedFallbackParameter().getValue();
}

// Bank and curProgram are both switched before the loop, which reads the new program's values and
// sends each through setParameter so that the editor follows. Numbers out of range change nothing.
void PlugIn::setProgram(int32_t program) {
    if (program < 0 || program >= kZarvoNumPrograms) return;
    bank_->selectProgram(getSelectedPart(), program);
    curProgram = program;
    for (int32_t i = 0; i < kHostParameterCount; ++i) setParameter(i, getParameter(i));
}

void PlugIn::setProgramName(char* name) {
    if (!name) return;
    if (ZarvoProgram* program = getCurrentProgram()) program->setName(readHostText(name));
    updateEditorParameter(InternalId::ProgramName);
}

void PlugIn::getProgramName(char* name) {
    if (!name) return;
    ZarvoProgram* program = getCurrentProgram();
    // Without a program the host still gets an empty, terminated text.
    copyHostText(name, program ? program->getName() : std::string(), kMaxProgramName);
}

void PlugIn::getParameterDisplay(int32_t index, char* text) {
    if (text) getParameterDisplayNormalised(index, getParameter(index), text);
}

void PlugIn::getParameterName(int32_t index, char* text) {
    ParameterType* type = getParameterType(index);
    if (!text || !type) return;
    const std::string& name = type->getShortName().empty() ? type->getName() : type->getShortName();
    copyHostText(text, name, kMaxParameterText);
}

// The category argument is ignored. On false the buffer is left as it was, so the host must go by
// the result.
bool PlugIn::getProgramNameIndexed(int32_t, int32_t index, char* text) {
    ZarvoProgram* program = programAt(index);
    if (!text || !program) return false;
    copyHostText(text, program->getName(), kMaxProgramName);
    return true;
}

// Looks at none of the events; the answer is only the synth flag that the constructor set.
int32_t PlugIn::processEvents(VstEvents*) { return cEffect.flags & effFlagsIsSynth; }

bool PlugIn::getEffectName(char* name) {
    // copyHostText accepts a null buffer, so the result alone reports it. One is taken off the
    // length to leave room for the terminator.
    copyHostText(name, "Zarvo", kVstMaxEffectNameLen - 1);
    return name != nullptr;
}

bool PlugIn::getVendorString(char* text) {
    copyHostText(text, "Vardeko", kVstMaxVendorStrLen - 1);
    return text != nullptr;
}

bool PlugIn::getProductString(char* text) {
    copyHostText(text, "Zarvo", kVstMaxProductStrLen - 1);
    return text != nullptr;
}

int32_t PlugIn::getVendorVersion() { return kZarvoVersion; }

// Compares without regard to case: 1 means yes, -1 no, and 0 only that no text was given.
int32_t PlugIn::canDo(char* text) {
    if (!text) return 0;
    const std::string capability = readHostText(text);
    const char* what = capability.c_str();
    if (strcasecmp(what, "receiveVstMidiEvent") == 0) return (cEffect.flags & effFlagsIsSynth) ? 1 : -1;
    if (strcasecmp(what, "midiProgramNames") == 0 || strcasecmp(what, "receiveVstEvents") == 0 ||
        strcasecmp(what, "receiveVstTimeInfo") == 0)
        return 1;
    return -1;
}

// --- programs and handlers ---------------------------------------------------------

ZarvoProgram* PlugIn::getCurrentProgram() { return bank_->getCurrentProgram(getSelectedPart()); }

ZarvoProgram* PlugIn::getProgram(int32_t index) { return bank_->getProgram(index); }

// Adds the range check that getProgram leaves to its caller; null outside 0 to 127.
ZarvoProgram* PlugIn::programAt(int32_t number) {
    return number >= 0 && number < kZarvoNumPrograms ? getProgram(number) : nullptr;
}

void PlugIn::setReservedFlag(uint8_t flag) { reservedFlag_ = flag; }

// Resets the global parameters to their defaults before sending them on, so their current values
// are lost.
void PlugIn::resendGlobalParameters() {
    ParameterHandler& globals = bank_->getGlobalHandler();
    globals.resetToDefaults();
    const int64_t first = globals.getIndexOffset();
    // Counted in 64 bits, so that offset plus size cannot overflow near the top of the index
    // range.
    for (int64_t i = first; i < first + globals.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        setParameter(index, getParameter(index));
    }
}

// Asks the internal handler, then the preferences, then the bank. The bank may answer an unknown
// index with a fallback, so ownership is checked once more; null means that nobody holds the
// index.
ParameterHandler* PlugIn::owningHandler(int32_t index) {
    if (internalHandler_->ownsIndex(index)) return internalHandler_.get();
    if (preferenceHandler_->ownsIndex(index)) return preferenceHandler_.get();
    ParameterHandler* handler = bank_->findHandler(0, index);
    return handler && handler->ownsIndex(index) ? handler : nullptr;
}

// Unlike owningHandler, hands on the bank's fallback for an index nobody owns. getParameterObject
// and getParameterPlain use the result directly and rely on that.
ParameterHandler* PlugIn::getHandlerFor(int32_t part, int32_t index) {
    const int32_t global = getGlobalIndex(part, index);
    if (ParameterHandler* handler = owningHandler(global)) return handler;
    return bank_->findHandler(0, global);
}

Parameter* PlugIn::getParameterObject(int32_t part, int32_t index) {
    return getHandlerFor(part, index)->getParameter(getGlobalIndex(part, index));
}

ZarvoBank* PlugIn::getBank() { return bank_.get(); }

int32_t PlugIn::getSelectedPart() {
    // Clamped because callers use the result to pick a part of the bank.
    return std::clamp(internalHandler_->getIntValue(InternalId::SelectedPart), 0, kNumParts - 1);
}

int32_t PlugIn::getPartMidiChannel(int32_t part) { return part; }

// The part makes no difference here: local and global indices are the same.
int32_t PlugIn::getGlobalIndex(int32_t, int32_t index) { return index; }

// Leaves both arguments unchanged, so the callers that pass part 0 keep it.
ParameterHandler* PlugIn::resolveParameter(int32_t&, int32_t& index) {
    if (ParameterHandler* handler = owningHandler(index)) return handler;
    return bank_->findHandler(0, index);
}

// --- ranges and conversions --------------------------------------------------------

bool PlugIn::isProgramSelectionId(int32_t index) const {
    return index == InternalId::Program || index == InternalId::ProgramList;
}

// Reading a program and writing the value back must select the same program, so both
// directions use the same scale; 127 reads as exactly 1.0.
float PlugIn::programToNormalised(int32_t program) {
    if (program >= kZarvoNumPrograms - 1) return 1.0f;
    if (program <= 0) return 0.0f;
    // Program 64 gives 64 / 128 = 0.5 and reads back as 64. Only the last program leaves this
    // scale, with 1.0 instead of 0.992.
    return static_cast<float>(program) / kZarvoNumPrograms;
}

int32_t PlugIn::normalisedToProgram(float value) {
    if (!(value > 0.0f)) return 0;  // NaN too
    if (value >= 1.0f) return kZarvoNumPrograms - 1;
    // Rounding can reach 128: 0.997 * 128 is 127.6. The minimum brings that back to 127.
    return std::min(roundToInt(double(value) * kZarvoNumPrograms), kZarvoNumPrograms - 1);
}

float PlugIn::getParameterMin(int32_t part, int32_t index) {
    const int32_t global = getGlobalIndex(part, index);
    if (isProgramSelectionId(global) || programMenu(global)) return 0.0f;
    ParameterType* type = getParameterType(global);
    return type ? type->getMin() : 0.0f;
}

float PlugIn::getParameterMinAt(int32_t index) {
    int32_t part = 0;
    int32_t local = index;
    resolveParameter(part, local);
    return getParameterMin(part, local);
}

float PlugIn::getParameterMax(int32_t part, int32_t index) {
    const int32_t global = getGlobalIndex(part, index);
    if (isProgramSelectionId(global)) return float(kZarvoNumPrograms - 1);
    // The index of the last row: five rows give 4, and an empty menu gives 0 rather than -1.
    if (programMenu(global)) return float(std::max(0, programMenuRows(global) - 1));
    ParameterType* type = getParameterType(global);
    return type ? type->getMax() : 1.0f;
}

float PlugIn::getParameterMaxAt(int32_t index) {
    int32_t part = 0;
    int32_t local = index;
    resolveParameter(part, local);
    return getParameterMax(part, local);
}

float PlugIn::getParameterStep(int32_t index) {
    if (isProgramSelectionId(index)) return float(kZarvoNumPrograms);
    ParameterType* type = getParameterType(index);
    return type ? type->getStep() : 1.0f;
}

float PlugIn::getParameterDefaultAt(int32_t index) {
    ParameterType* type = getParameterType(index);
    return type ? type->getDefault() : 0.0f;
}

float PlugIn::getParameterDefault(int32_t part, int32_t index) {
    return getParameterDefaultAt(getGlobalIndex(part, index));
}

float PlugIn::getParameterDefaultNormalised(int32_t index) {
    if (!getParameterType(index)) return 0.0f;
    return plainToNormalised(index, getParameterDefaultAt(index));
}

// The same conversion the handlers use, so a value converted here and one stored by
// a handler never disagree (range limits, unbounded types, steps, NaN).
float PlugIn::normalisedToPlain(int32_t index, float value) {
    if (isProgramSelectionId(index)) return float(normalisedToProgram(value));
    ParameterType* type = getParameterType(index);
    // Without the leading :: the name would find this member function, which hides the free one.
    return type ? ::normalisedToPlain(*type, value) : 0.0f;
}

float PlugIn::plainToNormalised(int32_t index, float value) {
    if (isProgramSelectionId(index)) {
        // Caught first because clamp lets NaN through. Clamping before rounding keeps huge values
        // within the range of an integer.
        if (std::isnan(value)) return 0.0f;
        return programToNormalised(roundToInt(std::clamp(value, 0.0f, float(kZarvoNumPrograms - 1))));
    }
    ParameterType* type = getParameterType(index);
    return type ? ::plainToNormalised(*type, value) : 0.0f;
}

// --- setters -----------------------------------------------------------------------

void PlugIn::setGlobalNormalised(int32_t index, float value) {
    // Indices up to the limit are also reported to the host, so that it can record them as
    // automation; higher ones are only set. Both ways end in setParameter.
    if (index > kLastAutomatedIndex)
        setParameter(index, value);
    else
        setParameterAutomated(index, value);
}

void PlugIn::setParameterNormalised(int32_t part, int32_t index, float value) {
    serviceUiNotices();  // an edit lands in the program the audio thread selected, after its recall copy
    setGlobalNormalised(getGlobalIndex(part, index), value);
}

void PlugIn::setParameterPlain(int32_t part, int32_t index, float value) {
    serviceUiNotices();
    const int32_t global = getGlobalIndex(part, index);
    // The menu ids run commands; their own value is never stored.
    if (programMenu(global)) {
        runMenuCommand(part, global, value);
        return;
    }
    // A command as well: whatever the value, the factory programs are restored and no value is
    // stored here.
    if (global == InternalId::RecallBank) {
        restoreFactoryPrograms();
        return;
    }
    setGlobalNormalised(global, plainToNormalised(global, value));
}

void PlugIn::rebuildCategoryList() {}

int32_t PlugIn::setProgramCategory(int32_t, const char*) { return -1; }

// Writes nothing to the buffer, so a caller finds only what it put there before.
int32_t PlugIn::getProgramCategory(int32_t, char*) { return -1; }

void PlugIn::setParameterFromText(int32_t, int32_t, const char*) {}

// The direct way to store a plain value: unlike setParameterPlain it services no notices, runs no
// menu command and reports no automation.
void PlugIn::applyParameterPlain(int32_t part, int32_t index, float value) {
    const int32_t global = getGlobalIndex(part, index);
    setParameter(global, plainToNormalised(global, value));
}

float PlugIn::getParameterNormalised(int32_t part, int32_t index) {
    return getParameter(getGlobalIndex(part, index));
}

float PlugIn::getParameterPlain(int32_t part, int32_t index) {
    const int32_t global = getGlobalIndex(part, index);
    // setParameter diverts these ids to setProgram, so curProgram holds the answer and not their
    // handler.
    if (isProgramSelectionId(global)) return float(curProgram);
    return getHandlerFor(part, index)->getValue(global);
}

void PlugIn::resetParameterToDefault(int32_t part, int32_t index) {
    applyParameterPlain(part, index, getParameterDefault(part, index));
}

// --- texts -------------------------------------------------------------------------

void PlugIn::getParameterDisplayNormalised(int32_t index, float value, char* text) {
    getParameterDisplayText(index, normalisedToPlain(index, value), text);
}

// Writes the text for a plain value. Ids with texts of their own are answered in the switch, the
// rest by the type of their handler. ProgramName and Program show the current program whatever the
// value, while the list ids use the value as a program number.
void PlugIn::getParameterDisplayText(int32_t index, float value, char* text) {
    if (!text || index < 0) return;
    const int32_t number = roundToInt(value);
    ZarvoProgram* listed = number >= 0 && number < kZarvoNumPrograms ? getProgram(number) : nullptr;
    switch (index) {
    case InternalId::SelectedPart:
        // Parts are shown counting from 1. The wider type keeps the addition from overflowing when
        // the value rounds to the largest integer.
        std::snprintf(text, kMaxParameterText + 1, "%lld", static_cast<long long>(number) + 1);
        return;
    case InternalId::DisplayParameter:
    case InternalId::DisplayParameter + 1:
    case InternalId::DisplayController:
        text[0] = 0;
        return;
    case InternalId::FirstMenu:
    case InternalId::FirstMenu + 1:
    case InternalId::FirstMenu + 2:
    case InternalId::FirstMenu + 3:
    case InternalId::FirstMenu + 4: {
        // NaN has no integer to truncate to, so it becomes row -1; a row without an entry gives an
        // empty text.
        const int32_t row = std::isnan(value) ? -1 : truncateToInt(value);
        const ProgramMenuEntry* entry = programMenuRow(index, row);
        copyHostText(text, entry ? entry->text : "", kMaxParameterText);
        return;
    }
    case InternalId::ProgramName: {
        ZarvoProgram* program = getCurrentProgram();
        copyHostText(text, program ? program->getName() : std::string(), kMaxProgramName);
        return;
    }
    case InternalId::Program:
        std::snprintf(text, kMaxParameterText + 1, "%i", curProgram + 1);
        return;
    case InternalId::ProgramList:
        copyHostText(text, listed ? listed->getName() : std::string(), kMaxProgramName);
        return;
    case InternalId::ProgramCategoryList:
        copyHostText(text, listed ? listed->getProperty("Category") : std::string(), kMaxParameterText);
        return;
    case InternalId::VersionNumber:
        copyHostText(text, kVersionText, kMaxParameterText);
        return;
    case InternalId::Copyright:
        copyHostText(text, kCopyrightText, kMaxParameterText);
        return;
    case InternalId::Information:
        copyHostText(text, kInformationText, kMaxParameterText);
        return;
    default:
        break;
    }
    ParameterHandler* handler = owningHandler(index);
    if (!handler) handler = bank_->findHandler(0, index);  // answers with the shared fallback's type
    // This call takes the size of the buffer including the terminator, whereas copyHostText takes
    // a number of characters.
    handler->getDisplayTextInto(index, value, text, kMaxParameterText + 1);
}

// Takes a text for a parameter. ProgramName renames the current program and ProgramList the
// program numbered by value. Any other id stores nothing and only has its display refreshed.
void PlugIn::setParameterText(int32_t part, int32_t id, float value, const char* text) {
    serviceUiNotices();
    const int32_t global = getGlobalIndex(part, id);
    if (global == InternalId::ProgramName) {
        if (text) setProgramName(const_cast<char*>(text));
    } else if (global == InternalId::ProgramList) {
        const int32_t number = roundToInt(value);
        ZarvoProgram* program = number >= 0 && number < kZarvoNumPrograms ? getProgram(number) : nullptr;
        if (program && text) program->setName(readHostText(text));
    } else {
        updateEditorParameter(global);
        return;
    }
    // The renamed program may be the current one and also stands in the list, so both are
    // refreshed whichever id was used.
    updateEditorParameter(InternalId::ProgramName);
    updateEditorParameter(InternalId::ProgramList);
}

void PlugIn::updateEditorParameter(int32_t id) {
    if (CEditor* view = productEditor()) view->fillValueMenus(id);
}

int32_t PlugIn::getParameterController(int32_t) { return -1; }

void PlugIn::getParameterControllerText(int32_t, char*) {}

void PlugIn::updateEditor() {
    if (CEditor* view = productEditor()) view->refreshAllViews();
}

int32_t PlugIn::getReservedValue() { return 0; }

void PlugIn::reservedOperation() {}

int32_t PlugIn::getReservedValue2() { return 0; }

int32_t PlugIn::getNumGlobalParameters() { return bank_->getGlobalHandler().size(); }

// --- hand-over ---------------------------------------------------------------------

void PlugIn::pushMidiEvent(const VstMidiEvent& event) { midiEvents_.push(event); }

bool PlugIn::popMidiEvent(VstMidiEvent& event) { return midiEvents_.pop(event); }

// Uses a queue that popMidiEvent does not read, and tells the caller whether the event was taken;
// pushMidiEvent discards that answer.
bool PlugIn::queueEditorMidiEvent(const VstMidiEvent& event) { return editorMidiEvents_.push(event); }

void PlugIn::pushParameterChange(int32_t index, float value) { parameterChanges_.push({index, value}); }

bool PlugIn::popParameterChange(int32_t& index, float& value) {
    // A local copy keeps the caller's variables untouched when the queue is empty.
    ParameterChange change{};
    if (!parameterChanges_.pop(change)) return false;
    index = change.index;
    value = change.value;
    return true;
}

void PlugIn::clearParameterChanges() { parameterChanges_.clear(); }

// Marks live in one bit per index: host and global indices first, then the internal ones.
int32_t PlugIn::editorMarkBit(int32_t index) {
    if (index >= 0 && index <= kControlModeIndex) return index;
    // The first internal index gets the bit right after kControlModeIndex, so the gap between the
    // two ranges costs no bits. Indices outside both have none.
    if (index >= kInternalIndexBase && index <= kInternalIndexLast) return kControlModeIndex + 1 + index - kInternalIndexBase;
    return -1;
}

void PlugIn::markEditorParameter(int32_t index) {
    const int32_t bit = editorMarkBit(index);
    if (bit < 0) return;
    // The release pairs with the acquire in deliverEditorUpdates: whoever takes the mark also sees
    // what this thread wrote before setting it.
    editorMarks_[bit / 64].fetch_or(uint64_t(1) << (bit % 64), std::memory_order_release);
}

void PlugIn::deliverEditorUpdates() {
    CEditor* view = productEditor();
    for (std::size_t word = 0; word < std::size(editorMarks_); ++word) {
        // Fetches and clears the word in one step, so a mark set meanwhile is either taken now or
        // kept for the next round. Several changes of one index merge into a single update with
        // its latest value. Marks are cleared even without an editor.
        uint64_t marks = editorMarks_[word].exchange(0, std::memory_order_acquire);
        while (marks) {
            // Finds the lowest set bit, which the next line clears: bits 1 and 3 of word 1 give
            // 65, then 67. The loop condition keeps zero away from the builtin, whose result would
            // be undefined.
            const int32_t bit = static_cast<int32_t>(word * 64) + __builtin_ctzll(marks);
            marks &= marks - 1;
            // The inverse of editorMarkBit; the two must change together.
            const int32_t index = bit <= kControlModeIndex ? bit : kInternalIndexBase + bit - kControlModeIndex - 1;
            if (view) view->setParameter(index, getParameter(index));
        }
    }
}

// --- types -------------------------------------------------------------------------

ParameterType* PlugIn::getParameterType(int32_t index) {
    ParameterHandler* handler = owningHandler(index);
    // An index nobody owns gets the type of the shared fallback parameter.
    return handler ? handler->getParameterType(index) : sharedFallbackParameter().getType();
}

int32_t PlugIn::findParameterIndex(int32_t part, const std::string& name) {
    if (name.empty()) return kIndexNotFound;
    // All four searches run before the loop starts. Their order decides when a name occurs more
    // than once: bank, internal, preferences, then the definition reader.
    for (int32_t found : {bank_->findIndexByName(part, name), internalHandler_->findIndexByName(0, name),
                          preferenceHandler_->findIndexByName(0, name), parameterReader_->findIndexByName(part, name)}) {
        if (found != kIndexNotFound) return found;
    }
    return kIndexNotFound;
}

void PlugIn::setEditor(AEffEditor* newEditor) {
    AudioEffectX::setEditor(newEditor);
    // The cast gives null for no editor or one of another class, which the users of productEditor_
    // test for. Keeping the result spares a cast on every parameter change.
    productEditor_ = dynamic_cast<CEditor*>(newEditor);
}

// Leaves the buffer as the caller passed it.
void PlugIn::computeCurve(float*, int32_t, int32_t, int32_t) {}
