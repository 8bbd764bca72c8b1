/*
 * Connects the host's calls to the engine: parameter writes, typed text, program selection, MIDI
 * and audio blocks. A parameter write is pinned, passes through the PlugIn base and is sent to the
 * engine by one of two calls, depending on whether it runs on the audio thread. Program selections
 * are serialised by selecting_, with selectionOwner_ naming the holder. The audio thread does not
 * wait in setProgram; it leaves a busy selection in pendingMidiProgram_ and user-interface work in
 * uiNotices_. Both audio callbacks finish such left-over work before they take new MIDI or render.
 */
#include "plugin/Zarvo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <strings.h>

#include "editor/core/CEditor.h"
#include "engine/effects/EqualiserCurve.h"
#include "parameters/Bank.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ProgramCategories.h"
#include "parameters/ValueConversion.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/HostText.h"

namespace {

// Block sizes beyond this are refused: no host renders blocks that long, and the
// eight scratch buffers must stay a sane allocation.
constexpr int32_t kMaxScratchSize = 1 << 20;

// Candidate values tried by typed entry; steps beyond this are treated as continuous.
constexpr float kMaxTextCandidates = 65536.0f;
// Characters compared when typed text is matched against value texts.
constexpr std::size_t kTextCompareLength = 254;

constexpr int32_t kPartSelectIndex = kPartLevelIndexBase + PartLevelRow::PartSelect;
constexpr int32_t kCategoryLength = 4;

bool isInputRow(int32_t row) { return row == PartRow::InputLeft || row == PartRow::InputRight; }
bool isEffectTypeRow(int32_t row) { return row == PartRow::FX1Type || row == PartRow::FX2Type; }

// The four characters a category text is stored as (see ZarvoProgram's "Category").
std::string storedCategory(const char* text) {
    // Starting from four spaces pads short text, so "Pad" becomes "Pad " and a null text becomes
    // all spaces.
    std::string category(kCategoryLength, ' ');
    for (int32_t i = 0; text && i < kCategoryLength && text[i]; ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        category[i] = code < 32 || code >= 128 ? ' ' : static_cast<char>(code);
    }
    return category;
}

// Reads "12 dB" as 12, and text without a leading number as 0.
double leadingNumber(const char* text) { return std::strtod(text, nullptr); }

float clampPlain(double value, float lo, float hi) {
    // std::clamp would let a NaN through, and strtod makes one from a typed "nan".
    if (std::isnan(value)) return lo;
    return static_cast<float>(std::clamp(value, double(lo), double(hi)));
}

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    try {
        // An exception must not cross into the host, so a failed construction is reported as a
        // null effect.
        return new Zarvo(audioMaster);
    } catch (...) {
        return nullptr;  // members already built are torn down by the unwinding
    }
}

Zarvo::Zarvo(audioMasterCallback audioMaster) : PlugIn(audioMaster), CKompleteBase(audioMaster) {
    programsAreChunks(true);
    // NaN equals no value, so it cannot be mistaken for a level that hearPartLevel stored after
    // sending it.
    for (std::atomic<float>& heard : partLevelHeard_) heard.store(std::numeric_limits<float>::quiet_NaN());
    buildParameterTypeSets();
    setNumPrograms(kZarvoNumPrograms);
    setNumParams(kHostParameterCount);
    recallCopy_.reset(createZarvoProgram());
    partClipboard_.reset(createZarvoProgram());
    // -1 stands for a controller without a row; receiveMidiEvent tests for it. The fill must come
    // before the loop that enters the rows.
    for (auto& part : controllerMap_) std::fill(std::begin(part), std::end(part), int16_t(-1));
    for (int32_t part = 0; part < kNumParts; ++part) {
        for (int32_t row = 0; row < kPartParameterCount; ++row) {
            const int32_t controller = PartParameterTable[std::size_t(row)].controller;
            // Controller 0 and numbers outside 7 bits are not mapped. When two rows name the same
            // controller, the later row wins.
            if (controller > 0 && controller < 128) controllerMap_[part][controller] = static_cast<int16_t>(row);
        }
        engineControl_.setPartProgram(part, partValueArrays_[part]);
    }
    // An instrument starts without inputs, which makes engineValue give 0 for the two input rows.
    usesInputs_ = !(cEffect.flags & effFlagsIsSynth);
}

Zarvo::~Zarvo() {
    for (auto& buffer : scratchOutputs_) buffer.reset();
    scratchSize_ = 0;
    categoryList_.clear();
}

