/*
 * Keeps a process-wide list of running timers and, on each firing pass, notifies the listener of
 * those that are due. Starting adds a timer to the list and stopping removes it; destruction stops
 * it too, so the list holds no dead pointers. Due times and the pass read the same replaceable
 * clock.
 */
#include "platform/vstgui/cvstguitimer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace VSTGUI {

namespace {

// Only the user-interface thread touches timers.
std::vector<CVSTGUITimer*>& runningTimers() {
    static std::vector<CVSTGUITimer*> timers;
    return timers;
}

std::function<uint64_t()>& clockFunction() {
    static std::function<uint64_t()> clock;
    return clock;
}

}  // namespace

CVSTGUITimer::CVSTGUITimer(CBaseObject* listener, int32_t intervalMs, bool startNow)
    : listener_(listener), interval_(std::max<int32_t>(1, intervalMs)) {
    if (startNow) start();
}

CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start() {
    // Calling this on a running timer pushes its due time back without listing it twice.
    due_ = now() + uint64_t(interval_);
    if (!running_) runningTimers().push_back(this);
    running_ = true;
    return true;
}

bool CVSTGUITimer::stop() {
    if (!running_) return false;
    running_ = false;
    auto& timers = runningTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    return true;
}

bool CVSTGUITimer::setFireTime(int32_t intervalMs) {
    interval_ = std::max<int32_t>(1, intervalMs);
    if (running_) due_ = now() + uint64_t(interval_);
    return true;
}

void CVSTGUITimer::fireDueTimers() {
    const uint64_t time = now();
    // A listener may stop, start or release timers while it is told: work on a copy, and
    // fire only those still running.
    const std::vector<CVSTGUITimer*> timers = runningTimers();
    for (CVSTGUITimer* timer : timers) {
        auto& current = runningTimers();
        // The lookup compares the pointer only, because a timer released by an earlier listener
        // must not be dereferenced.
        if (std::find(current.begin(), current.end(), timer) == current.end()) continue;
        if (time < timer->due_) continue;
        // Counted from this pass, so missed intervals are dropped: interval 100, due at 1000, pass
        // at 1250 gives one firing, next due 1350. Set before notifying, so a listener's own
        // restart or new interval stands.
        timer->due_ = time + uint64_t(timer->interval_);
        // Holds a reference so that the timer outlives a listener that releases it during the
        // call.
        timer->remember();
        if (timer->listener_) timer->listener_->notify(timer, kMsgTimerFired);
        timer->forget();
    }
}

void CVSTGUITimer::setClock(std::function<uint64_t()> clock) { clockFunction() = std::move(clock); }

uint64_t CVSTGUITimer::now() {
    if (clockFunction()) return clockFunction()();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace VSTGUI
