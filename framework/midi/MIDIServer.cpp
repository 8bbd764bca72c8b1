/*
 * Shares one MIDI server among the listeners of a process: the first CMIDIListener creates it and
 * the last one to go normally deletes it. The server opens the backend's devices, keeps long
 * outgoing messages in a ring of records until they are reported done, and parses incoming bytes
 * into messages for the attached listeners. Notifications run inside a gate pass and read a
 * published copy of the listener list instead of locking; removing a listener publishes a new
 * list, then waits for passes already begun. Opening an input does not start it; startInput does.
 */
#include "framework/midi/MIDIServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "framework/midi/SystemMidiBackend.h"

namespace {

std::mutex gServerMutex;  // creation and deletion of the server; never on the MIDI thread's path
CMIDIServerInterface* gServer = nullptr;
// Counts constructed listeners, attached or not.
int gListenerCount = 0;
// Read when a server is created, so a new factory has no effect on one already running.
CMIDIServerInterface::BackendFactory gFactory;

void appendByte(MIDIInRecord& record, uint8_t byte) {
    // A byte that does not fit sets the flag instead of being stored; parseInput then drops the
    // message at its F7.
    if (record.count < kMIDISysExCapacity) {
        record.bytes[record.count++] = byte;
    } else {
        record.overflowed = true;
    }
}

}  // namespace

CMIDIServerInterface::CMIDIServerInterface(std::unique_ptr<MidiBackend> backend)
    : backend_(std::move(backend)),
      outRing_(std::make_unique<MIDIOutRecord[]>(kMIDIRingSize)),
      inRing_(std::make_unique<MIDIInRecord[]>(kMIDIRingSize)) {
    // The empty list goes in before a port is opened, because notifications dereference this
    // pointer without a null test.
    listenerView_.store(new ListenerList());
    const uint32_t inputs = backend_->inputCount();
    for (uint32_t device = 0; device < inputs; ++device) openInput(device);
    const uint32_t outputs = backend_->outputCount();
    for (uint32_t device = 0; device < outputs; ++device) openOutput(device);
}

CMIDIServerInterface::~CMIDIServerInterface() {
    CMIDIServerInterface::closeAllInputs();
    CMIDIServerInterface::closeAllOutputs();
    // Joins the MIDI thread: after this no callback can reach the rings or port records.
    backend_.reset();
    delete listenerView_.load();
}

void CMIDIServerInterface::setBackendFactory(BackendFactory factory) {
    std::lock_guard<std::mutex> lock(gServerMutex);
    gFactory = std::move(factory);
}

// ---- listeners ----

// Called with listenersMutex_ held: the MIDI thread switches to the new list at its next
// notification; the old one is kept until no notification can still be reading it.
void CMIDIServerInterface::publishListeners(std::unique_lock<std::mutex>&) {
    // The list is copied rather than edited, so a notification in progress walks either the old
    // list or the new one, never a half-changed one.
    auto* view = new ListenerList(listeners_);
    const ListenerList* old = listenerView_.exchange(view);
    // The old list takes the current number and the count moves on: with retireCount_ at 4 it
    // becomes entry 4, removeListener reads 5 as its mark, and reclaimRetired(5) frees entries up
    // to 4.
    retired_.emplace_back(retireCount_++, std::unique_ptr<const ListenerList>(old));
}

void CMIDIServerInterface::reclaimRetired(uint64_t upTo) {
    std::lock_guard<std::mutex> lock(listenersMutex_);
    // Lists retired by another thread after the mark was read are numbered upTo or higher and
    // stay, because the caller's wait may not cover their readers.
    std::erase_if(retired_, [upTo](const auto& entry) { return entry.first < upTo; });
}

void CMIDIServerInterface::addListener(CMIDIListener* listener) {
    if (listener == nullptr) return;
    std::unique_lock<std::mutex> lock(listenersMutex_);
    // A second add is ignored, so a listener hears each message once. Adding does not wait; the
    // replaced list is freed by a later removal or with the server.
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
    publishListeners(lock);
}

