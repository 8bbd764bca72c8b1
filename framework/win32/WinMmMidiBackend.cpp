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
#include "framework/win32/WideText.h"

namespace {

constexpr int kMaxPorts = 64;
constexpr DWORD kPollMs = 100;            // the MIDI thread looks at its stop flag at least this often
constexpr int kInputBuffers = 4;          // system-exclusive buffers per input port
constexpr DWORD kInputBufferSize = 4096;  // a longer message arrives in pieces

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

struct InputSlot {
    WinMmMidiBackend* backend = nullptr;
    int index = 0;
    std::atomic<bool> inUse{false};
    std::atomic<bool> started{false};
    std::atomic<uint32_t> generation{0};  // changes at every close, so that late notices find nothing
    std::atomic<MidiInputCallback> callback{nullptr};
    std::atomic<void*> instance{nullptr};
    HMIDIIN handle = nullptr;
    std::mutex bufferMutex;  // giving buffers back (MIDI thread) against closing (owner)
    bool closing = false;
    // Kept for the life of the backend: a notice about a buffer may arrive after its port closed.
    std::array<MIDIHDR, kInputBuffers> headers{};
    std::array<std::array<char, kInputBufferSize>, kInputBuffers> buffers{};
};

struct OutputSlot {
    std::atomic<bool> inUse{false};
    std::atomic<int> queued{0};
    std::atomic<MidiOutputCallback> callback{nullptr};
    std::atomic<void*> instance{nullptr};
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

    uint32_t inputCount() override { return ::midiInGetNumDevs(); }
    bool inputCaps(uint32_t device, MidiDeviceCaps& caps) override;
    uint32_t outputCount() override { return ::midiOutGetNumDevs(); }
    bool outputCaps(uint32_t device, MidiDeviceCaps& caps) override;
    MidiResult openInput(uint32_t device, MidiInputCallback callback, void* instance, MidiPort& port) override;
    MidiResult startInput(MidiPort port) override;
    MidiResult stopInput(MidiPort port) override;
    MidiResult resetInput(MidiPort port) override;
    MidiResult closeInput(MidiPort port) override;
    MidiResult openOutput(uint32_t device, MidiOutputCallback callback, void* instance, MidiPort& port) override;
    MidiResult resetOutput(MidiPort port) override;
    MidiResult closeOutput(MidiPort port) override;
    MidiResult sendShort(MidiPort port, uint32_t packed) override;
    MidiResult prepareHeader(MidiPort port, MidiHeader* header) override;
    MidiResult unprepareHeader(MidiPort port, MidiHeader* header) override;
    MidiResult sendLong(MidiPort port, MidiHeader* header) override;

private:
    static void CALLBACK inputProc(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                   DWORD_PTR param2);
    static void CALLBACK outputProc(HMIDIOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                    DWORD_PTR param2);

    InputSlot* inputSlot(MidiPort port);
    OutputSlot* outputSlot(MidiPort port);
    void queueInput(const InputNotice& notice);
    void run();
    void deliverInput();
    void deliverDone();
    void giveBack(InputSlot& slot, uint32_t generation, MIDIHDR* buffer);