// --- life cycle ---------------------------------------------------------------------

// Without its factory bank (a build without resources) the engine still hears the program
// the bank holds, so what plays matches what the host shows.
void Zarvo::open() {
    if (!loadFactoryBank()) setProgram(curProgram);
    makeBankVoices();
}

// A host may suspend from its audio thread, while its other threads select programs: the record
// is finished under the selection flag, which the audio thread only tries (else its next block
// finishes the record).
void Zarvo::suspend() {
    if (recordDue_.load(std::memory_order_acquire)) {
        if (!onHostAudioThread()) {
            const SelectionHold hold(*this);
            finishProgramRecord();
        } else if (!selecting_.test_and_set(std::memory_order_acquire)) {
            finishProgramRecord();
            selecting_.clear(std::memory_order_release);
        }
    }
    engineControl_.setProcessing(false);
}

void Zarvo::resume() {
    // The audio thread uses the immediate engine calls and leaves out making voices and preparing
    // program bytes; any other thread does both, and has the voices made before processing starts.
    if (onHostAudioThread()) {
        engineControl_.setProcessing(true);
        for (int32_t part = 0; part < kNumParts; ++part) engineControl_.resetPartNow(part);
    } else {
        makeBankVoices();
        for (int32_t part = 0; part < kNumParts; ++part) engineControl_.resetPart(part);
        engineControl_.startProcessing();
        prepareProgramBytes();
    }
    PlugIn::resume();
}

// The rate belongs to the engine; the base keeps its own default.
void Zarvo::setSampleRate(float rate) { engineControl_.setSampleRate(rate); }

void Zarvo::setBlockSize(int32_t size) {
    engineControl_.setBlockSize(size);
    // The buffers only grow. After a refused size the old ones stay in use, because
    // processReplacing splits a long block into pieces that fit.
    if (size <= scratchSize_ || size > kMaxScratchSize) return;
    // All buffers are allocated into a local array first. If one fails, the others are freed on
    // return and the old set and its size still match.
    std::array<std::unique_ptr<float[]>, kZarvoNumOutputs> grown;
    for (auto& buffer : grown) {
        buffer.reset(new (std::nothrow) float[static_cast<std::size_t>(size)]);
        if (!buffer) return;  // keep the buffers we have
    }
    scratchOutputs_ = std::move(grown);
    scratchSize_ = size;
}

