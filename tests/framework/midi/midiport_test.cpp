// The MIDI port server on the in-memory backend (no MIDI hardware or sequencer needed),
// and the system's backend: ALSA where the machine has a sequencer, WinMM on Win32.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <alsa/asoundlib.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <memory>
#include <vector>

#include "framework/midi/SystemMidiBackend.h"
#include "framework/midi/LoopbackMidiBackend.h"
#include "framework/midi/MIDIServer.h"

namespace {

// One delivered short message, with its fields in the order of the listener callback's arguments.
// The defaulted comparison lets the tests compare whole vectors of them.
struct ShortMessage {
    uint32_t device, timeMs;
    uint8_t status, channel, data1, data2;
    bool operator==(const ShortMessage&) const = default;
};

// Keeps what the server reports, so that a test can check it after pump. The bytes of a record are
// copied and not pointed to, since a ring record is used again for later messages.
class RecordingListener : public CMIDIListener {
public:
    // By default the listener is attached once built. Passing Later leaves that to an explicit
    // call of attach.
    explicit RecordingListener(MidiAttach attach = MidiAttach::Now) : CMIDIListener(attach) {}
    void onShortMessage(uint32_t device, uint32_t timeMs, uint8_t status, uint8_t channel, uint8_t data1,
                        uint8_t data2) override {
        shorts.push_back({device, timeMs, status, channel, data1, data2});
    }
    void onSysExReceived(const MIDIInRecord& record) override {
        // An incoming record gives its size in count, an outgoing one in length.
        received.emplace_back(record.bytes, record.bytes + record.count);
        receivedDevices.push_back(record.device);
    }
    void onSysExSent(const MIDIOutRecord& record) override {
        sentDone.emplace_back(record.bytes, record.bytes + record.length);
    }

    std::vector<ShortMessage> shorts;
    std::vector<std::vector<uint8_t>> received;
    std::vector<uint32_t> receivedDevices;
    // Messages whose sending has finished, in the order of completion. A message still queued in
    // the backend is not in here.
    std::vector<std::vector<uint8_t>> sentDone;
};

// The total includes both frame bytes, so 6 gives F0, four fill bytes and F7. It must be at least
// 2; with 1 the F7 would overwrite the F0. The fill has to stay below 0x80 to count as data.
std::vector<uint8_t> sysex(std::size_t total, uint8_t fill = 0x11) {
    std::vector<uint8_t> bytes(total, fill);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

class MidiPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory runs when a server is made, not here. It reads loopThrough and tally through
        // the fixture at that moment, so a test can change them before its first listener.
        CMIDIServerInterface::setBackendFactory([this] {
            ++serversMade;
            // Four inputs and three outputs, of which two each can be opened. The others stand for
            // a device whose capabilities cannot be read, one in use elsewhere, and a mapper.
            auto backend = std::make_unique<LoopbackMidiBackend>(
                std::vector<LoopbackMidiBackend::Device>{{"In A"}, {"In B"}, {"Broken", false, true}, {"Busy", false, false, true}},
                std::vector<LoopbackMidiBackend::Device>{{"Out A"}, {"Mapper", true}, {"Out C"}}, loopThrough, tally);
            // Ownership goes to the server with the return. This plain pointer is for injecting
            // and pumping, and is valid as long as that server lives.
            backend_ = backend.get();
            return backend;
        });
    }
    void TearDown() override {
        // The factory captures the fixture, so it must be taken out before the fixture is
        // destroyed.
        CMIDIServerInterface::setBackendFactory(nullptr);
        EXPECT_EQ(CMIDIListener::currentServer(), nullptr) << "a test left a listener behind";
    }

    LoopbackMidiBackend* backend_ = nullptr;
    // Shared with the backend, so the counts can still be read after the server has deleted it.
    std::shared_ptr<LoopbackMidiBackend::Tally> tally = std::make_shared<LoopbackMidiBackend::Tally>();
    bool loopThrough = false;
    int serversMade = 0;
};

