// MIDI ports on the ALSA sequencer.
#include "framework/midi/SystemMidiBackend.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/midi/CallbackGate.h"
#include "framework/midi/MidiPortListeners.h"

namespace {

// The limit holds for inputs and outputs separately; an open beyond it is refused.
constexpr std::size_t kMaxPorts = 64;
constexpr int kPollMs = 100;           // the MIDI thread looks at its stop flag at least this often
constexpr int kEventsPerRound = 1024;  // input handled before the thread looks at completions again

// Unaffected by changes to the wall clock. 2 s and 500000000 ns give 2500.
int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct SeqAddress {
    int client = 0;
    int port = 0;
    std::string name;
};

// The sequencer's side of port n, in slot n - 1 (its listener is in listeners_). Read by the MIDI
// thread, written by the owner's thread while no callback of the port runs.
struct InputSlot {
    // The sequencer port that events for this slot are addressed to; -1 while the slot has none.
    std::atomic<int> localPort{-1};
    std::atomic<int64_t> startMs{0};
    SeqAddress source;
};

// Plain fields are enough here, because localPort is read and written under outMutex_ and the MIDI
// thread does not use these slots.
struct OutputSlot {
    int localPort = -1;
    SeqAddress destination;
};

// Connects the sequencer to the port listeners. The owner's thread opens and closes ports, and
// each open port has a sequencer port of its own, connected to the chosen device. Sending happens
// on the caller's thread under outMutex_; a sent long message then goes through done_ to the MIDI
// thread, which gives its Done notice. That thread also receives all input and passes it on.
// Without a sequencer the object still exists but has no devices.
class AlsaMidiBackend final : public MidiBackend {
public:
    AlsaMidiBackend();
    ~AlsaMidiBackend() override;

    ZARVO_MIDI_BACKEND_OPERATIONS

private:
    void enumerate(std::vector<SeqAddress>& list, unsigned int caps);
    void run();
    void handleEvent(const snd_seq_event_t* event);
    void deliverDone();
    void wake();

    snd_seq_t* in_ = nullptr;   // ports that receive; read only by the MIDI thread
    snd_seq_t* out_ = nullptr;  // ports that send, device queries
    std::mutex outMutex_;       // alsa-lib's output buffer and encoder are not shared between threads
    snd_midi_event_t* encoder_ = nullptr;
    snd_midi_event_t* decoder_ = nullptr;  // MIDI thread only
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    MidiDoneList done_;  // sent long messages
    MidiPortListeners listeners_{kMaxPorts, kMaxPorts};
    std::thread thread_;

