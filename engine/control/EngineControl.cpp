#include "engine/control/EngineControl.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "engine/effects/EffectSupply.h"
#include "parameters/ParameterTables.h"

namespace {

constexpr int kTypeRows[SynthEngine::kSlotCount] = {PartRow::FX1Type, PartRow::FX2Type};
constexpr int kSlotFirstRow = PartRow::FX1Active;
constexpr int kSlotLastRow = PartRow::FX2Active + 16;

// Where a prepared object points until the render binds it to its slot: an inactive slot.
struct IdleSlot {
    uint8_t bytes[1 + EffectValue::Count] = {};
    float values[EffectValue::Count] = {};
};
const IdleSlot kIdleSlot{};

float loadWhole(const float& value) {
    return std::atomic_ref<float>(const_cast<float&>(value)).load(std::memory_order_relaxed);
}

// A part's values as StageValues commands of a few values each, handed to send in order.
template <class Send>
void stageValues(int part, const float* values, Send send) {
    EngineCommand command;
    command.kind = EngineCommand::StageValues;
    command.part = static_cast<uint8_t>(part);
    for (int first = 0; first < kPartParameterCount; first += EngineCommand::kValuesPerCommand) {
        command.index = static_cast<int16_t>(first);
        command.count = static_cast<uint8_t>(std::min(EngineCommand::kValuesPerCommand, kPartParameterCount - first));
        for (int i = 0; i < command.count; ++i) command.values[i] = loadWhole(values[first + i]);
        send(command);
    }
}

}  // namespace

EngineControl::EngineControl(SynthEngine& engine) : engine_(engine), dsp_(std::make_unique<DspContext>()) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int part = 0; part < kNumParts; ++part) {
        for (int i = 0; i < kPartParameterCount; ++i) shadowStore(part, i, PartParameterTable[i].defaultValue / 128.0f);
        for (int slot = 0; slot < SynthEngine::kSlotCount; ++slot) {
            sentKind_[part][slot] = EffectKind::PassThrough;
            for (int32_t kind = 0; kind < EffectKind::Allocated; ++kind) {
                EngineCommand offer;
                offer.kind = EngineCommand::OfferSpare;
                offer.part = static_cast<uint8_t>(part);
                offer.effects[slot] = prepare(part, slot, kind);
                push(offer);
            }
        }
    }
    try {
        preparer_ = std::thread([this] { prepareLent(); });
        engine_.setLendSignal(&lendSignal_);
    } catch (const std::system_error&) {
    }
}

