// Parameter changes on their way from other threads to the editor's views: one flag per
// parameter index, set by any thread without waiting and taken by the user-interface thread at
// its next idle. Changes to one parameter between two idles count once; the views read the
// current value from the plug-in, so none is lost.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "parameters/ParameterDefinition.h"

class ParameterHandOver {
public:
    // Any thread (audio and automation threads included): never blocks or allocates. An index
    // outside the plug-in's ranges asks for a full refresh instead.
    void mark(int32_t index) {
        const int32_t slot = slotOf(index);
        if (slot < 0) {
            everything_.store(true, std::memory_order_release);
        } else {
            words_[std::size_t(slot) / 64].fetch_or(uint64_t(1) << (slot % 64), std::memory_order_release);
        }
        pending_.store(true, std::memory_order_release);
    }

    // UI thread: calls apply(index) for every marked index, and refresh() once when an unknown
    // index was marked. Marks set meanwhile wait for the next call.
    template <class Apply, class Refresh>
    void drain(Apply&& apply, Refresh&& refresh) {
        if (!pending_.exchange(false, std::memory_order_acq_rel)) return;
        if (everything_.exchange(false, std::memory_order_acq_rel)) refresh();
        for (std::size_t w = 0; w < kWords; ++w) {
            uint64_t bits = words_[w].exchange(0, std::memory_order_acq_rel);
            while (bits) {
                const int bit = __builtin_ctzll(bits);
                bits &= bits - 1;
                apply(indexOf(int32_t(w * 64) + bit));
            }
        }
    }

    // UI thread: forgets every mark (a full refresh follows).
    void clear() {
        pending_.store(false, std::memory_order_relaxed);
        everything_.store(false, std::memory_order_relaxed);
        for (auto& word : words_) word.store(0, std::memory_order_relaxed);
    }

private:
    // Host, global and preference indices first, then the internal ids.
    static constexpr int32_t kLow = kControlModeIndex + 1;
    static constexpr int32_t kInternal = kInternalIndexLast - kInternalIndexBase + 1;
    static constexpr std::size_t kWords = (std::size_t(kLow + kInternal) + 63) / 64;

    static int32_t slotOf(int32_t index) {
        if (index >= 0 && index < kLow) return index;
        if (index >= kInternalIndexBase && index <= kInternalIndexLast) return kLow + (index - kInternalIndexBase);
        return -1;
    }
    static int32_t indexOf(int32_t slot) { return slot < kLow ? slot : kInternalIndexBase + (slot - kLow); }

    std::array<std::atomic<uint64_t>, kWords> words_{};
    std::atomic<bool> everything_{false};
    std::atomic<bool> pending_{false};
};