void CMIDIServerInterface::removeListener(CMIDIListener* listener) {
    uint64_t mark;
    {
        std::unique_lock<std::mutex> lock(listenersMutex_);
        auto it = std::find(listeners_.begin(), listeners_.end(), listener);
        if (it == listeners_.end()) return;
        listeners_.erase(it);
        // Published before the wait below, so that notifications starting from now on no longer
        // find the listener and the wait has only earlier ones to cover.
        publishListeners(lock);
        mark = retireCount_;
    }
    // Its system-exclusive messages still in flight finish without telling it.
    for (uint32_t i = 0; i < kMIDIRingSize; ++i) {
        // Set again each round, because a failed exchange overwrites expected with the pointer it
        // found. A callback that has already loaded the listener is inside a pass, which the wait
        // below covers.
        CMIDIListener* expected = listener;
        outRing_[i].listener.compare_exchange_strong(expected, nullptr);
    }
    // From inside a notification the wait would wait for itself; the old lists then stay
    // until a later removal or the server's end.
    if (!CallbackGate::insidePass()) {
        // listenersMutex_ is free by now: a notification that adds or removes a listener needs it,
        // and waiting with it held would deadlock.
        gate_.waitForCallbacks();
        reclaimRetired(mark);
    }
}

// ---- device lists ----

uint32_t CMIDIServerInterface::getInputCount() {
    return backend_->inputCount();
}

std::string CMIDIServerInterface::getInputName(uint32_t device) {
    MidiDeviceCaps caps;
    if (device >= backend_->inputCount() || !backend_->inputCaps(device, caps)) return {};
    return caps.name;
}

uint32_t CMIDIServerInterface::findInput(const std::string& name) {
    const uint32_t count = getInputCount();
    for (uint32_t device = 0; device < count; ++device) {
        if (getInputName(device) == name) return device;
    }
    // The device count means not found; of several devices with the same name the lowest number
    // wins.
    return count;
}

uint32_t CMIDIServerInterface::getOutputCount() {
    return backend_->outputCount();
}

std::string CMIDIServerInterface::getOutputName(uint32_t device) {
    MidiDeviceCaps caps;
    if (device >= backend_->outputCount() || !backend_->outputCaps(device, caps)) return {};
    return caps.name;
}

uint32_t CMIDIServerInterface::findOutput(const std::string& name) {
    const uint32_t count = getOutputCount();
    for (uint32_t device = 0; device < count; ++device) {
        if (getOutputName(device) == name) return device;
    }
    return count;
}

// ---- ports ----

// Ports already open stay as they are, so that none is left open outside the tables.
void CMIDIServerInterface::openAllInputs() {
    const uint32_t count = backend_->inputCount();
    for (uint32_t device = 0; device < count; ++device) openInput(device);
}

void CMIDIServerInterface::closeAllInputs() {
    // closeInput erases from inputs_, so the numbers are gathered first instead of walking the map
    // while it changes.
    std::vector<uint32_t> devices;
    for (const auto& entry : inputs_) devices.push_back(entry.first);
    for (uint32_t device : devices) closeInput(device);
}

void CMIDIServerInterface::openAllOutputs() {
    const uint32_t count = backend_->outputCount();
    for (uint32_t device = 0; device < count; ++device) openOutput(device);
}

void CMIDIServerInterface::closeAllOutputs() {
    std::vector<uint32_t> devices;
    for (const auto& entry : outputs_) devices.push_back(entry.first);
    for (uint32_t device : devices) closeOutput(device);
}

bool CMIDIServerInterface::openInput(uint32_t device) {
    if (inputs_.count(device) != 0) return true;
    MidiDeviceCaps caps;
    if (!backend_->inputCaps(device, caps)) return false;
    auto record = std::make_unique<InputPort>();
    record->server = this;
    record->device = device;
    MidiPort port = kNoMidiPort;
    // Set before the backend is given the record, because inputCallback drops data while it is
    // false.
    record->open.store(true);
    switch (backend_->openInput(device, &CMIDIServerInterface::inputCallback, record.get(), port)) {
        case MidiResult::Ok:
            record->port = port;
            // The table holds a plain pointer and inputRecords_ owns the record. closeInput
            // removes just the table entry, so the record stays valid as the instance of a late
            // callback.
            inputs_[device] = record.get();
            inputRecords_.push_back(std::move(record));
            return true;
        // True does not mean usable here: the device gets no table entry, so startInput on it
        // returns false.
        case MidiResult::Allocated:  // held by another program: nothing to close later
            return true;
        default:
            return false;
    }
}

