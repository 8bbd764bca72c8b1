/*
 * Checks the sample buffers and the table that holds them. A buffer starts without memory, gets
 * zeroed samples when its length changes, and answers an index outside its range with null. The
 * table instead clamps an index to its first or last buffer, and gives null when it has none.
 */
#include "framework/core/DebugTrace.h"
#include "framework/core/ShapeTable.h"

#include <gtest/gtest.h>

TEST(Buffer, ResizeReallocatesAndClearsOnlyOnANewLength) {
    Buffer buffer;
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.at(0), nullptr);
    buffer.resize(4);
    ASSERT_NE(buffer.data(), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(*buffer.at(i), 0.0f);
    *buffer.at(2) = 0.5f;
    const float* before = buffer.data();
    // The pointer and the 0.5 written above must both survive, so resizing to the current length
    // does not stand in for clear().
    buffer.resize(4);  // same length: neither reallocates nor clears
    EXPECT_EQ(buffer.data(), before);
    EXPECT_EQ(*buffer.at(2), 0.5f);
    EXPECT_EQ(buffer.at(4), nullptr);
    EXPECT_EQ(buffer.at(-1), nullptr);
    buffer.clear();
    EXPECT_EQ(*buffer.at(2), 0.0f);
    buffer.resize(0);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0);
    buffer.clear();  // no samples: nothing to do
}

TEST(ShapeTable, SetCountReplacesEveryBufferWithAnEmptyOne) {
    CShapeTable table;
    EXPECT_EQ(table.getCount(), 0);
    EXPECT_EQ(table.getBuffer(0), nullptr);
    EXPECT_EQ(table.getName(), "");
    table.setCount(5);
    for (int i = 0; i < 5; ++i) table.getBuffer(i)->resize(16);
    // The buffers were given 16 samples first, so one carried over from the old table would show a
    // size other than 0.
    table.setCount(3);
    ASSERT_EQ(table.getCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table.getBuffer(i)->size(), 0);
        EXPECT_EQ(table.getBuffer(i)->data(), nullptr);
    }
    // A negative count is taken as 0.
    table.setCount(-2);
    EXPECT_EQ(table.getCount(), 0);
}

TEST(ShapeTable, AnIndexPastTheEndGivesTheLastBuffer) {
    CShapeTable table;
    table.setCount(4);
    // With four buffers, 10 is clamped to 3 and -1 to 0.
    EXPECT_EQ(table.getBuffer(10), table.getBuffer(3));
    EXPECT_EQ(table.getBuffer(-1), table.getBuffer(0));
    EXPECT_NE(table.getBuffer(2), table.getBuffer(3));
    table.clear();
    EXPECT_EQ(table.getCount(), 0);
    EXPECT_EQ(table.getBuffer(10), nullptr);
}

TEST(DebugTrace, DoesNothing) { debugTrace("row %d of %s", 3, "table"); }
