// Per part, slot and effect type, the sixteen values a slot had when that type was last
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

// The slot (0, 1) of a part row of the effect section, and its row within the slot.
bool effectSlotOf(int32_t row, int32_t& slot, int32_t& k) {
    slot = row < PartRow::FX2Type ? 0 : 1;
    k = row - kSlotBase[slot];
    return k >= 0 && k < kEffectSlotParameters;
}

}  // namespace

int32_t Zarvo::buildParameterTypeSets() {
    const EffectTypeSets& sets = effectTypeSets();
    for (int32_t part = 0; part < kNumParts; ++part) {
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            for (int32_t type = 0; type < kNumEffectTypes; ++type) {
                const std::size_t at = std::size_t((part * kSlots + slot) * kNumEffectTypes + type);
                effectMemories_[at] = std::make_unique<ParameterHandler>(
                    const_cast<ParameterTypeSet*>(&sets.sets[std::size_t(type)]), -1, 0, "", "");
            }
        }
    }
    return kControlModeIndex + 1;
}

ParameterHandler* Zarvo::getEffectMemory(int32_t part, int32_t slot, int32_t type) {
    if (part < 0 || part >= kNumParts || slot < 0 || slot >= kSlots || type < 0 || type >= kNumEffectTypes)
        return nullptr;
    const std::size_t at = std::size_t((part * kSlots + slot) * kNumEffectTypes + type);
    effectMemoryUsed_[at].store(true, std::memory_order_relaxed);
    return effectMemories_[at].get();
}

// Only the memories handed out since the last reset can differ from their defaults: a program
// change on the audio thread resets those few rather than all of them.
void Zarvo::resetEffectMemories() {
    for (std::size_t at = 0; at < effectMemories_.size(); ++at) {
        if (!effectMemoryUsed_[at].exchange(false, std::memory_order_relaxed)) continue;
        effectMemories_[at]->resetToDefaults();
    }
}

void Zarvo::storeEffectMemory(int32_t part, int32_t slot) {
    if (part < 0 || part >= kNumParts || slot < 0 || slot >= kSlots) return;
    const int32_t base = part * kPartParameterCount + kSlotBase[slot];
    ParameterHandler* memory = getEffectMemory(part, slot, roundToInt(getCurrentProgram()->getValue(base)));
    if (!memory) return;
    const ZarvoProgram* program = getCurrentProgram();
    for (int32_t k = 0; k < kEffectSlotParameters; ++k) memory->setNormalised(k, program->getNormalised(base + k));
}

void Zarvo::updateEffectMemory(int32_t part, int32_t index, float value) {
    if (part < 0 || part >= kNumParts) return;
    int32_t slot = 0;
    int32_t k = 0;
    if (!effectSlotOf(index, slot, k)) return;
    const int32_t base = part * kPartParameterCount + kSlotBase[slot];
    if (ParameterHandler* memory = getEffectMemory(part, slot, roundToInt(getCurrentProgram()->getValue(base))))
        memory->setNormalised(k, value);
}

void Zarvo::recallEffectMemory(int32_t part, int32_t slot) {
    if (part < 0 || part >= kNumParts || slot < 0 || slot >= kSlots) return;
    const int32_t base = part * kPartParameterCount + kSlotBase[slot];
    ParameterHandler* memory = getEffectMemory(part, slot, roundToInt(getCurrentProgram()->getValue(base)));
    if (!memory) return;
    for (int32_t k = 1; k < kEffectSlotParameters; ++k) setParameter(base + k, memory->getNormalised(k));
}

void Zarvo::followEffectMemories(int32_t part, int32_t row, float value) {
    if (row == PartRow::FX1Type || row == PartRow::FX2Type)
        recallEffectMemory(part, row == PartRow::FX1Type ? 0 : 1);
    else if (row >= PartRow::FX1Mix && row <= PartRow::FX2Type + 15)
        updateEffectMemory(part, row, value);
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
