// Work that a call on the audio thread leaves for the user-interface thread: a set of
// notice bits, posted without locking or allocating and taken whole by the other side.
#pragma once

#include <atomic>
#include <cstdint>

class UiNotices {
public:
    enum : uint32_t {
        kProgramSelected = 1u << 0,  // the editor, the recall copy and the category follow
        kUpdateDisplay = 1u << 1,    // the host reads names and values again
    };

    // Any thread, also the audio thread.
    void post(uint32_t notices) noexcept { pending_.fetch_or(notices, std::memory_order_release); }
    // User-interface thread: the notices posted since the last take.
    uint32_t take() noexcept { return pending_.exchange(0, std::memory_order_acquire); }

private:
    std::atomic<uint32_t> pending_{0};
};
