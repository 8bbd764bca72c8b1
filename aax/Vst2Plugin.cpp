/*
 * Loads one VST 2 library, keeps the effect record its entry returns and sends later requests
 * through that record's dispatcher and function pointers. load() checks the record, ties it to
 * this object and caches names, counts and pins. start() then sets rate and block size, opens the
 * plug-in and switches it on, and only after that does processReplacing() render. MIDI for a block
 * goes in through processEvents(). Both mark the thread as the audio thread during the call, so
 * the host can defer work that callbacks ask for. Without a record, methods return a fallback
 * value instead of calling.
 */
#include "aax/Vst2Plugin.h"

#include <climits>
#include <string>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "aax/SharedLibrary.h"
#include "aax/Vst2Host.h"

namespace {

constexpr uint32_t kPluginTag = 0x5a565032;  // marks live CVst2Plugin objects behind AEffect::user
constexpr const char* kUnnamed = "scroob_the_doob";

// The event list holds VstEvent pointers that really lead to MIDI records, so both types must have
// the same size.
static_assert(sizeof(VstMidiEvent) == sizeof(VstEvent));

// Text that does not fit is cut and still ends with a zero.
void copyText(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src);
}

}  // namespace

CVst2Plugin::CVst2Plugin() : tag_(kPluginTag) {
    // Allocated once, zero-filled, and reused for every block.
    eventRecords_ = new VstMidiEvent[kMaxEvents]();
    // The pointers are aimed at the records once; processEvents() only refills the records, so
    // sending MIDI allocates nothing here.
    eventList_ = new EventList();
    for (int i = 0; i < kMaxEvents; ++i) {
        eventRecords_[i].type = kVstMidiType;
        eventRecords_[i].byteSize = sizeof(VstMidiEvent);
        eventList_->events[i] = reinterpret_cast<VstEvent*>(&eventRecords_[i]);
    }
    // The plug-in reads this list as VstEvents, so the pointer array must begin at the same offset
    // in both types.
    static_assert(offsetof(EventList, events) == offsetof(VstEvents, events));
}

CVst2Plugin::~CVst2Plugin() {
    if (AEffect* effect = getEffect()) {
        // A plug-in that never went on gets no mains-off; close is what frees it.
        if (mainsOn_) effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        // The tag and effect_ are still intact during the close, so a callback made from it finds
        // this object through fromEffect(). Afterwards the record is gone and must not be touched.
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        effect_.store(nullptr, std::memory_order_release);
    }
    tag_ = 0;
    delete eventList_;
    delete[] eventRecords_;
    // The module stays mapped: the plug-in may have left threads or handlers behind.
}

// The user field belongs to the host, but a plug-in may overwrite it. The object is accepted only
// when its tag matches and it holds this very effect; otherwise the result is null and the host
// searches its registry.
CVst2Plugin* CVst2Plugin::fromEffect(AEffect* effect) {
    auto* plugin = static_cast<CVst2Plugin*>(effect->user);
    if (plugin && plugin->tag_ == kPluginTag && plugin->getEffect() == effect) return plugin;
    return nullptr;
}

void CVst2Plugin::fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error_, sizeof(error_), format, args);
    va_end(args);
}

// Used on the failure paths of load(). The entry pointer is cleared as well because it leads into
// the code being unmapped.
void CVst2Plugin::releaseModule() {
    SharedLibrary::unload(module_);
    module_ = nullptr;
    entry_ = nullptr;
}

