// MIDI ports on the Windows multimedia MIDI devices (midiIn*, midiOut* with function callbacks).
// The system's callbacks only queue what they are told and wake the backend's own MIDI thread:
// the system forbids multimedia calls inside its callbacks, and listeners may send from their
// notifications. That thread delivers every notice, gives finished input buffers back to the
// device and reports sent long messages done.
#include "framework/midi/SystemMidiBackend.h"

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "framework/midi/CallbackGate.h"
#include "framework/midi/MidiPortListeners.h"
#include "framework/win32/WideText.h"

namespace {

// Opens, feeds and closes MIDI ports through the multimedia calls. Port n uses slot n - 1, and
// listeners_ tells whether it is open. Input travels from inputProc through input_ to deliverInput
// on the MIDI thread, which calls the listener and then lets giveBack return the buffer to the
// device. A long message goes from sendLong to the device, comes back in outputProc and waits in
// done_ for deliverDone. Headers must be prepared before sending and unprepared after it, and
// closing an input makes its queued notices stale.
constexpr std::size_t kMaxPorts = 64;
constexpr DWORD kPollMs = 100;            // the MIDI thread looks at its stop flag at least this often
constexpr int kInputBuffers = 4;          // system-exclusive buffers per input port
constexpr DWORD kInputBufferSize = 4096;  // a longer message arrives in pieces

// Codes without a case of their own, such as MMSYSERR_NOMEM, become Refused. StillPlaying stays
// distinct because the destructor repeats closeInput on that result alone.
MidiResult resultOf(MMRESULT result) {
    switch (result) {
        case MMSYSERR_NOERROR:
            return MidiResult::Ok;
        case MMSYSERR_BADDEVICEID:
        case MMSYSERR_INVALHANDLE:
        case MMSYSERR_NODRIVER:
            return MidiResult::BadDevice;
        case MMSYSERR_ALLOCATED:
            return MidiResult::Allocated;
        case MIDIERR_STILLPLAYING:
            return MidiResult::StillPlaying;
        case MIDIERR_UNPREPARED:
            return MidiResult::NotPrepared;
        default:
            return MidiResult::Refused;
    }
}

class WinMmMidiBackend;

// The device's side of port n, in slot n - 1 (its listener is in listeners_).
struct InputSlot {
    // The system hands its input callback one instance value, the slot; the queue and the wake
    // event are reached through this pointer.
    WinMmMidiBackend* backend = nullptr;
    MidiPort port = kNoMidiPort;
    std::atomic<uint32_t> generation{0};  // changes at every close, so that late notices find nothing
    HMIDIIN handle = nullptr;
    std::mutex bufferMutex;  // giving buffers back (MIDI thread) against closing (owner)
    // Guarded by bufferMutex. It stays true after a successful close until openInput clears it, so
    // giveBack adds nothing in the gap before generation changes.
    bool closing = false;
    // Kept for the life of the backend: a notice about a buffer may arrive after its port closed.
    std::array<MIDIHDR, kInputBuffers> headers{};
    // 4 buffers of 4096 bytes make 16 KiB a port, and 64 ports make 1 MiB inside the backend
    // object.
    std::array<std::array<char, kInputBufferSize>, kInputBuffers> buffers{};
};

struct OutputSlot {
    HMIDIOUT handle = nullptr;
};

// What an input callback hands to the MIDI thread.
struct InputNotice {
    InputSlot* slot = nullptr;
    uint32_t generation = 0;
    uint32_t packed = 0;
    uint32_t timeMs = 0;
    MIDIHDR* buffer = nullptr;  // a returned system-exclusive buffer; else a short message
};

class WinMmMidiBackend final : public MidiBackend {
public:
    WinMmMidiBackend();
    ~WinMmMidiBackend() override;

    ZARVO_MIDI_BACKEND_OPERATIONS

private:
    static void CALLBACK inputProc(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                   DWORD_PTR param2);
    static void CALLBACK outputProc(HMIDIOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                    DWORD_PTR param2);

    void queueInput(const InputNotice& notice);
    void run();
    void deliverInput();
    void deliverDone();
    void giveBack(InputSlot& slot, uint32_t generation, MIDIHDR* buffer);