TEST_F(MidiPortTest, OpensEveryUsablePortAndNamesDevices) {
    RecordingListener listener;
    CMIDIServerInterface* server = listener.getServer();
    // "Broken" cannot be read, "Busy" is held by another program, the mapper is skipped.
    EXPECT_EQ(listener.getOpenInputCount(), 2u);
    EXPECT_EQ(listener.getOpenOutputCount(), 2u);
    // The server's count and the backend's own count are checked separately, so a port opened but
    // not recorded would show.
    EXPECT_EQ(tally->openInputs.load(), 2);
    EXPECT_EQ(tally->openOutputs.load(), 2);

    EXPECT_EQ(server->getInputCount(), 4u);
    EXPECT_EQ(listener.getInputName(1), "In B");
    // A device without readable capabilities has an empty name, the same answer as for an index
    // out of range.
    EXPECT_EQ(listener.getInputName(2), "");
    EXPECT_EQ(listener.getInputName(99), "");
    EXPECT_EQ(listener.findInput("In B"), 1u);
    // Names are compared with case. A failed search returns the number of devices, 4 for inputs
    // and 3 for outputs, which is one past the last index; callers must test against the count.
    EXPECT_EQ(listener.findInput("in b"), 4u);
    EXPECT_EQ(listener.getOutputName(2), "Out C");
    EXPECT_EQ(listener.findOutput("Out C"), 2u);
    EXPECT_EQ(listener.findOutput("nothing"), 3u);

    EXPECT_TRUE(server->openInput(3));    // held elsewhere: true, but nothing to close later
    EXPECT_FALSE(server->openInput(2));   // capabilities unreadable
    // Opening by hand follows the same rules as the automatic opening, so the mapper stays closed
    // here too.
    EXPECT_FALSE(server->openOutput(1));  // the mapper
    EXPECT_EQ(listener.getOpenInputCount(), 2u);
}

