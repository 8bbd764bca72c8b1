// Process-wide access to the computer's MIDI ports. The first CMIDIListener creates the
// server (which opens every port), the last one deletes it (which closes them).
// Incoming messages and finished system-exclusive sends reach every listener on the
// backend's MIDI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/Singleton.h"
#include "framework/midi/ByteVector.h"
#include "framework/midi/CallbackGate.h"
#include "framework/midi/MidiBackend.h"

class CMIDIListener;

// Longest system-exclusive message a ring record holds; longer ones are refused
// (sending) or dropped (receiving).
constexpr uint32_t kMIDISysExCapacity = 4096;
constexpr uint32_t kMIDIRingSize = 512;

// A system-exclusive message on its way out. Busy from the send until the backend is done.
struct MIDIOutRecord {
    std::atomic<CMIDIListener*> listener{nullptr};
    MidiHeader header;
    uint32_t length = 0;
    std::atomic<bool> busy{false};
    uint8_t bytes[kMIDISysExCapacity] = {};
};

// A system-exclusive message as received, F0 to F7. Valid during onSysExReceived.
struct MIDIInRecord {
    uint32_t timeMs = 0;
    uint32_t device = 0;
    uint32_t count = 0;
    bool inProgress = false;
    bool overflowed = false;  // more bytes arrived than fit; the message is dropped at F7
    uint8_t bytes[kMIDISysExCapacity] = {};
};

class CMIDIServerInterface : public Singleton<CMIDIServerInterface> {
public:
    using BackendFactory = std::function<std::unique_ptr<MidiBackend>()>;

    // Opens every input and output device of the backend.
    explicit CMIDIServerInterface(std::unique_ptr<MidiBackend> backend);
    CMIDIServerInterface(const CMIDIServerInterface&) = delete;
    CMIDIServerInterface& operator=(const CMIDIServerInterface&) = delete;
    // Closes every port and stops the backend before anything is freed.
    ~CMIDIServerInterface() override;

    // Any thread. Listeners hear messages that arrive after addListener returns and none
    // after removeListener returns (unless removed from inside its own notification).
    virtual void addListener(CMIDIListener* listener);
    virtual void removeListener(CMIDIListener* listener);

    // Owner's thread: device lists.
    virtual uint32_t getInputCount();
    virtual std::string getInputName(uint32_t device);
    virtual uint32_t findInput(const std::string& name);
    virtual uint32_t getOutputCount();
    virtual std::string getOutputName(uint32_t device);
    virtual uint32_t findOutput(const std::string& name);

    // Owner's thread: ports. Closing gives up (false) when the port stays busy.
    virtual void openAllInputs();
    virtual void closeAllInputs();
    virtual void openAllOutputs();
    virtual void closeAllOutputs();
    virtual bool openInput(uint32_t device);
    virtual bool closeInput(uint32_t device);
    virtual bool openOutput(uint32_t device);
    virtual bool closeOutput(uint32_t device);
    // Owner's thread: incoming messages flow only between these.
    virtual bool startInput(uint32_t device);
    virtual bool stopInput(uint32_t device);

    // Any sending thread, but not while ports open or close.
    virtual bool sendSysExRecord(uint32_t device, MIDIOutRecord& record);
    virtual bool sendShortMessage(uint32_t device, uint8_t status, uint8_t data1, uint8_t data2, int length);
    virtual bool sendBytes(uint32_t device, const ByteVector& bytes, CMIDIListener* sender);
    virtual bool sendBuffer(uint32_t device, const uint8_t* bytes, uint32_t length, CMIDIListener* sender);

    // MIDI thread.
    virtual void parseInput(uint32_t device, uint32_t timeMs, const uint8_t* bytes, uint32_t length);
    virtual void dispatchSysEx(const MIDIInRecord& record);
    virtual void dispatchShortMessage(uint32_t device, uint32_t timeMs, uint8_t status, uint8_t channel,
                                      uint8_t data1, uint8_t data2);

    // Ports open in the tables (a device another program holds is not among them).
    std::size_t openInputCount() const { return inputs_.size(); }
    std::size_t openOutputCount() const { return outputs_.size(); }

    // Message length of a packed input message by status; 0 and -1 deliver nothing.
    static int packedMessageLength(uint8_t status);

    // The backend of every server created from now on (the system's, framework/midi/SystemMidiBackend.h,
    // when never set).
    static void setBackendFactory(BackendFactory factory);

