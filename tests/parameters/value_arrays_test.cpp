// Value arrays: program-sized ones share runs of pages, so a slot handed back and out again must
// come back at zero, live arrays must never share memory, and sizes on either side of the
// pooled range must behave the same.
#include "parameters/ValueArrays.h"
#include "parameters/ZarvoProgram.h"

#include <gtest/gtest.h>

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