    // Auto-reset event: several signals before a wait merge into one wake, so a round has to empty
    // the queues, not take a single notice.
    HANDLE wake_ = nullptr;
    std::atomic<bool> stop_{false};
    std::mutex inputMutex_;  // the queue between the system's callbacks and the MIDI thread
    std::vector<InputNotice> input_;
    std::vector<InputNotice> delivering_;     // MIDI thread only
    MidiDoneList done_;  // sent long messages
    MidiPortListeners listeners_{kMaxPorts, kMaxPorts};
    std::array<InputSlot, kMaxPorts> inSlots_;
    std::array<OutputSlot, kMaxPorts> outSlots_;
    std::thread thread_;
};

WinMmMidiBackend::WinMmMidiBackend() {
    for (std::size_t i = 0; i < kMaxPorts; ++i) {
        inSlots_[i].backend = this;
        inSlots_[i].port = static_cast<MidiPort>(i + 1);
    }
    wake_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Both vectors get room because deliverInput swaps them: the callbacks then queue without
    // allocating until more than 1024 notices wait.
    input_.reserve(1024);
    delivering_.reserve(1024);
    thread_ = std::thread([this] { run(); });
}

// The MIDI thread waits on the event and the callbacks signal it, so its handle goes last, after
// the ports have been closed and the thread has ended.
WinMmMidiBackend::~WinMmMidiBackend() {
    // Ports the owner left open close here, before the MIDI thread ends.
    for (MidiPort port = 1; port <= kMaxPorts; ++port) {
        if (listeners_.input(port) != nullptr) {
            // Up to 50 attempts, 10 ms apart, give a device that still holds a buffer about half a
            // second. Any other result ends the loop at once.
            for (int attempt = 0; attempt < 50 && closeInput(port) == MidiResult::StillPlaying; ++attempt) ::Sleep(10);
        }
        if (listeners_.output(port) != nullptr) {
            ::midiOutReset(outSlots_[port - 1].handle);
            ::midiOutClose(outSlots_[port - 1].handle);
            listeners_.closeOutput(port);
        }
    }
    stop_.store(true);
    if (wake_) ::SetEvent(wake_);
    if (thread_.joinable()) thread_.join();
    if (wake_) ::CloseHandle(wake_);
}

uint32_t WinMmMidiBackend::inputCount() {
    return ::midiInGetNumDevs();
}

uint32_t WinMmMidiBackend::outputCount() {
    return ::midiOutGetNumDevs();
}

bool WinMmMidiBackend::inputCaps(uint32_t device, MidiDeviceCaps& caps) {
    MIDIINCAPSW info{};
    if (::midiInGetDevCapsW(device, &info, sizeof info) != MMSYSERR_NOERROR) return false;
    caps.name = narrow(info.szPname);
    caps.isMapper = false;
    return true;
}

bool WinMmMidiBackend::outputCaps(uint32_t device, MidiDeviceCaps& caps) {
    MIDIOUTCAPSW info{};
    if (::midiOutGetDevCapsW(device, &info, sizeof info) != MMSYSERR_NOERROR) return false;
    caps.name = narrow(info.szPname);
    caps.isMapper = info.wTechnology == MOD_MAPPER;
    return true;
}

// ---- the system's callbacks: queue and wake, nothing else ----

void CALLBACK WinMmMidiBackend::inputProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                          DWORD_PTR param2) {
    auto* slot = reinterpret_cast<InputSlot*>(instance);
    if (slot == nullptr) return;
    InputNotice notice;
    notice.slot = slot;
    // Stamped when the system reports, not on delivery. A notice taken at generation 3 and
    // delivered after a close made it 4 no longer matches and reaches no listener.
    notice.generation = slot->generation.load();
    notice.timeMs = static_cast<uint32_t>(param2);
    if (message == MIM_DATA) {
        // The status byte is lowest, then the data bytes: 0x007F3C90 is status 0x90 (note on,
        // first channel), note 0x3C and velocity 0x7F.
        notice.packed = static_cast<uint32_t>(param1);
    } else if (message == MIM_LONGDATA || message == MIM_LONGERROR) {
        notice.buffer = reinterpret_cast<MIDIHDR*>(param1);
        // An incomplete message is given back without being delivered.
        if (message == MIM_LONGERROR && notice.buffer) notice.buffer->dwBytesRecorded = 0;
    } else {
        return;
    }
    slot->backend->queueInput(notice);
}

