/*
 * Connects the C-style record a VST 2 host calls through with a C++ effect object. The constructor
 * fills the record with the entry functions of the unnamed namespace and stores the object's
 * address in it; an entry looks the object up again and forwards to a virtual method. Opcodes go
 * through dispatcher, which checks the arguments and picks the method, while audio blocks and
 * parameter values have entries of their own. In the other direction, requests to the host leave
 * through callHost. Program and parameter counts live both in the object and in the record, so
 * they have to change together.
 */
#include "platform/vst2/audioeffect.h"

#include <climits>

#include "platform/vst2/aeffeditor.h"

namespace {

// The cast back is right only because the constructor stores this as a plain AudioEffect pointer.
// Storing a derived pointer there could yield a wrong address once a subclass has several bases.
AudioEffect* effectOf(AEffect* e) {
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// Host threads: the AEffect entries. A record without its object answers nothing,
// and nothing thrown inside the plug-in ever unwinds into the host.
intptr_t dispatchEntry(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return 0;
    try {
        return effect->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

// If the effect throws, the block ends there and the output buffers keep whatever was written up
// to that point.
void processReplacingEntry(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return;
    try {
        effect->processReplacing(inputs, outputs, frames);
    } catch (...) {
    }
}

// Installed for every effect, even one without 64-bit processing. What announces the ability is
// effFlagsCanDoubleReplacing, which stays clear until canDoubleReplacing sets it.
void processDoubleReplacingEntry(AEffect* e, double** inputs, double** outputs, int32_t frames) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return;
    try {
        effect->processDoubleReplacing(inputs, outputs, frames);
    } catch (...) {
    }
}

// Hosts only know the indices below numParams; anything else is refused here,
// so a stray index never reaches the plug-in's internal parameters.
void setParameterEntry(AEffect* e, int32_t index, float value) {
    AudioEffect* effect = effectOf(e);
    if (!effect || index < 0 || index >= effect->getNumParams()) return;
    try {
        effect->setParameter(index, value);
    } catch (...) {
    }
}

float getParameterEntry(AEffect* e, int32_t index) {
    AudioEffect* effect = effectOf(e);
    if (!effect || index < 0 || index >= effect->getNumParams()) return 0.0f;
    try {
        return effect->getParameter(index);
    } catch (...) {
        return 0.0f;
    }
}

}  // namespace

// The record starts zeroed by its member initialiser, so fields not assigned here, such as
// initialDelay, begin at 0. Channel counts, flags and ID are defaults that a subclass replaces
// through the setters.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : numPrograms(numPrograms), numParams(numParams), audioMaster(audioMaster) {
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = nullptr;  // the accumulating call is obsolete; hosts use processReplacing
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    // Packs the letters with the first one highest: 0x4E, 0x6F, 0x45, 0x66 give 0x4E6F4566.
    cEffect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleReplacingEntry;
}

// Subclass destructors have already run when the editor is deleted, so virtual calls the editor
// makes on the effect while being destroyed reach the versions of this class.
AudioEffect::~AudioEffect() {
    delete editor;
    editor = nullptr;
    cEffect.object = nullptr;
}

void AudioEffect::setNumPrograms(int32_t count) {
    numPrograms = count;
    cEffect.numPrograms = count;
}

void AudioEffect::setNumParams(int32_t count) {
    numParams = count;
    cEffect.numParams = count;
}

void AudioEffect::setFlag(int32_t flag, bool state) {
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

// Passes this effect's own record along, which is how the host knows who is calling. A null
// callback gives 0, the same result as a host that returns 0.
intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// Takes ownership: the destructor deletes the editor, so it must come from new. The flag follows
// the pointer, and passing null withdraws the editor from the host's view.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::processDoubleReplacing(double**, double**, int32_t) {}

void AudioEffect::setParameter(int32_t, float) {}

float AudioEffect::getParameter(int32_t) { return 0.0f; }

// The host hears only of the indices it knows; others are set silently. It records the value
// the parameter holds after its steps and limits, never a value it did not take.
void AudioEffect::setParameterAutomated(int32_t index, float value) {
    setParameter(index, value);
    if (isHostParameter(index)) callHost(audioMasterAutomate, index, 0, nullptr, getParameter(index));
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name) {
    if (name) *name = 0;
}

void AudioEffect::getParameterLabel(int32_t, char* label) {
    if (label) *label = 0;
}

void AudioEffect::getParameterDisplay(int32_t, char* text) {
    if (text) *text = 0;
}

void AudioEffect::getParameterName(int32_t, char* text) {
    if (text) *text = 0;
}

// Clears the pointer as well as returning size 0, so the caller is not left with a stale address.
int32_t AudioEffect::getChunk(void** data, bool) {
    if (data) *data = nullptr;
    return 0;
}

int32_t AudioEffect::setChunk(void*, int32_t, bool) { return 0; }

int32_t AudioEffect::getMasterVersion() {
    // A host that does not answer is taken for a VST 1 host.
    intptr_t version = callHost(audioMasterVersion);
    return version ? static_cast<int32_t>(version) : 1;
}

int32_t AudioEffect::getCurrentUniqueId() { return static_cast<int32_t>(callHost(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // The object is gone after this, so the result is a constant and no member may be touched
        // on the way out.
        delete this;
        return 1;
    case effSetProgram:
        // The range is tested at full width before narrowing. On a 64-bit host, 4294967296 would
        // otherwise shrink to 0 and select the first program.
        if (value >= 0 && value < numPrograms) setProgram(static_cast<int32_t>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr) setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (ptr) getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (ptr && isHostParameter(index)) getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (ptr && isHostParameter(index)) getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (ptr && isHostParameter(index)) getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        // Zero, negative and too large sizes are dropped, and the previous block size stays in
        // force.
        if (value > 0 && value <= INT32_MAX) setBlockSize(static_cast<int32_t>(value));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effGetChunk:
        // For both chunk opcodes a nonzero index means a single preset and zero the whole bank.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        if (!ptr || value <= 0 || value > INT32_MAX) return 0;
        return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    case effEditGetRect:
        // The host's pointer is cleared before the editor is asked, so it reads null when there is
        // no editor or the editor gives no rectangle.
        if (!ptr) return 0;
        *static_cast<ERect**>(ptr) = nullptr;
        return editor && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effIdentify:
        return vstFourCC('N', 'v', 'E', 'f');
    default:
        return 0;
    }
}
