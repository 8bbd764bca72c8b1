// Zarvo's program operations: the factory bank, the host chunk with the conversions of older
// data, and the editing commands on programs and parts.
#include "plugin/Zarvo.h"

#include <algorithm>

#include "engine/support/FrameworkRandom.h"
#include "framework/system/Resources.h"
#include "parameters/Bank.h"
#include "parameters/BankChunk.h"
#include "parameters/FxbHeader.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ValueConversion.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/PresetFiles.h"


namespace {

// Keeps a bank of programs in step with the factory image, host chunks and editing commands. The
// factory image is parsed once and its programs are then shared, so loading or restoring copies
// values instead of reading the data again. Edits of the current program follow one order: hold
// the selection, change the stored values, then send the program to the engine. Chunks pass
// through the base class first, and data announced as older is converted afterwards.
constexpr const char* kFactoryBankName = "default.fxb";
constexpr const char* kBankResourceType = "BANK";
constexpr const char* kRandomizedName = "Randomized";
// Data of plug-in versions before this one kept no voice count per program.
constexpr int32_t kFirstVersionWithProgramVoices = 0x201;
constexpr int32_t kNumberOfVoicesIndex = kPartLevelIndexBase + PartLevelRow::NumberOfVoices;
constexpr int32_t kGlobalVoicesIndex = kGlobalIndexBase + 1;

}  // namespace

// --- factory bank ----------------------------------------------------------------------

const Zarvo::FactoryBank& Zarvo::factoryBank() {
    // Runs on the first call, and its result is kept for good, a failure included. There are three
    // outcomes: no resource leaves the image null; an image whose header or layout can't be read
    // keeps image and size but has null programs; otherwise all three are set. loadFactoryBank
    // tells these cases apart.
    static const FactoryBank bank = [] {
        FactoryBank read;
        const ResourceData found = findResource(kFactoryBankName, kBankResourceType);
        if (!found) return read;
        read.image = found.data;
        read.size = found.size;
        FxbHeader header;
        BankChunkLayout layout;
        const uint8_t* chunk = readBankHeader(found.data, found.size, header) == 0
                                   ? nullptr
                                   : bankChunkOfFile(header, found.data, found.size, layout);
        if (!chunk) return read;
        auto programs = std::make_shared<FactoryPrograms>();
        for (int32_t i = 0; i < kBankPrograms; ++i) {
            std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
            program->readProgramChunk(chunk + layout.programOffset[std::size_t(i)], layout.programLength[std::size_t(i)]);
            programs->push_back(std::move(program));
        }
        read.programs = std::move(programs);
        return read;
    }();
    return bank;
}

// Builds one set of newly created programs on first use and hands out the same set from then on.
// It is const because its holders share it.
const std::shared_ptr<const Zarvo::FactoryPrograms>& Zarvo::freshPrograms() {
    static const std::shared_ptr<const FactoryPrograms> fresh = [] {
        auto made = std::make_shared<FactoryPrograms>();
        for (int32_t i = 0; i < kZarvoNumPrograms; ++i) made->emplace_back(createZarvoProgram());
        return made;
    }();
    return fresh;
}

// The bank's programs are copied from the ones read once rather than read again.
bool Zarvo::loadFactoryBank() {
    const FactoryBank& bank = factoryBank();
    if (!bank.image) return false;
    // Set only while the preset file is applied: bankProgramFor then copies from these programs.
    // It must be null again afterwards, or a later load of another bank would receive factory
    // programs instead of its own data.
    readyPrograms_ = bank.programs.get();
    const bool taken = applyPresetFile(this, bank.image, bank.size);
    readyPrograms_ = nullptr;
    if (!bank.programs) {
        // An image this build could not read ahead: keep what the load left in the bank.
        auto copies = std::make_shared<FactoryPrograms>();
        // Deep copies, so that later edits to the bank's programs don't reach the factory set.
        for (int32_t i = 0; i < kZarvoNumPrograms; ++i) copies->emplace_back(new ZarvoProgram(*getProgram(i)));
        factoryCopies_ = std::move(copies);
    } else if (taken) {
        factoryCopies_ = bank.programs;
    }
    return taken;
}

