// Runs one piece of work on a worker thread of its own, then tells its listeners
// "Execution Finished" (on the worker). Stopping is cooperative: run() polls isStopRequested().
//
// A subclass whose run() uses its own members must call stopAndWait() in its own destructor:
// by the time ~CThread runs, the subclass part is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "framework/core/Broadcaster.h"

class CThread : public Broadcaster {
public:
    enum Priority : int32_t { kPriorityIdle = 0, kPriorityBelowNormal = 1, kPriorityNormal = 2, kPriorityAboveNormal = 3 };
    using CompletionFunction = void (*)(CThread* thread, void* data);

    CThread() = default;
    // Owner's thread. Requests a stop and waits until the worker has ended, including its
    // completion call and its broadcast.
    ~CThread() override;

    // Owner's thread. False while running; values outside 0..3 mean normal. Takes effect at the
    // next start (framework/system/ThreadPriority.h; where the system refuses, it is ignored).
    virtual bool setPriority(int32_t index);
    // Owner's thread. False while running. The function runs on the worker after run().
    virtual bool setCompletionCallback(CompletionFunction function, void* data);
    // Owner's thread. Starts a run; a finished earlier worker is joined first. False when a run is
    // still in progress, when called from the worker itself or when no thread could be created
    // (the object then stays idle).
    virtual bool start();
    // Any thread. Only sets the flag that run() polls.
    virtual void requestStop();
    // Worker thread: marks started, run(), clears running, completion, broadcast; returns run()'s result.
    virtual uint32_t threadMain();
    // Worker thread: the work. The base does nothing and answers 0.
    virtual uint32_t run();
    // Any thread.
    virtual bool isRunning() const { return running_.load(); }
    virtual bool hasStarted() const { return started_.load(); }
    virtual bool isStopRequested() const { return stopRequested_.load(); }
    // Owner's thread. Requests a stop when running and waits for the worker to end (completion
    // call and broadcast included). On the worker itself it only requests the stop.
    virtual void stopAndWait();

    int32_t getPriority() const { return priority_; }
    // run()'s result of the last finished run.
    uint32_t getExitCode() const { return exitCode_.load(); }

private:
    void joinWorker();

    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> started_{false};
    std::atomic<uint32_t> exitCode_{0};
    CompletionFunction completion_ = nullptr;
    void* completionData_ = nullptr;
    int32_t priority_ = kPriorityNormal;
    int32_t priorityBase_ = 0;
};