bool CMIDIServerInterface::openOutput(uint32_t device) {
    if (outputs_.count(device) != 0) return true;
    MidiDeviceCaps caps;
    if (!backend_->outputCaps(device, caps) || caps.isMapper) return false;
    auto record = std::make_unique<OutputPort>();
    record->server = this;
    record->device = device;
    MidiPort port = kNoMidiPort;
    switch (backend_->openOutput(device, &CMIDIServerInterface::outputCallback, record.get(), port)) {
        case MidiResult::Ok:
            record->port = port;
            outputs_[device] = record.get();
            outputRecords_.push_back(std::move(record));
            return true;
        case MidiResult::Allocated:
            return true;
        default:
            return false;
    }
}

bool CMIDIServerInterface::closeInputPort(InputPort& entry) {
    // Cleared before the stop, so that data arriving during the close is ignored.
    entry.open.store(false);
    backend_->stopInput(entry.port);
    for (int attempt = 1;; ++attempt) {
        MidiResult result = backend_->closeInput(entry.port);
        // Any answer but StillPlaying counts as closed. Otherwise the port is reset, given 10 ms
        // and tried again, up to kCloseAttempts tries in all; the last failure skips the reset.
        if (result != MidiResult::StillPlaying) return true;
        if (attempt >= kCloseAttempts) break;
        backend_->resetInput(entry.port);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    entry.open.store(true);
    return false;
}

bool CMIDIServerInterface::closeOutputPort(OutputPort& entry) {
    for (int attempt = 1;; ++attempt) {
        MidiResult result = backend_->closeOutput(entry.port);
        if (result != MidiResult::StillPlaying) return true;
        if (attempt >= kCloseAttempts) return false;
        // The reset is there to hand back messages in flight: their Done notices reach
        // outputCallback, which frees the ring records, and the next attempt can then succeed.
        backend_->resetOutput(entry.port);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A port that will not close stays in the table, still open.
bool CMIDIServerInterface::closeInput(uint32_t device) {
    auto it = inputs_.find(device);
    if (it == inputs_.end()) return true;
    if (!closeInputPort(*it->second)) return false;
    inputs_.erase(it);
    return true;
}

bool CMIDIServerInterface::closeOutput(uint32_t device) {
    auto it = outputs_.find(device);
    if (it == outputs_.end()) return true;
    if (!closeOutputPort(*it->second)) return false;
    outputs_.erase(it);
    return true;
}

bool CMIDIServerInterface::startInput(uint32_t device) {
    auto it = inputs_.find(device);
    return it != inputs_.end() && backend_->startInput(it->second->port) == MidiResult::Ok;
}

bool CMIDIServerInterface::stopInput(uint32_t device) {
    auto it = inputs_.find(device);
    return it != inputs_.end() && backend_->stopInput(it->second->port) == MidiResult::Ok;
}

// ---- sending ----

MidiPort CMIDIServerInterface::outputPortFor(uint32_t device) const {
    auto it = outputs_.find(device);
    return it == outputs_.end() ? kNoMidiPort : it->second->port;
}

bool CMIDIServerInterface::sendShortMessage(uint32_t device, uint8_t status, uint8_t data1, uint8_t data2,
                                            int length) {
    MidiPort port = outputPortFor(device);
    if (port == kNoMidiPort) return false;
    // Status sits in the lowest byte: 90 3C 40 with length 3 packs to 0x403C90. Bytes beyond
    // length stay zero, so C0 05 with length 2 gives 0x05C0.
    uint32_t packed = status;
    if (length >= 2) packed |= uint32_t(data1) << 8;
    if (length >= 3) packed |= uint32_t(data2) << 16;
    return backend_->sendShort(port, packed) == MidiResult::Ok;
}

bool CMIDIServerInterface::sendSysExRecord(uint32_t device, MIDIOutRecord& record) {
    MidiPort port = outputPortFor(device);
    if (port == kNoMidiPort) return false;
    // Records are reused, so the header is set up afresh for each send. Its user field leads
    // outputCallback back to the record.
    MidiHeader& header = record.header;
    header.data = record.bytes;
    header.bufferLength = record.length;
    header.bytesRecorded = record.length;
    header.user = &record;
    header.flags.store(0);
    header.next.store(nullptr);
    header.port = kNoMidiPort;
    if (backend_->prepareHeader(port, &header) != MidiResult::Ok) return false;
    // After a successful send the record belongs to outputCallback, which may release it at once
    // on the MIDI thread, so it must not be touched here any more. On failure the header is
    // unprepared here and queueSysEx releases the record.
    if (backend_->sendLong(port, &header) != MidiResult::Ok) {
        backend_->unprepareHeader(port, &header);
        return false;
    }
    return true;
}

void CMIDIServerInterface::releaseRecord(MIDIOutRecord& record) {
    record.length = 0;
    record.listener.store(nullptr);
    // busy goes last: once it is false another sender can claim the record, and a later write
    // would spoil that sender's message.
    record.busy.store(false);
}

// Claims the record at the ring index (busy first, then the index, so that two senders
// never share a record); a busy record there means the ring is full.
bool CMIDIServerInterface::queueSysEx(uint32_t device, const uint8_t* bytes, uint32_t length,
                                      CMIDIListener* sender) {
    if (length > kMIDISysExCapacity || outputPortFor(device) == kNoMidiPort) return false;
    MIDIOutRecord* record = nullptr;
    for (int attempt = 0; attempt < 64 && record == nullptr; ++attempt) {
        uint32_t index = outIndex_.load();
        MIDIOutRecord& candidate = outRing_[index % kMIDIRingSize];
        bool expected = false;
        if (!candidate.busy.compare_exchange_strong(expected, true)) {
            // Records are taken strictly in ring order. If the index has not moved, the record
            // there is still in use, and the send fails at once instead of waiting or looking
            // further for a free one.
            if (outIndex_.load() == index) return false;
            continue;  // another sender moved on meanwhile
        }
        // The claim counts only if the index is still the one read; otherwise another sender has
        // advanced it, so this record is given back and the current position tried.
        if (outIndex_.compare_exchange_strong(index, index + 1)) {
            record = &candidate;
        } else {
            candidate.busy.store(false);
        }
    }
    if (record == nullptr) return false;
    // The copy lets the caller free its bytes on return. The listener is stored before the send,
    // because Done can arrive before sendLong returns.
    std::memcpy(record->bytes, bytes, length);
    record->length = length;
    record->listener.store(sender);
    if (!sendSysExRecord(device, *record)) {
        releaseRecord(*record);
        return false;
    }
    return true;
}

bool CMIDIServerInterface::sendBytes(uint32_t device, const ByteVector& bytes, CMIDIListener* sender) {
    // Clamping keeps an oversized length from wrapping: 2^32 + 3 bytes would otherwise become 3
    // and go out as a short message.
    return sendBuffer(device, bytes.data(), static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX)),
                      sender);
}

bool CMIDIServerInterface::sendBuffer(uint32_t device, const uint8_t* bytes, uint32_t length, CMIDIListener* sender) {
    if (length == 0) return true;
    if (bytes == nullptr) return false;
    // One to three bytes go out as a packed short message, and the sender gets no onSysExSent for
    // them. Four or more go through the ring, whatever their first byte.
    if (length < 4) {
        return sendShortMessage(device, bytes[0], length > 1 ? bytes[1] : 0, length > 2 ? bytes[2] : 0,
                                static_cast<int>(length));
    }
    return queueSysEx(device, bytes, length, sender);
}

// ---- receiving (MIDI thread) ----

int CMIDIServerInterface::packedMessageLength(uint8_t status) {
    // The channel table is indexed by bits 4 to 6 of the status: 0x93 gives 1, so 3 bytes, and
    // 0xC5 gives 4, so 2. Its last entry is not reached, since F0 and up use the system table. A
    // result of zero or less makes inputCallback ignore the notice.
    static constexpr int kChannel[8] = {3, 3, 3, 3, 2, 2, 3, 0};
    static constexpr int kSystem[16] = {-1, 0, 3, 2, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0};
    if (status < 0x80) return 0;
    if (status >= 0xF0) return kSystem[status - 0xF0];
    return kChannel[(status >> 4) & 0x07];
}

void CMIDIServerInterface::inputCallback(MidiPort, MidiInputNotice notice, void* instance, uint32_t packed,
                                         const uint8_t* bytes, uint32_t count, uint32_t timeMs) {
    auto* port = static_cast<InputPort*>(instance);
    if (port == nullptr || !port->open.load()) return;
    if (notice == MidiInputNotice::Data) {
        uint8_t message[3] = {static_cast<uint8_t>(packed & 0xFF), static_cast<uint8_t>((packed >> 8) & 0x7F),
                              static_cast<uint8_t>((packed >> 16) & 0x7F)};
        int length = packedMessageLength(message[0]);
        if (length <= 0) return;
        port->server->parseInput(port->device, timeMs, message, static_cast<uint32_t>(length));
    } else if (notice == MidiInputNotice::LongData && bytes != nullptr) {
        // The bytes may hold part of a message or several; parseInput keeps an unfinished
        // system-exclusive message for the next call.
        port->server->parseInput(port->device, timeMs, bytes, count);
    }
}

void CMIDIServerInterface::outputCallback(MidiPort port, MidiOutputNotice notice, void* instance,
                                          MidiHeader* header) {
    if (notice != MidiOutputNotice::Done || header == nullptr || instance == nullptr) return;
    CMIDIServerInterface* server = static_cast<OutputPort*>(instance)->server;
    auto* record = static_cast<MIDIOutRecord*>(header->user);
    {
        // The listener is loaded inside the pass, so a removal that clears it either comes first
        // or waits for this call. The record is released below, so its bytes are valid only during
        // onSysExSent.
        CallbackGate::Pass pass(server->gate_);
        if (CMIDIListener* listener = record->listener.load()) listener->onSysExSent(*record);
    }
    // This comes before the release, because another thread can claim a released record and set
    // its header up again.
    server->backend_->unprepareHeader(port, header);
    server->releaseRecord(*record);
}

// Messages cut off at the end of the bytes are dropped; a system-exclusive message that
// does not fit its record is dropped whole.
void CMIDIServerInterface::parseInput(uint32_t device, uint32_t timeMs, const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr) return;
    uint32_t i = 0;
    while (i < length) {
        const uint8_t status = bytes[i];
        // Relaxed order is enough, since the index is used only here, on the MIDI thread. The
        // record is looked up anew each round, as a finished message moves the index on.
        const uint32_t index = inIndex_.load(std::memory_order_relaxed);
        MIDIInRecord& record = inRing_[index % kMIDIRingSize];
        if (status == 0xF0) {
            // A new F0 discards an unfinished message. Time and device are those of the F0, even
            // when the rest arrives in later calls.
            record.count = 0;
            record.overflowed = false;
            record.inProgress = true;
            record.timeMs = timeMs;
            record.device = device;
            appendByte(record, status);
            ++i;
        } else if (status == 0xF7) {
            if (record.inProgress) {
                appendByte(record, status);
                if (!record.overflowed) {
                    // The record's count is reset right after the listeners return, so they must
                    // copy what they want to keep. The index advances only for a delivered
                    // message; an overflowed one leaves its record to be used again.
                    dispatchSysEx(record);
                    inIndex_.store(index + 1, std::memory_order_relaxed);
                }
                record.inProgress = false;
                record.overflowed = false;
                record.count = 0;
            }
            ++i;
        } else if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF)) {
            if (length - i < 3) break;
            // 0x93 is passed on as status 0x90 and channel 3; the system messages below keep their
            // whole status, with channel 0.
            dispatchShortMessage(device, timeMs, status & 0xF0, status & 0x0F, bytes[i + 1], bytes[i + 2]);
            i += 3;
        } else if (status >= 0xC0 && status <= 0xDF) {
            if (length - i < 2) break;
            dispatchShortMessage(device, timeMs, status & 0xF0, status & 0x0F, bytes[i + 1], 0);
            i += 2;
        } else if (status == 0xF2) {
            if (length - i < 3) break;
            dispatchShortMessage(device, timeMs, status, 0, bytes[i + 1], bytes[i + 2]);
            i += 3;
        } else if (status == 0xF3) {
            if (length - i < 2) break;
            dispatchShortMessage(device, timeMs, status, 0, bytes[i + 1], 0);
            i += 2;
        } else if (status >= 0x80) {
            // The record is not touched, so such a byte may come inside a system-exclusive
            // message: F0 41 F8 10 F7 notifies F8 first, then F0 41 10 F7.
            dispatchShortMessage(device, timeMs, status, 0, 0, 0);
            ++i;
        } else {
            if (record.inProgress) appendByte(record, status);  // no running status
            ++i;
        }
    }
}