    HANDLE wake_ = nullptr;
    std::atomic<bool> stop_{false};
    std::mutex inputMutex_;  // the queue between the system's callbacks and the MIDI thread
    std::vector<InputNotice> input_;
    std::vector<InputNotice> delivering_;     // MIDI thread only
    MidiDoneList done_;  // sent long messages
    CallbackGate gate_;
    std::array<InputSlot, kMaxPorts> inSlots_;
    std::array<OutputSlot, kMaxPorts> outSlots_;
    std::thread thread_;
};

WinMmMidiBackend::WinMmMidiBackend() {
    for (int i = 0; i < kMaxPorts; ++i) {
        inSlots_[i].backend = this;
        inSlots_[i].index = i;
    }
    wake_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    input_.reserve(1024);
    delivering_.reserve(1024);
    thread_ = std::thread([this] { run(); });
}

WinMmMidiBackend::~WinMmMidiBackend() {
    // Ports the owner left open close here, before the MIDI thread ends.
    for (int i = 0; i < kMaxPorts; ++i) {
        if (inSlots_[i].inUse.load()) {
            for (int attempt = 0; attempt < 50 && closeInput(static_cast<MidiPort>(i + 1)) == MidiResult::StillPlaying;
                 ++attempt)
                ::Sleep(10);
        }
        if (outSlots_[i].inUse.load()) {
            ::midiOutReset(outSlots_[i].handle);
            ::midiOutClose(outSlots_[i].handle);
            outSlots_[i].inUse.store(false);
        }
    }
    stop_.store(true);
    if (wake_) ::SetEvent(wake_);
    if (thread_.joinable()) thread_.join();
    if (wake_) ::CloseHandle(wake_);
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

InputSlot* WinMmMidiBackend::inputSlot(MidiPort port) {
    if (port == kNoMidiPort || port > kMaxPorts) return nullptr;
    InputSlot& slot = inSlots_[port - 1];
    return slot.inUse.load() ? &slot : nullptr;
}

OutputSlot* WinMmMidiBackend::outputSlot(MidiPort port) {
    if (port == kNoMidiPort || port > kMaxPorts) return nullptr;
    OutputSlot& slot = outSlots_[port - 1];
    return slot.inUse.load() ? &slot : nullptr;
}

// ---- the system's callbacks: queue and wake, nothing else ----

void CALLBACK WinMmMidiBackend::inputProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                          DWORD_PTR param2) {
    auto* slot = reinterpret_cast<InputSlot*>(instance);
    if (slot == nullptr) return;
    InputNotice notice;
    notice.slot = slot;
    notice.generation = slot->generation.load();
    notice.timeMs = static_cast<uint32_t>(param2);
    if (message == MIM_DATA) {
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
    deliverDone();
}

void WinMmMidiBackend::deliverInput() {
    {
        std::lock_guard<std::mutex> lock(inputMutex_);
        delivering_.swap(input_);
    }
    for (const InputNotice& notice : delivering_) {
        InputSlot& slot = *notice.slot;
        {
            CallbackGate::Pass pass(gate_);
            const bool live = slot.inUse.load() && slot.started.load() && slot.generation.load() == notice.generation;
            MidiInputCallback callback = live ? slot.callback.load() : nullptr;
            const MidiPort port = static_cast<MidiPort>(slot.index + 1);
            if (callback != nullptr && notice.buffer == nullptr) {
                callback(port, MidiInputNotice::Data, slot.instance.load(), notice.packed, nullptr, 0, notice.timeMs);
            } else if (callback != nullptr && notice.buffer->dwBytesRecorded > 0) {
                callback(port, MidiInputNotice::LongData, slot.instance.load(), 0,
                         reinterpret_cast<const uint8_t*>(notice.buffer->lpData), notice.buffer->dwBytesRecorded,
                         notice.timeMs);
            }
        }
        if (notice.buffer != nullptr) giveBack(slot, notice.generation, notice.buffer);
    }
    delivering_.clear();
}

void WinMmMidiBackend::giveBack(InputSlot& slot, uint32_t generation, MIDIHDR* buffer) {
    std::lock_guard<std::mutex> lock(slot.bufferMutex);
    if (!slot.inUse.load() || slot.closing || slot.generation.load() != generation) return;
    buffer->dwBytesRecorded = 0;
    ::midiInAddBuffer(slot.handle, buffer, sizeof(MIDIHDR));
}

void WinMmMidiBackend::deliverDone() {
    MidiHeader* ordered = done_.takeOldestFirst();
    while (ordered != nullptr) {
        MidiHeader* header = ordered;
        ordered = header->next.load();
        header->next.store(nullptr);
        OutputSlot& slot = outSlots_[header->port - 1];
        CallbackGate::Pass pass(gate_);
        header->flags.store(MidiHeader::kPrepared | MidiHeader::kDone);
        if (MidiOutputCallback callback = slot.callback.load()) {
            callback(header->port, MidiOutputNotice::Done, slot.instance.load(), header);
        }
        slot.queued.fetch_sub(1);
    }
}

// ---- input ports ----

MidiResult WinMmMidiBackend::openInput(uint32_t device, MidiInputCallback callback, void* instance, MidiPort& port) {
    int index = 0;
    while (index < kMaxPorts && inSlots_[index].inUse.load()) ++index;
    if (index == kMaxPorts) return MidiResult::Refused;
    InputSlot& slot = inSlots_[index];
    slot.started.store(false);
    slot.callback.store(callback);
    slot.instance.store(instance);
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
            buffer = MIDIHDR{};
            buffer.lpData = slot.buffers[i].data();
            buffer.dwBufferLength = kInputBufferSize;
            if (::midiInPrepareHeader(handle, &buffer, sizeof buffer) == MMSYSERR_NOERROR)
                ::midiInAddBuffer(handle, &buffer, sizeof buffer);
        }
    }
    slot.inUse.store(true);
    port = static_cast<MidiPort>(index + 1);
    return MidiResult::Ok;
}

