/*
 * Records a signal in long stretches and hands each to a display. capture runs a state machine
 * over the block: a change of state consumes no sample, so the next state continues at the same i.
 * The first capture starts at once, without waiting for a crossing.
 */
#include "engine/objects/Scope.h"

Scope::Scope() {
    setName("Scope");
    buffer_.resize(kLength);
}

void Scope::capture(const float* const* channels, int64_t count) {
    const float* input = channels[0];
    int64_t i = 0;
    while (i < count) {
        switch (state_.load(std::memory_order_relaxed)) {
            case kCapturing: {
                float* samples = buffer_.data();
                while (i < count && writePosition_ < kLength) samples[writePosition_++] = input[i++];
                if (writePosition_ >= kLength) {
                    writePosition_ = 0;
                    state_.store(kFull, std::memory_order_release);
                }
                break;
            }
            case kFull:
                if (display_ != nullptr) display_->takeBuffer(&buffer_);
                state_.store(kShown, std::memory_order_release);
                break;
            case kShown:
                // The rest of the block is dropped while the display is busy, leaving buffer_
                // untouched.
                if (display_ != nullptr && display_->isBusy()) return;
                state_.store(kArmed, std::memory_order_release);
                break;
            // Finds a negative sample so that a rise can follow: with 0.2, -0.1, 0.3 this stops at
            // -0.1, and the capture then starts with 0.3.
            case kArmed:
                while (i < count && !(input[i] < 0.0f)) ++i;
                if (i < count) state_.store(kWaiting, std::memory_order_release);
                break;
            default:  // waiting for the rise
                while (i < count && input[i] < 0.0f) ++i;
                if (i < count) state_.store(kCapturing, std::memory_order_release);
                break;
        }
    }
}