    // Tries of a close while the port is still playing, 10 ms apart.
    static constexpr int kCloseAttempts = 50;

private:
    friend class CMIDIListener;

    struct InputPort {
        CMIDIServerInterface* server = nullptr;
        uint32_t device = 0;
        MidiPort port = kNoMidiPort;  // none when another program holds the device
        std::atomic<bool> open{false};
    };
    struct OutputPort {
        CMIDIServerInterface* server = nullptr;
        uint32_t device = 0;
        MidiPort port = kNoMidiPort;
    };
    using ListenerList = std::vector<CMIDIListener*>;

    static void inputCallback(MidiPort port, MidiInputNotice notice, void* instance, uint32_t packed,
                              const uint8_t* bytes, uint32_t count, uint32_t timeMs);
    static void outputCallback(MidiPort port, MidiOutputNotice notice, void* instance, MidiHeader* header);

    void publishListeners(std::unique_lock<std::mutex>& lock);
    void reclaimRetired(uint64_t upTo);
    bool queueSysEx(uint32_t device, const uint8_t* bytes, uint32_t length, CMIDIListener* sender);
    void releaseRecord(MIDIOutRecord& record);
    MidiPort outputPortFor(uint32_t device) const;
    bool closeInputPort(InputPort& entry);
    bool closeOutputPort(OutputPort& entry);

    std::unique_ptr<MidiBackend> backend_;

    std::map<uint32_t, InputPort*> inputs_;
    std::map<uint32_t, OutputPort*> outputs_;
    // Port records outlive their ports: the MIDI thread may still hold one after a close.
    std::vector<std::unique_ptr<InputPort>> inputRecords_;
    std::vector<std::unique_ptr<OutputPort>> outputRecords_;

    std::mutex listenersMutex_;  // add and remove only; the MIDI thread reads listenerView_
    ListenerList listeners_;
    std::atomic<const ListenerList*> listenerView_{nullptr};
    std::vector<std::pair<uint64_t, std::unique_ptr<const ListenerList>>> retired_;
    uint64_t retireCount_ = 0;
    CallbackGate gate_;

    std::unique_ptr<MIDIOutRecord[]> outRing_;
    std::unique_ptr<MIDIInRecord[]> inRing_;
    std::atomic<uint32_t> outIndex_{0};
    std::atomic<uint32_t> inIndex_{0};
};

// When a new listener starts hearing: at once, or when it calls attach().
enum class MidiAttach { Now, Later };

// A client of the MIDI ports; override the notifications to hear from them.
class CMIDIListener {
public:
    // Any thread. A class that overrides the notifications and is made while input flows
    // passes Later and calls attach() at the end of its own constructor, so that no
    // notification meets a half-built object.
    explicit CMIDIListener(MidiAttach attach = MidiAttach::Now);
    virtual ~CMIDIListener();
    CMIDIListener(const CMIDIListener&) = delete;
    CMIDIListener& operator=(const CMIDIListener&) = delete;

    virtual uint32_t getOpenInputCount();
    virtual std::string getInputName(uint32_t device);
    virtual uint32_t findInput(const std::string& name);
    virtual uint32_t getOpenOutputCount();
    virtual std::string getOutputName(uint32_t device);
    virtual uint32_t findOutput(const std::string& name);
    virtual bool sendBytes(uint32_t device, const ByteVector& bytes);
    virtual bool sendBuffer(uint32_t device, const uint8_t* bytes, uint32_t length);

    // MIDI thread.
    virtual void onSysExSent(const MIDIOutRecord& record);
    virtual void onShortMessage(uint32_t device, uint32_t timeMs, uint8_t status, uint8_t channel, uint8_t data1,
                                uint8_t data2);
    virtual void onSysExReceived(const MIDIInRecord& record);

    // Starts the notifications (after MidiAttach::Later); nothing when already attached.
    void attach();
    // Stops the notifications (waiting for one in progress). A class that overrides them calls
    // this first in its destructor when the MIDI thread may be running, so that no
    // notification meets a half-destroyed object. The base destructor calls it too.
    void detach();

    CMIDIServerInterface* getServer() const { return server_; }
    // The live server, or null (for tests and diagnostics).
    static CMIDIServerInterface* currentServer();

private:
    CMIDIServerInterface* server_ = nullptr;
};
