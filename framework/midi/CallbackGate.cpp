#include "framework/midi/CallbackGate.h"

#include <chrono>
#include <thread>

namespace {
thread_local int tl_passDepth = 0;
}

CallbackGate::Pass::Pass(CallbackGate& gate) noexcept : gate_(gate) {
    side_ = gate_.phase_.load() & 1u;
    gate_.active_[side_].fetch_add(1);
    ++tl_passDepth;
}

CallbackGate::Pass::~Pass() {
    --tl_passDepth;
    gate_.active_[side_].fetch_sub(1);
}

bool CallbackGate::insidePass() noexcept {
    return tl_passDepth > 0;
}

void CallbackGate::waitUntilIdle(uint32_t side) const {
    int spins = 0;
    while (active_[side].load() != 0) {
        if (++spins < 64) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
}

// A callback that read the phase before an earlier flip may still count on the old side,
// so that side drains first; then the flip sends new callbacks to the other side while
// the current one drains.
void CallbackGate::waitForCallbacks() {
    std::lock_guard<std::mutex> lock(waiters_);
    uint32_t phase = phase_.load();
    waitUntilIdle((phase & 1u) ^ 1u);
    phase_.store(phase + 1);
    waitUntilIdle(phase & 1u);
}
