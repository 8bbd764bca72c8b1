// Per part, slot and effect type, the sixteen plain values a slot had when that type was last
// used, so that switching a slot's type and back brings the settings back. The same per-type
// records name the slot's parameters after the selected effect.
#include "plugin/Zarvo.h"

#include <algorithm>

#include "parameters/EffectTypeTable.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ValueConversion.h"
#include "parameters/ZarvoProgram.h"

namespace {

constexpr int32_t kSlots = 2;
constexpr int32_t kSlotBase[kSlots] = {PartRow::FX1Type, PartRow::FX2Type};

// One set of 16 types per effect type; built once per process, read-only afterwards.
struct EffectTypeSets {
    EffectTypeSets() {
        for (int32_t t = 0; t < kNumEffectTypes; ++t) {
            for (int32_t k = 0; k < kEffectSlotParameters; ++k) {
                const EffectParameterRecord& r = EffectTypeTable[std::size_t(t)].parameters[std::size_t(k)];
                ParameterType* type =
                    sets[std::size_t(t)].createType(0, k, r.name, "", 0, float(r.defaultValue), 0.0f, float(r.max));
                type->setStep(float(r.max + 1));
            }
        }
    }
    std::array<ParameterTypeSet, kNumEffectTypes> sets;
};

const EffectTypeSets& effectTypeSets() {
    static const EffectTypeSets built;
    return built;
}

// Each type's values before a slot has used it: the records' defaults within their ranges (a
// record without a parameter holds its maximum). Built once per process, read-only afterwards.
struct EffectMemoryDefaults {
    EffectMemoryDefaults() {
        for (int32_t t = 0; t < kNumEffectTypes; ++t) {
            for (int32_t k = 0; k < kEffectSlotParameters; ++k) {
                const EffectParameterRecord& r = EffectTypeTable[std::size_t(t)].parameters[std::size_t(k)];
                plain[t][k] = float(std::clamp(r.defaultValue, 0, r.max));
            }
        }
    }
    float plain[kNumEffectTypes][kEffectSlotParameters];
};

const EffectMemoryDefaults& effectMemoryDefaults() {
    static const EffectMemoryDefaults built;
    return built;
}

// Memory number `at` (part, slot and type in that order, the type fastest) back to its type's defaults.
void resetEffectMemory(std::array<std::atomic<float>, kEffectSlotParameters>& memory, std::size_t at) {
    const float* plain = effectMemoryDefaults().plain[at % kNumEffectTypes];
    for (int32_t k = 0; k < kEffectSlotParameters; ++k) memory[k].store(plain[k], std::memory_order_relaxed);
}

// The slot (0, 1) of a part row of the effect section, and its row within the slot.
bool effectSlotOf(int32_t row, int32_t& slot, int32_t& k) {
    slot = row < PartRow::FX2Type ? 0 : 1;
    k = row - kSlotBase[slot];
    return k >= 0 && k < kEffectSlotParameters;
}

}  // namespace

int32_t Zarvo::buildParameterTypeSets() {
    effectTypeSets();
    for (std::size_t at = 0; at < effectMemories_.size(); ++at) resetEffectMemory(effectMemories_[at], at);
    return kControlModeIndex + 1;
}

void Zarvo::takeProgramEffectMemories() {
    resetEffectMemories();
    for (int32_t part = 0; part < kNumParts; ++part) {
        storeEffectMemory(part, 0);
        storeEffectMemory(part, 1);
    }
}

void Zarvo::settleEffectMemories() {
    if (memoriesDue_.load(std::memory_order_relaxed) && memoriesDue_.exchange(false, std::memory_order_acquire))
        takeProgramEffectMemories();
}

std::atomic<float>* Zarvo::getEffectMemory(int32_t part, int32_t slot, int32_t type) {
    settleEffectMemories();
    if (part < 0 || part >= kNumParts || slot < 0 || slot >= kSlots || type < 0 || type >= kNumEffectTypes)
        return nullptr;
    const std::size_t at = std::size_t((part * kSlots + slot) * kNumEffectTypes + type);
    effectMemoryUsed_[at].store(true, std::memory_order_relaxed);
    return effectMemories_[at].data();
}

std::atomic<float>* Zarvo::currentEffectMemory(int32_t part, int32_t slot) {
    if (part < 0 || part >= kNumParts || slot < 0 || slot >= kSlots) return nullptr;
    const int32_t type = roundToInt(getCurrentProgram()->getValue(part * kPartParameterCount + kSlotBase[slot]));
    return getEffectMemory(part, slot, type);
}

// Only the memories handed out since the last reset can differ from their defaults: a program
// change on the audio thread resets those few rather than all of them (and looks before it
// exchanges: a locked exchange of each flag costs more than the rest of the pass).
void Zarvo::resetEffectMemories() {
    settleEffectMemories();
    for (std::size_t at = 0; at < effectMemories_.size(); ++at) {
        std::atomic<bool>& used = effectMemoryUsed_[at];
        if (used.load(std::memory_order_relaxed) && used.exchange(false, std::memory_order_relaxed))
            resetEffectMemory(effectMemories_[at], at);
    }
}