    // Guards the two lists, whose indexes are the device numbers callers pass. The next inputCount
    // or outputCount replaces its list, so a number may then mean another device.
    std::mutex devicesMutex_;
    std::vector<SeqAddress> inputs_;
    std::vector<SeqAddress> outputs_;
    std::array<InputSlot, kMaxPorts> inSlots_;
    std::array<OutputSlot, kMaxPorts> outSlots_;
};

AlsaMidiBackend::AlsaMidiBackend() {
    // Spares the library's complaint on machines without a sequencer.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) return;
    if (snd_seq_open(&in_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
        in_ = nullptr;
        return;
    }
    if (snd_seq_open(&out_, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0) {
        // The handles are kept both or not at all: enumerate tests only out_ and then uses in_ as
        // well.
        snd_seq_close(in_);
        in_ = nullptr;
        out_ = nullptr;
        return;
    }
    snd_seq_set_client_name(in_, "Zarvo MIDI In");
    snd_seq_set_client_name(out_, "Zarvo MIDI Out");
    snd_midi_event_new(16, &encoder_);
    snd_midi_event_new(256, &decoder_);
    // Turns running status off, so that each decoded message starts with its status byte, as the
    // packed form in handleEvent needs.
    if (decoder_ != nullptr) snd_midi_event_no_status(decoder_, 1);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Started last, because run uses the input handle, the decoder and the wake descriptor from
    // the beginning.
    thread_ = std::thread([this] { run(); });
}

AlsaMidiBackend::~AlsaMidiBackend() {
    // The flag is set before the wake, so the woken thread finds it. The join must come before
    // anything is closed or freed, since the thread uses the input handle, the decoder and the
    // descriptor until it ends.
    stop_.store(true);
    wake();
    if (thread_.joinable()) thread_.join();
    // Closing the clients removes their ports and subscriptions.
    if (in_ != nullptr) snd_seq_close(in_);
    if (out_ != nullptr) snd_seq_close(out_);
    if (encoder_ != nullptr) snd_midi_event_free(encoder_);
    if (decoder_ != nullptr) snd_midi_event_free(decoder_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

void AlsaMidiBackend::wake() {
    if (wakeFd_ < 0) return;
    // The descriptor is a counter: several wakes before the thread reads it add up and cost one
    // round.
    uint64_t one = 1;
    ssize_t written = write(wakeFd_, &one, sizeof one);
    (void)written;  // a full counter already wakes the thread
}

void AlsaMidiBackend::enumerate(std::vector<SeqAddress>& list, unsigned int caps) {
    list.clear();
    if (out_ == nullptr) return;
    // The queries go through out_, which sending threads use too.
    std::lock_guard<std::mutex> lock(outMutex_);
    const int own[2] = {snd_seq_client_id(in_), snd_seq_client_id(out_)};
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // The queries return the next number above the one given, so -1 starts them before client 0,
    // and likewise before port 0 below.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(out_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        // Leaves out the system client and this backend's own two clients, so that it does not
        // offer its own ports as devices.
        if (id == SND_SEQ_CLIENT_SYSTEM || id == own[0] || id == own[1]) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(out_, port) >= 0) {
            const unsigned int portCaps = snd_seq_port_info_get_capability(port);
            // All of the bits in caps are needed: a port that can be read but not subscribed to
            // could not be connected later.
            if ((portCaps & caps) != caps || (portCaps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) continue;
            list.push_back({id, snd_seq_port_info_get_port(port), snd_seq_port_info_get_name(port)});
        }
    }
}

uint32_t AlsaMidiBackend::inputCount() {
    std::vector<SeqAddress> list;
    // Collected without devicesMutex_, so that the two mutexes are not held together and their
    // order cannot matter.
    enumerate(list, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    std::lock_guard<std::mutex> lock(devicesMutex_);
    inputs_ = std::move(list);
    return static_cast<uint32_t>(inputs_.size());
}

uint32_t AlsaMidiBackend::outputCount() {
    std::vector<SeqAddress> list;
    enumerate(list, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    std::lock_guard<std::mutex> lock(devicesMutex_);
    outputs_ = std::move(list);
    return static_cast<uint32_t>(outputs_.size());
}

bool AlsaMidiBackend::inputCaps(uint32_t device, MidiDeviceCaps& caps) {
    std::lock_guard<std::mutex> lock(devicesMutex_);
    // The list is empty until inputCount has been called, so every device is refused before that.
    if (device >= inputs_.size()) return false;
    caps.name = inputs_[device].name;
    caps.isMapper = false;
    return true;
}

bool AlsaMidiBackend::outputCaps(uint32_t device, MidiDeviceCaps& caps) {
    std::lock_guard<std::mutex> lock(devicesMutex_);
    if (device >= outputs_.size()) return false;
    caps.name = outputs_[device].name;
    caps.isMapper = false;
    return true;
}

MidiResult AlsaMidiBackend::openInput(uint32_t device, MidiInputCallback callback, void* instance, MidiPort& port) {
    if (in_ == nullptr) return MidiResult::BadDevice;
    SeqAddress source;
    {
        std::lock_guard<std::mutex> lock(devicesMutex_);
        if (device >= inputs_.size()) return MidiResult::BadDevice;
        // Copied under the lock, because a later inputCount may replace the list while the port
        // stays open.
        source = inputs_[device];
    }
    const MidiPort newPort = listeners_.unusedInput();
    if (newPort == kNoMidiPort) return MidiResult::Refused;
    // The port is writable because the source writes into it, and not exported so that other
    // programs do not connect to it.
    const int local = snd_seq_create_simple_port(in_, "Zarvo in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (local < 0) return MidiResult::Refused;
    const int err = snd_seq_connect_from(in_, local, source.client, source.port);
    // The new port is removed again on failure, or it would stay with the client without a
    // listener.
    if (err < 0) {
        snd_seq_delete_simple_port(in_, local);
        return err == -EBUSY ? MidiResult::Allocated : MidiResult::Refused;
    }
    // The slot is filled before the listener opens, since handleEvent looks at localPort only for
    // an open listener. Events that arrive before then find no matching port and are dropped.
    InputSlot& slot = inSlots_[newPort - 1];
    slot.source = source;
    slot.localPort.store(local);
    listeners_.openInput(newPort, callback, instance);
    port = newPort;
    return MidiResult::Ok;
}

// The clock starts before the listener hears, so that no event is timed from an earlier start.
MidiResult AlsaMidiBackend::startInput(MidiPort port) {
    if (listeners_.input(port) != nullptr) inSlots_[port - 1].startMs.store(monotonicMs());
    return listeners_.startInput(port);
}

MidiResult AlsaMidiBackend::stopInput(MidiPort port) {
    return listeners_.stopInput(port);
}

MidiResult AlsaMidiBackend::resetInput(MidiPort port) {
    // No input buffers are held here, so there is nothing to hand back; only the port is checked.
    return listeners_.input(port) == nullptr ? MidiResult::BadDevice : MidiResult::Ok;
}

MidiResult AlsaMidiBackend::closeInput(MidiPort port) {
    if (listeners_.input(port) == nullptr) return MidiResult::BadDevice;
    // The order matters: first no new notice can start, then running ones end, and only then do
    // the slot and the sequencer port go. A close from inside a notice does not wait.
    listeners_.closeInput(port);
    listeners_.waitForNotices();
    InputSlot& slot = inSlots_[port - 1];
    const int local = slot.localPort.exchange(-1);
    snd_seq_disconnect_from(in_, local, slot.source.client, slot.source.port);
    snd_seq_delete_simple_port(in_, local);
    return MidiResult::Ok;
}

MidiResult AlsaMidiBackend::openOutput(uint32_t device, MidiOutputCallback callback, void* instance, MidiPort& port) {
    if (out_ == nullptr) return MidiResult::BadDevice;
    SeqAddress destination;
    {
        std::lock_guard<std::mutex> lock(devicesMutex_);
        if (device >= outputs_.size()) return MidiResult::BadDevice;
        destination = outputs_[device];
    }
    const MidiPort newPort = listeners_.unusedOutput();
    if (newPort == kNoMidiPort) return MidiResult::Refused;
    // Held until the listener is open, since the sequencer calls and the slot are shared with
    // sending threads.
    std::lock_guard<std::mutex> lock(outMutex_);
    const int local = snd_seq_create_simple_port(out_, "Zarvo out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (local < 0) return MidiResult::Refused;
    const int err = snd_seq_connect_to(out_, local, destination.client, destination.port);
    if (err < 0) {
        snd_seq_delete_simple_port(out_, local);
        return err == -EBUSY ? MidiResult::Allocated : MidiResult::Refused;
    }
    OutputSlot& slot = outSlots_[newPort - 1];
    slot.destination = destination;
    slot.localPort = local;
    listeners_.openOutput(newPort, callback, instance);
    port = newPort;
    return MidiResult::Ok;
}

// Sending is synchronous; the MIDI thread reports queued messages done within moments.
MidiResult AlsaMidiBackend::resetOutput(MidiPort port) {
    if (listeners_.output(port) == nullptr) return MidiResult::BadDevice;
    wake();
    return MidiResult::Ok;
}

MidiResult AlsaMidiBackend::closeOutput(MidiPort port) {
    MidiOutputListener* listener = listeners_.output(port);
    if (listener == nullptr) return MidiResult::BadDevice;
    // reportDone reads the listener of a port with messages in flight, so the port must stay. The
    // count includes a message whose Done notice is still running, so a close from inside that
    // notice is refused too.
    if (listener->queued.load() != 0) return MidiResult::StillPlaying;
    listeners_.closeOutput(port);
    listeners_.waitForNotices();
    OutputSlot& slot = outSlots_[port - 1];
    // Taken only after the wait: a running notice may itself send and need this mutex, and waiting
    // for it with the mutex held would never end.
    std::lock_guard<std::mutex> lock(outMutex_);
    snd_seq_disconnect_to(out_, slot.localPort, slot.destination.client, slot.destination.port);
    snd_seq_delete_simple_port(out_, slot.localPort);
    slot.localPort = -1;
    return MidiResult::Ok;
}

MidiResult AlsaMidiBackend::sendShort(MidiPort port, uint32_t packed) {
    if (listeners_.output(port) == nullptr || encoder_ == nullptr) return MidiResult::BadDevice;
    std::lock_guard<std::mutex> lock(outMutex_);
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // Clears what an earlier call left in the shared encoder, so that an incomplete message cannot
    // mix with this one.
    snd_midi_event_reset_encode(encoder_);
    int complete = 0;
    // The lowest byte goes first: 0x00403C90 is sent as 90 3C 40. The loop ends as soon as the
    // encoder has a whole message, so 0x05C0 stops after C0 05. An encoder error also ends it and
    // is refused below.
    for (int i = 0; i < 3 && complete == 0; ++i) {
        complete = snd_midi_event_encode_byte(encoder_, static_cast<int>((packed >> (8 * i)) & 0xFF), &event);
    }
    if (complete != 1) return MidiResult::Refused;
    // Sent from the port's own sequencer port to its subscribers, which is how it reaches the
    // device connected in openOutput, and directly, without waiting in a sequencer queue.
    snd_seq_ev_set_source(&event, outSlots_[port - 1].localPort);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    return snd_seq_event_output_direct(out_, &event) < 0 ? MidiResult::Refused : MidiResult::Ok;
}

MidiResult AlsaMidiBackend::prepareHeader(MidiPort port, MidiHeader* header) {
    if (listeners_.output(port) == nullptr || header == nullptr) return MidiResult::BadDevice;
    header->flags.store(MidiHeader::kPrepared);
    return MidiResult::Ok;
}

MidiResult AlsaMidiBackend::unprepareHeader(MidiPort, MidiHeader* header) {
    // The port is not looked at, so a header can still be unprepared after its port has closed.
    const MidiResult result = MidiPortListeners::unpreparable(header);
    if (result == MidiResult::Ok) header->flags.fetch_and(~MidiHeader::kPrepared);
    return result;
}

MidiResult AlsaMidiBackend::sendLong(MidiPort port, MidiHeader* header) {
    if (listeners_.output(port) == nullptr || header == nullptr) return MidiResult::BadDevice;
    if (const MidiResult result = MidiPortListeners::sendable(*header); result != MidiResult::Ok) return result;
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, outSlots_[port - 1].localPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_sysex(&event, header->bytesRecorded, const_cast<uint8_t*>(header->data));
        // A refusal comes before the header is queued, so its flags and the port's count need no
        // undoing.
        if (snd_seq_event_output_direct(out_, &event) < 0) return MidiResult::Refused;
    }
    // Must come before the push: from then on the MIDI thread may report the header done at once,
    // and queueing it afterwards would overwrite its kDone flag.
    listeners_.queue(port, header);
    done_.push(header);
    // Without this the Done notice could wait for the poll to time out, up to kPollMs.
    wake();
    return MidiResult::Ok;
}

void AlsaMidiBackend::deliverDone() {
    listeners_.reportDone(done_.takeOldestFirst());
}

void AlsaMidiBackend::handleEvent(const snd_seq_event_t* event) {
    for (MidiPort port = 1; port <= kMaxPorts; ++port) {
        const MidiInputListener* listener = listeners_.input(port);
        const InputSlot& slot = inSlots_[port - 1];
        // The event names the sequencer port it was sent to, and the open slot with that number
        // gives the MidiPort its listener knows.
        if (listener == nullptr || slot.localPort.load() != event->dest.port) continue;
        CallbackGate::Pass pass(listeners_.gate());
        // Tested again inside the pass, because the port may have been stopped or closed since the
        // lookup. closeInput clears the flags before it waits, so either this test sees that or
        // the wait covers this notice.
        if (!listener->started.load() || !listener->inUse.load()) return;
        MidiInputCallback callback = listener->callback.load();
        if (callback == nullptr) return;
        // Milliseconds since startInput: a start at 1000 and an event at 1250 give 250. The value
        // wraps after about 49.7 days.
        const uint32_t timeMs = static_cast<uint32_t>(monotonicMs() - slot.startMs.load());
        if (event->type == SND_SEQ_EVENT_SYSEX) {
            // The bytes are still in alsa-lib's input buffer, so a listener must copy what it
            // wants to keep after it returns.
            callback(port, MidiInputNotice::LongData, listener->instance.load(), 0,
                     static_cast<const uint8_t*>(event->data.ext.ptr), event->data.ext.len, timeMs);
            return;
        }
        if (decoder_ == nullptr) return;
        uint8_t bytes[64];
        // The decoder serves every input, so nothing from the previous event may carry over.
        snd_midi_event_reset_decode(decoder_);
        const long length = snd_midi_event_decode(decoder_, bytes, sizeof bytes, event);
        if (length <= 0) return;
        if (length <= 3) {
            // The same layout that sendShort takes: 90 3C 40 becomes 0x00403C90.
            uint32_t packed = 0;
            for (long i = 0; i < length; ++i) packed |= uint32_t(bytes[i]) << (8 * i);
            callback(port, MidiInputNotice::Data, listener->instance.load(), packed, nullptr, 0, timeMs);
        } else {  // events that stand for several messages (14-bit controllers, parameter numbers)
            callback(port, MidiInputNotice::LongData, listener->instance.load(), 0, bytes,
                     static_cast<uint32_t>(length), timeMs);
        }
        return;
    }
}

void AlsaMidiBackend::run() {
    const int seqCount = snd_seq_poll_descriptors_count(in_, POLLIN);
    // One entry more than the sequencer needs, for the wake descriptor, which stays last after the
    // resize below. poll skips a negative descriptor, so without an eventfd the loop runs on the
    // sequencer's input and the timeout.
    std::vector<pollfd> fds(static_cast<std::size_t>(seqCount > 0 ? seqCount : 0) + 1);
    const int filled = seqCount > 0 ? snd_seq_poll_descriptors(in_, fds.data(), seqCount, POLLIN) : 0;
    fds.resize(static_cast<std::size_t>(filled) + 1);
    fds.back() = pollfd{wakeFd_, POLLIN, 0};
    while (!stop_.load()) {
        poll(fds.data(), fds.size(), kPollMs);
        if ((fds.back().revents & POLLIN) != 0) {
            uint64_t count = 0;
            // Sets the counter back to 0, or poll would return at once every time. It comes before
            // deliverDone, so a message pushed after that has taken the list wakes the next poll.
            ssize_t got = read(wakeFd_, &count, sizeof count);
            (void)got;
        }
        deliverDone();
        for (int i = 0; i < kEventsPerRound && !stop_.load(); ++i) {
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input(in_, &event);
            if (result == -ENOSPC) continue;  // the kernel dropped input that overflowed
            // With the handle in non-blocking mode an empty input queue also ends here, and the
            // thread goes back to poll.
            if (result < 0 || event == nullptr) break;
            handleEvent(event);
        }
    }
}

}  // namespace

std::unique_ptr<MidiBackend> makeSystemMidiBackend() {
    // Returned even when the sequencer cannot be opened; the device counts are then 0 and opening
    // a port gives BadDevice.
    return std::make_unique<AlsaMidiBackend>();
}