TEST_F(MidiPortTest, ShortMessagesArePackedByLength) {
    RecordingListener listener;
    // The first byte goes into the lowest eight bits: 90 3C 64 becomes 0x643C90. Bytes that a
    // shorter message lacks stay zero, so C3 05 becomes 0x05C3.
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t packed;
    } cases[] = {
        {{0x90, 0x3C, 0x64}, 0x643C90},
        {{0xFE}, 0xFE},
        {{0xC3, 0x05}, 0x05C3},
        {{0xB0, 0x07, 0x7F}, 0x7F07B0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(listener.sendBuffer(0, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
    }
    ByteVector three;
    three.fromHex("80 3C 00");
    ASSERT_TRUE(listener.sendBytes(2, three));

    // No pump is needed before this, because outgoing short messages are noted as soon as they are
    // sent.
    auto sent = backend_->sent();
    ASSERT_EQ(sent.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(sent[i].isLong);
        EXPECT_EQ(sent[i].device, 0u);
        EXPECT_EQ(sent[i].packed, cases[i].packed) << i;
    }
    EXPECT_EQ(sent[4].device, 2u);
    EXPECT_EQ(sent[4].packed, 0x003C80u);
}

TEST_F(MidiPortTest, SendingToPortsThatAreNotOpenFails) {
    RecordingListener listener;
    const uint8_t note[3] = {0x90, 0x3C, 0x64};
    const auto message = sysex(8);
    // An empty message counts as success and reaches no port, while the null pointer with a length
    // of 5 further down is a failure.
    EXPECT_TRUE(listener.sendBuffer(0, note, 0));  // nothing to send
    EXPECT_TRUE(listener.sendBytes(0, ByteVector()));
    EXPECT_FALSE(listener.sendBuffer(1, note, 3));  // the mapper is never opened
    EXPECT_FALSE(listener.sendBuffer(7, note, 3));
    EXPECT_FALSE(listener.sendBuffer(1, message.data(), 8));
    EXPECT_FALSE(listener.sendBuffer(0, nullptr, 5));
    EXPECT_TRUE(backend_->sent().empty());
    // A refused send leaves no record busy: the whole ring is still free.
    for (uint32_t i = 0; i < kMIDIRingSize; ++i) ASSERT_TRUE(listener.sendBuffer(0, message.data(), 8)) << i;
}

TEST_F(MidiPortTest, SysExRingRefusesWhileEveryRecordIsInFlight) {
    RecordingListener listener;
    std::vector<uint8_t> message = sysex(6);
    for (uint32_t i = 0; i < kMIDIRingSize; ++i) {
        // The index goes into the first data byte, so a finished message shows which send it came
        // from. The mask keeps it a legal data byte below 0x80.
        message[1] = static_cast<uint8_t>(i & 0x7F);
        ASSERT_TRUE(listener.sendBuffer(0, message.data(), 6)) << i;
    }
    EXPECT_FALSE(listener.sendBuffer(0, message.data(), 6));
    // Output 2 is refused as well although nothing was sent to it: the ports share one ring.
    EXPECT_FALSE(listener.sendBuffer(2, message.data(), 6));

    // Completing one message frees one record. Its index of 0 shows that the oldest went first.
    ASSERT_EQ(backend_->pump(1), 1u);  // the oldest one is done
    ASSERT_EQ(listener.sentDone.size(), 1u);
    EXPECT_EQ(listener.sentDone[0], (std::vector<uint8_t>{0xF0, 0x00, 0x11, 0x11, 0x11, 0xF7}));
    message[1] = 0x55;
    // The freed record is taken by another port, and the next line finds the ring full again.
    EXPECT_TRUE(listener.sendBuffer(2, message.data(), 6));
    EXPECT_FALSE(listener.sendBuffer(0, message.data(), 6));

    backend_->pump();
    // The total includes the message finished by pump(1), hence one more than the ring holds.
    EXPECT_EQ(listener.sentDone.size(), kMIDIRingSize + 1);
    EXPECT_EQ(listener.sentDone.back()[1], 0x55);
    auto sent = backend_->sent();
    ASSERT_EQ(sent.size(), kMIDIRingSize + 1);
    EXPECT_TRUE(sent.back().isLong);
    EXPECT_EQ(sent.back().device, 2u);
    EXPECT_EQ(sent.back().bytes, message);
}

TEST_F(MidiPortTest, SysExLongerThanARecordIsRefused) {
    RecordingListener listener;
    // The capacity counts the F0 and F7 too. The longer message is tried first, and the single
    // entry in sent shows that it was not passed on in part.
    auto fits = sysex(kMIDISysExCapacity);
    auto tooLong = sysex(kMIDISysExCapacity + 1);
    EXPECT_FALSE(listener.sendBuffer(0, tooLong.data(), static_cast<uint32_t>(tooLong.size())));
    EXPECT_TRUE(listener.sendBuffer(0, fits.data(), static_cast<uint32_t>(fits.size())));
    auto sent = backend_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, fits);
}

TEST_F(MidiPortTest, IncomingMessagesReachEveryListenerOnceWhileStarted) {
    RecordingListener first;
    RecordingListener second;
    CMIDIServerInterface* server = first.getServer();
    ASSERT_EQ(second.getServer(), server);

    // A message for an input that is open but not started is thrown away, not kept for later:
    // after startInput below it does not turn up.
    backend_->injectShort(0, 0x643C90);
    EXPECT_EQ(backend_->pump(), 0u);  // opened, never started

    ASSERT_TRUE(server->startInput(0));
    // The 17 is the time stamp in milliseconds. This and the next four calls just queue; the
    // listeners hear of them in the pump.
    backend_->injectLong(0, {0xF0, 0x43, 0x10, 0xF7}, 17);
    backend_->injectShort(0, 0x40);  // a data byte outside a message
    backend_->injectShort(0, 0x643C91, 20);
    backend_->injectShort(0, 0xFE);  // active sensing delivers nothing
    backend_->injectShort(1, 0x643C90);  // not started
    backend_->pump();
    for (RecordingListener* listener : {&first, &second}) {
        ASSERT_EQ(listener->received.size(), 1u);
        EXPECT_EQ(listener->received[0], (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0xF7}));
        ASSERT_EQ(listener->shorts.size(), 1u);
        // The status 91 is split into 90 and channel 1, and the time of 20 comes from the injected
        // message. A single entry per listener shows that the data byte, the active sensing and
        // the message on input 1 were all ignored.
        EXPECT_EQ(listener->shorts[0], (ShortMessage{0, 20, 0x90, 1, 0x3C, 0x64}));
    }

    // After the stop the port is still open, yet its messages are dropped, so the count stays at
    // 1.
    ASSERT_TRUE(server->stopInput(0));
    backend_->injectShort(0, 0x643C90);
    backend_->pump();
    EXPECT_EQ(first.shorts.size(), 1u);
}

