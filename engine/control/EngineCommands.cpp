// The render's side of the hand-over: changes queued by other threads are applied between two
// blocks, effect objects built elsewhere are taken in, and replaced objects go back to be freed
// where freeing is allowed.
#include <algorithm>
#include <cstring>

#include "engine/control/SynthEngine.h"

namespace {

float saneStoredValue(float value) {
    if (!(value >= 0.0f)) return 0.0f;
    return std::min(value, 1.0f);
}

}  // namespace

void SynthEngine::applyCommands() {
    for (int32_t i = 0; i < heldCount_;) {
        if (!returns_.push(held_[i])) break;
        held_[i] = held_[--heldCount_];
    }
    EngineCommand command;
    while (commands_->pop(command)) applyCommand(command, kQueued);
}

void SynthEngine::applyDeferred() {
    for (int32_t i = 0; i < deferredCount_; ++i) applyCommand(deferred_.data()[i], kDeferred);
    deferredCount_ = 0;
}

void SynthEngine::defer(const EngineCommand& command) {
    if (deferredCount_ < kDeferredSize) deferred_.data()[deferredCount_++] = command;
}

void SynthEngine::applyCommand(const EngineCommand& command, CommandSource source) {
    const int part = command.part;
    offered_[0] = command.effects[0];
    offered_[1] = command.effects[1];
    switch (command.kind) {
    case EngineCommand::StoreValue:
        if (part < kNumParts && command.index >= 0 && command.index < kPartParameterCount) {
            if (switches_[part].pending)
                storeWhileLoading(part, command.index, command.value);
            else {
                partValues_[part][command.index] = saneStoredValue(command.value);
                partValuesExact_[part] = false;
            }
            valuesChanged(part);  // sounding voices keep terms worked out from the values
        }
        break;
    case EngineCommand::StageValues:
        for (int i = 0; i < command.count && i < EngineCommand::kValuesPerCommand; ++i) {
            const int row = command.index + i;
            if (part < kNumParts && row >= 0 && row < kPartParameterCount)
                incomingBytes_[source][part][row] = quantisedByte(command.values[i]);
        }
        break;
    case EngineCommand::SetParameter:
        setParameter(part, command.index, command.value);
        break;
    case EngineCommand::LoadProgram:
        if (part >= kNumParts) break;
        if (command.prepared) {  // the whole program: its bytes come with its take-over
            // A copy, so the buffer goes back at once whether or not the load ever takes over.
            stagedTakeOver_[part] = *command.prepared;
            stagedTakeOverSet_[part] = true;
            const auto buffer = command.prepared - preparedBuffers_[part];
            if (buffer >= 0 && buffer < kPreparedBuffers) preparedSent_[part][buffer].store(false, std::memory_order_release);
            std::memcpy(incomingBytes_[source][part], stagedTakeOver_[part].bytes, kPartParameterCount);
        }
        loadPartBytes(part, incomingBytes_[source][part], static_cast<uint32_t>(std::max<int16_t>(command.index, 0)));
        break;
    case EngineCommand::ResetPart:
        resetPart(part);
        break;
    case EngineCommand::SetSampleRate:
        setSampleRate(command.value);
        break;
    case EngineCommand::OfferSpare:
        break;
    }
    // What the change did not need becomes a spare of its slot, or goes back.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (offered_[slot].object) keepOrReturn(part, slot, offered_[slot], command.kind != EngineCommand::OfferSpare);
        offered_[slot] = PreparedEffect();
    }
}

// A fresh object replaces a used spare of its kind; one more than the slot can keep goes back.
// An object built for a change (a program load that waits for its fade) replaces an unused spare
// too: its memory has been brought in for the slot, the spare's has not.
void SynthEngine::keepOrReturn(int part, int slot, PreparedEffect offered, bool forChange) {
    if (part >= kNumParts || offered.kind < 0 || offered.kind >= EffectKind::Allocated) {
        giveBack(offered.object);
        return;
    }
    EffectSlot& s = slots_[part][slot];
    cp1fx*& spare = s.spares[offered.kind];
    if (spare && !s.spareDirty[offered.kind] && !forChange) {
        giveBack(offered.object);
        return;
    }
    if (spare) giveBack(spare);
    spare = offered.object;
    s.spareDirty[offered.kind] = false;
}

// A replaced object stays with its slot as the spare of its kind while that place is free, so a
// later switch on this thread finds one without allocating; otherwise it goes back.
void SynthEngine::retire(int part, int slot, cp1fx* object, int32_t kind) {
    if (kind < 0 || kind >= EffectKind::Allocated) return;  // pass-through and reverb stay
    EffectSlot& s = slots_[part][slot];
    if (s.spares[kind]) {
        giveBack(object);
        return;
    }
    s.spares[kind] = object;
    s.spareDirty[kind] = true;
    dirtySpares_[part][slot][kind].fetch_add(1, std::memory_order_release);
}

void SynthEngine::giveBack(cp1fx* object) {
    if (!object) return;
    for (auto& part : takenSpares_)
        for (std::atomic<cp1fx*>& taken : part) {
            cp1fx* expected = object;
            taken.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
        }
    if (returns_.push(object)) return;
    // The queue fills only when no other thread has taken anything back for thousands of
    // switches; beyond this list an object stays allocated, since the render must not free it.
    if (heldCount_ < static_cast<int32_t>(std::size(held_))) held_[heldCount_++] = object;
}

cp1fx* SynthEngine::takeHeldObject() {
    return heldCount_ > 0 ? held_[--heldCount_] : nullptr;
}
