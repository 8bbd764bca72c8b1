// The queue between the threads: records arrive whole and in order across the ring's wrap, and a
// full ring refuses without overwriting what waits.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/support/SpscRing.h"

namespace {

// The fields differ in size and type, so a record copied only in part shows up as a mismatch in
// one of them.
struct Record {
    uint8_t kind = 0;
    int16_t index = 0;
    float values[5] = {};
    void* object = nullptr;
};

// Derives each field from n, so expectRecord can check a record knowing only its number: 3 gives
// kind 3, index -3, values 30 to 34 and object 4.
Record numbered(int n) {
    Record r;
    r.kind = static_cast<uint8_t>(n);
    r.index = static_cast<int16_t>(-n);
    for (int i = 0; i < 5; ++i) r.values[i] = static_cast<float>(n * 10 + i);
    // The pointer is only compared, not followed; the + 1 keeps record 0 from matching the null
    // default.
    r.object = reinterpret_cast<void*>(static_cast<uintptr_t>(n + 1));
    return r;
}

void expectRecord(const Record& r, int n) {
    EXPECT_EQ(r.kind, static_cast<uint8_t>(n));
    EXPECT_EQ(r.index, static_cast<int16_t>(-n));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.values[i], static_cast<float>(n * 10 + i)) << n;
    EXPECT_EQ(r.object, reinterpret_cast<void*>(static_cast<uintptr_t>(n + 1)));
}

}  // namespace

TEST(SpscRing, RecordsArriveWholeAndInOrderAcrossTheWrap) {
    auto ring = std::make_unique<SpscRing<Record, 8>>();
    int written = 0, read = 0;
    // Uneven bursts move the indices round the ring several times.
    for (int burst : {3, 8, 5, 7, 1, 8, 6}) {
        // The bursts of 8 fit only because the loop below drains the ring each time.
        for (int i = 0; i < burst; ++i) ASSERT_TRUE(ring->push(numbered(written++)));
        Record r;
        while (ring->pop(r)) expectRecord(r, read++);
    }
    // The drain stops at the first refused pop, so a lost last record shows only in this count.
    EXPECT_EQ(read, written);
    EXPECT_TRUE(ring->empty());
}

TEST(SpscRing, AFullRingRefusesAndKeepsWhatWaits) {
    auto ring = std::make_unique<SpscRing<Record, 4>>();
    for (int n = 0; n < 4; ++n) ASSERT_TRUE(ring->push(numbered(n)));
    EXPECT_EQ(ring->freeSpace(), 0u);
    // 99 lies outside the numbers 0 to 4 expected below, so it would be noticed if it got in.
    EXPECT_FALSE(ring->push(numbered(99)));
    Record r;
    ASSERT_TRUE(ring->pop(r));
    expectRecord(r, 0);
    // Popping record 0 freed one slot, which record 4 takes behind 1 to 3.
    EXPECT_TRUE(ring->push(numbered(4)));
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(ring->pop(r));
        expectRecord(r, n);
    }
    EXPECT_FALSE(ring->pop(r));
}