TEST_F(MidiPortTest, ListenerMadeToAttachLaterHearsNothingBefore) {
    // The keeper holds the server and the running input, so there is a message that the other
    // listener could have heard.
    RecordingListener keeper;
    ASSERT_TRUE(keeper.getServer()->startInput(0));
    RecordingListener late(MidiAttach::Later);
    backend_->injectShort(0, 0x643C90);
    backend_->pump();
    EXPECT_TRUE(late.shorts.empty());
    // The second call must not register the listener twice; otherwise the one message below would
    // arrive two times.
    late.attach();
    late.attach();  // once is enough
    backend_->injectShort(0, 0x643C90);
    backend_->pump();
    EXPECT_EQ(late.shorts.size(), 1u);
    EXPECT_EQ(keeper.shorts.size(), 2u);
}

TEST_F(MidiPortTest, PackedLengthsFollowTheStatusTable) {
    // The lengths include the status. F0 gives -1 because it has no fixed length, and 0 marks
    // statuses that deliver nothing. This table is not that of Event::messageLength: FE is 0 here
    // and 1 there, F1 is 0 here and 2 there.
    const struct {
        uint8_t status;
        int length;
    } cases[] = {{0x80, 3}, {0x9F, 3}, {0xA0, 3}, {0xB5, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
                 {0xF0, -1}, {0xF1, 0}, {0xF2, 3}, {0xF3, 2}, {0xF6, 1}, {0xF7, 0}, {0xF8, 1},
                 {0xF9, 0}, {0xFA, 1}, {0xFB, 1}, {0xFC, 1}, {0xFD, 0}, {0xFE, 0}, {0xFF, 0},
                 {0x40, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CMIDIServerInterface::packedMessageLength(c.status), c.length) << std::hex << int(c.status);
    }
}

TEST_F(MidiPortTest, ParserSplitsBytesIntoMessages) {
    using Bytes = std::vector<uint8_t>;
    // In the expected messages 3 is the device and 9 the time, both passed to parseInput. Channel
    // messages are split into status and channel, while system messages keep the full status with
    // channel 0. Unused data bytes are 0.
    const struct {
        const char* name;
        Bytes input;
        std::vector<ShortMessage> shorts;
        std::vector<Bytes> sysex;
    } cases[] = {
        {"program change", {0xC5, 0x10}, {{3, 9, 0xC0, 5, 0x10, 0}}, {}},
        {"song position", {0xF2, 0x01, 0x02}, {{3, 9, 0xF2, 0, 1, 2}}, {}},
        {"song select", {0xF3, 0x05}, {{3, 9, 0xF3, 0, 5, 0}}, {}},
        {"clock alone", {0xF8}, {{3, 9, 0xF8, 0, 0, 0}}, {}},
        {"two notes", {0x90, 1, 2, 0x80, 3, 4}, {{3, 9, 0x90, 0, 1, 2}, {3, 9, 0x80, 0, 3, 4}}, {}},
        {"cut-off note", {0x90, 0x3C}, {}, {}},
        {"cut-off program change", {0xC0}, {}, {}},
        {"no running status", {0x90, 1, 2, 3, 4}, {{3, 9, 0x90, 0, 1, 2}}, {}},
        {"clock inside sysex", {0xF0, 0x01, 0xF8, 0x02, 0xF7}, {{3, 9, 0xF8, 0, 0, 0}}, {{0xF0, 1, 2, 0xF7}}},
        {"stray end", {0xF7}, {}, {}},
        {"restarted sysex", {0xF0, 0x01, 0xF0, 0x02, 0xF7}, {}, {{0xF0, 2, 0xF7}}},
        {"unfinished sysex", {0xF0, 0x01, 0x02}, {}, {}},
    };
    for (const auto& c : cases) {
        // Each row has its own listener and, as that is the sole one, its own server. Unfinished
        // system-exclusive data from one row therefore cannot reach the next.
        RecordingListener listener;
        listener.getServer()->parseInput(3, 9, c.input.data(), static_cast<uint32_t>(c.input.size()));
        EXPECT_EQ(listener.shorts, c.shorts) << c.name;
        EXPECT_EQ(listener.received, c.sysex) << c.name;
    }
}

TEST_F(MidiPortTest, SysExArrivingInPiecesIsJoined) {
    RecordingListener listener;
    CMIDIServerInterface* server = listener.getServer();
    const uint8_t a[] = {0xF0, 0x7E, 0x01};
    const uint8_t b[] = {0x02, 0x03};
    const uint8_t c[] = {0x04, 0xF7, 0x90, 0x3C, 0x40};
    // The bytes up to here are kept between calls. The second piece starts with data and has
    // meaning just because the F0 came before it.
    server->parseInput(1, 5, a, 3);
    server->parseInput(1, 6, b, 2);
    EXPECT_TRUE(listener.received.empty());
    // The F7 completes seven bytes, and the rest of the same piece is parsed on as a normal note.
    server->parseInput(1, 7, c, 5);
    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(listener.received[0], (std::vector<uint8_t>{0xF0, 0x7E, 1, 2, 3, 4, 0xF7}));
    EXPECT_EQ(listener.receivedDevices[0], 1u);
    ASSERT_EQ(listener.shorts.size(), 1u);
}

TEST_F(MidiPortTest, IncomingSysExNeverOverflowsItsRecord) {
    RecordingListener listener;
    CMIDIServerInterface* server = listener.getServer();
    ASSERT_TRUE(server->startInput(0));

    // Exactly a record's worth arrives whole.
    auto fits = sysex(kMIDISysExCapacity, 0x22);
    backend_->injectLong(0, fits);
    // One byte more, in pieces, is dropped whole.
    auto tooLong = sysex(kMIDISysExCapacity + 1, 0x33);
    // Pieces of 1000 bytes, the last one shorter. The first alone begins with F0 and the last
    // alone ends with F7, so the limit must be checked against the bytes collected so far and not
    // against each piece.
    for (std::size_t at = 0; at < tooLong.size(); at += 1000) {
        backend_->injectLong(0, std::vector<uint8_t>(tooLong.begin() + at,
                                                     tooLong.begin() + std::min(tooLong.size(), at + 1000)));
    }
    // Far more, then a normal message that must still arrive intact.
    backend_->injectLong(0, sysex(3 * kMIDISysExCapacity, 0x44));
    backend_->injectLong(0, {0xF0, 0x01, 0xF7});
    backend_->pump();

    // Two messages remain of four. The oversized ones are neither cut down nor delivered, and they
    // do not spoil the message that follows them.
    ASSERT_EQ(listener.received.size(), 2u);
    EXPECT_EQ(listener.received[0], fits);
    EXPECT_EQ(listener.received[1], (std::vector<uint8_t>{0xF0, 0x01, 0xF7}));
}

TEST_F(MidiPortTest, ListenersShareOneServerThatTheLastOneDeletes) {
    auto first = std::make_unique<RecordingListener>();
    auto second = std::make_unique<RecordingListener>();
    CMIDIServerInterface* server = first->getServer();
    EXPECT_EQ(second->getServer(), server);
    EXPECT_EQ(CMIDIListener::currentServer(), server);
    EXPECT_EQ(serversMade, 1);

    // The server does not belong to the listener that caused its making; it stays while another
    // one is attached.
    first.reset();
    EXPECT_EQ(CMIDIListener::currentServer(), server);
    EXPECT_FALSE(tally->destroyed.load());
    second.reset();
    EXPECT_EQ(CMIDIListener::currentServer(), nullptr);
    // The server closed its ports before its backend went.
    EXPECT_TRUE(tally->destroyed.load());
    EXPECT_EQ(tally->openInputs.load(), 0);
    EXPECT_EQ(tally->openOutputs.load(), 0);

    // The old tally already has destroyed set. The factory picks up this new one when the next
    // listener makes a new server.
    tally = std::make_shared<LoopbackMidiBackend::Tally>();
    RecordingListener third;
    EXPECT_EQ(serversMade, 2);
    EXPECT_NE(third.getServer(), nullptr);
    EXPECT_EQ(tally->openInputs.load(), 2);
}

TEST_F(MidiPortTest, ServerEndClosesPortsWithMessagesStillInFlight) {
    {
        // The block ends the listener, and the server with it, while two messages are still
        // queued. From then on backend_ must not be used, so the checks below read the tally.
        RecordingListener listener;
        auto message = sysex(10);
        ASSERT_TRUE(listener.sendBuffer(0, message.data(), 10));
        ASSERT_TRUE(listener.sendBuffer(2, message.data(), 10));
        EXPECT_EQ(backend_->queuedLongCount(), 2u);
    }
    EXPECT_TRUE(tally->destroyed.load());
    EXPECT_EQ(tally->openOutputs.load(), 0);
    EXPECT_EQ(tally->openInputs.load(), 0);
}

TEST_F(MidiPortTest, ClosingAPortThatIsNotOpenDoesNothing) {
    RecordingListener listener;
    CMIDIServerInterface* server = listener.getServer();
    // The number of backend calls is compared before and after. Closing reports success for a
    // busy, a skipped and a nonexistent device without asking the backend at all.
    const int closes = tally->closeCalls.load();
    EXPECT_TRUE(server->closeInput(3));
    EXPECT_TRUE(server->closeOutput(1));
    EXPECT_TRUE(server->closeInput(42));
    EXPECT_EQ(tally->closeCalls.load(), closes);
    EXPECT_EQ(listener.getOpenInputCount(), 2u);
}

TEST_F(MidiPortTest, ClosingWaitsForQueuedSysExThroughReset) {
    RecordingListener listener;
    CMIDIServerInterface* server = listener.getServer();
    auto message = sysex(10);
    ASSERT_TRUE(listener.sendBuffer(0, message.data(), 10));
    // A message is still queued and nothing pumps the backend, so the close has to finish it by
    // itself, which the entry in sentDone confirms.
    EXPECT_TRUE(server->closeOutput(0));
    EXPECT_EQ(listener.sentDone.size(), 1u);  // the reset finished it
    EXPECT_EQ(listener.getOpenOutputCount(), 1u);
    EXPECT_FALSE(listener.sendBuffer(0, message.data(), 10));
    // The port can be opened again, and sending works as before.
    EXPECT_TRUE(server->openOutput(0));
    EXPECT_TRUE(listener.sendBuffer(0, message.data(), 10));
}

TEST_F(MidiPortTest, ClosingGivesUpAfterABoundedNumberOfTries) {
    RecordingListener listener;
    CMIDIServerInterface* server = listener.getServer();
    // With this number the backend refuses each close that the test makes, so the loop in the
    // server must end by its own limit.
    backend_->refuseCloses(INT_MAX);
    const int closes = tally->closeCalls.load();
    EXPECT_FALSE(server->closeOutput(0));
    EXPECT_EQ(tally->closeCalls.load() - closes, CMIDIServerInterface::kCloseAttempts);
    EXPECT_FALSE(server->closeInput(0));
    // Both closes count into the same tally: the second set of tries comes on top of the first.
    EXPECT_EQ(tally->closeCalls.load() - closes, 2 * CMIDIServerInterface::kCloseAttempts);
    // Still open, still usable.
    EXPECT_EQ(listener.getOpenOutputCount(), 2u);
    const uint8_t note[3] = {0x90, 0x3C, 0x64};
    EXPECT_TRUE(listener.sendBuffer(0, note, 3));
    EXPECT_TRUE(server->startInput(0));

    // Three refusals are fewer than the server's tries, so a later try succeeds and the port is
    // gone.
    backend_->refuseCloses(3);
    EXPECT_TRUE(server->closeOutput(0));
    EXPECT_EQ(listener.getOpenOutputCount(), 1u);
}

TEST_F(MidiPortTest, ListenerGoneBeforeItsSysExIsDoneIsNotCalled) {
    // The keeper holds the server after the sender has gone. Without it the backend would be
    // deleted as well, and the pump below would have nothing to work on.
    RecordingListener keeper;
    auto sender = std::make_unique<RecordingListener>();
    auto message = sysex(10);
    ASSERT_TRUE(sender->sendBuffer(0, message.data(), 10));
    sender.reset();
    EXPECT_EQ(backend_->pump(), 1u);  // would touch the deleted listener otherwise
    // The finished message is not reported to another listener in place of its sender.
    EXPECT_TRUE(keeper.sentDone.empty());
}

TEST_F(MidiPortTest, LoopThroughDeliversWhatWasSent) {
    // This must come before the first listener, since the backend receives the flag when it is
    // made.
    loopThrough = true;
    RecordingListener listener;
    ASSERT_TRUE(listener.getServer()->startInput(0));
    auto message = sysex(300, 0x05);
    ASSERT_TRUE(listener.sendBuffer(0, message.data(), 300));
    const uint8_t bend[3] = {0xE2, 0x00, 0x40};
    ASSERT_TRUE(listener.sendBuffer(0, bend, 3));
    backend_->pump();
    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(listener.received[0], message);
    ASSERT_EQ(listener.shorts.size(), 1u);
    // The looped message passes through the input parser like a real one: E2 becomes status E0
    // with channel 2.
    EXPECT_EQ(listener.shorts[0], (ShortMessage{0, 0, 0xE0, 2, 0x00, 0x40}));
    // The bend is not counted, because short messages give no notice of completion.
    EXPECT_EQ(listener.sentDone.size(), 1u);
}

// A listener that leaves from inside its own notification, as a one-shot client would.
class OneShotListener : public CMIDIListener {
public:
    // The pointer names the very unique_ptr that owns this object, which lets the object delete
    // itself.
    explicit OneShotListener(std::unique_ptr<OneShotListener>* owner) : owner_(owner) {}
    // The reset destroys this listener during the call, so no member may be touched after it. The
    // server must not use the listener once the callback returns either.
    void onShortMessage(uint32_t, uint32_t, uint8_t, uint8_t, uint8_t, uint8_t) override { owner_->reset(); }

private:
    std::unique_ptr<OneShotListener>* owner_;
};

TEST_F(MidiPortTest, ListenerMayLeaveFromItsOwnNotification) {
    RecordingListener keeper;
    std::unique_ptr<OneShotListener> oneShot;
    // The address of oneShot is passed before it owns the new object. That is fine, as the pointer
    // is first followed in a notification.
    oneShot = std::make_unique<OneShotListener>(&oneShot);
    ASSERT_TRUE(keeper.getServer()->startInput(0));
    backend_->injectShort(0, 0x643C90);
    backend_->injectShort(0, 0x643C80);
    backend_->pump();
    EXPECT_EQ(oneShot, nullptr);
    // The keeper gets both messages, so removing a listener in the middle of a delivery must not
    // upset the walk over the others.
    EXPECT_EQ(keeper.shorts.size(), 2u);
}

#ifndef _WIN32
// ---- ALSA, where the machine has a sequencer ----

// Hears from the ALSA thread, so it joins and leaves only while fully built.
class CountingListener : public CMIDIListener {
public:
    // Later keeps the base constructor from joining. When attach runs, notes is initialised and
    // virtual calls reach this class.
    CountingListener() : CMIDIListener(MidiAttach::Later) { attach(); }
    // Detaching in the base destructor would be too late: by then this class's part is already
    // gone, and a message could still arrive on the other thread.
    ~CountingListener() override { detach(); }
    void onShortMessage(uint32_t, uint32_t, uint8_t status, uint8_t channel, uint8_t data1, uint8_t) override {
        // Matches the note that AlsaPeer sends, so that other messages do not raise the count.
        if (status == 0x90 && channel == 2 && data1 == 60) notes.fetch_add(1);
    }
    // Atomic because the ALSA thread adds to it while the test thread reads it.
    std::atomic<int> notes{0};
};

// A second sequencer client with one port that reads and writes: a device to the backend.
class AlsaPeer {
public:
    AlsaPeer() {
        // Nonblocking mode makes reading return at once when there is no event, which receive
        // needs for its time limit.
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            seq_ = nullptr;
            return;
        }
        snd_seq_set_client_name(seq_, "Zarvo test peer");
        // A negative port number means failure, and ready tests for it.
        port_ = snd_seq_create_simple_port(seq_, "zarvo-test-peer",
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                               SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~AlsaPeer() {
        if (seq_ != nullptr) snd_seq_close(seq_);
    }
    bool ready() const { return seq_ != nullptr && port_ >= 0; }
    void sendNote() {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, port_);
        // The event goes to whoever is subscribed to the port, so the server must have connected
        // its input first. Direct means without a queue, and the output call below skips the
        // buffer, so nothing needs to be drained.
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_noteon(&event, 2, 60, 100);
        snd_seq_event_output_direct(seq_, &event);
    }
    // The type of the next event the peer port receives within two seconds, else -1.
    int receive() {
        // 200 rounds of 10 ms make the two seconds.
        for (int i = 0; i < 200; ++i) {
            snd_seq_event_t* event = nullptr;
            if (snd_seq_event_input(seq_, &event) >= 0 && event != nullptr) return event->type;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

TEST(AlsaMidiBackendTest, WithoutASequencerThereAreNoDevices) {
    // The opposite condition to the next test: this one needs a machine where the sequencer device
    // does not exist.
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    auto backend = makeSystemMidiBackend();
    EXPECT_EQ(backend->inputCount(), 0u);
    EXPECT_EQ(backend->outputCount(), 0u);
    MidiDeviceCaps caps;
    EXPECT_FALSE(backend->inputCaps(0, caps));
    MidiPort port = kNoMidiPort;
    EXPECT_EQ(backend->openInput(0, nullptr, nullptr, port), MidiResult::BadDevice);
    EXPECT_EQ(backend->openOutput(0, nullptr, nullptr, port), MidiResult::BadDevice);
    // No port was ever opened, so the number 1 cannot be valid and must be refused.
    EXPECT_EQ(backend->sendShort(1, 0x90), MidiResult::BadDevice);

    // A server on it simply has no ports.
    CMIDIServerInterface::setBackendFactory(nullptr);
    // The plain base class is enough here, as the test looks at ports and not at messages.
    CMIDIListener listener;
    EXPECT_EQ(listener.getOpenInputCount(), 0u);
    const uint8_t note[3] = {0x90, 0x3C, 0x64};
    EXPECT_FALSE(listener.sendBuffer(0, note, 3));
}

TEST(AlsaMidiBackendTest, ExchangesMessagesWithAnotherSequencerClient) {
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer on this machine";
    // Made before the listener, so its port exists when the server looks for devices, and
    // destroyed after it.
    AlsaPeer peer;
    if (!peer.ready()) GTEST_SKIP() << "the ALSA sequencer cannot be opened";

    CMIDIServerInterface::setBackendFactory(nullptr);
    CountingListener listener;
    CMIDIServerInterface* server = listener.getServer();
    const uint32_t input = listener.findInput("zarvo-test-peer");
    const uint32_t output = listener.findOutput("zarvo-test-peer");
    // A failed search returns the device count, so being below it means that the peer was found.
    ASSERT_LT(input, server->getInputCount());
    ASSERT_LT(output, server->getOutputCount());
    ASSERT_TRUE(server->startInput(input));

    const uint8_t note[3] = {0x91, 0x40, 0x50};
    ASSERT_TRUE(listener.sendBuffer(output, note, 3));
    EXPECT_EQ(peer.receive(), SND_SEQ_EVENT_NOTEON);

    peer.sendNote();
    // The note comes in on another thread, so the test waits for it, up to two seconds, and leaves
    // the loop as soon as it is counted.
    for (int i = 0; i < 200 && listener.notes.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(listener.notes.load(), 1);
}

#else
// ---- WinMM: whatever devices the machine has, the backend answers for them and for none more ----

TEST(WinMmMidiBackendTest, AnswersForItsDevicesAndRefusesOthers) {
    auto backend = makeSystemMidiBackend();
    const uint32_t inputs = backend->inputCount();
    const uint32_t outputs = backend->outputCount();
    MidiDeviceCaps caps;
    // The number of devices depends on the machine and may be 0, in which case this loop checks
    // nothing and the refusals below still apply.
    for (uint32_t device = 0; device < outputs; ++device) EXPECT_TRUE(backend->outputCaps(device, caps)) << device;
    EXPECT_FALSE(backend->inputCaps(inputs + 1000, caps));
    EXPECT_FALSE(backend->outputCaps(outputs + 1000, caps));
    MidiPort port = kNoMidiPort;
    EXPECT_EQ(backend->openInput(inputs + 1000, nullptr, nullptr, port), MidiResult::BadDevice);
    EXPECT_EQ(backend->openOutput(outputs + 1000, nullptr, nullptr, port), MidiResult::BadDevice);
    EXPECT_EQ(backend->sendShort(1, 0x90), MidiResult::BadDevice);
    EXPECT_EQ(backend->closeInput(1), MidiResult::BadDevice);
    EXPECT_EQ(backend->closeOutput(kNoMidiPort), MidiResult::BadDevice);
    // The header is not filled in, since the unopened port 1 alone has to make both calls fail.
    MidiHeader header;
    EXPECT_EQ(backend->prepareHeader(1, &header), MidiResult::BadDevice);
    EXPECT_EQ(backend->sendLong(1, &header), MidiResult::BadDevice);

    // A server on it opens what it can and closes it again.
    CMIDIServerInterface::setBackendFactory(nullptr);
    {
        CMIDIListener listener;
        // Fewer ports than devices is allowed, because a device may be in use elsewhere.
        EXPECT_LE(listener.getOpenInputCount(), inputs);
        const uint8_t note[3] = {0x90, 0x3C, 0x64};
        EXPECT_FALSE(listener.sendBuffer(outputs + 1000, note, 3));
    }
    EXPECT_EQ(CMIDIListener::currentServer(), nullptr);
}
#endif

}  // namespace