void CALLBACK WinMmMidiBackend::outputProc(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != MOM_DONE) return;
    auto* backend = reinterpret_cast<WinMmMidiBackend*>(instance);
    auto* system = reinterpret_cast<MIDIHDR*>(param1);
    if (backend == nullptr || system == nullptr) return;
    auto* header = reinterpret_cast<MidiHeader*>(system->dwUser);
    // Pushed before the event is signalled; the other way round the thread could wake, find the
    // list empty and leave the message for a later round.
    backend->done_.push(header);
    ::SetEvent(backend->wake_);
}

void WinMmMidiBackend::queueInput(const InputNotice& notice) {
    {
        std::lock_guard<std::mutex> lock(inputMutex_);
        input_.push_back(notice);
    }
    ::SetEvent(wake_);
}

// ---- the MIDI thread ----

void WinMmMidiBackend::run() {
    while (!stop_.load()) {
        ::WaitForSingleObject(wake_, kPollMs);
        deliverDone();
        deliverInput();
    }
    // Picks up long messages that finished while the last round was delivering input, for instance
    // through the destructor's midiOutReset.
    deliverDone();
}

// Handles notices in the order they were queued. The swap holds inputMutex_ for a moment only, so
// the system can go on queueing while listeners run.
void WinMmMidiBackend::deliverInput() {
    {
        std::lock_guard<std::mutex> lock(inputMutex_);
        delivering_.swap(input_);
    }
    for (const InputNotice& notice : delivering_) {
        InputSlot& slot = *notice.slot;
        {
            // The pass covers both the look at the listener and the call to it, so a thread
            // closing the port can wait for the whole use.
            CallbackGate::Pass pass(listeners_.gate());
            const MidiInputListener* listener = listeners_.input(slot.port);
            const bool live =
                listener != nullptr && listener->started.load() && slot.generation.load() == notice.generation;
            MidiInputCallback callback = live ? listener->callback.load() : nullptr;
            const MidiPort port = slot.port;
            if (callback != nullptr && notice.buffer == nullptr) {
                callback(port, MidiInputNotice::Data, listener->instance.load(), notice.packed, nullptr, 0,
                         notice.timeMs);
            } else if (callback != nullptr && notice.buffer->dwBytesRecorded > 0) {
                // The listener gets the device's own buffer, not a copy. giveBack hands it out for
                // the next message, so the bytes have to be used or copied during the call.
                callback(port, MidiInputNotice::LongData, listener->instance.load(), 0,
                         reinterpret_cast<const uint8_t*>(notice.buffer->lpData), notice.buffer->dwBytesRecorded,
                         notice.timeMs);
            }
        }
        // Done even when no listener heard the notice; otherwise an unheard long message would
        // cost the port one of its 4 buffers.
        if (notice.buffer != nullptr) giveBack(slot, notice.generation, notice.buffer);
    }
    delivering_.clear();
}

// Returns a buffer to the device unless its port has closed or is closing. The generation test
// matters after a reopening: openInput has already queued the headers afresh, and a late notice
// from the earlier opening must not add one again.
void WinMmMidiBackend::giveBack(InputSlot& slot, uint32_t generation, MIDIHDR* buffer) {
    std::lock_guard<std::mutex> lock(slot.bufferMutex);
    if (listeners_.input(slot.port) == nullptr || slot.closing || slot.generation.load() != generation) return;
    buffer->dwBytesRecorded = 0;
    ::midiInAddBuffer(slot.handle, buffer, sizeof(MIDIHDR));
}

void WinMmMidiBackend::deliverDone() {
    listeners_.reportDone(done_.takeOldestFirst());
}

// ---- input ports ----

