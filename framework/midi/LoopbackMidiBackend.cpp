#include "framework/midi/LoopbackMidiBackend.h"

#include <algorithm>
#include <iterator>

LoopbackMidiBackend::LoopbackMidiBackend(std::vector<Device> inputs, std::vector<Device> outputs, bool loopThrough,
                                         std::shared_ptr<Tally> tally)
    : inputs_(std::move(inputs)),
      outputs_(std::move(outputs)),
      loopThrough_(loopThrough),
      tally_(tally ? std::move(tally) : std::make_shared<Tally>()),
      inPorts_(inputs_.size()),
      outPorts_(outputs_.size()) {}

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
    const MidiPort port = header->port;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const OutPort& entry = outPorts_[port - 1];
        if (entry.open) {
            callback = entry.callback;
            instance = entry.instance;
        }
    }
    header->flags.store(MidiHeader::kPrepared | MidiHeader::kDone);
    if (callback != nullptr) callback(port, MidiOutputNotice::Done, instance, header);
    std::lock_guard<std::mutex> lock(mutex_);
    --outPorts_[port - 1].finishing;
}

std::size_t LoopbackMidiBackend::pump(std::size_t maxDone) {
    std::size_t delivered = 0;
    std::deque<Incoming> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(incoming_);
    }
    for (const Incoming& item : batch) {
        CallbackGate::Pass pass(gate_);
        MidiInputCallback callback = nullptr;
        void* instance = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (item.device >= inPorts_.size()) continue;
            const InPort& port = inPorts_[item.device];
            if (!port.open || !port.started) continue;
            callback = port.callback;
            instance = port.instance;
        }
        const MidiPort handle = item.device + 1;
        if (item.isLong) {
            callback(handle, MidiInputNotice::LongData, instance, 0, item.bytes.data(),
                     static_cast<uint32_t>(item.bytes.size()), item.timeMs);
        } else {
            callback(handle, MidiInputNotice::Data, instance, item.packed, nullptr, 0, item.timeMs);
        }
        ++delivered;
    }
    for (std::size_t n = 0; n < maxDone; ++n) {
        CallbackGate::Pass pass(gate_);
        MidiHeader* header = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queued_.empty()) break;
            header = queued_.front();
            queued_.pop_front();
            ++outPorts_[header->port - 1].finishing;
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
    InPort& entry = inPorts_[device];
    if (inputs_[device].allocated || entry.open) return MidiResult::Allocated;
    entry = InPort{true, false, callback, instance};
    port = device + 1;
    tally_->openInputs.fetch_add(1);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::startInput(MidiPort port) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (port == kNoMidiPort || port > inPorts_.size() || !inPorts_[port - 1].open) return MidiResult::BadDevice;
    inPorts_[port - 1].started = true;
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::stopInput(MidiPort port) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (port == kNoMidiPort || port > inPorts_.size() || !inPorts_[port - 1].open) return MidiResult::BadDevice;
    inPorts_[port - 1].started = false;
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::resetInput(MidiPort port) {
    tally_->resetCalls.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex_);
    if (port == kNoMidiPort || port > inPorts_.size() || !inPorts_[port - 1].open) return MidiResult::BadDevice;
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::closeInput(MidiPort port) {
    tally_->closeCalls.fetch_add(1);
    if (takeCloseRefusal()) return MidiResult::StillPlaying;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (port == kNoMidiPort || port > inPorts_.size() || !inPorts_[port - 1].open) return MidiResult::BadDevice;
        inPorts_[port - 1] = InPort{};
    }
    if (!CallbackGate::insidePass()) gate_.waitForCallbacks();
    tally_->openInputs.fetch_sub(1);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::openOutput(uint32_t device, MidiOutputCallback callback, void* instance,
                                           MidiPort& port) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device >= outputs_.size()) return MidiResult::BadDevice;
    OutPort& entry = outPorts_[device];
    if (outputs_[device].allocated || entry.open) return MidiResult::Allocated;
    entry = OutPort{true, callback, instance};
    port = device + 1;
    tally_->openOutputs.fetch_add(1);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::resetOutput(MidiPort port) {
    tally_->resetCalls.fetch_add(1);
    std::vector<MidiHeader*> pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (port == kNoMidiPort || port > outPorts_.size() || !outPorts_[port - 1].open) return MidiResult::BadDevice;
        auto mine = [port](MidiHeader* header) { return header->port == port; };
        std::copy_if(queued_.begin(), queued_.end(), std::back_inserter(pending), mine);
        std::erase_if(queued_, mine);
        outPorts_[port - 1].finishing += static_cast<int>(pending.size());
    }
    for (MidiHeader* header : pending) {
        CallbackGate::Pass pass(gate_);
        finish(header);
    }
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::closeOutput(MidiPort port) {
    tally_->closeCalls.fetch_add(1);
    if (takeCloseRefusal()) return MidiResult::StillPlaying;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (port == kNoMidiPort || port > outPorts_.size() || !outPorts_[port - 1].open) return MidiResult::BadDevice;
        if (outPorts_[port - 1].finishing != 0) return MidiResult::StillPlaying;
        for (MidiHeader* header : queued_) {
            if (header->port == port) return MidiResult::StillPlaying;
        }
        outPorts_[port - 1] = OutPort{};
    }
    if (!CallbackGate::insidePass()) gate_.waitForCallbacks();
    tally_->openOutputs.fetch_sub(1);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::sendShort(MidiPort port, uint32_t packed) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (port == kNoMidiPort || port > outPorts_.size() || !outPorts_[port - 1].open) return MidiResult::BadDevice;
    sent_.push_back({port - 1, false, packed, {}});
    if (loopThrough_ && port - 1 < inPorts_.size()) incoming_.push_back({port - 1, false, packed, {}, 0});
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::prepareHeader(MidiPort port, MidiHeader* header) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (port == kNoMidiPort || port > outPorts_.size() || !outPorts_[port - 1].open || header == nullptr) {
        return MidiResult::BadDevice;
    }
    header->flags.store(MidiHeader::kPrepared);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::unprepareHeader(MidiPort, MidiHeader* header) {
    if (header == nullptr) return MidiResult::BadDevice;
    if ((header->flags.load() & MidiHeader::kQueued) != 0) return MidiResult::StillPlaying;
    header->flags.fetch_and(~MidiHeader::kPrepared);
    return MidiResult::Ok;
}

MidiResult LoopbackMidiBackend::sendLong(MidiPort port, MidiHeader* header) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (port == kNoMidiPort || port > outPorts_.size() || !outPorts_[port - 1].open || header == nullptr) {
        return MidiResult::BadDevice;
    }
    const uint32_t flags = header->flags.load();
    if ((flags & MidiHeader::kPrepared) == 0) return MidiResult::NotPrepared;
    if ((flags & MidiHeader::kQueued) != 0) return MidiResult::StillPlaying;
    std::vector<uint8_t> bytes(header->data, header->data + header->bytesRecorded);
    if (loopThrough_ && port - 1 < inPorts_.size()) incoming_.push_back({port - 1, true, 0, bytes, 0});
    sent_.push_back({port - 1, true, 0, std::move(bytes)});
    header->port = port;
    header->flags.store(MidiHeader::kPrepared | MidiHeader::kQueued);
    queued_.push_back(header);
    return MidiResult::Ok;
}