// A failure leaves its reason in error_ and returns false, and once the library is mapped it also
// unmaps it. loadState_ moves to kLoaded only at the very end, so a failed attempt does not count
// as loaded.
bool CVst2Plugin::load(const char* libraryPath, CVst2Host* owner) {
    error_[0] = 0;
    if (!owner) {
        fail("no owning host");
        return false;
    }
    if (loadState_ != kNotLoaded) {
        fail("already loaded");
        return false;
    }
    // Set before the entry runs, because audioMaster() passes a callback on through the calling
    // plug-in's host_.
    host_ = owner;
    if (!libraryPath || !*libraryPath) {
        fail("no library path");
        return false;
    }

    std::string why;
    module_ = SharedLibrary::load(libraryPath, why);
    if (!module_) {
        fail("cannot load %s: %s", libraryPath, why.c_str());
        return false;
    }
    void* symbol = SharedLibrary::findSymbol(module_, "VSTPluginMain");
    // Older VST 2 plug-ins export their entry as main, so that name is tried second.
    if (!symbol) symbol = SharedLibrary::findSymbol(module_, "main");
    if (!symbol) {
        fail("%s exports neither VSTPluginMain nor main", libraryPath);
        releaseModule();
        return false;
    }
    entry_ = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(symbol);

    AEffect* effect = nullptr;
    bool threw = false;
    try {
        // The record has no user pointer yet, so the scope ties callbacks from this thread to this
        // object. It ends with the block, also when the entry throws.
        CVst2Host::EntryScope scope(this);
        effect = entry_(&CVst2Host::audioMaster);
    } catch (const std::exception& e) {
        fail("the plug-in's entry threw an exception: %s", e.what());
        threw = true;
    } catch (...) {
        fail("the plug-in's entry threw an exception");
        threw = true;
    }
    // Only once the catch has ended: the exception's destructor is code of the plug-in's module.
    if (threw) {
        releaseModule();
        return false;
    }
    if (!effect) {
        fail("the plug-in's entry returned no effect");
        releaseModule();
        return false;
    }
    if (effect->magic != kEffectMagic || !effect->dispatcher) {
        // Not a record we can safely call into, so not even closed.
        fail("the plug-in's entry returned a record without the VST 2 magic");
        releaseModule();
        return false;
    }

    // fromEffect() needs both this field and effect_, so they are set before the first dispatch,
    // during which the plug-in may already call back.
    effect->user = this;
    effect_.store(effect, std::memory_order_release);

    const char* refusal = nullptr;
    // The magic has been verified, so a refused plug-in can be closed properly. Zero inputs are
    // accepted, as instruments often have none, but zero outputs are not.
    if (effect->numOutputs <= 0)
        refusal = "the plug-in has no audio outputs";
    else if (effect->numOutputs > kMaxChannels || effect->numInputs < 0 || effect->numInputs > kMaxChannels)
        refusal = "the plug-in reports implausible channel counts";
    else if (!effect->processReplacing)
        refusal = "the plug-in cannot process in replacing mode";
    else if (!effect->setParameter || !effect->getParameter)
        refusal = "the plug-in has no parameter functions";
    else if (effect->numParams < 0 || effect->numPrograms < 0)
        refusal = "the plug-in reports negative parameter or program counts";
    if (refusal) {
        fail("%s", refusal);
        // Closing comes before unmapping, because the dispatcher is code inside that module.
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        effect_.store(nullptr, std::memory_order_release);
        releaseModule();
        return false;
    }

    isSynth_ = (effect->flags & effFlagsIsSynth) != 0;
    // Emptied first, so a query the plug-in ignores leaves an empty text.
    name_[0] = vendor_[0] = product_[0] = 0;
    dispatch(effGetEffectName, 0, 0, name_);
    dispatch(effGetVendorString, 0, 0, vendor_);
    dispatch(effGetProductString, 0, 0, product_);
    // Ends the text even if a plug-in filled the whole buffer. Only an empty name gets a
    // substitute; vendor and product may stay empty.
    name_[kTextSize - 1] = vendor_[kTextSize - 1] = product_[kTextSize - 1] = 0;
    if (!name_[0]) copyText(name_, sizeof(name_), kUnnamed);

    dispatch(effGetVstVersion);

    // These copies fix the counts for later use, such as sizing silentInputs_ and clearing
    // outputs, whatever the plug-in does to its record afterwards. Flags and initial delay are
    // still read from the record itself.
    numPrograms_ = effect->numPrograms;
    numParams_ = effect->numParams;
    numInputs_ = effect->numInputs;
    numOutputs_ = effect->numOutputs;
    uniqueId_ = effect->uniqueID;
    version_ = effect->version;

    char canDo[] = "receiveVstMidiEvent";
    // Only an answer of 1 counts as yes; 0 and negative answers leave MIDI off.
    if (dispatch(effCanDo, 0, 0, canDo) == 1) wantsMidi_.store(true, std::memory_order_relaxed);
    else wantsMidi_.store(false, std::memory_order_relaxed);

    pinScan();

    // The canDo answer has overwritten wantsMidi_, so a request made through audioMasterWantMidi
    // during the entry or a later dispatch is restored from its separate flag.
    if (askedForMidi_.load(std::memory_order_relaxed)) wantsMidi_.store(true, std::memory_order_relaxed);
    loadState_ = kLoaded;
    return true;
}