bool Zarvo::getOutputProperties(int32_t index, VstPinProperties* properties) {
    // The cast turns a negative index into a very large one, so one comparison rejects both ends.
    if (!properties || static_cast<uint32_t>(index) >= kZarvoNumOutputs) return false;
    // Outputs are named in pairs: index 2 gives "Zarvo 2L" and index 3 gives "Zarvo 2R".
    std::snprintf(properties->label, sizeof properties->label, "Zarvo %1d%s", index / 2 + 1, index % 2 ? "R" : "L");
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

intptr_t Zarvo::vendorSpecific(int32_t arg1, intptr_t arg2, void* ptr, float opt) {
    return CKompleteBase::vendorSpecific(arg1, arg2, ptr, opt);
}

int32_t Zarvo::canDo(char* text) {
    if (!text) return 0;
    std::string capability = readHostText(text);
    // The base's nonzero answer is final, a negative one included; only 0 passes the question on.
    // The copy gives it a buffer of its own to work on.
    if (const int32_t answer = CKompleteBase::canDo(capability.data())) return answer;
    return PlugIn::canDo(text);
}

int32_t Zarvo::hostCanDo(const char* text) {
    std::string capability = text ? text : "";
    return canHostDo(capability.data());
}

// --- parameters ---------------------------------------------------------------------

ZarvoProgram* Zarvo::getCurrentProgram() { return bank_->getCurrentProgram(0); }

int32_t Zarvo::getSelectedPart() {
    // The stored value is clamped because callers use the result directly as a part number.
    return std::clamp(getCurrentProgram()->getIntValue(kPartSelectIndex), 0, kNumParts - 1);
}

int32_t Zarvo::getGlobalIndex(int32_t part, int32_t index) {
    // Only an index inside one part's rows is shifted. Others, negative ones included, are taken
    // as global already, and a part out of range, such as -1, means the selected part.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kPartParameterCount)) return index;
    if (static_cast<uint32_t>(part) >= static_cast<uint32_t>(kNumParts)) part = getSelectedPart();
    return part * kPartParameterCount + index;
}

ParameterHandler* Zarvo::resolveParameter(int32_t& part, int32_t& index) {
    // The base must look up the handler first, since the lines after it replace the global index
    // with a part and a row.
    ParameterHandler* handler = PlugIn::resolveParameter(part, index);
    if (index >= 0 && index < kPartLevelIndexBase) {
        part = index / kPartParameterCount;
        index %= kPartParameterCount;
    }
    return handler;
}

// Takes a normalised value. Once the base has handled it, the index range decides what follows:
// part-level values and the master tune are sent to the engine here, part rows go on to the effect
// memories, and other indexes need nothing more.
void Zarvo::setParameter(int32_t index, float value) {
    if (std::isnan(value)) value = 0.0f;
    // The memories a program change left due would be the new Type's once it is stored.
    if (index >= 0 && index < kPartLevelIndexBase && isEffectTypeRow(index % kPartParameterCount))
        settleEffectMemories();
    // Values that a program load would store differently are stored so now, so that the
    // chunk carries every state a host can reach.
    if (index >= 0 && index < kHostParameterCount) value = getCurrentProgram()->pinnedValue(index, value);
    PlugIn::setParameter(index, value);
    if (index >= kPartLevelIndexBase && index < kHostParameterCount) {
        hearPartLevel(index, value);
        return;
    }
    if (index == kGlobalIndexBase) {  // "Master Tune", which tunes every part
        sendToEngine(SynthEngine::kPartLevelPart, PartLevelRow::MasterTune, getParameterPlain(0, index) / 127.0f);
        return;
    }
    if (index < 0 || index >= kPartLevelIndexBase) return;
    const int32_t part = index / kPartParameterCount;
    const int32_t row = index % kPartParameterCount;
    // Read back from the program rather than taken from the argument, which is normalised and may
    // have been changed by pinning or storing.
    followEffectMemories(part, row, getCurrentProgram()->getValue(index));
}

void Zarvo::hearPartLevel(int32_t index, float value) {
    // Two scales meet here: the engine gets the clamped 0 to 1 value, while partLevelHeard_ keeps
    // the value as the program stores it.
    sendToEngine(SynthEngine::kPartLevelPart, index - kPartLevelIndexBase, std::clamp(value, 0.0f, 1.0f));
    partLevelHeard_[std::size_t(index - kPartLevelIndexBase)].store(getCurrentProgram()->getValue(index),
                                                                     std::memory_order_relaxed);
}

// The engine must not hear the input rows while the plug-in takes no inputs.
float Zarvo::engineValue(int32_t row, float plain) const {
    return !usesInputs_ && isInputRow(row) ? 0.0f : plain / 128.0f;
}

// The array and the engine get the same scaled value, so a plain 64 is 0.5 in both and a muted
// input row is 0 in both.
void Zarvo::takePartValue(int32_t part, int32_t row, float plain) {
    const float value = engineValue(row, plain);
    storePartValue(part, row, value);
    sendToEngine(part, row, value);
}

void Zarvo::sendToEngine(int32_t part, int32_t index, float value) {
    // eventOffset_ is nonzero only while receiveMidiEvent applies an event, so other changes on
    // the audio thread take effect at the start of the block.
    if (onHostAudioThread())
        engineControl_.setParameterNow(part, index, value, eventOffset_);
    else
        engineControl_.setParameter(part, index, value);
}

// Host automation (audio thread) and the editor (user-interface thread) may write the same
// value at once while the engine reads it: one untorn atomic store each.
void Zarvo::storePartValue(int32_t part, int32_t row, float value) {
    std::atomic_ref<float>(partValueArrays_[part][row]).store(value, std::memory_order_relaxed);
}

const float* Zarvo::getPartValueArray(int32_t part) const {
    return static_cast<uint32_t>(part) < static_cast<uint32_t>(kNumParts) ? partValueArrays_[part] : nullptr;
}

void Zarvo::setParameterPlain(int32_t part, int32_t index, float value) {
    const int32_t global = getGlobalIndex(part, index);
    // Choosing a list entry edits the program's category first. Writing the category parameter
    // back with its own value sends the change through the normal setParameter path, and the null
    // text below has the sort key made from the stored characters. The choice itself is then
    // stored by the base call that follows.
    if (global == InternalId::CategoryList) {
        if (value >= 0.0f && value < static_cast<float>(categoryList_.size()))
            setProgramCategory(curProgram, categoryList_[static_cast<std::size_t>(value)].c_str());
        const int32_t category = PartRow::Category;
        setParameter(category, getParameter(category));
        addProgramCategory(curProgram, nullptr);
    }
    PlugIn::setParameterPlain(part, index, value);
}

bool Zarvo::getParameterProperties(int32_t index, VstParameterProperties* properties) {
    if (!properties || index < 0 || index >= numParams) return false;
    ParameterType* type = getParameterType(index);
    if (!type) return false;

    // The step is a fraction of the 0 to 1 range: 5 values give 0.25, and 2 values give exactly
    // 1.0, which marks a switch further down. Without discrete values, small fixed steps are
    // reported.
    const float steps = type->getStep();
    if (steps > 1.0f) {
        const float step = 1.0f / (steps - 1.0f);
        properties->stepFloat = properties->smallStepFloat = properties->largeStepFloat = step;
    } else {
        properties->stepFloat = 1e-8f;
        properties->smallStepFloat = 0.0001f;
        properties->largeStepFloat = 0.01f;
    }
    properties->flags = properties->stepFloat == 1.0f ? kVstParameterIsSwitch : kVstParameterUsesFloatStep;
    properties->label[0] = 0;
    properties->shortLabel[0] = 0;

    const std::string& name = type->getName().empty() ? type->getShortName() : type->getName();
    if (!name.empty()) {
        copyHostText(properties->label, name, kMaxParameterText);
        int32_t part = 0;
        int32_t local = index;
        ParameterHandler* handler = resolveParameter(part, local);
        if (handler == &bank_->getGlobalHandler()) {
            properties->category = 5;
            copyHostText(properties->categoryLabel, "Global", kVstMaxCategLabelLen - 1);
        } else if (handler == preferenceHandler_.get()) {
            properties->category = 6;
            copyHostText(properties->categoryLabel, "Prefs", kVstMaxCategLabelLen - 1);
        } else {
            // Counted from 1, because category 0 means no category to a VST host.
            properties->category = static_cast<int16_t>(part + 1);
            std::snprintf(properties->categoryLabel, kVstMaxCategLabelLen, "Part %d", part + 1);
        }
    }
    return true;
}

int32_t Zarvo::getParameterController(int32_t index) {
    ParameterType* type = getParameterType(index);
    return type ? type->getController() : -1;
}

void Zarvo::getParameterControllerText(int32_t index, char* text) {
    if (!text) return;
    const int32_t controller = getParameterController(index);
    // Zero counts as no controller, as it does when the constructor builds the map.
    if (controller > 0)
        std::snprintf(text, kMaxParameterText + 1, "%i", controller);
    else
        copyHostText(text, "-", kMaxParameterText);
}

int32_t Zarvo::getNumGlobalParameters() { return kGlobalParameterCount; }

// --- typed entry ----------------------------------------------------------------------

float Zarvo::nextRandomUnit() {
    // A xorshift step: a state of 0 would stay 0 for good, so the state must start nonzero.
    randomState_ ^= randomState_ << 13;
    randomState_ ^= randomState_ >> 17;
    randomState_ ^= randomState_ << 5;
    // Scales the state to -1 to 1; the absolute value then folds it into 0 to 1, with both ends
    // possible.
    const double bipolar = static_cast<double>(randomState_) / 4294967295.0 * 2.0 - 1.0;
    return static_cast<float>(std::fabs(bipolar));
}

// Tries the readings of a typed entry in turn: a category name, the text of one of the parameter's
// values, a random request, the nearest following value by number, and last the number itself,
// clamped.
void Zarvo::setParameterFromText(int32_t part, int32_t index, const char* text) {
    if (!text || !*text) return;
    const std::string entry = readHostText(text);
    const int32_t global = getGlobalIndex(part, index);

    if (global >= 0 && global < kPartLevelIndexBase && global % kPartParameterCount == PartRow::Category) {
        // The property is set before the list is rebuilt, so the list already contains the new
        // name.
        setProgramCategory(curProgram, entry.c_str());
        rebuildCategoryList();
        addProgramCategory(curProgram, entry.c_str());
        return;
    }
    // "rand" and "rnd" ask for a random value, unless the text is one of the parameter's own
    // value texts ("random" is an arpeggiator step, "Random" an LFO shape).
    const bool randomWanted = strncasecmp(entry.c_str(), "rand", 4) == 0 || strncasecmp(entry.c_str(), "rnd", 3) == 0;

    const float steps = getParameterStep(global);
    const float lo = getParameterMinAt(global);
    const float hi = getParameterMaxAt(global);
    const double typed = leadingNumber(entry.c_str());
    // This stays the result for a continuous parameter and for an entry that matches no value
    // text.
    float value = clampPlain(typed, lo, hi);

    if (steps > 1.0f && steps <= kMaxTextCandidates && hi >= lo) {
        const auto count = static_cast<int32_t>(steps);
        // Evenly spaced candidates: a range of 0 to 4 with 5 steps gives a delta of 1. Working in
        // double and capping at hi keeps rounding from passing the maximum.
        const double delta = (double(hi) - double(lo)) / (double(steps) - 1.0);
        const auto equalsEntry = [](const std::string& candidate, const std::string& typedText) {
            return strncasecmp(candidate.c_str(), typedText.c_str(), kTextCompareLength) == 0;
        };
        // The first value text that equals the entry wins: the texts after it are made only when
        // none before does (an entry is mostly a value's own text, and a text costs a formatting).
        std::vector<float> candidates;
        std::vector<std::string> texts;
        char buffer[kMaxParameterText + 1];
        bool found = false;
        for (int32_t k = 0; k < count && !found; ++k) {
            const float c = static_cast<float>(std::min(double(lo) + k * delta, double(hi)));
            buffer[0] = 0;
            getParameterDisplayText(global, c, buffer);
            candidates.push_back(c);
            texts.emplace_back(buffer);
            if (equalsEntry(texts.back(), entry)) {
                value = c;
                found = true;
            }
            // Also ends the loop after one candidate when the range has a single value.
            if (c >= hi) break;
        }
        // Decided only after every text was compared, so a value whose own text starts with "rand"
        // can still be typed.
        if (!found && randomWanted) {
            setParameterNormalised(part, index, nextRandomUnit());
            return;
        }
        if (!found) {
            std::string signedEntry = entry;
            const bool anyNegative =
                std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty() && t[0] == '-'; });
            // Value lists with negative entries may show a plus sign, so an unsigned "12" is also
            // compared as "+12".
            if (anyNegative && entry[0] != '+' && entry[0] != '-') signedEntry = std::string("+") + entry;
            double previous = texts.empty() ? 0.0 : leadingNumber(texts[0].c_str());
            for (std::size_t i = 0; i < texts.size() && !found; ++i) {
                const double current = leadingNumber(texts[i].c_str());
                // Takes the later of two neighbours around the typed number: with the texts 10, 20
                // and 30, an entry of 15 picks 20. For the first text, previous equals current, so
                // only the exact number matches there.
                const bool bracketed = current >= previous ? (previous <= typed && typed <= current)
                                                           : (current < typed && typed <= previous);
                if (equalsEntry(texts[i], signedEntry) || bracketed) {
                    value = candidates[i];
                    found = true;
                }
                previous = current;
            }
        }
    }
    // The condition is the search's own, negated: when the search ran, it already settled the
    // random request or found a matching text.
    if (randomWanted && !(steps > 1.0f && steps <= kMaxTextCandidates && hi >= lo)) {
        setParameterNormalised(part, index, nextRandomUnit());
        return;
    }
    setParameterPlain(part, index, value);
}

