/*
 * Drives CThread through its life: starting, stopping, restarting, failing to start and being
 * destroyed in the middle of a run. Small subclasses supply the work (one returns a number, one
 * polls until told to stop, one throws), while a listener and a completion callback count what a
 * run reports. A test starts the thread, waits with stopAndWait() and then compares the counters,
 * which are atomics because they may be written off the test's thread. Outside Windows a last case
 * limits the address space of a child process so that start() has to fail.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include "framework/core/Broadcaster.h"
#include "framework/core/Sanitizers.h"
#include "framework/system/CThread.h"

namespace {

using namespace std::chrono_literals;

// Records the broadcasts it hears, optionally lingering inside the call.
class FinishListener : public Listener {
public:
    void notify(Broadcaster*, const char* message, int32_t, int32_t, float, void* data) override {
        if (message != kMsgExecutionFinished) return;
        sawRunningAfterRun = running ? running->load() : false;
        EXPECT_EQ(data, nullptr);
        // The pause comes before the count and the flag, so a test that sees either one knows the
        // whole call was waited for.
        if (linger.count() > 0) std::this_thread::sleep_for(linger);
        ++finished;
        done.store(true);
    }
    std::chrono::milliseconds linger{0};
    std::atomic<int> finished{0};
    std::atomic<bool> done{false};
    std::atomic<bool>* running = nullptr;
    bool sawRunningAfterRun = true;
};

class Answer : public CThread {
public:
    explicit Answer(uint32_t result) : result_(result) {}
    // Waits here, while this class still exists: in the base destructor run() would no longer
    // dispatch to Answer and result_ would be gone.
    ~Answer() override { stopAndWait(); }
    uint32_t run() override { return result_; }

private:
    uint32_t result_;
};

// Stays in run() until a stop is requested, which lets a test hold a run open for as long as it
// likes.
class Poller : public CThread {
public:
    ~Poller() override { stopAndWait(); }
    uint32_t run() override {
        while (!isStopRequested()) std::this_thread::sleep_for(1ms);
        return 0;
    }
};

class Thrower : public CThread {
public:
    ~Thrower() override { stopAndWait(); }
    // Throws a const char*, not a std::exception, so a handler for std::exception alone would miss
    // it.
    uint32_t run() override { throw "broken"; }
};

// data must point to a std::atomic<int>; it is dereferenced without a null check.
void countCompletion(CThread*, void* data) { ++*static_cast<std::atomic<int>*>(data); }

TEST(Thread, PrioritiesOutsideTheTableMeanNormalAndAreRefusedWhileRunning) {
    Poller thread;
    for (int32_t value : {7, -1, 4}) {
        EXPECT_TRUE(thread.setPriority(value));
        EXPECT_EQ(thread.getPriority(), CThread::kPriorityNormal);
    }
    EXPECT_TRUE(thread.setPriority(CThread::kPriorityIdle));
    EXPECT_EQ(thread.getPriority(), CThread::kPriorityIdle);
    ASSERT_TRUE(thread.start());
    // With the poller still in run(), both setters refuse and the idle priority stays. The null
    // data is therefore never handed to countCompletion.
    EXPECT_FALSE(thread.setPriority(CThread::kPriorityAboveNormal));
    EXPECT_FALSE(thread.setCompletionCallback(countCompletion, nullptr));
    EXPECT_EQ(thread.getPriority(), CThread::kPriorityIdle);
    thread.stopAndWait();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.setPriority(CThread::kPriorityAboveNormal));
}

TEST(Thread, ARunEndsWithItsResultOneCompletionAndOneBroadcast) {
    Answer thread(5);
    std::atomic<int> completions{0};
    FinishListener listener;
    thread.addListener(&listener);
    ASSERT_TRUE(thread.setCompletionCallback(countCompletion, &completions));
    ASSERT_TRUE(thread.start());
    thread.stopAndWait();
    EXPECT_EQ(thread.getExitCode(), 5u);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(listener.finished.load(), 1);
    EXPECT_TRUE(thread.hasStarted());
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, RunningIsClearBeforeTheBroadcast) {
    class Watcher : public Listener {
    public:
        explicit Watcher(CThread* thread) : thread_(thread) {}
        void notify(Broadcaster*, const char*, int32_t, int32_t, float, void*) override { running = thread_->isRunning(); }
        // Starts as true so that a broadcast that never arrives fails the test as well.
        std::atomic<bool> running{true};

    private:
        CThread* thread_;
    };
    CThread thread;  // the base: does nothing, answers 0, still broadcasts
    Watcher watcher(&thread);
    thread.addListener(&watcher);
    ASSERT_TRUE(thread.start());
    thread.stopAndWait();
    EXPECT_FALSE(watcher.running.load());
    EXPECT_EQ(thread.getExitCode(), 0u);
}

TEST(Thread, ATextThrownByTheWorkEndsTheRunQuietly) {
    Thrower thread;
    std::atomic<int> completions{0};
    FinishListener listener;
    thread.addListener(&listener);
    thread.setCompletionCallback(countCompletion, &completions);
    ASSERT_TRUE(thread.start());
    thread.stopAndWait();
    EXPECT_FALSE(thread.isRunning());
    // A run that throws reports nothing: neither the callback nor the listener is called, yet the
    // running flag is cleared.
    EXPECT_EQ(completions.load(), 0);
    EXPECT_EQ(listener.finished.load(), 0);
}

TEST(Thread, StopAndWaitReturnsAtOnceWhenIdleAndAfterTheRunOtherwise) {
    Poller thread;
    thread.stopAndWait();  // a thread that never ran has nothing to wait for (a hang fails by timeout)
    // Waiting on an idle thread leaves no stop request behind.
    EXPECT_FALSE(thread.isStopRequested());

    ASSERT_TRUE(thread.start());
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(thread.isRunning());
    thread.stopAndWait();
    EXPECT_TRUE(thread.isStopRequested());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.hasStarted());
}

TEST(Thread, DestructionWaitsForTheCompletionAndTheBroadcast) {
    FinishListener listener;
    listener.linger = 200ms;
    // Listener and counter are declared outside the inner block because the thread's destructor
    // still uses them.
    std::atomic<int> completions{0};
    {
        Poller thread;
        thread.addListener(&listener);
        thread.setCompletionCallback(countCompletion, &completions);
        ASSERT_TRUE(thread.start());
        std::this_thread::sleep_for(10ms);
        // Destroyed while running: stop, then wait for the worker to leave the listener.
    }
    EXPECT_TRUE(listener.done.load());
    EXPECT_EQ(listener.finished.load(), 1);
    EXPECT_EQ(completions.load(), 1);
}

TEST(Thread, ANewStartWaitsForThePreviousBroadcastAndRunsAgain) {
    FinishListener listener;
    listener.linger = 100ms;
    Answer thread(1);
    thread.addListener(&listener);
    ASSERT_TRUE(thread.start());
    while (thread.isRunning()) std::this_thread::sleep_for(1ms);
    // The worker is still inside the broadcast; the new start joins it first.
    ASSERT_TRUE(thread.start());
    // Exactly 1 shows the join: the first broadcast has been counted, and the second lingers 100
    // ms before it counts.
    EXPECT_EQ(listener.finished.load(), 1);
    thread.stopAndWait();
    EXPECT_EQ(listener.finished.load(), 2);
}

TEST(Thread, StartIsRefusedWhileARunIsInProgress) {
    Poller thread;
    ASSERT_TRUE(thread.start());
    EXPECT_FALSE(thread.start());
    EXPECT_TRUE(thread.isRunning());
    thread.stopAndWait();
}

TEST(Thread, ManyRunsInSequenceReleaseEveryThread) {
    std::atomic<int> completions{0};
    Answer thread(2);
    thread.setCompletionCallback(countCompletion, &completions);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(thread.start());
        thread.stopAndWait();
    }
    EXPECT_EQ(completions.load(), 200);
}

#ifndef _WIN32
// Runs in a child process: 0 when a start without room for a thread leaves the object idle.
[[maybe_unused]] int startWithoutAddressSpace() {
    // Built before the limit is set, so that start() is what meets the shortage.
    Poller thread;
    unsigned long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    // The first field is the process's total size in pages. Status 2 marks a failed setup, as
    // opposed to 1 for a wrong result.
    if (!statm || std::fscanf(statm, "%lu", &pages) != 1) return 2;
    std::fclose(statm);
    // Less room than one thread stack needs.
    struct rlimit limit {};
    // Current size plus 1 MiB, taking 4096 bytes a page: 50000 pages give 204800000 + 1048576 =
    // 205848576 bytes.
    limit.rlim_cur = limit.rlim_max = pages * 4096 + (1u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    bool started = thread.start();
    bool running = thread.isRunning();
    thread.stopAndWait();  // must not wait for a worker that never came
    return !started && !running ? 0 : 1;
}

TEST(ThreadDeathTest, AFailedThreadCreationLeavesTheObjectIdle) {
#ifdef ZARVO_SANITIZED
    GTEST_SKIP() << "sanitizers reserve the address space this test limits";
#else
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The limit stays confined to the child process, and _Exit leaves it without running static
    // destructors or exit handlers.
    EXPECT_EXIT(std::_Exit(startWithoutAddressSpace()), ::testing::ExitedWithCode(0), "");
#endif
}
#endif

}  // namespace