void CVst2Plugin::pinScan() {
    scanPins(effGetInputProperties, numInputs_, inputPins_);
    scanPins(effGetOutputProperties, numOutputs_, outputPins_);
}

// The index counts channels, not pins, so a stereo pin advances it by two: five channels reported
// as stereo, stereo, mono are asked for at 0, 2 and 4 and give three records. The scan ends at the
// first index the plug-in declines, or at a pin with a speaker arrangement but no stereo flag, and
// the channels from there on get no record.
void CVst2Plugin::scanPins(int32_t opcode, int32_t count, std::vector<Vst2PinInfo>& pins) {
    pins.clear();
    int32_t index = 0;
    while (index < count) {
        VstPinProperties properties;
        // Zeroed so that a plug-in that fills in only part of the record yields a mono pin or an
        // empty label instead of stack contents.
        std::memset(&properties, 0, sizeof(properties));
        if (dispatch(opcode, index, 0, &properties) == 0) break;
        int32_t channels = 1;
        if (properties.flags & kVstPinIsStereo) channels = 2;
        else if (properties.flags & kVstPinUseSpeaker) break;
        // A stereo flag on the last channel covers only what exists.
        if (index + channels > count) channels = count - index;
        Vst2PinInfo pin{};
        properties.label[sizeof(properties.label) - 1] = 0;
        copyText(pin.label, sizeof(pin.label), properties.label);
        pin.channelCount = channels;
        pins.push_back(pin);
        index += channels;
    }
}

// Leaves the plug-in switched off with the new settings; start() switches it on again. It must not
// overlap a render, because the silent buffers are reallocated here.
void CVst2Plugin::prepare(int32_t blockSize, float sampleRate) {
    if (!getEffect()) return;
    // Rate and block size change only while the plug-in is off, and it is opened once.
    if (mainsOn_) suspend();
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, blockSize);
    if (!opened_) {
        dispatch(effOpen);
        opened_ = true;
    }
    blockSize_ = blockSize;
    silence_.assign(blockSize > 0 ? static_cast<size_t>(blockSize) : 0, 0.0f);
    // All inputs share one silent block. The pointers are rebuilt after each assign, which may
    // have moved it, and one entry exists even for a plug-in without inputs.
    silentInputs_.assign(numInputs_ > 0 ? numInputs_ : 1, silence_.data());
}

// Also serves to change rate or block size later, since prepare() switches a running plug-in off
// first. The result is true even when nothing is loaded, so it does not prove that a plug-in runs.
bool CVst2Plugin::start(int32_t blockSize, float sampleRate) {
    if (!getEffect()) return true;
    prepare(blockSize, sampleRate);
    resume();
    loadState_ = kRunning;
    blockSize_ = blockSize;
    return true;
}

// Repeated calls do nothing, so together with resume() the plug-in sees mains-off and mains-on
// strictly in turn.
void CVst2Plugin::suspend() {
    if (!getEffect() || !mainsOn_) return;
    dispatch(effMainsChanged, 0, 0);
    mainsOn_ = false;
}

void CVst2Plugin::resume() {
    if (!getEffect() || mainsOn_) return;
    dispatch(effMainsChanged, 0, 1);
    mainsOn_ = true;
}

