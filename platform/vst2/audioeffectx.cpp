/*
 * Extends the base effect with the VST 2.x opcodes and the matching requests to the host. The
 * dispatcher here sees each opcode first, unpacks index, value, ptr and opt into typed arguments
 * for a virtual method, and hands what it does not know to the base dispatcher. Most methods that
 * a plug-in would override answer "not supported" by default, so a subclass supplies just what it
 * offers. The host services go the other way, through callHost, and turn its integer result into
 * the type the caller wants. The synth flag in the shared record steers both the reported category
 * and the request for MIDI on resume.
 */
#include "platform/vst2/audioeffectx.h"

#include <climits>

#include "platform/vst2/aeffeditor.h"

namespace {

// The key modifier arrives as a float; one outside a byte (or NaN) cannot be converted
// without undefined behaviour and stands for no modifier.
unsigned char keyModifier(float opt) {
    // The fraction is cut off and both ends are included: 2.9 gives 2, 255.0 gives 255, and 255.5
    // gives 0. NaN fails both comparisons and also gives 0.
    return opt >= 0.0f && opt <= 255.0f ? static_cast<unsigned char>(opt) : 0;
}

}  // namespace

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

// Tests the flag on every resume, so isSynth must have been called before processing starts. An
// override that does not call this version has to call wantEvents itself if it needs MIDI.
void AudioEffectX::resume() {
    if (cEffect.flags & effFlagsIsSynth) wantEvents();
    AudioEffect::resume();
}

int32_t AudioEffectX::processEvents(VstEvents*) { return 0; }

bool AudioEffectX::canParameterBeAutomated(int32_t) { return true; }

bool AudioEffectX::string2parameter(int32_t, char*) { return false; }

bool AudioEffectX::getParameterProperties(int32_t, VstParameterProperties*) { return false; }

