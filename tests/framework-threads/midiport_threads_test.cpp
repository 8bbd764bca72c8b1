// The MIDI port server's hand-overs between its MIDI thread and its callers:
// listeners that come and go while messages arrive, senders racing for ring records
// while the MIDI thread finishes them, and ports closing while input flows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "framework/midi/LoopbackMidiBackend.h"
#include "framework/midi/MIDIServer.h"

namespace {

using namespace std::chrono_literals;

// Joins and leaves the notifications only while fully built.
class CountingListener : public CMIDIListener {
public:
    // The body runs after the counters and history are constructed, so a callback on the MIDI
    // thread finds them ready even if it comes at once.
    CountingListener() : CMIDIListener(MidiAttach::Later) { attach(); }
    // Detaching here comes before the members are destroyed; a base destructor would run after
    // they were gone. A listener that was already detached by hand passes through here a second
    // time.
    ~CountingListener() override { detach(); }
    void onShortMessage(uint32_t device, uint32_t, uint8_t, uint8_t, uint8_t, uint8_t) override {
        // The mask keeps the index inside the four counters; device 5 would count in slot 1.
        perDevice[device & 3].fetch_add(1);
        history.push_back(device);  // plain data: only the MIDI thread writes it
    }
    // A record that was reused while still in flight would show up as mixed tags. Writing the
    // bound as i + 1 < length also lets a length of 0 pass without unsigned wrap-around.
    void onSysExSent(const MIDIOutRecord& record) override {
        // Every byte between F0 and F7 carries the sender's tag.
        for (uint32_t i = 1; i + 1 < record.length; ++i) {
            if (record.bytes[i] != record.bytes[1]) corrupt.fetch_add(1);
        }
        // Corrupt records count too, so this total can be compared with the number of accepted
        // sends.
        done.fetch_add(1);
    }

    std::atomic<int> perDevice[4] = {0, 0, 0, 0};
    std::atomic<int> done{0};
    std::atomic<int> corrupt{0};
    std::vector<uint32_t> history;
};

// Runs the loopback backend's MIDI thread until stopped.
class MidiThread {
public:
    MidiThread(LoopbackMidiBackend* backend, bool feedInput) {
        thread_ = std::thread([this, backend, feedInput] {
            while (!stop_.load()) {
                if (feedInput) {
                    backend->injectShort(0, 0x403C90);
                    backend->injectShort(1, 0x403C80);
                }
                backend->pump();
                std::this_thread::yield();
            }
            // Work queued after the loop's last pump but before the stop flag was set is still
            // handled here.
            backend->pump();
        });
    }
    ~MidiThread() { stop(); }
    // May be called twice: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing more.
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class MidiPortThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CMIDIServerInterface::setBackendFactory([this] {
            auto backend = std::make_unique<LoopbackMidiBackend>(
                std::vector<LoopbackMidiBackend::Device>{{"In A"}, {"In B"}},
                std::vector<LoopbackMidiBackend::Device>{{"Out A"}, {"Out B"}});
            // Ownership leaves with the return value; the fixture keeps a plain pointer for
            // injecting and inspecting.
            backend_ = backend.get();
            return backend;
        });
        keeper_ = std::make_unique<CountingListener>();
        server_ = keeper_->getServer();
        ASSERT_TRUE(server_->startInput(0));
        ASSERT_TRUE(server_->startInput(1));
    }
    void TearDown() override {
        keeper_.reset();
        // The factory captures this fixture, so it must not stay installed once the fixture is
        // gone.
        CMIDIServerInterface::setBackendFactory(nullptr);
    }

    LoopbackMidiBackend* backend_ = nullptr;
    std::unique_ptr<CountingListener> keeper_;
    CMIDIServerInterface* server_ = nullptr;
};