// Takes the largest pool among the programs, not the sum: pools of 8, 32 and 16 ask the engine for
// 32.
void Zarvo::makeBankVoices() {
    uint32_t most = 0;
    for (int32_t i = 0; i < kZarvoNumPrograms; ++i)
        if (const ZarvoProgram* program = getProgram(i))
            most = std::max(most, SynthEngine::poolFor(program->getNormalised(kNumberOfVoicesIndex)));
    engine_.makeVoices(most);
}

// Returns the program the caller still has to fill from its data. Null means there is nothing left
// to read, either because the number is invalid or because the program has just been copied from
// the ready set. Numbers past the end of that set are read in the ordinary way.
ZarvoProgram* Zarvo::bankProgramFor(int32_t number) {
    ZarvoProgram* program = programAt(number);
    if (!program || !readyPrograms_ || std::size_t(number) >= readyPrograms_->size()) return program;
    program->assign(*(*readyPrograms_)[std::size_t(number)]);
    return nullptr;
}

// The program stays owned by the factory set; an index out of range gives null.
const ZarvoProgram* Zarvo::getFactoryProgram(int32_t index) const {
    return index >= 0 && index < kZarvoNumPrograms ? factoryPrograms()[std::size_t(index)].get() : nullptr;
}

// Overwrites every program in the bank, edits included, and only then loads the current one into
// the engine, so that it sounds with its restored values.
void Zarvo::restoreFactoryPrograms() {
    const SelectionHold hold(*this);
    for (int32_t i = 0; i < kZarvoNumPrograms; ++i) getProgram(i)->assign(*factoryPrograms()[std::size_t(i)]);
    applyProgramToEngine();
    rebuildCategoryList();
    updateEditorParameter(InternalId::ProgramList);
}

// --- chunk -------------------------------------------------------------------------------

int32_t Zarvo::setChunk(void* data, int32_t byteSize, bool isPreset) {
    // The base class stores the values first, since the steps below convert and read what it has
    // loaded. If it returns 0, the bank steps are skipped.
    const int32_t taken = PlugIn::setChunk(data, byteSize, isPreset);
    if (taken) {
        // Data announced as 0x200 is converted, data announced as 0x201 is not. The single global
        // voice count is copied to each program, or to the current one alone for a preset.
        if (announcedVersion_ < kFirstVersionWithProgramVoices) {
            const float voices = getParameter(kGlobalVoicesIndex);
            for (int32_t i = 0; i < kZarvoNumPrograms; ++i) {
                if (isPreset && i != curProgram) continue;
                getProgram(i)->setNormalised(kNumberOfVoicesIndex, voices);
            }
            setProgram(curProgram);  // the engine hears the voice count it now has
        }
        // Comes after the conversion because it reads each program's voice count, which older data
        // has only just received.
        makeBankVoices();
        prepareProgramBytes();
        for (int32_t i = 0; i < kZarvoNumPrograms; ++i) {
            if (!isPreset || i == curProgram) addProgramCategory(i, nullptr);
        }
    }
    // The announced version holds for one chunk. Resetting it even after a refusal makes a
    // following chunk without an announcement count as current data.
    announcedVersion_ = kZarvoVersion;
    return taken;
}

// Runs ahead of setChunk, which uses the version noted here to decide on conversion. A null info
// or another plug-in's ID gives -1 and leaves the noted version as it was.
int32_t Zarvo::beginLoadBank(VstPatchChunkInfo* info) {
    if (!info || info->pluginUniqueID != cEffect.uniqueID) return -1;
    announcedVersion_ = info->pluginVersion;
    return 1;
}

int32_t Zarvo::beginLoadProgram(VstPatchChunkInfo* info) {
    if (!info || info->pluginUniqueID != cEffect.uniqueID) return -1;
    announcedVersion_ = info->pluginVersion;
    return 1;
}

// --- editing commands -----------------------------------------------------------------------

