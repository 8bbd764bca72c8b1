// Captures one channel into a buffer of 88200 samples for a display, starting each capture at
// a rising zero crossing. capture runs on the audio thread; the display takes the buffer on
// the user-interface thread. The state is the hand-over: from "full" until the display no
// longer reports busy, the capture leaves the buffer alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/AudioObject.h"
#include "framework/core/Buffer.h"

// What the scope hands its captures to.
class ScopeDisplay {
public:
    virtual ~ScopeDisplay() = default;
    // Audio thread: a full capture is ready to be read.
    virtual void takeBuffer(Buffer* buffer) = 0;
    // Audio thread: true while the display still reads the last capture.
    virtual bool isBusy() const = 0;
};

class Scope : public AudioObject {
public:
    static constexpr int64_t kLength = 88200;
    enum State : int32_t { kCapturing = 0, kFull = 1, kShown = 2, kArmed = 3, kWaiting = 4 };

    Scope();

    void setDisplay(ScopeDisplay* display) { display_ = display; }
    // Audio thread: reads channel 0 of the block.
    void capture(const float* const* channels, int64_t count);

    int32_t state() const { return state_.load(std::memory_order_acquire); }
    Buffer& buffer() { return buffer_; }

private:
    std::atomic<int32_t> state_{kCapturing};
    int64_t writePosition_ = 0;
    Buffer buffer_;
    ScopeDisplay* display_ = nullptr;
};
