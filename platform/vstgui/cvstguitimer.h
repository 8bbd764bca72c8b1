// Timers of the kit. They fire on the user-interface thread, from the frame's idle (which the
// host's editor idle drives), by sending "timer fired" (kMsgTimerFired) to their listener.
// The clock can be replaced, so that tests run timers without waiting.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/vstgui/cbase.h"

namespace VSTGUI {

class CVSTGUITimer : public CBaseObject {
public:
    // UI thread. The listener is not owned; it must stop or release the timer before it goes.
    CVSTGUITimer(CBaseObject* listener, int32_t intervalMs = 100, bool startNow = false);
    ~CVSTGUITimer() override;

    virtual bool start();
    virtual bool stop();
    bool isRunning() const { return running_; }
    // Takes effect from now on: the next firing is one new interval after this call.
    virtual bool setFireTime(int32_t intervalMs);
    int32_t getFireTime() const { return interval_; }

    // UI thread: fires every running timer whose time has come (at most once per call each).
    static void fireDueTimers();
    // Milliseconds of a steady clock; tests install a clock of their own (null: the system's).
    static void setClock(std::function<uint64_t()> clock);
    static uint64_t now();

private:
    CBaseObject* listener_;
    int32_t interval_;
    uint64_t due_ = 0;
    bool running_ = false;
};

}  // namespace VSTGUI
