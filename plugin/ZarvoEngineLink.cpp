// What the plug-in hands to the synthesis engine and asks of it, in one place: the current
// program, the wavetable names, the equaliser's value texts and the legacy user data. Its
// compares are of the plug-in's own state, as the engine's are (the fuzz build traces neither).
#include "plugin/Zarvo.h"

#include <atomic>

#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

namespace {

constexpr int32_t kPart1ActiveIndex = kPartParameterCount + PartRow::PartActive;  // 632

}  // namespace

std::string Zarvo::wavetableName(int32_t table) { return SynthEngine::getWavetableName(table); }

void Zarvo::eqParameterText(int32_t part, int32_t index, float value, char* text, std::size_t capacity) {
    if (text && capacity > 0) text[0] = 0;
    SynthEngine::getEqParameterText(part, index, value, text, capacity);
}

int32_t Zarvo::importLegacyUserData(int32_t index, const uint8_t* data) {
    return SynthEngine::importLegacyUserData(index, data);
}

void Zarvo::applyProgramToEngine() {
    ZarvoProgram* program = getCurrentProgram();
    // Straight from the program's value array where it keeps one: looking up each index's
    // handler would cost the audio thread of a MIDI program change many times the rest of the load.
    const std::atomic<float>* values = program->valueArray(0, kPartLevelIndexBase);
    // The engine takes each value as its byte: made here in the same pass, so that the load on
    // the audio thread only copies them.
    uint8_t bytes[kNumParts][kPartParameterCount];
    for (int32_t part = 0; part < kNumParts; ++part) {
        const int32_t first = part * kPartParameterCount;
        if (!values) {
            for (int32_t row = 0; row < kPartParameterCount; ++row) {
                const float value = engineValue(row, program->getValue(first + row));
                storePartValue(part, row, value);
                bytes[part][row] = SynthEngine::quantisedByte(value);
            }
            continue;
        }
        // One tight pass per run of rows, the input rows apart (plain / 128 is exact as a product);
        // the bytes in one pass over a private copy, which needs no atomics.
        float engine[kPartParameterCount];
        const auto copyRows = [&](int32_t from, int32_t to) {
#pragma GCC unroll 4
            for (int32_t row = from; row < to; ++row) {
                const float value = values[first + row].load(std::memory_order_relaxed) * (1.0f / 128.0f);
                std::atomic_ref<float>(partValueArrays_[part][row]).store(value, std::memory_order_relaxed);
                engine[row] = value;
            }
        };
        copyRows(0, PartRow::InputLeft);
        for (int32_t row : {PartRow::InputLeft, PartRow::InputRight}) {
            engine[row] = engineValue(row, values[first + row].load(std::memory_order_relaxed));
            storePartValue(part, row, engine[row]);
        }
        copyRows(PartRow::InputRight + 1, kPartParameterCount);
        SynthEngine::quantisedBytes(engine, bytes[part], kPartParameterCount);
    }
    // The engine hears part 2's "Part Active" with the rest of the part below: on its own it
    // would reset that part before the load could fade it out.
    PlugIn::setParameter(kPart1ActiveIndex, program->getNormalised(kPart1ActiveIndex));
    for (int32_t i = kPartLevelIndexBase; i < kHostParameterCount; ++i) setParameter(i, program->getNormalised(i));
    const bool audioThread = onHostAudioThread();
    for (int32_t part = 0; part < kNumParts; ++part) {
        if (audioThread)
            engineControl_.setPartBytesNow(part, bytes[part], eventOffset_);
        else
            engineControl_.setPartProgram(part, partValueArrays_[part]);
    }
    resetEffectMemories();
    if (!audioThread) routeProgramChangeToViews();  // else handed over with the selection
    for (int32_t part = 0; part < kNumParts; ++part) {
        storeEffectMemory(part, 0);
        storeEffectMemory(part, 1);
    }
}