void Zarvo::storeEffectMemory(int32_t part, int32_t slot) {
    if (part < 0 || part >= kNumParts || slot < 0 || slot >= kSlots) return;
    const ZarvoProgram* program = getCurrentProgram();
    const int32_t base = part * kPartParameterCount + kSlotBase[slot];
    const std::atomic<float>* values = program->valueArray(base, kEffectSlotParameters);
    // The slot's Type from the same array where the program keeps one (a MIDI program change
    // stores eight of these on the audio thread).
    std::atomic<float>* memory = values ? getEffectMemory(part, slot, roundToInt(values[0].load(std::memory_order_relaxed)))
                                        : currentEffectMemory(part, slot);
    if (!memory) return;
    for (int32_t k = 0; k < kEffectSlotParameters; ++k) {
        const float plain = values ? values[k].load(std::memory_order_relaxed) : program->getValue(base + k);
        memory[k].store(plain, std::memory_order_relaxed);
    }
}

void Zarvo::updateEffectMemory(int32_t part, int32_t index, float value) {
    if (part < 0 || part >= kNumParts || index < 0 || index >= kPartParameterCount) return;
    int32_t slot = 0;
    int32_t k = 0;
    if (!effectSlotOf(index, slot, k)) return;
    const float plain = getCurrentProgram()->normalisedToPlain(part * kPartParameterCount + index, value);
    if (std::atomic<float>* memory = currentEffectMemory(part, slot)) memory[k].store(plain, std::memory_order_relaxed);
}

// The values pass through their normalised form, as a host would set them, so that the program
// quantises and pins them for the new type; the engine hears them with the slot's Type in one go.
void Zarvo::recallEffectMemory(int32_t part, int32_t slot) {
    std::atomic<float>* memory = currentEffectMemory(part, slot);
    if (!memory) return;
    ZarvoProgram* program = getCurrentProgram();
    const int32_t base = part * kPartParameterCount + kSlotBase[slot];
    float plain[kEffectSlotParameters];
    for (int32_t k = 1; k < kEffectSlotParameters; ++k) plain[k] = memory[k].load(std::memory_order_relaxed);
    if (!program->setSlotFromPlain(base, plain, plain)) {
        for (int32_t k = 1; k < kEffectSlotParameters; ++k) {
            const float normalised = program->plainToNormalised(base + k, plain[k]);
            program->setNormalised(base + k, program->pinnedValue(base + k, normalised));
            plain[k] = program->getValue(base + k);
        }
    }
    for (int32_t k = 1; k < kEffectSlotParameters; ++k) {
        memory[k].store(plain[k], std::memory_order_relaxed);
        storePartValue(part, kSlotBase[slot] + k, engineValue(kSlotBase[slot] + k, plain[k]));
    }
    showParameterChanges(base + 1, kEffectSlotParameters - 1);
    sendSlotToEngine(part, slot);
}

void Zarvo::sendSlotToEngine(int32_t part, int32_t slot) {
    float values[kEffectSlotParameters];
    const float* row = partValueArrays_[part] + kSlotBase[slot];
    for (int32_t k = 0; k < kEffectSlotParameters; ++k)
        values[k] = std::atomic_ref<float>(const_cast<float&>(row[k])).load(std::memory_order_relaxed);
    if (onHostAudioThread()) {
        engineControl_.setSlotValuesNow(part, slot, values, eventOffset_);
        return;
    }
    for (int32_t k = 0; k < kEffectSlotParameters; ++k) engineControl_.setParameter(part, kSlotBase[slot] + k, values[k]);
}

// A new Type reaches the engine with the values recalled for it.
void Zarvo::followEffectMemories(int32_t part, int32_t row, float plain) {
    if (row == PartRow::FX1Type || row == PartRow::FX2Type) {
        const int32_t slot = row == PartRow::FX1Type ? 0 : 1;
        storePartValue(part, row, engineValue(row, plain));
        if (currentEffectMemory(part, slot))
            recallEffectMemory(part, slot);
        else
            sendToEngine(part, row, engineValue(row, plain));
        return;
    }
    takePartValue(part, row, plain);
    int32_t slot = 0;
    int32_t k = 0;
    if (!effectSlotOf(row, slot, k) || k == 0) return;
    if (std::atomic<float>* memory = currentEffectMemory(part, slot)) memory[k].store(plain, std::memory_order_relaxed);
}

ParameterType* Zarvo::getParameterType(int32_t index) {
    if (index >= 0 && index < kPartLevelIndexBase) {
        const int32_t part = index / kPartParameterCount;
        const int32_t row = index % kPartParameterCount;
        int32_t slot = 0;
        int32_t k = 0;
        if (effectSlotOf(row, slot, k) && k >= 2) {
            const int32_t base = part * kPartParameterCount + kSlotBase[slot];
            const int32_t type = std::clamp(roundToInt(getCurrentProgram()->getValue(base)), 0, kNumEffectTypes - 1);
            if (ParameterType* found = effectTypeSets().sets[std::size_t(type)].getType(k)) return found;
        }
    }
    return PlugIn::getParameterType(index);
}