void CMIDIServerInterface::dispatchSysEx(const MIDIInRecord& record) {
    // The pass must start before the list is loaded; the other way round, a removal could free the
    // list between the two steps.
    CallbackGate::Pass pass(gate_);
    for (CMIDIListener* listener : *listenerView_.load()) listener->onSysExReceived(record);
}

void CMIDIServerInterface::dispatchShortMessage(uint32_t device, uint32_t timeMs, uint8_t status, uint8_t channel,
                                                uint8_t data1, uint8_t data2) {
    CallbackGate::Pass pass(gate_);
    for (CMIDIListener* listener : *listenerView_.load()) {
        listener->onShortMessage(device, timeMs, status, channel, data1, data2);
    }
}

// ---- CMIDIListener ----

CMIDIListener::CMIDIListener(MidiAttach attach) {
    std::lock_guard<std::mutex> lock(gServerMutex);
    if (gServer == nullptr) {
        std::unique_ptr<MidiBackend> backend = gFactory ? gFactory() : nullptr;
        if (!backend) backend = makeSystemMidiBackend();
        gServer = new CMIDIServerInterface(std::move(backend));
    }
    ++gListenerCount;
    server_ = gServer;
    // With Now, a notification can arrive while a derived constructor is still running; a class
    // whose handlers use its own fields should leave this to a later attach().
    if (attach == MidiAttach::Now) server_->addListener(this);
}

