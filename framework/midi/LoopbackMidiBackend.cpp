/*
 * Simulates a MIDI system in memory, with port handles that are the device number plus one. Sends
 * are logged, and with loop-through also queued as input; long sends wait in a queue until pump or
 * resetOutput reports them done. pump plays the MIDI thread: it delivers queued input to started
 * ports, then completes long messages. One mutex guards the queues, the log and the listeners, and
 * it is released before a callback runs, since a callback may call back into this class. Callbacks
 * run inside a gate pass, which a close waits out after it has removed the port.
 */
#include "framework/midi/LoopbackMidiBackend.h"

#include <algorithm>
#include <iterator>

// listeners_ is sized from the members, not from the parameters, which have been moved from; this
// relies on inputs_ and outputs_ being declared before listeners_.
LoopbackMidiBackend::LoopbackMidiBackend(std::vector<Device> inputs, std::vector<Device> outputs, bool loopThrough,
                                         std::shared_ptr<Tally> tally)
    : inputs_(std::move(inputs)),
      outputs_(std::move(outputs)),
      loopThrough_(loopThrough),
      tally_(tally ? std::move(tally) : std::make_shared<Tally>()),
      listeners_(inputs_.size(), outputs_.size()) {}

LoopbackMidiBackend::~LoopbackMidiBackend() {
    tally_->destroyed.store(true);
}

// ---- the test's side ----

void LoopbackMidiBackend::queueIncoming(Incoming incoming) {
    std::lock_guard<std::mutex> lock(mutex_);
    incoming_.push_back(std::move(incoming));
}

void LoopbackMidiBackend::injectShort(uint32_t device, uint32_t packed, uint32_t timeMs) {
    queueIncoming({device, false, packed, {}, timeMs});
}

void LoopbackMidiBackend::injectLong(uint32_t device, std::vector<uint8_t> bytes, uint32_t timeMs) {
    queueIncoming({device, true, 0, std::move(bytes), timeMs});
}

void LoopbackMidiBackend::refuseCloses(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    closeRefusals_ = n;
}

// Uses up one refusal from a count shared by inputs and outputs. It locks mutex_ itself, so the
// closes call it before taking that lock; one thread cannot lock a std::mutex twice.
bool LoopbackMidiBackend::takeCloseRefusal() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closeRefusals_ <= 0) return false;
    --closeRefusals_;
    return true;
}

std::vector<LoopbackMidiBackend::Sent> LoopbackMidiBackend::sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::size_t LoopbackMidiBackend::queuedLongCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_.size();
}

// The pass is taken before the port is looked at, so that a close that has waited for
// the gate is never followed by a notice for its port.
void LoopbackMidiBackend::finish(MidiHeader* header) {
    MidiOutputCallback callback = nullptr;
    void* instance = nullptr;
    MidiOutputListener* listener = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listener = listeners_.output(header->port);
        if (listener != nullptr) {
            callback = listener->callback.load();
            instance = listener->instance.load();
        }
    }
    // Called without the lock, because the callback may send again and sendLong takes mutex_. The
    // header is not touched afterwards, since its owner may reuse it once the notice is given.
    MidiPortListeners::notifyDone(header, callback, instance);
    std::lock_guard<std::mutex> lock(mutex_);
    // Counting down only after the callback has returned makes closeOutput answer StillPlaying
    // until then, which keeps the port from being closed during the unlocked stretch above.
    if (listener != nullptr) listener->queued.fetch_sub(1);
}

std::size_t LoopbackMidiBackend::pump(std::size_t maxDone) {
    std::size_t delivered = 0;
    std::deque<Incoming> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the whole queue at once lets the callbacks run unlocked; input that a callback
        // loops back waits for the next pump.
        batch.swap(incoming_);
    }
    for (const Incoming& item : batch) {
        CallbackGate::Pass pass(listeners_.gate());
        MidiInputCallback callback = nullptr;
        void* instance = nullptr;
        const MidiPort handle = item.device + 1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const MidiInputListener* listener = listeners_.input(handle);
            // The state is read at delivery, not at injection: data injected before startInput
            // still arrives if the start comes before the pump. Otherwise the item is dropped,
            // neither requeued nor counted.
            if (listener == nullptr || !listener->started.load()) continue;
            callback = listener->callback.load();
            instance = listener->instance.load();
        }
        if (item.isLong) {
            callback(handle, MidiInputNotice::LongData, instance, 0, item.bytes.data(),
                     static_cast<uint32_t>(item.bytes.size()), item.timeMs);
        } else {
            callback(handle, MidiInputNotice::Data, instance, item.packed, nullptr, 0, item.timeMs);
        }
        ++delivered;
    }
    // maxDone limits these reports, not the input above. With three messages queued, pump(2)
    // reports the two oldest and leaves the third. The queue is read again each round, so a
    // message sent by a callback can be completed in the same call.
    for (std::size_t n = 0; n < maxDone; ++n) {
        CallbackGate::Pass pass(listeners_.gate());
        MidiHeader* header = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queued_.empty()) break;
            header = queued_.front();
            queued_.pop_front();
        }
        finish(header);
        ++delivered;
    }
    return delivered;
}

// ---- MidiBackend ----

uint32_t LoopbackMidiBackend::inputCount() {
    return static_cast<uint32_t>(inputs_.size());
}

uint32_t LoopbackMidiBackend::outputCount() {
    return static_cast<uint32_t>(outputs_.size());
}

bool LoopbackMidiBackend::inputCaps(uint32_t device, MidiDeviceCaps& caps) {
    if (device >= inputs_.size() || inputs_[device].capsFail) return false;
    caps.name = inputs_[device].name;
    caps.isMapper = inputs_[device].isMapper;
    return true;
}