MidiResult WinMmMidiBackend::openInput(uint32_t device, MidiInputCallback callback, void* instance, MidiPort& port) {
    const MidiPort newPort = listeners_.unusedInput();
    if (newPort == kNoMidiPort) return MidiResult::Refused;
    InputSlot& slot = inSlots_[newPort - 1];
    HMIDIIN handle = nullptr;
    const MMRESULT opened = ::midiInOpen(&handle, device, reinterpret_cast<DWORD_PTR>(&inputProc),
                                         reinterpret_cast<DWORD_PTR>(&slot), CALLBACK_FUNCTION);
    if (opened != MMSYSERR_NOERROR) return resultOf(opened);
    {
        std::lock_guard<std::mutex> lock(slot.bufferMutex);
        slot.handle = handle;
        slot.closing = false;
        for (int i = 0; i < kInputBuffers; ++i) {
            MIDIHDR& buffer = slot.headers[i];
            // Clears flags and counts left by an earlier opening of the slot. The lpData set next
            // also tells closeInput that the header was in use.
            buffer = MIDIHDR{};
            buffer.lpData = slot.buffers[i].data();
            buffer.dwBufferLength = kInputBufferSize;
            if (::midiInPrepareHeader(handle, &buffer, sizeof buffer) == MMSYSERR_NOERROR)
                ::midiInAddBuffer(handle, &buffer, sizeof buffer);
        }
    }
    listeners_.openInput(newPort, callback, instance);
    port = newPort;
    return MidiResult::Ok;
}

// The listener hears before the device starts, so that nothing the device sends at once is lost.
MidiResult WinMmMidiBackend::startInput(MidiPort port) {
    const MidiResult listening = listeners_.startInput(port);
    if (listening != MidiResult::Ok) return listening;
    const MidiResult result = resultOf(::midiInStart(inSlots_[port - 1].handle));
    if (result != MidiResult::Ok) listeners_.stopInput(port);
    return result;
}

MidiResult WinMmMidiBackend::stopInput(MidiPort port) {
    // The listener stops before the device, the reverse of startInput.
    const MidiResult stopped = listeners_.stopInput(port);
    if (stopped != MidiResult::Ok) return stopped;
    return resultOf(::midiInStop(inSlots_[port - 1].handle));
}

MidiResult WinMmMidiBackend::resetInput(MidiPort port) {
    if (listeners_.input(port) == nullptr) return MidiResult::BadDevice;
    // The buffers come back through the callback and the MIDI thread gives them to the port again.
    return resultOf(::midiInReset(inSlots_[port - 1].handle));
}

// Calls the buffers back, unprepares them, closes the device and then retires the listener. A
// failure part way leaves the port open but not started, so the call can be repeated.
MidiResult WinMmMidiBackend::closeInput(MidiPort port) {
    MidiInputListener* listener = listeners_.input(port);
    if (listener == nullptr) return MidiResult::BadDevice;
    listener->started.store(false);
    InputSlot& slot = inSlots_[port - 1];
    {
        std::lock_guard<std::mutex> lock(slot.bufferMutex);
        // The reset returns the buffers through the callback. giveBack is held off by the lock
        // meanwhile and by this flag afterwards, so none is added to a closed device.
        slot.closing = true;
        ::midiInReset(slot.handle);
        for (MIDIHDR& buffer : slot.headers) {
            if (buffer.lpData == nullptr) continue;
            if (::midiInUnprepareHeader(slot.handle, &buffer, sizeof buffer) == MIDIERR_STILLPLAYING) {
                slot.closing = false;
                return MidiResult::StillPlaying;
            }
        }
        const MMRESULT closed = ::midiInClose(slot.handle);
        if (closed != MMSYSERR_NOERROR) {
            slot.closing = false;
            return resultOf(closed);
        }
        slot.handle = nullptr;
    }
    // Makes notices still in the queue stale, even if the slot is opened again before the MIDI
    // thread reaches them.
    slot.generation.fetch_add(1);
    listeners_.closeInput(port);
    // Waits outside bufferMutex, which giveBack needs on the MIDI thread, and after the listener
    // has closed, so that later notices find none.
    listeners_.waitForNotices();
    return MidiResult::Ok;
}

// ---- output ports ----

