// The engine's voices on pages of their own, made in order from the first only as they are
// needed: a voice's pages come into memory when it is made, so an instance whose programs sound
// a few dozen voices holds those rather than the whole pool.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "engine/voice/Voice.h"
#include "parameters/Pages.h"

class VoicePool {
public:
    // Constructor thread: room for `capacity` voices, none made.
    explicit VoicePool(uint32_t capacity)
        : capacity_(capacity), voices_(static_cast<Voice*>(allocateZeroedPages(sizeof(Voice) * capacity))) {}
    // While nothing renders.
    ~VoicePool() {
        for (uint32_t i = 0, n = made(); i < n; ++i) voices_[i].~Voice();
        freeZeroedPages(voices_, sizeof(Voice) * capacity_);
    }
    VoicePool(const VoicePool&) = delete;
    VoicePool& operator=(const VoicePool&) = delete;

    Voice* data() const { return voices_; }
    uint32_t capacity() const { return capacity_; }
    // Any thread: the voices made so far, [0, made()); the render touches no voice beyond them.
    uint32_t made() const { return made_.load(std::memory_order_acquire); }

    // Any thread but the audio thread, also while the render uses the voices made before: makes
    // the voices up to `count` (at most the capacity) and hands each to setUp(voice, index)
    // before the render may see it. Threads that make voices take turns.
    template <class SetUp>
    void make(uint32_t count, SetUp setUp) {
        std::lock_guard<std::mutex> lock(making_);
        uint32_t n = made_.load(std::memory_order_relaxed);
        for (const uint32_t to = std::min(count, capacity_); n < to; ++n) setUp(*new (voices_ + n) Voice, n);
        made_.store(n, std::memory_order_release);
    }

private:
    const uint32_t capacity_;
    Voice* const voices_;
    std::atomic<uint32_t> made_{0};
    std::mutex making_;
};