TEST_F(MidiPortThreadsTest, ListenersComeAndGoWhileMessagesArrive) {
    MidiThread midi(backend_, true);
    // A loaded machine may start the MIDI thread late: the rounds begin once messages flow, and
    // each listener waits a while (not a number of yields) for its first.
    const auto flowing = [](const CountingListener& listener, std::chrono::steady_clock::duration patience) {
        // Running out of patience is not a failure here, so a round may hear nothing; the sum over
        // the rounds is checked at the end.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (listener.perDevice[0].load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };
    flowing(*keeper_, 10s);
    int heard = 0;
    for (int round = 0; round < 300; ++round) {
        auto listener = std::make_unique<CountingListener>();
        ASSERT_EQ(listener->getServer(), server_);
        flowing(*listener, 2ms);
        // Messages may still land between this reading and the end of detach, hence the later
        // comparison is "at least" and not "equal".
        const int before = listener->perDevice[0].load() + listener->perDevice[1].load();
        listener->detach();
        // Nothing reaches it once detach has returned.
        const int after = listener->perDevice[0].load() + listener->perDevice[1].load();
        std::this_thread::sleep_for(50us);
        EXPECT_EQ(listener->perDevice[0].load() + listener->perDevice[1].load(), after);
        EXPECT_GE(after, before);
        // Each callback raises one counter and appends one entry, so the two totals match. Reading
        // the plain vector from this thread relies on detach having ended the callbacks.
        EXPECT_EQ(listener->history.size(), static_cast<std::size_t>(after));
        heard += after;
    }
    midi.stop();
    EXPECT_GT(keeper_->perDevice[0].load(), 0);
    EXPECT_GT(heard, 0);
}

TEST_F(MidiPortThreadsTest, SendersRaceForRecordsWhileTheMidiThreadFinishesThem) {
    constexpr int kSenders = 3;
    constexpr int kMessages = 3000;
    std::vector<std::unique_ptr<CountingListener>> senders;
    // The listeners are declared outside the block below, so they outlive both the sending threads
    // and the MIDI thread that calls them.
    for (int i = 0; i < kSenders; ++i) senders.push_back(std::make_unique<CountingListener>());
    std::atomic<int> accepted{0};
    {
        MidiThread midi(backend_, false);
        std::vector<std::thread> threads;
        for (int s = 0; s < kSenders; ++s) {
            threads.emplace_back([&, s] {
                for (int m = 0; m < kMessages; ++m) {
                    // Lengths run from 5 to 44 and tags from 0 to 119, which keeps them below 0x80
                    // as SysEx data must be. Each sender has its own 40 tags: sender 1 with m = 45
                    // sends 10 bytes tagged 45.
                    std::vector<uint8_t> message(5 + (m % 40), static_cast<uint8_t>(s * 40 + m % 40));
                    message.front() = 0xF0;
                    message.back() = 0xF7;
                    // A full ring is a refusal, never a wait; try again a bounded number of times.
                    for (int attempt = 0; attempt < 1000; ++attempt) {
                        // Senders 0 and 2 share output 0 while sender 1 uses output 1. A message
                        // refused on every attempt is dropped and not counted, so the checks
                        // compare with accepted, not with 9000.
                        if (senders[s]->sendBuffer(s % 2, message.data(), static_cast<uint32_t>(message.size()))) {
                            accepted.fetch_add(1);
                            break;
                        }
                        std::this_thread::yield();
                    }
                }
            });
        }
        // The senders are joined while the MIDI thread still pumps, so a full ring can drain
        // during their retries.
        for (auto& thread : threads) thread.join();
    }
    // The MIDI thread has been joined by now, so this thread can pump for it.
    backend_->pump();

    int done = 0;
    for (auto& sender : senders) {
        EXPECT_EQ(sender->corrupt.load(), 0);
        done += sender->done.load();
    }
    // A completion that was lost or reported twice would make these differ.
    EXPECT_EQ(done, accepted.load());
    EXPECT_GT(accepted.load(), 0);
    const auto sent = backend_->sent();
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(accepted.load()));
    for (const auto& message : sent) {
        ASSERT_GE(message.bytes.size(), 5u);
        for (std::size_t i = 1; i + 1 < message.bytes.size(); ++i) ASSERT_EQ(message.bytes[i], message.bytes[1]);
    }
}

TEST_F(MidiPortThreadsTest, NothingArrivesFromAPortOnceItIsClosed) {
    MidiThread midi(backend_, true);
    while (keeper_->perDevice[0].load() < 20) std::this_thread::yield();
    ASSERT_TRUE(server_->closeInput(0));
    const int atClose = keeper_->perDevice[0].load();
    const int otherAtClose = keeper_->perDevice[1].load();
    // The pause gives port 0 time to deliver a stray message and port 1 time to move on, which the
    // last check needs.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(keeper_->perDevice[0].load(), atClose);
    EXPECT_GT(keeper_->perDevice[1].load(), otherAtClose);  // the other port goes on
}

TEST_F(MidiPortThreadsTest, OutputClosesWhileItsSysExIsFinishedElsewhere) {
    const uint8_t message[6] = {0xF0, 0x7D, 0x7D, 0x7D, 0x7D, 0xF7};
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(server_->openOutput(0));
        // No MidiThread runs yet, so all 20 messages are queued before the close and the pumping
        // start to compete for them.
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(keeper_->sendBuffer(0, message, 6));
        MidiThread midi(backend_, false);
        ASSERT_TRUE(server_->closeOutput(0));
        // Joining first, with its final pump, means the queue count is read when no other thread
        // is working on it.
        midi.stop();
        EXPECT_EQ(backend_->queuedLongCount(), 0u);
    }
    // Each of the 1000 messages must be reported once, whichever side finished it.
    EXPECT_EQ(keeper_->done.load(), 50 * 20);
    EXPECT_EQ(keeper_->corrupt.load(), 0);
}

}  // namespace
