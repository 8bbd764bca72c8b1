#include "framework/system/CThread.h"

#include <exception>

#include "framework/system/ThreadPriority.h"

CThread::~CThread() {
    if (running_.load()) requestStop();
    if (worker_.joinable()) {
        // Destroyed by its own worker (from a listener): nothing can wait for it any more.
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
}

bool CThread::setPriority(int32_t index) {
    if (running_.load()) return false;
    priority_ = static_cast<uint32_t>(index) > 3u ? kPriorityNormal : index;
    return true;
}

bool CThread::setCompletionCallback(CompletionFunction function, void* data) {
    if (running_.load()) return false;
    completion_ = function;
    completionData_ = data;
    return true;
}

bool CThread::start() {
    if (running_.load()) return false;
    if (worker_.joinable() && worker_.get_id() == std::this_thread::get_id()) return false;
    joinWorker();
    running_.store(true);
    stopRequested_.store(false);
    started_.store(false);
    priorityBase_ = currentThreadPriorityBase();
    try {
        worker_ = std::thread([this] { exitCode_.store(threadMain()); });
    } catch (const std::exception&) {
        // No worker will ever clear the flag, so waits must not see a run.
        running_.store(false);
        return false;
    }
    return true;
}

void CThread::requestStop() { stopRequested_.store(true); }

uint32_t CThread::threadMain() {
    // Taken before running is cleared: afterwards the owner may change them.
    CompletionFunction completion = completion_;
    void* completionData = completionData_;
    started_.store(true);
    // Refused without privilege; the work then runs at the starting thread's priority.
    applyThreadPriority(priority_, priorityBase_);
    uint32_t result = 0;
    try {
        result = run();
        running_.store(false);
        if (completion) completion(this, completionData);
        broadcast(kMsgExecutionFinished, 0, 0, 0.0f, nullptr);
    } catch (const char*) {
        running_.store(false);
    } catch (...) {
        // Nothing may escape a worker thread: that would end the host process.
        running_.store(false);
    }
    return result;
}

uint32_t CThread::run() { return 0; }

void CThread::stopAndWait() {
    if (running_.load()) requestStop();
    joinWorker();
}

void CThread::joinWorker() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}