MidiResult WinMmMidiBackend::openOutput(uint32_t device, MidiOutputCallback callback, void* instance, MidiPort& port) {
    const MidiPort newPort = listeners_.unusedOutput();
    if (newPort == kNoMidiPort) return MidiResult::Refused;
    HMIDIOUT handle = nullptr;
    const MMRESULT opened = ::midiOutOpen(&handle, device, reinterpret_cast<DWORD_PTR>(&outputProc),
                                          reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (opened != MMSYSERR_NOERROR) return resultOf(opened);
    outSlots_[newPort - 1].handle = handle;
    listeners_.openOutput(newPort, callback, instance);
    port = newPort;
    return MidiResult::Ok;
}

MidiResult WinMmMidiBackend::resetOutput(MidiPort port) {
    if (listeners_.output(port) == nullptr) return MidiResult::BadDevice;
    // Queued long messages come back done through the callback.
    return resultOf(::midiOutReset(outSlots_[port - 1].handle));
}

MidiResult WinMmMidiBackend::closeOutput(MidiPort port) {
    MidiOutputListener* listener = listeners_.output(port);
    if (listener == nullptr) return MidiResult::BadDevice;
    // Long messages not yet reported done keep the port open; resetOutput makes the device return
    // them.
    if (listener->queued.load() != 0) return MidiResult::StillPlaying;
    OutputSlot& slot = outSlots_[port - 1];
    const MMRESULT closed = ::midiOutClose(slot.handle);
    if (closed != MMSYSERR_NOERROR) return resultOf(closed);
    slot.handle = nullptr;
    listeners_.closeOutput(port);
    listeners_.waitForNotices();
    return MidiResult::Ok;
}

MidiResult WinMmMidiBackend::sendShort(MidiPort port, uint32_t packed) {
    if (listeners_.output(port) == nullptr) return MidiResult::BadDevice;
    return resultOf(::midiOutShortMsg(outSlots_[port - 1].handle, packed));
}

// The MIDIHDR is made on first use, reused by a repeated prepare, and belongs to the header until
// unprepareHeader deletes it. The data is not copied, so it must stay in place until then.
MidiResult WinMmMidiBackend::prepareHeader(MidiPort port, MidiHeader* header) {
    if (listeners_.output(port) == nullptr || header == nullptr) return MidiResult::BadDevice;
    auto* system = static_cast<MIDIHDR*>(header->system);
    if (system == nullptr) {
        system = new (std::nothrow) MIDIHDR{};
        if (system == nullptr) return MidiResult::Refused;
        header->system = system;
    }
    *system = MIDIHDR{};
    system->lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(header->data));
    system->dwBufferLength = header->bytesRecorded;
    system->dwBytesRecorded = header->bytesRecorded;
    // This is the way back from outputProc, so the header has to keep its address until its
    // message is reported done.
    system->dwUser = reinterpret_cast<DWORD_PTR>(header);
    const MidiResult result = resultOf(::midiOutPrepareHeader(outSlots_[port - 1].handle, system, sizeof(MIDIHDR)));
    // A store, not an or: bits left from an earlier sending are dropped.
    if (result == MidiResult::Ok) header->flags.store(MidiHeader::kPrepared);
    return result;
}

MidiResult WinMmMidiBackend::unprepareHeader(MidiPort port, MidiHeader* header) {
    if (const MidiResult result = MidiPortListeners::unpreparable(header); result != MidiResult::Ok) return result;
    auto* system = static_cast<MIDIHDR*>(header->system);
    if (system != nullptr) {
        // After the port has closed there is nothing of the system's left to undo.
        if (listeners_.output(port) != nullptr) {
            if (::midiOutUnprepareHeader(outSlots_[port - 1].handle, system, sizeof(MIDIHDR)) == MIDIERR_STILLPLAYING)
                return MidiResult::StillPlaying;
        }
        // On StillPlaying this is not reached, and the header stays whole to be unprepared later.
        delete system;
        header->system = nullptr;
    }
    header->flags.fetch_and(~MidiHeader::kPrepared);
    return MidiResult::Ok;
}

MidiResult WinMmMidiBackend::sendLong(MidiPort port, MidiHeader* header) {
    if (listeners_.output(port) == nullptr || header == nullptr) return MidiResult::BadDevice;
    if (header->system == nullptr) return MidiResult::NotPrepared;
    if (const MidiResult result = MidiPortListeners::sendable(*header); result != MidiResult::Ok) return result;
    // Queued before the call, because the device may report the message done before midiOutLongMsg
    // returns. If the call fails, unqueue takes it back.
    listeners_.queue(port, header);
    const MMRESULT sent =
        ::midiOutLongMsg(outSlots_[port - 1].handle, static_cast<MIDIHDR*>(header->system), sizeof(MIDIHDR));
    if (sent != MMSYSERR_NOERROR) {
        listeners_.unqueue(header);
        return resultOf(sent);
    }
    return MidiResult::Ok;
}

}  // namespace

// The backend must stay at one address while ports are open: the system holds pointers to it and
// to its slots.
std::unique_ptr<MidiBackend> makeSystemMidiBackend() { return std::make_unique<WinMmMidiBackend>(); }
