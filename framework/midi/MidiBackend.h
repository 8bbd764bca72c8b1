// The system MIDI interface the port server runs on: device lists, ports, short and
// long messages, with notifications on the backend's own MIDI thread.
// The system's backend (framework/midi/SystemMidiBackend.h) is the real one; LoopbackMidiBackend
// serves tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

using MidiPort = uint32_t;  // 0 = no port
constexpr MidiPort kNoMidiPort = 0;

enum class MidiResult {
    Ok,
    BadDevice,     // no such device or port
    Allocated,     // another program holds the device
    StillPlaying,  // long messages are still queued on the port
    NotPrepared,   // a long message without prepareHeader
    Refused,       // the system did not take the message
};

struct MidiDeviceCaps {
    std::string name;
    bool isMapper = false;  // a device that only forwards to other devices
};

// One long message in flight. The sender owns it; the backend holds it from sendLong
// until it reports Done.
struct MidiHeader {
    static constexpr uint32_t kPrepared = 1;
    static constexpr uint32_t kQueued = 2;
    static constexpr uint32_t kDone = 4;

    const uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    void* user = nullptr;
    std::atomic<uint32_t> flags{0};
    MidiPort port = kNoMidiPort;               // set by sendLong, for the Done notice
    std::atomic<MidiHeader*> next{nullptr};  // the backend's queue link
    void* system = nullptr;                    // the backend's own record of it, from prepareHeader
};

// The system backends' sent long messages waiting for their Done notice, linked through next.
// Any thread pushes; the MIDI thread takes the whole list at once, so a header is never seen
// twice (no ABA).
class MidiDoneList {
public:
    // Any thread (the system's completion callback, a sender).
    void push(MidiHeader* header) {
        MidiHeader* head = newestFirst_.load();
        do {
            header->next.store(head);
        } while (!newestFirst_.compare_exchange_weak(head, header));
    }
    // The MIDI thread: every header pushed so far, oldest first.
    MidiHeader* takeOldestFirst() {
        MidiHeader* list = newestFirst_.exchange(nullptr);
        MidiHeader* ordered = nullptr;
        while (list != nullptr) {
            MidiHeader* next = list->next.load();
            list->next.store(ordered);
            ordered = list;
            list = next;
        }
        return ordered;
    }

private:
    std::atomic<MidiHeader*> newestFirst_{nullptr};
};

enum class MidiInputNotice {
    Data,      // one packed short message: status in bits 0-7, data 1 in 8-15, data 2 in 16-23
    LongData,  // raw bytes of (part of) a system-exclusive message
};

enum class MidiOutputNotice {
    Done,  // a long message has been sent; the header is the sender's again
};

// Called on the backend's MIDI thread. A backend calls them from one thread at a time,
// except Done notices that a reset delivers on the resetting thread.
using MidiInputCallback = void (*)(MidiPort port, MidiInputNotice notice, void* instance, uint32_t packed,
                                   const uint8_t* bytes, uint32_t count, uint32_t timeMs);
using MidiOutputCallback = void (*)(MidiPort port, MidiOutputNotice notice, void* instance, MidiHeader* header);

// Every operation is called on the owner's thread unless it says otherwise.
class MidiBackend {
public:
    virtual ~MidiBackend() = default;

    virtual uint32_t inputCount() = 0;
    virtual bool inputCaps(uint32_t device, MidiDeviceCaps& caps) = 0;
    virtual uint32_t outputCount() = 0;
    virtual bool outputCaps(uint32_t device, MidiDeviceCaps& caps) = 0;

    // Input is delivered only between startInput and stopInput.
    virtual MidiResult openInput(uint32_t device, MidiInputCallback callback, void* instance, MidiPort& port) = 0;
    virtual MidiResult startInput(MidiPort port) = 0;
    virtual MidiResult stopInput(MidiPort port) = 0;
    virtual MidiResult resetInput(MidiPort port) = 0;
    // After Ok no notice for the port starts any more.
    virtual MidiResult closeInput(MidiPort port) = 0;

    virtual MidiResult openOutput(uint32_t device, MidiOutputCallback callback, void* instance, MidiPort& port) = 0;
    // Finishes every queued long message (Done notices) so that the port can close.
    virtual MidiResult resetOutput(MidiPort port) = 0;
    // StillPlaying while long messages are queued.
    virtual MidiResult closeOutput(MidiPort port) = 0;
    // Any thread: a short message packed as for MidiInputNotice::Data.
    virtual MidiResult sendShort(MidiPort port, uint32_t packed) = 0;
    virtual MidiResult prepareHeader(MidiPort port, MidiHeader* header) = 0;
    // StillPlaying while the header is queued. Also called from the Done notice.
    virtual MidiResult unprepareHeader(MidiPort port, MidiHeader* header) = 0;
    // Any thread: queues a prepared header; Done follows on the MIDI thread.
    virtual MidiResult sendLong(MidiPort port, MidiHeader* header) = 0;
};

// Declares the operations above in a backend's class: one list for every backend.
#define ZARVO_MIDI_BACKEND_OPERATIONS                                                                             \
    uint32_t inputCount() override;                                                                               \
    bool inputCaps(uint32_t device, MidiDeviceCaps& caps) override;                                               \
    uint32_t outputCount() override;                                                                              \
    bool outputCaps(uint32_t device, MidiDeviceCaps& caps) override;                                              \
    MidiResult openInput(uint32_t device, MidiInputCallback callback, void* instance, MidiPort& port) override;   \
    MidiResult startInput(MidiPort port) override;                                                                \
    MidiResult stopInput(MidiPort port) override;                                                                 \
    MidiResult resetInput(MidiPort port) override;                                                                \
    MidiResult closeInput(MidiPort port) override;                                                                \
    MidiResult openOutput(uint32_t device, MidiOutputCallback callback, void* instance, MidiPort& port) override; \
    MidiResult resetOutput(MidiPort port) override;                                                               \
    MidiResult closeOutput(MidiPort port) override;                                                               \
    MidiResult sendShort(MidiPort port, uint32_t packed) override;                                                \
    MidiResult prepareHeader(MidiPort port, MidiHeader* header) override;                                         \
    MidiResult unprepareHeader(MidiPort port, MidiHeader* header) override;                                       \
    MidiResult sendLong(MidiPort port, MidiHeader* header) override;
