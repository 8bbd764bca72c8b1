/*
 * Checks who hears a broadcast, in which order, and which sender the listeners are told. Recorders
 * append each notice to a log that belongs to the test, and the test reads that log straight after
 * broadcast(), so delivery has to happen within the call. Relay sits between two broadcasters to
 * show that a notice can travel on without losing its origin. Messages are constants told apart by
 * address, not by their text.
 */
#include "framework/core/Broadcaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Notice {
    std::string who;
    Broadcaster* sender;
    const char* message;
};

struct Recorder : Listener {
    Recorder(std::string n, std::vector<Notice>& log) : name(std::move(n)), log(log) {}
    void notify(Broadcaster* sender, const char* message, int32_t, int32_t, float, void*) override {
        log.push_back({name, sender, message});
    }
    std::string name;
    // A reference, so several recorders can share one log and their relative order shows. The log
    // must outlive the recorder.
    std::vector<Notice>& log;
};

// Listener and broadcaster at once: passes every notice on with its original sender.
struct Relay : Listener, Broadcaster {
    void notify(Broadcaster* sender, const char* message, int32_t a, int32_t b, float x, void* d) override {
        // broadcast() would name the relay as the sender; notifyListeners() lets the original one
        // through.
        notifyListeners(sender, message, a, b, x, d);
    }
};

}  // namespace

TEST(Broadcaster, KeepsOneEntryPerListenerAndRegistrationOrder) {
    std::vector<Notice> log;
    Recorder a("a", log), b("b", log), c("c", log);
    Broadcaster caster;
    caster.addListener(&a);
    caster.addListener(&b);
    // The second registration must neither add an entry nor move the first one: the log ends up as
    // a, c and not a, c, a or c, a.
    caster.addListener(&a);
    caster.addListener(&c);
    caster.removeListener(&b);
    caster.removeListener(&b);  // not registered any more: nothing changes
    caster.broadcast(kMsgExecutionFinished, 0, 0, 0.0f, nullptr);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].who, "a");
    EXPECT_EQ(log[1].who, "c");
    caster.removeListener(&a);
    caster.removeListener(&c);
    EXPECT_EQ(caster.listenerCount(), 0u);
}

TEST(Broadcaster, ListenerOnTwoBroadcastersSeesEachSender) {
    std::vector<Notice> log;
    Recorder a("a", log);
    Broadcaster one, two;
    one.addListener(&a);
    two.addListener(&a);
    one.broadcast(kMsgSelectionChanged, 0, 0, 0.0f, nullptr);
    two.broadcast(kMsgExecuteSearch, 0, 0, 0.0f, nullptr);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].sender, &one);
    // On two const char pointers EXPECT_EQ compares the addresses, so this proves that the very
    // constant arrived and not an equal text.
    EXPECT_EQ(log[0].message, kMsgSelectionChanged);
    EXPECT_EQ(log[1].sender, &two);
}

TEST(Broadcaster, RelayPassesTheOriginalSender) {
    std::vector<Notice> log;
    Recorder a("a", log);
    Relay relay;
    relay.addListener(&a);
    Broadcaster child;
    child.addListener(&relay);
    // The notice goes from child to relay to a, and a must be told &child, not &relay.
    child.broadcast(kMsgExecutionFinished, 0, 0, 0.0f, nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].sender, &child);
}

TEST(Broadcaster, MessagesAreDistinctByAddress) {
    // An array of its own has its own address, so equal text here is still a different message.
    static const char copy[] = "Selection Changed";
    EXPECT_NE(static_cast<const void*>(copy), static_cast<const void*>(kMsgSelectionChanged));
    EXPECT_STREQ(copy, kMsgSelectionChanged);
}