// --- programs and categories ----------------------------------------------------------

void Zarvo::setUsesInputs(bool state) { usesInputs_ = state; }

// Selections from the audio thread (MIDI) and from the host's other threads never overlap: the
// other threads wait for the selection flag, the audio thread only tries it and otherwise
// selects at its next call.
void Zarvo::setProgram(int32_t program) {
    if (program < 0 || program >= kZarvoNumPrograms) return;
    const bool audioThread = onHostAudioThread();
    const std::thread::id self = std::this_thread::get_id();
    // A call made while this thread already holds the selection must not wait for its own flag,
    // and it leaves the release to the outer call.
    const bool nested = selectionOwner_.load(std::memory_order_relaxed) == self;
    if (!nested) {
        if (audioThread) {
            if (selecting_.test_and_set(std::memory_order_acquire)) {
                // Holds one request, so a newer program change replaces an older one that is still
                // waiting.
                pendingMidiProgram_.store(program, std::memory_order_relaxed);
                return;
            }
        } else {
            while (selecting_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
        }
        selectionOwner_.store(self, std::memory_order_relaxed);
    }
    if (audioThread && recordDue_.load(std::memory_order_relaxed)) finishProgramRecord();  // the last change's first
    // The bank must point at the new program before applyProgramToEngine runs, as
    // getCurrentProgram reads from the bank.
    bank_->selectProgram(0, program);
    curProgram = program;
    // The editor's program number and list show the choice at its next idle, whoever made it.
    markEditorParameter(InternalId::Program);
    markEditorParameter(InternalId::ProgramList);
    applyProgramToEngine();
    // A program change from MIDI: the editor, the recall copy and the host's display follow
    // on the user-interface thread.
    if (audioThread) {
        uiNotices_.post(UiNotices::kProgramSelected);
    } else {
        selectProgramCategory();
        recallCopy_->assign(*getCurrentProgram());
        updateDisplay();
    }
    if (!nested) {
        // The owner is cleared while the flag is still held; afterwards it could wipe out the id
        // of the next holder.
        selectionOwner_.store(std::thread::id(), std::memory_order_relaxed);
        selecting_.clear(std::memory_order_release);
    }
}

// True means this call took the flag and releaseSelection must follow. False means the thread held
// it already, and releasing then would end the outer hold too early.
bool Zarvo::holdSelection() {
    const std::thread::id self = std::this_thread::get_id();
    if (selectionOwner_.load(std::memory_order_relaxed) == self) return false;
    while (selecting_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    selectionOwner_.store(self, std::memory_order_relaxed);
    return true;
}

void Zarvo::releaseSelection() {
    selectionOwner_.store(std::thread::id(), std::memory_order_relaxed);
    selecting_.clear(std::memory_order_release);
}

void Zarvo::selectPendingMidiProgram() {
    // Taking and clearing in one step keeps a request from being selected twice. If the flag is
    // still busy, setProgram stores the request again for the next audio call.
    const int32_t program = pendingMidiProgram_.exchange(-1, std::memory_order_relaxed);
    if (program >= 0) setProgram(program);
}

// Does the part of a selection that setProgram leaves out on the audio thread: the category choice
// and the recall copy. The bits then go on to the base.
void Zarvo::handleUiNotices(uint32_t notices) {
    if (notices & UiNotices::kProgramSelected) {
        selectProgramCategory();
        recallCopy_->assign(*getCurrentProgram());
        routeProgramChangeToViews();
    }
    PlugIn::handleUiNotices(notices);
}

void Zarvo::serviceUiNotices() {
    PlugIn::serviceUiNotices();
    // On the audio thread the engine service and the program bytes are left for a call from
    // another thread.
    if (onHostAudioThread()) return;
    engineControl_.service();
    prepareProgramBytes();
}

void Zarvo::routeProgramChangeToViews() {
    CEditor* view = productEditor();
    if (!view) return;
    // One made-up program change per part, with status 0xC0 plus the part as channel. It goes to
    // the editor's views alone and selects nothing here.
    for (int32_t part = 0; part < kNumParts; ++part) {
        VstMidiEvent programChange{};
        programChange.midiData[0] = static_cast<char>(0xC0 + part);
        programChange.midiData[1] = static_cast<char>(curProgram & 0xFF);
        view->routeMidiToViews(&programChange);
    }
}

int32_t Zarvo::setProgramCategory(int32_t program, const char* text) {
    ZarvoProgram* target = getProgram(program);
    if (!target) return 0;
    // A null text stores an empty category.
    target->setProperty("Category", text ? readHostText(text) : std::string());
    return 1;
}

int32_t Zarvo::getProgramCategory(int32_t program, char* text) {
    ZarvoProgram* source = getProgram(program);
    if (!source || !text) return 0;
    // The category's characters lie in four consecutive rows, one character code per value. The
    // caller's buffer must hold five characters.
    for (int32_t k = 0; k < kCategoryLength; ++k)
        text[k] = static_cast<char>(truncateToInt(source->getValue(PartRow::Category + k)));
    text[kCategoryLength] = 0;
    return 1;
}

void Zarvo::rebuildCategoryList() {
    // The set sorts the names and drops duplicates, so a new category can shift the positions of
    // those after it.
    std::set<std::string> distinct;
    for (int32_t i = 0; i < kZarvoNumPrograms; ++i) {
        if (ZarvoProgram* program = getProgram(i)) distinct.insert(program->getProperty("Category"));
    }
    categoryList_.assign(distinct.begin(), distinct.end());
    // The maximum is the last position, not the count; an empty list gets 0.
    internalHandler_->setMax(InternalId::CategoryList, categoryList_.empty() ? 0.0f : float(categoryList_.size() - 1));
    updateEditorParameter(InternalId::CategoryList);
    // Positions moved with the list: the choice names the current program's category again
    // (a bank that was just read selected its program before the list held its categories).
    selectProgramCategory();
}

void Zarvo::selectProgramCategory() {
    char category[kCategoryLength + 1] = {};
    if (!getProgramCategory(curProgram, category)) return;
    const auto found = std::find(categoryList_.begin(), categoryList_.end(), std::string(category));
    // A category missing from the list leaves the present choice as it is.
    if (found == categoryList_.end()) return;
    const auto position = static_cast<float>(found - categoryList_.begin());
    setParameter(InternalId::CategoryList, plainToNormalised(InternalId::CategoryList, position));
}

void Zarvo::addProgramCategory(int32_t program, const char* text) {
    ZarvoProgram* target = getProgram(program);
    if (!target) return;
    char own[kCategoryLength + 1] = {};
    // A null text means the program's own stored category.
    if (!text) {
        getProgramCategory(program, own);
        text = own;
    }
    target->setUserData(categoryKey(text));
}

// The key of the four characters as they are stored, so a typed "Pad" sorts with "Pad ".
int64_t Zarvo::categoryKey(const char* category) {
    const std::string stored = storedCategory(category);
    // A listed category gets its position in the table as its key.
    for (std::size_t i = 0; i < kProgramCategoryCount; ++i) {
        if (stored == kProgramCategories[i]) return static_cast<int64_t>(i);
    }
    // Any other category packs its lower-case characters, so "abcd" gives 0x61626364. Stored
    // characters are at least 32, which puts these keys after every table position, and case makes
    // no difference.
    uint32_t key = 0;
    for (int32_t i = 0; i < kCategoryLength; ++i)
        key = (key << 8) | static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(stored[i])));
    return key;
}