// Returns how many events were passed on: 0 when the plug-in does not want MIDI, and at most
// kMaxEvents, with the surplus at the end dropped.
int CVst2Plugin::processEvents(const VstMidiEvent* events, int count) {
    AEffect* effect = getEffect();
    if (!effect || count <= 0 || !wantsMidi_.load(std::memory_order_relaxed)) return 0;
    const int n = count < kMaxEvents ? count : kMaxEvents;
    for (int i = 0; i < n; ++i) {
        eventRecords_[i] = events[i];
        // The copy brought the caller's type and size along, so both are set again to describe a
        // MIDI record.
        eventRecords_[i].type = kVstMidiType;
        eventRecords_[i].byteSize = sizeof(VstMidiEvent);
    }
    eventList_->numEvents = n;
    eventList_->reserved = 0;
    CVst2Host::AudioCallScope scope;
    effect->dispatcher(effect, effProcessEvents, 0, 0, eventList_, 0.0f);
    return n;
}

// Renders only after start(); before that it returns without touching the outputs. With a block
// size of 512, a call for 600 frames fills 600 zeros per output channel.
void CVst2Plugin::processReplacing(float** inputs, float** outputs, int32_t frames) {
    AEffect* effect = getEffect();
    if (!effect || loadState_ != kRunning || frames <= 0) return;
    if (frames > blockSize_) {
        // A longer block than announced would overrun the buffers plug-ins size by it:
        // the caller hears silence rather than whatever its buffers held.
        if (outputs)
            for (int32_t channel = 0; channel < numOutputs_; ++channel)
                if (outputs[channel]) std::memset(outputs[channel], 0, sizeof(float) * static_cast<size_t>(frames));
        return;
    }
    // Null inputs stand for silence, so an instrument's caller need not supply buffers.
    if (!inputs) {
        // Cleared each time: a plug-in may have used them as scratch space.
        std::memset(silence_.data(), 0, sizeof(float) * static_cast<size_t>(frames));
        inputs = silentInputs_.data();
    }
    CVst2Host::AudioCallScope scope;
    effect->processReplacing(effect, inputs, outputs, frames);
}

// Answers 0 when there is no effect, which callers such as openEditor() and setBankChunk() read as
// a refusal.
intptr_t CVst2Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    AEffect* effect = getEffect();
    if (!effect) return 0;
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

bool CVst2Plugin::getChannelCounts(int32_t& inputs, int32_t& outputs) const {
    inputs = numInputs_;
    outputs = numOutputs_;
    return true;
}

// A result of -1 means no plug-in, as distinct from 0 for one without parameters.
int32_t CVst2Plugin::getParameterCount() const { return getEffect() ? numParams_ : -1; }

float CVst2Plugin::getParameter(int32_t index) const {
    AEffect* effect = getEffect();
    if (!effect) return 0.0f;
    return effect->getParameter(effect, index);
}

void CVst2Plugin::setParameter(int32_t index, float value) {
    AEffect* effect = getEffect();
    if (!effect) return;
    const float current = getParameter(index);
    // Only a real change is sent; a NaN on either side counts as no change.
    if (std::isnan(current) || std::isnan(value) || current == value) return;
    // The comparison is exact, with no tolerance, so even the smallest step is sent while a
    // repeated value is not.
    effect->setParameter(effect, index, value);
}

// The four text getters below share this one buffer, so a returned pointer holds its text only
// until the next query. Copy a name before asking for its label. A query without an answer gives
// an empty string.
const char* CVst2Plugin::queryText(int32_t opcode, int32_t index) {
    std::memset(text_, 0, sizeof(text_));
    dispatch(opcode, index, 0, text_);
    text_[kTextSize - 1] = 0;
    return text_;
}

const char* CVst2Plugin::getParameterName(int32_t index) { return queryText(effGetParamName, index); }
const char* CVst2Plugin::getParameterDisplay(int32_t index) { return queryText(effGetParamDisplay, index); }
const char* CVst2Plugin::getParameterLabel(int32_t index) { return queryText(effGetParamLabel, index); }
const char* CVst2Plugin::getProgramName(int32_t program) { return queryText(effGetProgramNameIndexed, program); }

