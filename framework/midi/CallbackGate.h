// Lets a thread that replaces shared data wait until every callback that may still be
// using the old data has returned, without ever making the callbacks wait.
// Callbacks enter and leave with wait-free counter updates; the waiter spins on two
// counters, so that new callbacks never hold it up (they count on the other side).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CallbackGate {
public:
    // Held for the length of one callback; the callback thread never blocks.
    class Pass {
    public:
        explicit Pass(CallbackGate& gate) noexcept;
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        CallbackGate& gate_;
        uint32_t side_;
    };

    // Any thread except from inside a Pass (see insidePass): returns once every Pass that
    // began before the call has ended. The wait is as long as the slowest such callback.
    void waitForCallbacks();

    // True while this thread holds a Pass of any gate.
    static bool insidePass() noexcept;

private:
    void waitUntilIdle(uint32_t side) const;

    std::atomic<uint32_t> phase_{0};
    std::atomic<int32_t> active_[2] = {0, 0};
    std::mutex waiters_;  // one waiter flips the phase at a time; callbacks never take it
};