// --- audio and MIDI ---------------------------------------------------------------------

int32_t Zarvo::processEvents(VstEvents* events) {
    AudioThreadScope audio;
    rememberAudioThread();
    // Work left by earlier calls comes first, so the new events act on the program that was
    // selected before them.
    finishDueProgramRecord();
    selectPendingMidiProgram();
    receiveEditorMidiEvents();
    // A null list is allowed: the left-over work and the editor's MIDI have been handled by then.
    for (int32_t i = 0; events && i < events->numEvents; ++i) {
        VstEvent* event = vstEventAt(*events, i);
        if (!event || event->type != kVstMidiType) continue;
        receiveMidiEvent(*reinterpret_cast<VstMidiEvent*>(event));
    }
    ignoreDataEntry_ = false;
    return cEffect.flags & effFlagsIsSynth;
}

void Zarvo::receiveEditorMidiEvents() {
    VstMidiEvent midi;
    while (takeEditorMidiEvent(midi)) receiveMidiEvent(midi);
}

void Zarvo::receiveMidiEvent(VstMidiEvent& midi) {
    auto* bytes = reinterpret_cast<uint8_t*>(midi.midiData);
    // The channel number is used as the part number for controllers; channels beyond the last part
    // change no parameters.
    const int32_t channel = bytes[0] & 0x0F;
    // What the event changes in the engine takes effect at its own sample of the coming block.
    const auto offset = static_cast<uint32_t>(std::max(midi.deltaFrames, 0));
    if ((bytes[0] & 0xF0) == 0xB0 && channel < kNumParts) {
        const uint8_t controller = bytes[1];
        // While the flag is set, these three controllers are dropped entirely and reach neither
        // the parameters nor the engine.
        if (ignoreDataEntry_ && (controller == 100 || controller == 101 || controller == 6)) return;
        // A data byte of 128 or more would read past the controller map.
        const int32_t row = controller < 128 ? controllerMap_[channel][controller] : -1;
        if (row >= 0) {
            const int32_t global = getGlobalIndex(channel, row);
            eventOffset_ = offset;
            // The MIDI value is taken as a plain value and converted, since setParameter expects a
            // normalised one.
            setParameter(global, plainToNormalised(global, static_cast<float>(bytes[2])));
            eventOffset_ = 0;
        }
    }
    // The channel is ignored: a program change on any of them selects the one program that all
    // parts share.
    if ((bytes[0] & 0xF0) == 0xC0) {
        eventOffset_ = offset;
        setProgram(bytes[1]);
        eventOffset_ = 0;
    }
    // Controllers and program changes handled above are queued for the engine as well, not used up
    // here.
    engine_.queueMidiEvent(midi.deltaFrames, bytes);
    pushMidiEvent(midi);
}

