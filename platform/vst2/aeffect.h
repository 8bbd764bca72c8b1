// The VST 2 binary interface as hosts and plug-ins on x86_64 Linux agree on it:
// record layouts, flags and opcode numbers. Both Zarvo (plug-in side) and the
// host in aax/ and tools/ read this one file.
#pragma once

#include <cstddef>
#include <cstdint>

// Declared ahead of its layout because the function types below take an AEffect pointer and the
// record in turn holds those function types.
struct AEffect;

using audioMasterCallback = intptr_t (*)(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using AEffectDispatcherProc = intptr_t (*)(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect*, float** inputs, float** outputs, int32_t sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect*, double** inputs, double** outputs, int32_t sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect*, int32_t index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect*, int32_t index);

// Compared as an integer, not as text: on little-endian x86_64 the bytes in memory read P, t, s,
// V.
constexpr int32_t kEffectMagic = 0x56737450;  // 'VstP'

// The record a plug-in and its host share. Field order and widths are the contract: the compiler
// adds 4 bytes after magic and 4 after flags to align what follows, and the asserts at the end of
// the header pin the result.
struct AEffect {
    int32_t magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // Two opaque pointers, one for each side: object belongs to the plug-in and user to the host,
    // so neither side should read or overwrite the other's.
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    // Has the same signature as process but overwrites the output buffers, where process adds to
    // what they already hold.
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Pads the record from offset 136 to the agreed 192 bytes; a field added here must take its
    // bytes from this array.
    char future[56];
};

// Bits of AEffect::flags, to be tested one by one with a mask because several are set together. A
// synth with an editor, replacing output and chunks has 1 + 16 + 32 + 256 = 305.
enum VstAEffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Only effOpen has a written number and the rest count up from it, so a name's position is its
// value on the wire. Names for calls a plug-in doesn't answer must stay, since removing one
// renumbers all that follow.
enum AEffectOpcodes : int32_t {
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate,
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop,
    effEditSleep,
    effIdentify,
    effGetChunk,
    effSetChunk,
    effProcessEvents,
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram,
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp,
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    effGetNumMidiOutputChannels,
};
// Two anchors for the implicit numbering: a name added or removed before effGetVstVersion shifts
// both, and one after it shifts the second. Two names swapped between the anchors still pass, so
// order has to be checked by eye.
static_assert(effGetVstVersion == 58 && effGetNumMidiOutputChannels == 79);

// Calls from the plug-in to the host through audioMasterCallback, numbered apart from the effect
// opcodes: 1 is audioMasterVersion here but effClose there. Written-out numbers keep the gap at 5
// from moving later entries.
enum AudioMasterOpcodes : int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49,
};

// Counted from 0, so realtime is 2 and offline is 4; the order is part of the interface.
enum VstProcessLevels : int32_t {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser,
    kVstProcessLevelRealtime,
    kVstProcessLevelPrefetch,
    kVstProcessLevelOffline,
};

// Positions are the values here too, from 0 to 11 for kPlugCategGenerator, so a new category can
// only go at the end.
enum VstPlugCategory : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
};

constexpr int32_t kVstVersion = 2400;

// Text limits (including the terminator) that hosts size their buffers for.
enum VstStringConstants : int32_t {
    kVstMaxProgNameLen = 24,
    // Leaves seven characters and the terminator: "-12.5 dB" has eight characters and would need
    // nine bytes.
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    // This limit and the two below also size arrays inside VstPinProperties and
    // VstParameterProperties, so changing one moves the fields behind it and breaks the layout
    // asserts.
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
};

// --- events -------------------------------------------------------------------

enum VstEventTypes : int32_t {
    // The type tells which record an event pointer really leads to: 1 means VstMidiEvent and 6
    // means VstMidiSysexEvent. It has to be checked before the cast.
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The common head of the events: type, byteSize, deltaFrames and flags have the same offsets in
// the MIDI and sysex records. At 32 bytes it can hold a whole VstMidiEvent, but a copy through
// this type would cut a 48-byte VstMidiSysexEvent short.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    // Position of the event inside the block being processed, in sample frames from the block's
    // start.
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

// A header of 16 bytes followed by one 8-byte pointer per event. Five events take 16 + 5 * 8 = 56
// bytes, while sizeof covers two, so the record must not be copied by sizeof or assignment. The
// events themselves live elsewhere.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];  // as many as numEvents; hosts allocate the tail
};

// The list's entry i (0 <= i < numEvents). Hosts allocate the list longer than its declared two
// entries, so entries are reached from the first one's address rather than by indexing the
// declared array, which a bounds check would stop at the third.
inline VstEvent*& vstEventAt(VstEvents& list, int32_t i) {
    VstEvent** first = list.events;
    // Returned by reference, so the same call reads an entry or stores one. Nothing here compares
    // i with numEvents; the caller keeps the range.
    return first[i];
}

