// The tempo-sync scale and the conversions of older program values that rest on it.
#include "parameters/TempoSync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One index with its text and length on both scales. The number in the field names is the count of
// ticks in a bar.
struct ScaleRow {
    int index;
    const char* text96;
    int ticks96;
    const char* text768;
    int ticks768;
};

TEST(SyncToTicks, TheScale) {
    // A length is its ticks over the ticks in a bar: 48 is 1/2 at 96 but 1/16 at 768. Up to index
    // 79 the rows have equal ticks on both scales; by index 91 they differ, 1536 against 576, so
    // the long end can't be converted by a fixed factor.
    const ScaleRow rows[] = {
        {0, "1/64T", 1, "1/512T", 1},          {1, "1/32T", 2, "1/256T", 2},
        {2, "1/32", 3, "1/256", 3},            {4, "1/16", 6, "1/128", 6},
        {6, "1/16.", 9, "1/128.", 9},          {7, "1/8", 12, "1/64", 12},
        {8, "5/32", 15, "5/256", 15},          {13, "1/4", 24, "1/32", 24},
        {19, "1/2", 48, "1/16", 48},           {25, "1/2.", 72, "1/16.", 72},
        {31, "1 bar", 96, "1/8", 96},          {32, "1 bar 1/16", 102, "17/128", 102},
        {55, "2 bars", 192, "1/4", 192},       {79, "4 bars", 384, "1/2", 384},
        {91, "16 bars", 1536, "1/2.", 576},    {103, "48 bars", 4608, "1 bar", 768},
        {105, "56 bars", 5376, "1 bar 1/2", 1152}, {106, "60 bars", 5760, "1 bar 1/2.", 1344},
        {107, "64 bars", 6144, "2 bars", 1536}, {123, "256 bars", 24576, "8 bars", 6144},
        {124, "512 bars", 49152, "9 bars", 6912}, {127, "1280 bars", 122880, "12 bars", 9216},
    };
    for (const ScaleRow& r : rows) {
        char text[kSyncTextCapacity];
        EXPECT_EQ(syncToTicks(r.index, text, sizeof text, 96), r.ticks96) << r.index;
        EXPECT_STREQ(text, r.text96) << r.index;
        EXPECT_EQ(syncToTicks(r.index, text, sizeof text, 768), r.ticks768) << r.index;
        EXPECT_STREQ(text, r.text768) << r.index;
    }
    char text[kSyncTextCapacity];
    // 372 / 768 = 31/64. The triplet below is two thirds of a 1/16: 6 * 2 / 3 = 4 ticks.
    EXPECT_EQ(syncToTicks(78, text, sizeof text, 768), 372);
    EXPECT_STREQ(text, "31/64");
    EXPECT_EQ(syncToTicks(3, text, sizeof text, 96), 4);
    EXPECT_STREQ(text, "1/16T");
}

TEST(SyncToTicks, LengthsGrowAndTextsFit) {
    for (int n : {96, 768}) {
        int previous = 0;
        for (int v = 0; v < 128; ++v) {
            char text[kSyncTextCapacity];
            const int ticks = syncToTicks(v, text, sizeof text, n);
            // Strict growth lets a search for the first long enough index work. Starting from 0
            // also makes index 0 at least one tick long.
            EXPECT_GT(ticks, previous) << v;
            // A text cut to the buffer would have exactly capacity - 1 characters, so staying
            // below that proves that no text was cut.
            EXPECT_LT(std::strlen(text), kSyncTextCapacity - 1) << v;
            EXPECT_EQ(syncToTicks(v, n), ticks);
            previous = ticks;
        }
    }
}

TEST(SyncToTicks, WritesNothingWithoutATextAndCutsToTheBuffer) {
    // The capacity is not zero here, so the null pointer alone must prevent the write, and the
    // ticks are still returned.
    EXPECT_EQ(syncToTicks(31, nullptr, 64, 96), 96);
    // Filled with letters so that the terminator has to come from the call: "1 bar 1/16" is cut to
    // three characters and a zero.
    char small[4] = {'x', 'x', 'x', 'x'};
    syncToTicks(32, small, sizeof small, 96);
    EXPECT_STREQ(small, "1 b");
    EXPECT_EQ(syncToTicks(500, 96), syncToTicks(127, 96));  // out-of-range values are clamped
    EXPECT_EQ(syncToTicks(-3, 96), 1);
}

TEST(FindDoubleSyncIndex, FindsTwiceTheLength) {
    EXPECT_EQ(findDoubleSyncIndex(31), 55);
    // Index 0 can serve as "not found", since its length of one tick is never twice another
    // length.
    EXPECT_EQ(findDoubleSyncIndex(127), 0);  // nothing is twice the longest
    for (int v = 0; v < 100; ++v) {
        const int d = findDoubleSyncIndex(v);
        // The result is the first index of at least double the length, not always an exact double;
        // the check of its lower neighbour shows that no smaller index would do.
        EXPECT_GE(syncToTicks(d, 768), 2 * syncToTicks(v, 768)) << v;
        if (d > 0) {
            EXPECT_LT(syncToTicks(d - 1, 768), 2 * syncToTicks(v, 768)) << v;
        }
    }
}

TEST(ConvertLegacyLfoRate, OnlyOldFormatsChange) {
    for (int i = 0; i < 128; ++i) EXPECT_EQ(convertLegacyLfoRate(i, 4), i);
    // The fastest old rates map to the shortest lengths, each new value the first fast enough.
    for (int i : {0, 9, 46, 100}) {
        const int converted = convertLegacyLfoRate(i, 3);
        ASSERT_GE(converted, 0);
        ASSERT_LT(converted, 128);
    }
    // The value counts from the long end of the scale, so 12 stands for sync index 115. Its 12288
    // ticks are on the 96-tick scale, as the 768-tick one ends at 9216.
    EXPECT_EQ(convertLegacyLfoRate(0, 1), 12);  // 30720 = 2.5 x 12288 ticks, the length of 115 = 127 - 12
    EXPECT_LE(convertLegacyLfoRate(9, 1), convertLegacyLfoRate(27, 1));
}

TEST(SyncIndexToRate, PowersOfTwoWithThreeSteps) {
    EXPECT_DOUBLE_EQ(syncIndexToRate(0), 0.75);
    EXPECT_DOUBLE_EQ(syncIndexToRate(4), 1.0);     // a = 1
    EXPECT_DOUBLE_EQ(syncIndexToRate(10), 2 * 0.75);  // a = 3
}

TEST(ArpClockIndex, OldClockValues) {
    // From format 3 on the value is already an index and passes unchanged.
    for (int v : {0, 10, 127}) EXPECT_EQ(arpClockIndex(v, 3), v);
    EXPECT_EQ(arpClockIndex(10, 2), 2);  // division 6 -> 2 x 3 ticks at index 2
    EXPECT_EQ(arpClockIndex(0, 1), 1);   // division 3 -> 2 x 2 ticks at index 1
    EXPECT_EQ(arpClockIndex(0, 0), 1);   // the first division of at least 0 + 3 is 3
    // Index 111 has 9216 ticks on the 96-tick scale; on the 768-tick scale that length is only
    // reached at 127.
    EXPECT_EQ(arpClockIndex(127, 1), 111);  // division 18432 = 2 x 9216 ticks, the length of 111
}

}  // namespace