EngineTime Zarvo::readTransport() {
    EngineTime time;
    VstTimeInfo* info = getTimeInfo(kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
    if (!info) return time;
    // A host that reports no tempo gets 120, so the engine is not handed a tempo of zero.
    if (info->tempo == 0.0) info->tempo = 120.0;
    time.tempo = info->tempo;
    time.ppqPosition = info->ppqPos;
    time.samplePosition = info->samplePos;
    // Playing needs a valid position too; otherwise the transport counts as stopped.
    time.playing = (info->flags & kVstTransportPlaying) != 0 && (info->flags & kVstPpqPosValid) != 0;
    return time;
}

void Zarvo::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
    AudioThreadScope audio;
    rememberAudioThread();
    finishDueProgramRecord();
    // Its destructor adds the block's frames on every way out, early returns included, and counts
    // a negative length as 0.
    struct Counted {
        uint64_t& samples;
        int32_t frames;
        ~Counted() { samples += uint64_t(std::max(frames, 0)); }
    } counted{samplesRendered_, sampleFrames};
    selectPendingMidiProgram();
    receiveEditorMidiEvents();
    if (!outputs || sampleFrames <= 0) return;
    engine_.setRealtime(getCurrentProcessLevel() == kVstProcessLevelRealtime);
    const auto count = static_cast<uint32_t>(sampleFrames);
    const float* const* engineInputs = usesInputs_ && inputs ? inputs : nullptr;
    const EngineTime time = readTransport();

    // Outputs that share the eighth output's buffer (or have none) are rendered aside.
    bool aside[kZarvoNumOutputs] = {};
    bool anyAside = !outputs[kZarvoNumOutputs - 1];
    for (int32_t c = 0; c + 1 < kZarvoNumOutputs; ++c) {
        aside[c] = !outputs[c] || outputs[c] == outputs[kZarvoNumOutputs - 1];
        anyAside = anyAside || aside[c];
    }
    // The usual case: the engine writes straight into the host's buffers in one call.
    if (!anyAside) {
        engine_.render(outputs, engineInputs, count, time);
        return;
    }
    aside[kZarvoNumOutputs - 1] = true;
    // Falls back to the fixed spare buffers while setBlockSize has provided nothing large enough,
    // so nothing is allocated on the audio thread.
    const bool ownScratch = scratchSize_ >= kSpareScratch;
    const uint32_t piece = ownScratch ? static_cast<uint32_t>(scratchSize_) : uint32_t(kSpareScratch);
    float* targets[kZarvoNumOutputs];
    // The block is opened once with its full length and closed once after the last piece. With
    // pieces of 256, 600 frames go as 256, 256 and 88; host buffers advance by done, while the
    // scratch buffers are reused from their start.
    engine_.beginBlock(engineInputs, count, time);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(piece, count - done);
        for (int32_t c = 0; c < kZarvoNumOutputs; ++c)
            targets[c] = !aside[c] ? outputs[c] + done : ownScratch ? scratchOutputs_[c].get() : spareScratch_[c];
        engine_.renderPiece(targets, n);
        done += n;
    }
    engine_.endBlock();
}

void Zarvo::computeCurve(float* values, int32_t count, int32_t part, int32_t index) {
    lineGraphics_.computeCurve(values, count, part, index);
}

void Zarvo::getLevelMeterValues(float* values, int32_t count, int32_t part) {
    if (!values || count <= 0 || part < 0 || part >= kNumParts) return;
    const EqualiserCurve curve(partValueArrays_[part], engineControl_.sampleRate());
    // Spaces the points evenly in pitch from 10 Hz towards 20 kHz: with 100 points, number 50 lies
    // near 447 Hz. Each value is the base-10 logarithm of the response, so 1 stands for a factor
    // of ten and larger ones are cut off.
    const double ratio = std::pow(2000.0, 1.0 / count);
    double frequency = 10.0;
    for (int32_t i = 0; i < count; ++i, frequency *= ratio)
        values[i] = std::clamp(std::log10(curve.response(static_cast<float>(frequency))), -1.0f, 1.0f);
}

