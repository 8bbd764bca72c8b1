// Shared runs of whole pages: a slot handed back and out again must come back at zero, live
// slots must never share memory, runs come and go as slots do; value arrays on either side of
// the pooled range must behave the same.
#include "parameters/ValueArrays.h"
#include "parameters/Pages.h"
#include "parameters/ZarvoProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void fill(ValueArray& values, std::size_t count, float first) {
    for (std::size_t i = 0; i < count; ++i) values[i].store(first + float(i), std::memory_order_relaxed);
}

bool holds(const ValueArray& values, std::size_t count, float first) {
    for (std::size_t i = 0; i < count; ++i)
        if (values[i].load(std::memory_order_relaxed) != first + float(i)) return false;
    return true;
}

bool allZero(const ValueArray& values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (values[i].load(std::memory_order_relaxed) != 0.0f) return false;
    return true;
}

class ValueArraySizes : public ::testing::TestWithParam<std::size_t> {};

// More arrays than one run holds, written, half of them handed back and made again: every new
// array starts at zero and no live array sees another's writes.
TEST_P(ValueArraySizes, ReusedArraysStartAtZeroAndNeverOverlap) {
    const std::size_t count = GetParam();
    std::vector<ValueArray> arrays;
    for (int i = 0; i < 600; ++i) {
        arrays.push_back(makeValueArray(count));
        ASSERT_TRUE(allZero(arrays.back(), count)) << "array " << i;
        fill(arrays.back(), count, float(i) * 10000.0f);
    }
    for (std::size_t i = 0; i < arrays.size(); i += 2) arrays[i].reset();
    for (std::size_t i = 0; i < arrays.size(); i += 2) {
        arrays[i] = makeValueArray(count);
        ASSERT_TRUE(allZero(arrays[i], count)) << "array " << i;
        fill(arrays[i], count, -float(i) * 10000.0f);
    }
    for (std::size_t i = 0; i < arrays.size(); ++i)
        ASSERT_TRUE(holds(arrays[i], count, (i % 2 == 0 ? -1.0f : 1.0f) * float(i) * 10000.0f)) << "array " << i;
}

// Heap-sized below the pooled range, the smallest and largest pooled sizes (a program's 2010
// among them), heap-sized above it.
INSTANTIATE_TEST_SUITE_P(ValueArrays, ValueArraySizes, ::testing::Values(3, 1025, 2010, 2048, 2049),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "Values" + std::to_string(info.param);
                         });

struct SlotSize {
    std::size_t slot;
    std::size_t run;
};

class SlotSizes : public ::testing::TestWithParam<SlotSize> {};

// Enough slots for three runs, each filled with its own byte, all handed back, then as many
// taken again (a slot's old bytes must not show) and handed back in the other order.
TEST_P(SlotSizes, SlotsComeBackAtZeroAcrossRuns) {
    const std::size_t bytes = GetParam().slot;
    WholePageSlots slots(bytes, GetParam().run);
    const std::size_t count = 3 * GetParam().run / bytes;
    for (int round = 0; round < 2; ++round) {
        std::vector<unsigned char*> taken;
        for (std::size_t i = 0; i < count; ++i) {
            auto* slot = static_cast<unsigned char*>(slots.take());
            ASSERT_EQ(std::memcmp(slot, std::vector<unsigned char>(bytes).data(), bytes), 0)
                << "round " << round << ", slot " << i;
            std::memset(slot, int(1 + i % 251), bytes);
            taken.push_back(slot);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::vector<unsigned char> expected(bytes, static_cast<unsigned char>(1 + i % 251));
            ASSERT_EQ(std::memcmp(taken[i], expected.data(), bytes), 0) << "slot " << i << " overlaps another";
        }
        if (round == 0)
            for (unsigned char* slot : taken) slots.give(slot);
        else
            for (auto slot = taken.rbegin(); slot != taken.rend(); ++slot) slots.give(*slot);
    }
}

INSTANTIATE_TEST_SUITE_P(WholePageSlots, SlotSizes,
                         ::testing::Values(SlotSize{256, 65536}, SlotSize{8192, WholePageSlots::kRunBytes},
                                           SlotSize{65536, WholePageSlots::kRunBytes}),
                         [](const ::testing::TestParamInfo<SlotSize>& info) {
                             return "Bytes" + std::to_string(info.param.slot) + "In" + std::to_string(info.param.run);
                         });

// Programs made and dropped one at a time (a scratch copy) and a copy that outlives its source.
TEST(ValueArrays, ProgramsKeepTheirValuesThroughCopiesAndDrops) {
    constexpr int32_t kIndex = 7;
    std::unique_ptr<ZarvoProgram> kept(createZarvoProgram());
    const float high = kept->getMax(kIndex);
    const float fresh = kept->getValue(kIndex);
    ASSERT_NE(high, fresh);
    kept->setValue(kIndex, high);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<ZarvoProgram> scratch(createZarvoProgram());
        EXPECT_EQ(scratch->getValue(kIndex), fresh);
        scratch->setValue(kIndex, high);
    }
    auto copy = std::make_unique<ZarvoProgram>(*kept);
    kept.reset();
    EXPECT_EQ(copy->getValue(kIndex), high);
}

}  // namespace
