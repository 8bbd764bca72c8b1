/*
 * Keeps each program's bytes as 64-bit atomic words, so that store can renew an entry while take
 * copies it without a lock. store withdraws the entry's state, writes the words and then names the
 * new state. take compares the state before and after its copy, and a difference at either look
 * returns false.
 */
#include "plugin/PreparedProgramBytes.h"

#include <algorithm>
#include <cstring>

PreparedProgramBytes::PreparedProgramBytes(int32_t count) : count_(count), entries_(new Entry[std::size_t(count)]) {}

bool PreparedProgramBytes::holds(int32_t program, uint64_t state) const {
    if (program < 0 || program >= count_) return false;
    return entries_[program].state.load(std::memory_order_relaxed) == state;
}

// A sequence lock with one writer: the entry names no state while its words change.
void PreparedProgramBytes::store(int32_t program, uint64_t state, const PartBytes* parts) {
    if (program < 0 || program >= count_) return;
    Entry& entry = entries_[program];
    entry.state.store(kNoState, std::memory_order_relaxed);
    // Pairs with the fence in take: a reader that picked up a new word cannot still find the old
    // state at its second look.
    std::atomic_thread_fence(std::memory_order_release);
    for (int32_t part = 0; part < kNumParts; ++part) {
        for (int32_t w = 0; w < kWords; ++w) {
            // Zeroed because the last word may be partly filled: with 20 bytes a part, word 2
            // starts at byte 16 and takes 4.
            uint64_t word = 0;
            const int32_t from = w * 8;
            std::memcpy(&word, parts[part] + from, std::size_t(std::min(8, kPartParameterCount - from)));
            entry.words[part][w].store(word, std::memory_order_relaxed);
        }
    }
    entry.state.store(state, std::memory_order_release);
}

bool PreparedProgramBytes::take(int32_t program, int32_t part, uint64_t state, uint8_t* bytes) const {
    // kNoState is refused, or an entry in the middle of store would match it.
    if (program < 0 || program >= count_ || part < 0 || part >= kNumParts || state == kNoState) return false;
    const Entry& entry = entries_[program];
    if (entry.state.load(std::memory_order_acquire) != state) return false;
    constexpr int32_t kWhole = kPartParameterCount / 8;
    for (int32_t w = 0; w < kWhole; ++w) {
        const uint64_t word = entry.words[part][w].load(std::memory_order_relaxed);
        std::memcpy(bytes + w * 8, &word, 8);
    }
    if constexpr (kWhole < kWords) {
        const uint64_t word = entry.words[part][kWhole].load(std::memory_order_relaxed);
        std::memcpy(bytes + kWhole * 8, &word, std::size_t(kPartParameterCount - kWhole * 8));
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return entry.state.load(std::memory_order_relaxed) == state;
}
