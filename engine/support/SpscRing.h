// A lock-free ring for one writer thread and one reader thread: the writer publishes the write
// index after the record (release), the reader reads the index before the record (acquire).
// Fixed capacity, no allocation after construction; a full ring refuses a push. Records are
// copied in and out as bytes, so the storage is never written ahead of use: a large ring costs
// no time, and no memory for the pages it never reaches.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T, std::size_t Capacity>
class SpscRing {
    static_assert((Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");
    static_assert(std::is_trivially_copyable_v<T>, "records are copied as bytes");

public:
    // Writer: false when the ring is full.
    bool push(const T& item) {
        const uint64_t write = write_.load(std::memory_order_relaxed);
        if (write - read_.load(std::memory_order_acquire) >= Capacity) return false;
        std::memcpy(items_ + (write & (Capacity - 1)) * sizeof(T), &item, sizeof(T));
        write_.store(write + 1, std::memory_order_release);
        return true;
    }
    // Reader: false when the ring is empty.
    bool pop(T& item) {
        const uint64_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire)) return false;
        std::memcpy(&item, items_ + (read & (Capacity - 1)) * sizeof(T), sizeof(T));
        read_.store(read + 1, std::memory_order_release);
        return true;
    }
    // Writer: records that fit now (a lower bound while the reader works).
    std::size_t freeSpace() const {
        return Capacity - static_cast<std::size_t>(write_.load(std::memory_order_relaxed) -
                                                   read_.load(std::memory_order_acquire));
    }
    // Either side: whether a record waits (a snapshot).
    bool empty() const { return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire); }
    static constexpr std::size_t capacity() { return Capacity; }

private:
    alignas(64) std::atomic<uint64_t> write_{0};
    alignas(64) std::atomic<uint64_t> read_{0};
    alignas(64) alignas(T) unsigned char items_[Capacity * sizeof(T)];
};