int32_t CVst2Plugin::getProgramCount() const { return getEffect() ? numPrograms_ : -1; }

int32_t CVst2Plugin::getProgram() {
    if (!getEffect()) return -1;
    return static_cast<int32_t>(dispatch(effGetProgram));
}

void CVst2Plugin::setProgram(int32_t program) { dispatch(effSetProgram, 0, program); }

// The chunk stays the plug-in's memory and only its address is kept, so the caller should use or
// copy it before the plug-in is called again. Index 0 asks for the whole bank. A null chunk or a
// size outside 1 to INT32_MAX gives null and 0.
int32_t CVst2Plugin::getBankChunk(void** data) {
    bankChunk_ = nullptr;
    bankChunkSize_ = 0;
    if (getEffect()) {
        void* chunk = nullptr;
        const intptr_t size = dispatch(effGetChunk, 0, 0, &chunk);
        if (chunk && size > 0 && size <= INT32_MAX) {
            bankChunk_ = chunk;
            bankChunkSize_ = static_cast<int32_t>(size);
        }
    }
    if (data) *data = bankChunk_;
    return bankChunkSize_;
}

// The dispatcher has a single untyped pointer for both directions, hence the cast. True means the
// plug-in answered with something other than zero.
bool CVst2Plugin::setBankChunk(const void* data, int32_t size) {
    if (!getEffect() || !data || size <= 0) return false;
    return dispatch(effSetChunk, 0, size, const_cast<void*>(data)) != 0;
}

bool CVst2Plugin::hasProgramChunks() const {
    AEffect* effect = getEffect();
    return effect && (effect->flags & effFlagsProgramChunks);
}

// Read from the record at each call, because a plug-in may change its latency while loaded.
int32_t CVst2Plugin::getInitialDelay() const {
    AEffect* effect = getEffect();
    return effect ? effect->initialDelay : 0;
}

bool CVst2Plugin::hasEditor() const {
    AEffect* effect = getEffect();
    return effect && (effect->flags & effFlagsHasEditor);
}

bool CVst2Plugin::openEditor(void* window, ERect* rect) {
    if (!getEffect()) return false;
    if (dispatch(effEditOpen, 0, 0, window) == 0) return false;
    ERect* answered = nullptr;
    if (dispatch(effEditGetRect, 0, 0, &answered) == 0 || !answered) return false;
    // The rectangle belongs to the plug-in, so its values are copied instead of keeping the
    // pointer.
    if (rect) *rect = *answered;
    return true;
}

// Asks afresh at each call, so a size the editor has changed since opening is picked up.
bool CVst2Plugin::getEditorRect(ERect& rect) {
    ERect* answered = nullptr;
    if (!getEffect() || dispatch(effEditGetRect, 0, 0, &answered) == 0 || !answered) return false;
    rect = *answered;
    return true;
}

void CVst2Plugin::closeEditor() { dispatch(effEditClose); }
void CVst2Plugin::idleEditor() { dispatch(effEditIdle); }

// The result points into a static string that the next call rewrites, and it is empty when the
// module's path has fewer than two separators.
const char* getHostedPluginPath() {
    static std::string path;
    path = SharedLibrary::ownModulePath();
    // .../Contents/<x86_64-linux or x64>/ZarvoAax.aaxplugin -> .../Contents/Resources/Zarvo; Windows names
    // the module with backslashes.
    const size_t file = path.find_last_of("/\\");
    // Finds the separator before the module's folder by searching left of the one before its file
    // name. With file at 0, file - 1 would wrap around and search the whole path, so that case is
    // ruled out first.
    const size_t folder = file == std::string::npos || file == 0 ? std::string::npos : path.find_last_of("/\\", file - 1);
    if (folder == std::string::npos) {
        std::fprintf(stderr, "cannot name the adapter's own module\n");
        path.clear();
        return path.c_str();
    }
    // Keeps the separator itself, so the relative part can be appended directly.
    path.resize(folder + 1);
    path += "Resources/Zarvo";
    return path.c_str();
}