bool LoopbackMidiBackend::outputCaps(uint32_t device, MidiDeviceCaps& caps) {
    if (device >= outputs_.size() || outputs_[device].capsFail) return false;
    caps.name = outputs_[device].name;
    caps.isMapper = outputs_[device].isMapper;
    return true;
}

MidiResult LoopbackMidiBackend::openInput(uint32_t device, MidiInputCallback callback, void* instance,
                                          MidiPort& port) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device >= inputs_.size()) return MidiResult::BadDevice;
    // One lock covers both the test and the open, so two callers cannot both get the device.
    if (inputs_[device].allocated || listeners_.input(device + 1) != nullptr) return MidiResult::Allocated;
    listeners_.openInput(device + 1, callback, instance);
    port = device + 1;
    tally_->openInputs.fetch_add(1);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::startInput(MidiPort port) {
    std::lock_guard<std::mutex> lock(mutex_);
    return listeners_.startInput(port);
}

MidiResult LoopbackMidiBackend::stopInput(MidiPort port) {
    std::lock_guard<std::mutex> lock(mutex_);
    return listeners_.stopInput(port);
}

// Counts the call and checks the port; input already queued stays queued.
MidiResult LoopbackMidiBackend::resetInput(MidiPort port) {
    tally_->resetCalls.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex_);
    return listeners_.input(port) == nullptr ? MidiResult::BadDevice : MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::closeInput(MidiPort port) {
    tally_->closeCalls.fetch_add(1);
    // Taken before anything is changed, so a refused close leaves the port open and can be tried
    // again.
    if (takeCloseRefusal()) return MidiResult::StillPlaying;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listeners_.input(port) == nullptr) return MidiResult::BadDevice;
        listeners_.closeInput(port);
    }
    // The wait has to come after mutex_ is released: pump takes mutex_ while holding its pass, so
    // waiting under the lock would deadlock.
    listeners_.waitForNotices();
    tally_->openInputs.fetch_sub(1);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::openOutput(uint32_t device, MidiOutputCallback callback, void* instance,
                                           MidiPort& port) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device >= outputs_.size()) return MidiResult::BadDevice;
    if (outputs_[device].allocated || listeners_.output(device + 1) != nullptr) return MidiResult::Allocated;
    listeners_.openOutput(device + 1, callback, instance);
    port = device + 1;
    tally_->openOutputs.fetch_add(1);
    return MidiResult::Ok;
}

// The port's headers stay counted as in flight until finish has reported them.
MidiResult LoopbackMidiBackend::resetOutput(MidiPort port) {
    tally_->resetCalls.fetch_add(1);
    std::vector<MidiHeader*> pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listeners_.output(port) == nullptr) return MidiResult::BadDevice;
        auto mine = [port](MidiHeader* header) { return header->port == port; };
        // Headers of other ports keep their order in the queue. One that pump has already taken is
        // not found here and still counts as in flight, so a close right after may answer
        // StillPlaying.
        std::copy_if(queued_.begin(), queued_.end(), std::back_inserter(pending), mine);
        std::erase_if(queued_, mine);
    }
    for (MidiHeader* header : pending) {
        CallbackGate::Pass pass(listeners_.gate());
        finish(header);
    }
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::closeOutput(MidiPort port) {
    tally_->closeCalls.fetch_add(1);
    if (takeCloseRefusal()) return MidiResult::StillPlaying;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const MidiOutputListener* listener = listeners_.output(port);
        if (listener == nullptr) return MidiResult::BadDevice;
        // Long messages not yet reported block the close; the caller runs resetOutput, or lets
        // pump finish them, and tries again.
        if (listener->queued.load() != 0) return MidiResult::StillPlaying;
        listeners_.closeOutput(port);
    }
    listeners_.waitForNotices();
    tally_->openOutputs.fetch_sub(1);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::sendShort(MidiPort port, uint32_t packed) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (listeners_.output(port) == nullptr) return MidiResult::BadDevice;
    sent_.push_back({port - 1, false, packed, {}});
    // Looped input carries time 0 and needs an input with the same device number; without one the
    // message is just logged.
    if (loopThrough_ && port - 1 < inputs_.size()) incoming_.push_back({port - 1, false, packed, {}, 0});
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::prepareHeader(MidiPort port, MidiHeader* header) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (listeners_.output(port) == nullptr || header == nullptr) return MidiResult::BadDevice;
    header->flags.store(MidiHeader::kPrepared);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::unprepareHeader(MidiPort, MidiHeader* header) {
    const MidiResult result = MidiPortListeners::unpreparable(header);
    // kPrepared is cleared only when the check answers Ok; the port plays no part.
    if (result == MidiResult::Ok) header->flags.fetch_and(~MidiHeader::kPrepared);
    return result;
}

MidiResult LoopbackMidiBackend::sendLong(MidiPort port, MidiHeader* header) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (listeners_.output(port) == nullptr || header == nullptr) return MidiResult::BadDevice;
    if (const MidiResult result = MidiPortListeners::sendable(*header); result != MidiResult::Ok) return result;
    // The bytes are copied now for the log and the looped input, but the header is queued by
    // pointer and must stay alive until its Done notice. The loop-through copy has to come before
    // the move into sent_, which gives the bytes away.
    std::vector<uint8_t> bytes(header->data, header->data + header->bytesRecorded);
    if (loopThrough_ && port - 1 < inputs_.size()) incoming_.push_back({port - 1, true, 0, bytes, 0});
    sent_.push_back({port - 1, true, 0, std::move(bytes)});
    listeners_.queue(port, header);
    queued_.push_back(header);
    return MidiResult::Ok;
}