EngineControl::~EngineControl() {
    if (preparer_.joinable()) {
        engine_.setLendSignal(nullptr);
        stopping_.store(true);
        lendSignal_.post();
        preparer_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    freeReturned();
}

// The preparing thread: prepares what the render lends it until the control goes.
void EngineControl::prepareLent() {
    for (;;) {
        lendSignal_.wait();
        if (stopping_.load()) return;
        engine_.makeWantedVoices();
        engine_.prepareLentReverbs();
        std::lock_guard<std::mutex> lock(freeing_);
        populated_.fetch_add(engine_.populateTakenSpares(sampleRate()), std::memory_order_release);
    }
}

// --- effect objects --------------------------------------------------------------------

// A new object of the kind, attached to what this side knows of the slot's values, so that its
// buffers are cleared here rather than on the audio thread.
PreparedEffect EngineControl::prepare(int part, int slot, int32_t kind) {
    cp1fx* object = makeSlotEffect(kind);
    if (!object) return {};
    ++built_;
    const int first = kTypeRows[slot] - 1;
    IdleSlot snapshot;
    for (int i = 0; i <= EffectValue::Count; ++i) snapshot.bytes[i] = shadowBytes_[part][first + i];
    for (int i = 0; i < EffectValue::Count; ++i) snapshot.values[i] = shadowValues_[part][first + 1 + i];
    object->setDspContext(dsp_.get());
    object->attachParameters(snapshot.bytes + 1, snapshot.values);
    object->bindParameters(kIdleSlot.bytes + 1, kIdleSlot.values);
    return {object, kind};
}

int32_t EngineControl::predictedKind(int part, int slot) const {
    const int typeRow = kTypeRows[slot];
    if (shadowBytes_[part][typeRow - 1] == 0) return EffectKind::PassThrough;
    const int type = shadowBytes_[part][typeRow];
    if (type < EffectKind::Allocated) return type;
    return type == kEffectReverb ? EffectKind::Reverb : EffectKind::PassThrough;
}

// The objects a change will need: a slot whose type changes gets a new object of its type. Their
// memory (the slot's own reverb's too) comes in here, not in the audio thread's first blocks.
void EngineControl::predictSlots(int part, EngineCommand& command) {
    for (int slot = 0; slot < SynthEngine::kSlotCount; ++slot) {
        const int32_t kind = predictedKind(part, slot);
        const bool wholeProgram = command.kind == EngineCommand::LoadProgram;
        const bool changes = kind != sentKind_[part][slot] || wholeProgram;
        if (kind >= 0 && kind < EffectKind::Allocated && changes) {
            command.effects[slot] = prepare(part, slot, kind);
            if (cp1fx* object = command.effects[slot].object) {
                object->populate(dsp_->sampleRate);
                object->prepareMemory(dsp_->sampleRate);
            }
        } else if (kind == EffectKind::Reverb && changes) {
            engine_.prepareReverb(part, slot, dsp_->sampleRate);
        }
        sentKind_[part][slot] = kind;
    }
}

void EngineControl::shadowStore(int part, int index, float value) {
    shadowBytes_[part][index] = SynthEngine::quantisedByte(value);
    shadowValues_[part][index] = shadowBytes_[part][index] / 128.0f;
}

void EngineControl::freeReturned() {
    std::lock_guard<std::mutex> lock(freeing_);
    cp1fx* object = nullptr;
    while (engine_.returns().pop(object)) {
        delete object;
        ++freed_;
    }
}

void EngineControl::serviceLocked() {
    freeReturned();
    for (int part = 0; part < kNumParts; ++part) {
        for (int slot = 0; slot < SynthEngine::kSlotCount; ++slot) {
            for (int32_t kind = 0; kind < EffectKind::Allocated; ++kind) {
                const uint32_t used = engine_.dirtySpareCount(part, slot, kind);
                if (used == renewedSpares_[part][slot][kind]) continue;
                renewedSpares_[part][slot][kind] = used;
                EngineCommand offer;
                offer.kind = EngineCommand::OfferSpare;
                offer.part = static_cast<uint8_t>(part);
                offer.effects[slot] = prepare(part, slot, kind);
                push(offer);
            }
        }
    }
}

// --- the queue -------------------------------------------------------------------------

// Waits for room: the render empties the queue at every block. While processing is off, or
// when the render has made no block for a while, the commands are applied here instead,
// holding the engine meanwhile; a host that renders (even in long blocks) is never kept from
// a block.
void EngineControl::push(const EngineCommand& command) {
    // Most pushes find room: the clock is read only once one did not (a program load pushes
    // hundreds of commands).
    if (engine_.commands().push(command)) return;
    constexpr auto kIdle = std::chrono::milliseconds(250);
    uint64_t blocks = engine_.renderedBlocks();
    auto since = std::chrono::steady_clock::now();
    while (!engine_.commands().push(command)) {
        if (processing_.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = std::chrono::steady_clock::now();
            if (engine_.renderedBlocks() != blocks) {
                blocks = engine_.renderedBlocks();
                since = now;
                continue;
            }
            if (now - since < kIdle) continue;
        }
        if (!engine_.tryAcquire()) {
            std::this_thread::yield();
            continue;
        }
        engine_.applyCommands();
        engine_.release();
        freeReturned();
    }
}

void EngineControl::setParameter(int part, int index, float value) {
    if (part < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    serviceLocked();
    EngineCommand command;
    command.kind = EngineCommand::SetParameter;
    command.part = static_cast<uint8_t>(std::clamp(part, 0, kNumParts));
    command.index = static_cast<int16_t>(std::clamp(index, -1, 32767));
    command.value = value;
    if (part >= 0 && part < kNumParts && index >= 0 && index < kPartParameterCount) {
        shadowStore(part, index, value);
        if (index >= kSlotFirstRow && index <= kSlotLastRow) predictSlots(part, command);
    }
    // The voices a larger count sounds are made here, not after the render has taken it.
    if (part == SynthEngine::kPartLevelPart && index == PartLevelRow::NumberOfVoices)
        engine_.makeVoices(SynthEngine::poolFor(value));
    push(command);
}

void EngineControl::setPartProgram(int part, const float* values) {
    if (part < 0 || part >= kNumParts || !values) return;
    std::lock_guard<std::mutex> lock(mutex_);
    serviceLocked();
    float taken[kPartParameterCount];  // each value read once: another thread may write them meanwhile
    for (int i = 0; i < kPartParameterCount; ++i) taken[i] = loadWhole(values[i]);
    // As shadowStore stores each, the bytes in one pass.
    SynthEngine::quantisedBytes(taken, shadowBytes_[part], kPartParameterCount);
    SynthEngine::valuesOfBytes(shadowBytes_[part], shadowValues_[part]);
    EngineCommand apply;
    apply.kind = EngineCommand::LoadProgram;
    apply.part = static_cast<uint8_t>(part);
    // The whole program in one command, its bytes with its take-over worked out here, which the
    // render copies; while both of the part's buffers are on their way, the values go a few a
    // command and the render works the take-over out itself. Nothing renders while processing is
    // off: what waits in the queue goes in here then, which gives the buffers back.
    PreparedTakeOver* prepared = engine_.preparedBuffer(part);
    if (!prepared && applyWhileSuspended()) prepared = engine_.preparedBuffer(part);
    if (prepared) {
        SynthEngine::prepareTakeOver(*prepared, shadowBytes_[part], dsp_->sampleRate);
        apply.prepared = prepared;
    } else {
        stageValues(part, taken, [this](const EngineCommand& store) { push(store); });
    }
    predictSlots(part, apply);
    push(apply);
}

bool EngineControl::applyWhileSuspended() {
    // A host that renders although it suspended the plug-in keeps its blocks whole: the queue
    // waits for its render, as while processing is on.
    const uint64_t blocks = engine_.renderedBlocks();
    const bool rendered = blocks != blocksSeen_;
    blocksSeen_ = blocks;
    if (rendered || processing_.load(std::memory_order_relaxed) || !engine_.tryAcquire()) return false;
    engine_.applyCommands();
    engine_.release();
    freeReturned();
    return true;
}

void EngineControl::resetPart(int part) {
    if (part < 0 || part >= kNumParts) return;
    std::lock_guard<std::mutex> lock(mutex_);
    serviceLocked();
    EngineCommand command;
    command.kind = EngineCommand::ResetPart;
    command.part = static_cast<uint8_t>(part);
    push(command);
}

void EngineControl::setSampleRate(float rate) {
    if (!(rate >= 1.0f) || !std::isfinite(rate)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    serviceLocked();
    dsp_->setSampleRate(rate);
    sampleRate_.store(rate, std::memory_order_relaxed);
    EngineCommand command;
    command.kind = EngineCommand::SetSampleRate;
    command.value = rate;
    push(command);
    // Hosts set the rate while suspended: with nothing rendering, the rate goes in here and the
    // effects build their tables for it now rather than in the first block that uses them.
    if (processing_.load(std::memory_order_relaxed) || !engine_.tryAcquire()) return;
    engine_.applyCommands();
    engine_.prepareEffectRates();
    engine_.release();
    freeReturned();
}

void EngineControl::service() {
    std::lock_guard<std::mutex> lock(mutex_);
    serviceLocked();
}

float EngineControl::sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

void EngineControl::setProcessing(bool on) { processing_.store(on, std::memory_order_relaxed); }

void EngineControl::startProcessing() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing renders before the resume returns: a render that holds the engine anyway does it all.
    if (engine_.tryAcquire()) {
        engine_.applyCommands();
        engine_.release();
    }
    serviceLocked();
    engine_.makeWantedVoices();
    if (engine_.tryAcquire()) {
        engine_.applyCommands();
        engine_.prepareFirstBlocks(static_cast<uint32_t>(blockSize_.load(std::memory_order_relaxed)));
        engine_.release();
    }
    freeReturned();
    processing_.store(true, std::memory_order_relaxed);
}

void EngineControl::setBlockSize(int32_t frames) {
    blockSize_.store(std::clamp<int32_t>(frames, 1, kEffectBlockLimit), std::memory_order_relaxed);
}

// --- the audio thread ------------------------------------------------------------------

void EngineControl::setParameterNow(int part, int index, float value, uint32_t offset) {
    if (engine_.tryAcquire()) {
        engine_.applyCommands();
        engine_.applyDeferred();
        engine_.setParameterAt(part, index, value, offset);
        engine_.release();
        return;
    }
    EngineCommand command;
    command.kind = EngineCommand::SetParameter;
    command.part = static_cast<uint8_t>(std::clamp(part, 0, kNumParts));
    command.index = static_cast<int16_t>(std::clamp(index, -1, 32767));
    command.value = value;
    if (part >= 0) engine_.defer(command);
}

void EngineControl::setPartProgramNow(int part, const float* values, uint32_t offset) {
    if (part < 0 || part >= kNumParts || !values) return;
    if (engine_.tryAcquire()) {
        engine_.applyCommands();
        engine_.applyDeferred();
        engine_.loadPartProgram(part, values, offset);
        engine_.release();
        return;
    }
    stageValues(part, values, [this](const EngineCommand& store) { engine_.defer(store); });
    EngineCommand command;
    command.kind = EngineCommand::LoadProgram;
    command.part = static_cast<uint8_t>(part);
    command.index = static_cast<int16_t>(std::min<uint32_t>(offset, INT16_MAX));
    engine_.defer(command);
}

void EngineControl::setPartBytesNow(int part, const uint8_t* bytes, uint32_t offset) {
    if (part < 0 || part >= kNumParts || !bytes) return;
    if (engine_.tryAcquire()) {
        engine_.applyCommands();
        engine_.applyDeferred();
        engine_.loadPartBytes(part, bytes, offset);
        engine_.release();
        return;
    }
    float values[kPartParameterCount];  // byte / 128 quantises to the byte again
    SynthEngine::valuesOfBytes(bytes, values);
    setPartProgramNow(part, values, offset);
}

void EngineControl::resetPartNow(int part) {
    if (part < 0 || part >= kNumParts) return;
    if (engine_.tryAcquire()) {
        engine_.applyCommands();
        engine_.applyDeferred();
        engine_.resetPart(part);
        engine_.release();
        return;
    }
    EngineCommand command;
    command.kind = EngineCommand::ResetPart;
    command.part = static_cast<uint8_t>(part);
    engine_.defer(command);
}

void EngineControl::setSlotValuesNow(int part, int slot, const float* values, uint32_t offset) {
    if (part < 0 || part >= kNumParts || slot < 0 || slot >= SynthEngine::kSlotCount || !values) return;
    if (engine_.tryAcquire()) {
        engine_.applyCommands();
        engine_.applyDeferred();
        engine_.setSlotValuesAt(part, slot, values, offset);
        engine_.release();
        return;
    }
    EngineCommand command;
    command.kind = EngineCommand::SetParameter;
    command.part = static_cast<uint8_t>(part);
    for (int k = 0; k < EffectValue::Count; ++k) {
        command.index = static_cast<int16_t>(kTypeRows[slot] + k);
        command.value = values[k];
        engine_.defer(command);
    }
}