void CMIDIListener::attach() {
    server_->addListener(this);
}

void CMIDIListener::detach() {
    // A derived class whose handlers use its own fields has to call this in its own destructor,
    // because those fields are gone by the time the base destructor detaches.
    server_->removeListener(this);
}

CMIDIListener::~CMIDIListener() {
    detach();
    CMIDIServerInterface* doomed = nullptr;
    {
        std::lock_guard<std::mutex> lock(gServerMutex);
        // The last listener gone from inside a notification cannot stop the MIDI thread it
        // runs on; the server then waits for the next listener.
        if (--gListenerCount == 0 && gServer == server_ && !CallbackGate::insidePass()) {
            doomed = gServer;
            gServer = nullptr;
        }
    }
    // Deleted after gServerMutex is released: the end of the server waits for callbacks, and one
    // that creates a listener or calls currentServer needs that mutex.
    delete doomed;
}

CMIDIServerInterface* CMIDIListener::currentServer() {
    std::lock_guard<std::mutex> lock(gServerMutex);
    // Null while no server exists. The pointer gives no ownership, so it is sure to stay valid
    // only while some listener is alive.
    return gServer;
}

uint32_t CMIDIListener::getOpenInputCount() {
    return static_cast<uint32_t>(server_->openInputCount());
}