enum VstMidiEventFlags : int32_t { kVstMidiEventIsRealtime = 1 << 0 };

struct VstMidiEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    // Raw MIDI bytes in plain char, which is signed on x86_64: a note-on status of 0x90 reads as
    // -112. Convert to unsigned char before comparing or shifting.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// Shares its first 16 bytes with VstEvent, then departs from it: the message is reached through a
// pointer instead of being stored in the record.
struct VstMidiSysexEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    // Length of the data behind sysexDump, which can't be found by looking for a terminator
    // because zero is a valid data byte. Four bytes of padding follow to align resvd1.
    int32_t dumpBytes;
    intptr_t resvd1;
    // Copying the record copies this address and not the bytes, so a message kept for later needs
    // its own copy of dumpBytes bytes.
    char* sysexDump;
    intptr_t resvd2;
};

// --- time ---------------------------------------------------------------------

struct VstTimeInfo {
    // Eight doubles come first and six 32-bit integers after them, so 64 + 24 = 88 bytes without
    // padding. samplePos and sampleRate have no validity bit below, unlike the other positions and
    // the tempo.
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

// The low bits report transport state and automation, while bits 8 to 15 say which fields of
// VstTimeInfo hold usable values. Playing with valid ppqPos and tempo is 2 + 512 + 1024 = 1538.
// Without its bit, a field is not to be read.
enum VstTimeInfoFlags : int32_t {
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    // One bit vouches for two fields here, cycleStartPos and cycleEndPos; the time signature and
    // SMPTE bits likewise cover a pair each.
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// --- other records ----------------------------------------------------------------

struct VstPinProperties {
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

// An active stereo pin is 1 + 2 = 3; kVstPinUseSpeaker is the bit that makes arrangementType
// count.
enum VstPinPropertiesFlags : int32_t {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// The order is top, left, bottom, right, so positional initialisation with x first swaps the axes.
// Width is right - left, and 16-bit edges end at 32767.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// Describes one parameter to the host; flags decides which groups of fields count, so setting a
// step or a range without its bit has no meaning.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    // Four 16-bit fields fill offsets 104 to 111, which puts categoryLabel at 112 with no gap.
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

// Each bit switches on a group of VstParameterProperties fields. An integer parameter with a range
// and integer steps sets 2 + 8 = 10 and fills minInteger, maxInteger, stepInteger and
// largeStepInteger.
enum VstParameterFlags : int32_t {
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// MIDI program names a host may show for a channel.
struct MidiProgramName {
    int32_t thisProgramIndex;  // set by the host
    char name[64];
    // int8_t and not char, so that -1 stays negative whatever the sign of plain char. The four
    // single bytes fill 68 to 71 and keep parentCategoryIndex aligned at 72.
    int8_t midiProgram;        // -1 when not a MIDI program
    int8_t midiBankMsb;        // -1 when not used
    int8_t midiBankLsb;
    int8_t reserved;
    int32_t parentCategoryIndex;
    int32_t flags;
};

struct MidiProgramCategory {
    int32_t thisCategoryIndex;  // set by the host
    char name[64];
    int32_t parentCategoryIndex;
    int32_t flags;
};

// What a host announces before it hands over bank or program data (effBeginLoadBank/Program).
struct VstPatchChunkInfo {
    // Four integers make 16 bytes, and future fills the record up to 64.
    int32_t version;
    int32_t pluginUniqueID;
    int32_t pluginVersion;
    int32_t numElements;  // programs of a bank, parameters of a program
    char future[48];
};

// --- layout checks: real hosts read these records byte for byte ------------------

static_assert(sizeof(void*) == 8, "the layouts below are those of 64-bit hosts");
// The size alone would miss two equal-sized fields changing places, so offsets are pinned as well.
// A failure here means the record no longer matches the hosts', and the record has to change back,
// not the number.
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);

// Offsets only: the real size depends on numEvents, so a sizeof check would say nothing about what
// a host allocates.
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);

static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
// Equal to sizeof(VstMidiEvent), which lets a VstEvent slot store a MIDI event whole.
static_assert(sizeof(VstEvent) == 32);

static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstMidiSysexEvent, resvd2) == 40);

static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);

static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstPinProperties, future) == 80);

// Four 16-bit edges; wider integers would double the size and shift what a host reads.
static_assert(sizeof(ERect) == 8);

static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106);
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);

static_assert(sizeof(MidiProgramName) == 80);
static_assert(offsetof(MidiProgramName, midiProgram) == 68);
static_assert(offsetof(MidiProgramName, parentCategoryIndex) == 72);
// 4 + 64 + 4 + 4 = 76: with 4-byte alignment no tail padding is added, so in an array the records
// stand 76 bytes apart.
static_assert(sizeof(MidiProgramCategory) == 76);
static_assert(sizeof(VstPatchChunkInfo) == 64);
static_assert(offsetof(VstPatchChunkInfo, future) == 16);