// Like automation, gestures are reported only for the indices the host knows.
bool AudioEffectX::beginEdit(int32_t index) {
    // The index test comes first, so for an index outside the host's range the callback is not
    // made at all and the result is false.
    return isHostParameter(index) && callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(int32_t index) { return isHostParameter(index) && callHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::getProgramNameIndexed(int32_t, int32_t, char*) { return false; }

int32_t AudioEffectX::beginLoadBank(VstPatchChunkInfo*) { return 0; }

int32_t AudioEffectX::beginLoadProgram(VstPatchChunkInfo*) { return 0; }

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

// The rate comes back as an integer, so 44100 arrives whole but a fraction cannot. It is written
// straight to the field without going through setSampleRate, so an override of that method is not
// told. A result of 0 or less keeps the old rate.
double AudioEffectX::updateSampleRate() {
    intptr_t rate = callHost(audioMasterGetSampleRate);
    if (rate > 0) sampleRate = static_cast<float>(rate);
    return sampleRate;
}

// Like updateSampleRate, stores the value directly and does not call setBlockSize. Code that sizes
// buffers in an override of setBlockSize must act on the returned value itself.
int32_t AudioEffectX::updateBlockSize() {
    intptr_t size = callHost(audioMasterGetBlockSize);
    if (size > 0 && size <= INT32_MAX) blockSize = static_cast<int32_t>(size);
    return blockSize;
}

int32_t AudioEffectX::getInputLatency() { return static_cast<int32_t>(callHost(audioMasterGetInputLatency)); }

int32_t AudioEffectX::getOutputLatency() { return static_cast<int32_t>(callHost(audioMasterGetOutputLatency)); }

// The filter travels in the value slot, and the integer result is the address of a record that
// belongs to the host. Callers must test for null, which is also what they get without a callback,
// and must not free it.
VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

int32_t AudioEffectX::getCurrentProcessLevel() {
    return static_cast<int32_t>(callHost(audioMasterGetCurrentProcessLevel));
}

int32_t AudioEffectX::getAutomationState() { return static_cast<int32_t>(callHost(audioMasterGetAutomationState)); }

// Only a result of exactly 1 counts as accepted, unlike the other wrappers here, which take any
// nonzero answer as true.
bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    return events && callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

// The text is emptied first, so the caller holds a valid empty string even when the host does not
// answer. No length is passed on, so the buffer must be large enough for whatever the host writes.
bool AudioEffectX::getHostVendorString(char* text) {
    if (!text) return false;
    *text = 0;
    return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    if (!text) return false;
    *text = 0;
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

int32_t AudioEffectX::getHostVendorVersion() { return static_cast<int32_t>(callHost(audioMasterGetVendorVersion)); }

// The first argument travels in the index slot and the second in the value slot, mirroring how the
// dispatcher fills vendorSpecific in the other direction.
intptr_t AudioEffectX::hostVendorSpecific(int32_t arg1, intptr_t arg2, void* ptr, float opt) {
    return callHost(audioMasterVendorSpecific, arg1, arg2, ptr, opt);
}

// A null text gives 0, the same answer as "unknown", without asking the host.
int32_t AudioEffectX::canHostDo(char* text) {
    return text ? static_cast<int32_t>(callHost(audioMasterCanDo, 0, 0, text)) : 0;
}

int32_t AudioEffectX::getHostLanguage() { return static_cast<int32_t>(callHost(audioMasterGetLanguage)); }

void AudioEffectX::wantEvents(int32_t filter) { callHost(audioMasterWantMidi, 0, filter); }

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

// Width goes in the index slot and height in the value slot. False means the host did not resize,
// so the editor should keep its present size.
bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::getInputProperties(int32_t, VstPinProperties*) { return false; }

bool AudioEffectX::getOutputProperties(int32_t, VstPinProperties*) { return false; }

bool AudioEffectX::setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) { return false; }

// Writes nothing: hosts pass the addresses in value and ptr, and a plug-in without
// arrangements of its own must not trust them.
bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement**, VstSpeakerArrangement**) { return false; }

void AudioEffectX::isSynth(bool state) { setFlag(effFlagsIsSynth, state); }

void AudioEffectX::noTail(bool state) { setFlag(effFlagsNoSoundInStop, state); }

// Derived from the synth flag alone; an effect that wants another category has to override this.
int32_t AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::getEffectName(char*) { return false; }

bool AudioEffectX::getVendorString(char*) { return false; }

bool AudioEffectX::getProductString(char*) { return false; }

intptr_t AudioEffectX::vendorSpecific(int32_t, intptr_t, void*, float) { return 0; }

int32_t AudioEffectX::canDo(char*) { return 0; }

int32_t AudioEffectX::getMidiProgramName(int32_t, MidiProgramName*) { return 0; }

// Returns -1, not 0, because 0 would be a valid program index.
int32_t AudioEffectX::getCurrentMidiProgram(int32_t, MidiProgramName*) { return -1; }

int32_t AudioEffectX::getMidiProgramCategory(int32_t, MidiProgramCategory*) { return 0; }

bool AudioEffectX::getMidiKeyName(int32_t, MidiKeyName*) { return false; }

// An override in a subclass should end by calling this version, or the opcodes handled here and in
// the base go unanswered. Bool results become 1 or 0.
intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case effProcessEvents:
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return isHostParameter(index) && canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        // A null text asks only whether typed entry is supported.
        return isHostParameter(index) && string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetNumProgramCategories:
        return getNumCategories();
    case effGetProgramNameIndexed:
        // The slots are crossed here: value carries the category and index the program within it.
        return ptr && getProgramNameIndexed(static_cast<int32_t>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effConnectInput:
    // Accepts every connection without looking at the pin index, and nothing is recorded.
    case effConnectOutput:
        return 1;
    case effGetInputProperties:
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement:
        // Both addresses are passed on unchecked, so an override must be ready for null in either
        // of them.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effSetBlockSizeAndSampleRate:
        // Through the same operations as the separate opcodes, so nothing sized by the
        // block size is left behind by hosts that still send this one.
        if (value > 0 && value <= INT32_MAX) setBlockSize(static_cast<int32_t>(value));
        // Comes after the block size, so an override of setSampleRate that reads blockSize sees
        // the new one. A refused block size does not stop the rate from being set.
        setSampleRate(opt);
        return 0;
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
        return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetParameterProperties:
        // The checks run left to right, so an override gets a non-null record and an index from 0
        // to numParams - 1.
        return ptr && isHostParameter(index) &&
                       getParameterProperties(index, static_cast<VstParameterProperties*>(ptr))
                   ? 1
                   : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp:
        if (!editor) return 0;
        {
            // The key record is put together from three slots and lives on the stack for this one
            // call. The editor receives it by reference and must not keep its address.
            VstKeyCode key{index, static_cast<unsigned char>(value), keyModifier(opt)};
            bool used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
            return used ? 1 : 0;
        }
    case effSetEditKnobMode:
        return editor && editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
    case effGetMidiProgramName:
        // Here and in the next two cases ptr is not tested, so an override must check it before
        // writing.
        return getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
    case effGetCurrentMidiProgram:
        return getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
    case effGetMidiProgramCategory:
        return getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr));
    case effHasMidiProgramsChanged:
        return hasMidiProgramsChanged(index) ? 1 : 0;
    case effGetMidiKeyName:
        return ptr && getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)) ? 1 : 0;
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effGetSpeakerArrangement:
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        // Returns the host's number unchanged as an acknowledgement; nothing is stored.
        return value;
    case effSetPanLaw:
        return setPanLaw(static_cast<int32_t>(value), opt) ? 1 : 0;
    case effBeginLoadBank:
        return ptr ? beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effBeginLoadProgram:
        return ptr ? beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<int32_t>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        // The base handles life cycle, programs, chunks and the editor window, and returns 0 for
        // opcodes it does not know either.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