std::string CMIDIListener::getInputName(uint32_t device) {
    return server_->getInputName(device);
}

uint32_t CMIDIListener::findInput(const std::string& name) {
    return server_->findInput(name);
}

uint32_t CMIDIListener::getOpenOutputCount() {
    return static_cast<uint32_t>(server_->openOutputCount());
}

std::string CMIDIListener::getOutputName(uint32_t device) {
    return server_->getOutputName(device);
}

uint32_t CMIDIListener::findOutput(const std::string& name) {
    return server_->findOutput(name);
}

bool CMIDIListener::sendBytes(uint32_t device, const ByteVector& bytes) {
    // Passing this as the sender brings onSysExSent back to this listener; the others are not
    // told.
    return server_->sendBytes(device, bytes, this);
}

bool CMIDIListener::sendBuffer(uint32_t device, const uint8_t* bytes, uint32_t length) {
    return server_->sendBuffer(device, bytes, length, this);
}

// The handlers do nothing by default, so a listener overrides just the ones it needs. They run
// inside a gate pass, where removing a listener does not wait.
void CMIDIListener::onSysExSent(const MIDIOutRecord&) {}

void CMIDIListener::onShortMessage(uint32_t, uint32_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

void CMIDIListener::onSysExReceived(const MIDIInRecord&) {}