MidiResult WinMmMidiBackend::startInput(MidiPort port) {
    InputSlot* slot = inputSlot(port);
    if (slot == nullptr) return MidiResult::BadDevice;
    slot->started.store(true);
    const MidiResult result = resultOf(::midiInStart(slot->handle));
    if (result != MidiResult::Ok) slot->started.store(false);
    return result;
}

MidiResult WinMmMidiBackend::stopInput(MidiPort port) {
    InputSlot* slot = inputSlot(port);
    if (slot == nullptr) return MidiResult::BadDevice;
    slot->started.store(false);
    return resultOf(::midiInStop(slot->handle));
}

MidiResult WinMmMidiBackend::resetInput(MidiPort port) {
    InputSlot* slot = inputSlot(port);
    if (slot == nullptr) return MidiResult::BadDevice;
    // The buffers come back through the callback and the MIDI thread gives them to the port again.
    return resultOf(::midiInReset(slot->handle));
}

MidiResult WinMmMidiBackend::closeInput(MidiPort port) {
    InputSlot* slot = inputSlot(port);
    if (slot == nullptr) return MidiResult::BadDevice;
    slot->started.store(false);
    {
        std::lock_guard<std::mutex> lock(slot->bufferMutex);
        slot->closing = true;
        ::midiInReset(slot->handle);
        for (MIDIHDR& buffer : slot->headers) {
            if (buffer.lpData == nullptr) continue;
            if (::midiInUnprepareHeader(slot->handle, &buffer, sizeof buffer) == MIDIERR_STILLPLAYING) {
                slot->closing = false;
                return MidiResult::StillPlaying;
            }
        }
        const MMRESULT closed = ::midiInClose(slot->handle);
        if (closed != MMSYSERR_NOERROR) {
            slot->closing = false;
            return resultOf(closed);
        }
        slot->handle = nullptr;
    }
    slot->generation.fetch_add(1);
    slot->inUse.store(false);
    if (!CallbackGate::insidePass()) gate_.waitForCallbacks();
    return MidiResult::Ok;
}

// ---- output ports ----

