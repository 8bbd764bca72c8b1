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

template <bool kRecord, bool kEngine>
void Zarvo::partEngineValues(int32_t part, const std::atomic<float>* values, float* engine) {
    const int32_t first = part * kPartParameterCount;
    // One tight pass per run of rows, the input rows apart (plain / 128 is exact as a product).
    const auto copyRows = [&](int32_t from, int32_t to) {
#pragma GCC unroll 4
        for (int32_t row = from; row < to; ++row) {
            const float value = values[first + row].load(std::memory_order_relaxed) * (1.0f / 128.0f);
            if constexpr (kRecord) std::atomic_ref<float>(partValueArrays_[part][row]).store(value, std::memory_order_relaxed);
            if constexpr (kEngine) engine[row] = value;
        }
    };
    copyRows(0, PartRow::InputLeft);
    for (int32_t row : {PartRow::InputLeft, PartRow::InputRight}) {
        const float value = engineValue(row, values[first + row].load(std::memory_order_relaxed));
        if constexpr (kRecord) storePartValue(part, row, value);
        if constexpr (kEngine) engine[row] = value;
    }
    copyRows(PartRow::InputRight + 1, kPartParameterCount);
}

void Zarvo::partBytes(int32_t part, const std::atomic<float>* values, uint8_t* bytes) {
    float engine[kPartParameterCount];  // a private copy, which needs no atomics
    partEngineValues<false, true>(part, values, engine);
    SynthEngine::quantisedBytes(engine, bytes, kPartParameterCount);
}

uint64_t Zarvo::preparedState(const ZarvoProgram& program) const {
    return program.valuesVersion() * 2 + (usesInputs_ ? 1 : 0);
}

void Zarvo::prepareProgramBytes() {
    // While the host does not process, no program change comes on the audio thread; resume
    // makes what is stale then (a bank loaded meanwhile costs no conversion until then).
    if (!engineControl_.processing() || !preparedBytes_.tryBeginMaking()) return;
    // No value written anywhere since the last pass: nothing to look at (the calls that service
    // the notices come often, a host's list of program names one per program).
    const uint64_t seen = ParameterHandler::valuesRenewals() * 2 + (usesInputs_ ? 1 : 0);
    if (seen == preparedSeen_) {
        preparedBytes_.endMaking();
        return;
    }
    preparedSeen_ = seen;
    for (int32_t number = 0; number < kZarvoNumPrograms; ++number) {
        const ZarvoProgram* program = getProgram(number);
        if (!program) continue;
        const uint64_t state = preparedState(*program);  // before the values it names
        const std::atomic<float>* values = program->valueArray(0, kPartLevelIndexBase);
        if (!values || preparedBytes_.holds(number, state)) continue;
        PreparedProgramBytes::PartBytes parts[kNumParts];
        for (int32_t part = 0; part < kNumParts; ++part) partBytes(part, values, parts[part]);
        preparedBytes_.store(number, state, parts);
    }
    preparedBytes_.endMaking();
}

void Zarvo::applyProgramToEngine() {
    ZarvoProgram* program = getCurrentProgram();
    const bool audioThread = onHostAudioThread();
    // Straight from the program's value array where it keeps one: looking up each index's
    // handler would cost the audio thread of a MIDI program change many times the rest of the load.
    const std::atomic<float>* values = program->valueArray(0, kPartLevelIndexBase);
    // On the audio thread the engine hears the program now, and the plug-in's own record of it
    // follows once the change's crossing is over (finishProgramRecord): the change's block does
    // only what sounds.
    const bool recordLater = audioThread && values;
    const std::atomic<float>* levels = program->valueArray(kPartLevelIndexBase, kPartLevelParameterCount);
    if (recordLater && levels) {
        // Only the part-level values the engine did not hear already reach it now; the program
        // holds them as stored, so they are not stored again (a value the host set in between
        // would be lost).
        for (int32_t row = 0; row < kPartLevelParameterCount; ++row) {
            const int32_t index = kPartLevelIndexBase + row;
            const float heard = partLevelHeard_[std::size_t(row)].load(std::memory_order_relaxed);
            if (levels[row].load(std::memory_order_relaxed) == heard) continue;
            hearPartLevel(index, program->getNormalised(index));
            showParameterChange(index);
        }
    } else {
        takePartLevelValues();
    }
    // On the audio thread, the bytes made ahead where they were made from the values as they are.
    const uint64_t state = recordLater ? preparedState(*program) : 0;
    for (int32_t part = 0; part < kNumParts; ++part) {
        // The engine takes each value as its byte: made here in the same pass, so that the load
        // on the audio thread only copies them.
        uint8_t bytes[kPartParameterCount];
        if (recordLater && preparedBytes_.take(curProgram, part, state, bytes)) {
            // made ahead from the values the program holds now
        } else if (!values) {
            for (int32_t row = 0; row < kPartParameterCount; ++row) {
                const float value = engineValue(row, program->getValue(part * kPartParameterCount + row));
                storePartValue(part, row, value);
                bytes[row] = SynthEngine::quantisedByte(value);
            }
        } else if (recordLater) {
            partBytes(part, values, bytes);
        } else {
            // The bytes in one pass over a private copy, which needs no atomics.
            float engine[kPartParameterCount];
            partEngineValues<true, true>(part, values, engine);
            SynthEngine::quantisedBytes(engine, bytes, kPartParameterCount);
        }
        if (audioThread)
            engineControl_.setPartBytesNow(part, bytes, eventOffset_);
        else
            engineControl_.setPartProgram(part, partValueArrays_[part]);
    }
    if (recordLater) {
        memoriesDue_.store(true, std::memory_order_release);
    } else {
        memoriesDue_.store(false, std::memory_order_relaxed);
        takeProgramEffectMemories();
    }
    if (!audioThread) routeProgramChangeToViews();  // else handed over with the selection
    if (recordLater) {
        recordFrom_ = samplesRendered_ + eventOffset_ + uint64_t(engine_.programFadeLength()) + 1;
        recordDue_.store(true, std::memory_order_release);
    }
}

void Zarvo::takePartLevelValues() {
    ZarvoProgram* program = getCurrentProgram();
    // The engine hears part 2's "Part Active" with the rest of the part: on its own it would
    // reset that part before the load could fade it out.
    PlugIn::setParameter(kPart1ActiveIndex, program->getNormalised(kPart1ActiveIndex));
    for (int32_t i = kPartLevelIndexBase; i < kHostParameterCount; ++i) setParameter(i, program->getNormalised(i));
}

void Zarvo::finishProgramRecord() {
    recordDue_.store(false, std::memory_order_relaxed);
    settleEffectMemories();
    if (const std::atomic<float>* values = getCurrentProgram()->valueArray(0, kPartLevelIndexBase))
        for (int32_t part = 0; part < kNumParts; ++part) partEngineValues<true, false>(part, values, nullptr);
    // The part-level values and part 2's "Part Active" are the program's as stored, and the change
    // sent the engine those it had not heard: they are only shown. Read and stored back here, a
    // value the host set in between would be lost.
    showParameterChange(kPart1ActiveIndex);
    showParameterChanges(kPartLevelIndexBase, kPartLevelParameterCount);
}