void Zarvo::initProgram(int32_t program) {
    ZarvoProgram* target = programAt(program);
    if (!target) return;
    const SelectionHold hold(*this);
    PlugIn::initProgram(program);
    // A row without a part offset addresses part 0, so this switches on the first part.
    target->setNormalised(PartRow::PartActive, 1.0f);
    addProgramCategory(program, nullptr);
    if (program == curProgram) {
        setParameterAutomated(PartRow::PartActive, 1.0f);
        applyProgramToEngine();
    }
}

void Zarvo::randomizeProgram(int32_t program) {
    ZarvoProgram* target = programAt(program);
    if (!target) return;
    const SelectionHold hold(*this);
    // The initial program is the base: parameters that are not drawn below, and those outside the
    // parts, keep its values.
    PlugIn::initProgram(program);
    for (int32_t part = 0; part < kNumParts; ++part) {
        for (int32_t row = 0; row < kPartParameterCount; ++row) {
            const int32_t index = part * kPartParameterCount + row;
            const ParameterType* type = target->getParameterType(index);
            // An index without a type counts as not randomised.
            const int32_t group = type ? type->getGroup() : kNotRandomised;
            if (group == kNotRandomised) continue;
            // The product truncates to zero when the draw is smaller in size than 1 / group. With
            // group 4, a draw of 0.2 gives 0.8, so the parameter changes; 0.3 gives 1.2, so it
            // stays.
            if (truncateToInt(double(frameworkRandomBipolar()) * group) != 0) continue;  // chance about 1 in group
            target->setNormalised(index, frameworkRandomBipolar());
        }
    }
    target->setName(kRandomizedName);
    addProgramCategory(program, nullptr);
    if (program == curProgram) applyProgramToEngine();
}

// Values are kept under their row number without the part, which lets pastePart put them into a
// different part.
void Zarvo::copyPart(int32_t part) {
    ZarvoProgram* current = getCurrentProgram();
    for (int32_t i = 0; i < kPartParameterCount; ++i)
        partClipboard_->setValue(i, current->getValue(getGlobalIndex(part, i)));
}

void Zarvo::pastePart(int32_t part) {
    // Keeps the selection from changing between the edit and the engine load; otherwise one
    // program would be edited and another one sent.
    const SelectionHold hold(*this);
    ZarvoProgram* current = getCurrentProgram();
    for (int32_t i = 0; i < kPartParameterCount; ++i)
        current->setValue(getGlobalIndex(part, i), partClipboard_->getValue(i));
    applyProgramToEngine();
}

// Under the selection flag, so that the recall copy brought up to date is the current program's
// (a MIDI change between would recall another program into it).
void Zarvo::recallProgram() {
    const SelectionHold hold(*this);
    PlugIn::recallProgram();
}

void Zarvo::recallPart(int32_t part) {
    const SelectionHold hold(*this);
    serviceUiNotices();  // the recall copy follows a program change from the audio thread first
    ZarvoProgram* current = getCurrentProgram();
    for (int32_t i = 0; i < kPartParameterCount; ++i) {
        const int32_t index = getGlobalIndex(part, i);
        // The recall copy is indexed like a whole program, so a part gets back its own values,
        // unlike with the part clipboard.
        current->setValue(index, recallCopy_->getValue(index));
    }
    applyProgramToEngine();
}

void Zarvo::initPart(int32_t part) {
    const SelectionHold hold(*this);
    ZarvoProgram* current = getCurrentProgram();
    for (int32_t i = 0; i < kPartParameterCount; ++i) current->resetToDefault(getGlobalIndex(part, i));
    // Has to follow the resets, which would otherwise put the active switch back to its default.
    current->setNormalised(getGlobalIndex(part, PartRow::PartActive), 1.0f);
    applyProgramToEngine();
}

// Differs from initPart in leaving the active switch at its default too, rather than turning the
// part on.
void Zarvo::resetPart(int32_t part) {
    const SelectionHold hold(*this);
    ZarvoProgram* current = getCurrentProgram();
    for (int32_t i = 0; i < kPartParameterCount; ++i) current->resetToDefault(getGlobalIndex(part, i));
    applyProgramToEngine();
}
