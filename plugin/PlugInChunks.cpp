// The host's chunk of the plug-in's state, MIDI program names, and the hand-over of work
// that calls on the audio thread leave for the user-interface thread.
#include "plugin/PlugIn.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "parameters/Bank.h"
#include "parameters/BankChunk.h"
#include "parameters/BigEndian.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/HostText.h"

namespace {

// Static TLS: the first look on a new audio thread must not allocate.
thread_local int t_audioScopeDepth __attribute__((tls_model("initial-exec"))) = 0;

constexpr std::size_t kMidiProgramNameLength = 63;

// Opcodes that only the user-interface thread sends; they run what the audio thread left.
bool isUserInterfaceOpcode(int32_t opcode) {
    switch (opcode) {
    case effEditIdle:
    case effIdle:
    case effEditOpen:
    case effEditClose:
    case effSetProgram:
    case effSetProgramName:
    case effBeginLoadBank:
    case effBeginLoadProgram:
    case effGetProgram:
    case effGetProgramName:
    case effGetProgramNameIndexed:
    case effGetChunk:
    case effSetChunk:
    case effGetCurrentMidiProgram:
    case effGetMidiProgramName:
        return true;
    default:
        return false;
    }
}

}  // namespace

PlugIn::AudioThreadScope::AudioThreadScope() { ++t_audioScopeDepth; }

PlugIn::AudioThreadScope::~AudioThreadScope() { --t_audioScopeDepth; }

bool PlugIn::onAudioThread() { return t_audioScopeDepth > 0; }

intptr_t PlugIn::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (opcode == effProcessEvents) {
        AudioThreadScope audio;
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
    // A selection on the host's audio thread leaves the notices (its own too) to the next idle
    // or edit, which shows the newest selection once.
    const bool leftForIdle = opcode == effSetProgram && onHostAudioThread();
    if (opcode == effClose) uiNotices_.take();  // nothing is left to show
    else if (isUserInterfaceOpcode(opcode) && !leftForIdle) serviceUiNotices();
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

void PlugIn::serviceUiNotices() {
    if (onAudioThread()) return;
    if (const uint32_t notices = uiNotices_.take()) handleUiNotices(notices);
}

void PlugIn::handleUiNotices(uint32_t notices) {
    if (notices & (UiNotices::kUpdateDisplay | UiNotices::kProgramSelected)) updateDisplay();
}

// --- chunk ---------------------------------------------------------------------------

int32_t PlugIn::getChunk(void** data, bool isPreset) {
    if (!data) return 0;
    chunkBuffer_ = isPreset ? buildProgramChunk(*getCurrentProgram(), curProgram)
                            : buildBankChunk(*bank_, curProgram);
    *data = chunkBuffer_.data();
    return int32_t(chunkBuffer_.size());
}

int32_t PlugIn::setChunk(void* data, int32_t byteSize, bool isPreset) {
    if (!data || byteSize <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    return isPreset ? applyProgramChunk(bytes, std::size_t(byteSize)) : applyBankChunk(bytes, std::size_t(byteSize));
}

int32_t PlugIn::applyProgramChunk(const uint8_t* data, std::size_t size) {
    // Another plug-in's program, or one cut short, is refused whole.
    const std::size_t length = ownProgramBlockLength(data, size);
    if (length == 0) return 0;
    getCurrentProgram()->readProgramChunk(data, length);
    setProgram(curProgram);
    updateEditorParameter(InternalId::ProgramList);
    updateDisplay();
    return 1;
}

int32_t PlugIn::applyBankChunk(const uint8_t* data, std::size_t size) {
    BankChunkLayout layout;
    if (!parseBankChunk(data, size, layout)) return 0;
    std::array<ZarvoProgram::ProgramBlock, kBankPrograms> blocks;
    for (int32_t i = 0; i < kBankPrograms; ++i)
        blocks[std::size_t(i)] = {bankProgramFor(i), data + layout.programOffset[std::size_t(i)],
                                  layout.programLength[std::size_t(i)]};
    ZarvoProgram::readProgramChunks(blocks.data(), kBankPrograms);
    for (uint32_t j = 0; j < layout.globalCount; ++j)
        setParameter(kGlobalIndexBase + int32_t(j), readBigEndianFloat(data + layout.globalValues + 4 * j));
    // The current program's values changed with the bank: the engine hears them even when
    // the chunk names no program.
    const bool named = layout.currentProgram >= 0 && layout.currentProgram < kZarvoNumPrograms;
    setProgram(named ? layout.currentProgram : curProgram.load());
    updateEditorParameter(InternalId::ProgramList);
    rebuildCategoryList();
    updateDisplay();
    updateEditor();
    return 1;
}

ZarvoProgram* PlugIn::bankProgramFor(int32_t number) { return programAt(number); }

int32_t PlugIn::beginLoadBank(VstPatchChunkInfo*) { return 1; }

int32_t PlugIn::beginLoadProgram(VstPatchChunkInfo*) { return 1; }

int32_t PlugIn::setProgramFromBigEndianValues(int32_t program, const uint8_t* values, int32_t count) {
    ZarvoProgram* target = programAt(program);
    if (!target || !values || count <= 0) return 0;
    count = std::min(count, kProgramParameterCount);
    for (int32_t i = 0; i < count; ++i) target->setNormalised(i, readBigEndianFloat(values + 4 * i));
    return 4 * count;
}

// --- MIDI program names ------------------------------------------------------------------

// Answers with the number of programs, as hosts read the result.
int32_t PlugIn::getMidiProgramName(int32_t, MidiProgramName* name) {
    if (!name) return 0;
    ZarvoProgram* program = programAt(name->thisProgramIndex);
    copyHostText(name->name, program ? program->getName() : std::string(), kMidiProgramNameLength);
    name->midiProgram = program ? int8_t(name->thisProgramIndex & 0xFF) : 0;
    name->midiBankMsb = -1;
    name->midiBankLsb = -1;
    return kZarvoNumPrograms;
}

// Answers with the current program's number.
int32_t PlugIn::getCurrentMidiProgram(int32_t channel, MidiProgramName* current) {
    if (current) {
        current->thisProgramIndex = curProgram;
        getMidiProgramName(channel, current);
    }
    return curProgram;
}

// No categories are offered to the host.
int32_t PlugIn::getMidiProgramCategory(int32_t, MidiProgramCategory*) { return 0; }