MidiResult WinMmMidiBackend::openOutput(uint32_t device, MidiOutputCallback callback, void* instance, MidiPort& port) {
    int index = 0;
    while (index < kMaxPorts && outSlots_[index].inUse.load()) ++index;
    if (index == kMaxPorts) return MidiResult::Refused;
    OutputSlot& slot = outSlots_[index];
    HMIDIOUT handle = nullptr;
    const MMRESULT opened = ::midiOutOpen(&handle, device, reinterpret_cast<DWORD_PTR>(&outputProc),
                                          reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (opened != MMSYSERR_NOERROR) return resultOf(opened);
    slot.handle = handle;
    slot.queued.store(0);
    slot.callback.store(callback);
    slot.instance.store(instance);
    slot.inUse.store(true);
    port = static_cast<MidiPort>(index + 1);
    return MidiResult::Ok;
}

MidiResult WinMmMidiBackend::resetOutput(MidiPort port) {
    OutputSlot* slot = outputSlot(port);
    if (slot == nullptr) return MidiResult::BadDevice;
    // Queued long messages come back done through the callback.
    return resultOf(::midiOutReset(slot->handle));
}

MidiResult WinMmMidiBackend::closeOutput(MidiPort port) {
    OutputSlot* slot = outputSlot(port);
    if (slot == nullptr) return MidiResult::BadDevice;
    if (slot->queued.load() != 0) return MidiResult::StillPlaying;
    const MMRESULT closed = ::midiOutClose(slot->handle);
    if (closed != MMSYSERR_NOERROR) return resultOf(closed);
    slot->handle = nullptr;
    slot->inUse.store(false);
    if (!CallbackGate::insidePass()) gate_.waitForCallbacks();
    return MidiResult::Ok;
}

MidiResult WinMmMidiBackend::sendShort(MidiPort port, uint32_t packed) {
    OutputSlot* slot = outputSlot(port);
    if (slot == nullptr) return MidiResult::BadDevice;
    return resultOf(::midiOutShortMsg(slot->handle, packed));
}

MidiResult WinMmMidiBackend::prepareHeader(MidiPort port, MidiHeader* header) {
    OutputSlot* slot = outputSlot(port);
    if (slot == nullptr || header == nullptr) return MidiResult::BadDevice;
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
    system->dwUser = reinterpret_cast<DWORD_PTR>(header);
    const MidiResult result = resultOf(::midiOutPrepareHeader(slot->handle, system, sizeof(MIDIHDR)));
    if (result == MidiResult::Ok) header->flags.store(MidiHeader::kPrepared);
    return result;
}

MidiResult WinMmMidiBackend::unprepareHeader(MidiPort port, MidiHeader* header) {
    if (header == nullptr) return MidiResult::BadDevice;
    if ((header->flags.load() & MidiHeader::kQueued) != 0) return MidiResult::StillPlaying;
    auto* system = static_cast<MIDIHDR*>(header->system);
    if (system != nullptr) {
        // After the port has closed there is nothing of the system's left to undo.
        if (OutputSlot* slot = outputSlot(port)) {
            if (::midiOutUnprepareHeader(slot->handle, system, sizeof(MIDIHDR)) == MIDIERR_STILLPLAYING)
                return MidiResult::StillPlaying;
        }
        delete system;
        header->system = nullptr;
    }
    header->flags.fetch_and(~MidiHeader::kPrepared);
    return MidiResult::Ok;
}

MidiResult WinMmMidiBackend::sendLong(MidiPort port, MidiHeader* header) {
    OutputSlot* slot = outputSlot(port);
    if (slot == nullptr || header == nullptr) return MidiResult::BadDevice;
    const uint32_t flags = header->flags.load();
    if ((flags & MidiHeader::kPrepared) == 0 || header->system == nullptr) return MidiResult::NotPrepared;
    if ((flags & MidiHeader::kQueued) != 0) return MidiResult::StillPlaying;
    header->port = port;
    header->flags.store(MidiHeader::kPrepared | MidiHeader::kQueued);
    slot->queued.fetch_add(1);
    const MMRESULT sent = ::midiOutLongMsg(slot->handle, static_cast<MIDIHDR*>(header->system), sizeof(MIDIHDR));
    if (sent != MMSYSERR_NOERROR) {
        header->flags.store(MidiHeader::kPrepared);
        slot->queued.fetch_sub(1);
        return resultOf(sent);
    }
    return MidiResult::Ok;
}

}  // namespace

std::unique_ptr<MidiBackend> makeSystemMidiBackend() { return std::make_unique<WinMmMidiBackend>(); }
