// The host chunk: the layout of the bank and program chunks, and the check that lets only
// complete chunks through.
#include "parameters/Bank.h"
#include "parameters/BankChunk.h"
#include "parameters/BigEndian.h"
#include "parameters/FxbHeader.h"
#include "parameters/ZarvoProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Builds chunks from a bank of fresh programs, then shortens or alters them to see what the parser
// still accepts. A program block is a 60-byte header and 2010 big-endian floats, 60 + 8040 = 8100
// bytes; 128 of these, a 72-byte global block and one byte for the selected program make up the
// bank chunk. parseBankChunk walks that sequence and fills a BankChunkLayout, while
// programBlockLength and ownProgramBlockLength judge a single block and answer 0 to refuse it. The
// tests patch bytes at fixed offsets, so they depend on the header layout.
std::string fourCC(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

TEST(BankChunk, LayoutOfTheBankChunk) {
    ZarvoBank bank(kBankPrograms);
    bank.getProgram(0)->setName("A name of more than twenty-seven characters");
    const std::vector<uint8_t> chunk = buildBankChunk(bank, 77);
    // 128 * 8100 + 72 + 1 = 1036873.
    ASSERT_EQ(chunk.size(), 1036873u);
    EXPECT_EQ(fourCC(&chunk[0]), "CcnK");
    // The size field does not count the first eight bytes of its block: 8100 - 8 = 8092 here, and
    // 72 - 8 = 64 for the global block below.
    EXPECT_EQ(readBigEndianU32(&chunk[4]), 8092u);
    EXPECT_EQ(fourCC(&chunk[8]), "FPCh");
    EXPECT_EQ(readBigEndianU32(&chunk[12]), 1u);
    EXPECT_EQ(readBigEndianU32(&chunk[16]), 0x51374D34u);
    EXPECT_EQ(readBigEndianU32(&chunk[20]), 0x00010800u);
    EXPECT_EQ(readBigEndianU32(&chunk[24]), 2010u);
    // The name field covers bytes 28 to 55. Of the long name 27 characters fit, and byte 55 stays
    // zero so that reading it as a C string ends inside the field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&chunk[28])), "A name of more than twenty-");
    EXPECT_EQ(chunk[55], 0);
    EXPECT_EQ(readBigEndianU32(&chunk[56]), 8040u);
    const uint8_t* global = &chunk[128 * kProgramBlockSize];
    EXPECT_EQ(fourCC(global + 8), "FPCh");
    EXPECT_EQ(readBigEndianU32(global + 4), 64u);
    EXPECT_EQ(readBigEndianU32(global + 24), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(global + 28), "Global");
    // Three floats of four bytes, matching the count of 3 at offset 24.
    EXPECT_EQ(readBigEndianU32(global + 56), 12u);
    EXPECT_EQ(chunk.back(), 77);

    const std::vector<uint8_t> program = buildProgramChunk(*bank.getProgram(3), 9);
    // This chunk has no header: 2010 * 4 = 8040 bytes of values and the trailing byte.
    ASSERT_EQ(program.size(), 8041u);
    EXPECT_EQ(program.back(), 9);
}

TEST(BankChunk, OnlyCompleteChunksPassTheCheck) {
    ZarvoBank bank(kBankPrograms);
    std::vector<uint8_t> chunk = buildBankChunk(bank, 5);
    // One layout serves the whole test, so the later expectations also show that a parse resets
    // what an earlier one stored: currentProgram goes from 5 to -1 and globalCount from 3 to 0.
    BankChunkLayout layout;
    ASSERT_TRUE(parseBankChunk(chunk.data(), chunk.size(), layout));
    EXPECT_EQ(layout.programOffset[1], kProgramBlockSize);
    EXPECT_EQ(layout.globalCount, 3u);
    EXPECT_EQ(layout.currentProgram, 5);

    EXPECT_TRUE(parseBankChunk(chunk.data(), chunk.size() - 1, layout)) << "without the program byte";
    EXPECT_EQ(layout.currentProgram, -1);
    EXPECT_TRUE(parseBankChunk(chunk.data(), chunk.size() - 73, layout)) << "without the global block";
    EXPECT_EQ(layout.globalCount, 0u);
    // The parts after the programs may be absent but not partial. Taking off 10 bytes leaves 63 of
    // the 72 bytes of the global block; taking off 80 ends the chunk 7 bytes before the last
    // program does.
    EXPECT_FALSE(parseBankChunk(chunk.data(), chunk.size() - 10, layout)) << "a global block cut short";
    EXPECT_FALSE(parseBankChunk(chunk.data(), chunk.size() - 80, layout)) << "the last program cut short";
    EXPECT_FALSE(parseBankChunk(chunk.data(), 100, layout));

    // A global block claiming more values than it holds, and one of another plug-in.
    uint8_t* global = chunk.data() + 128 * kProgramBlockSize;
    // The count has to be checked against the 12 bytes the block holds. This many floats would
    // need 16000000000 bytes, which is more than a 32-bit size can express.
    writeBigEndianU32(global + 24, 4000000000u);
    EXPECT_FALSE(parseBankChunk(chunk.data(), chunk.size(), layout));
    // The count is put right first, so that the identifier at offset 16 is the one thing that
    // differs. A foreign global block is skipped without refusing the programs before it.
    writeBigEndianU32(global + 24, 3);
    writeBigEndianU32(global + 16, 0x41424344u);
    ASSERT_TRUE(parseBankChunk(chunk.data(), chunk.size(), layout));
    EXPECT_EQ(layout.globalCount, 0u);

    // Behind a bank file header the chunk reads the same.
    std::vector<uint8_t> file(kFxBankChunkHeaderSize);
    writeBankHeader(file.data(), 128, 0);
    file.insert(file.end(), chunk.begin(), chunk.end());
    ASSERT_TRUE(parseBankChunk(file.data(), file.size(), layout));
    // Offsets count from the start of the buffer passed in, not from the first program block, so
    // the file header shifts them.
    EXPECT_EQ(layout.programOffset[0], kFxBankChunkHeaderSize);
}

TEST(BankChunk, BlockLengths) {
    ZarvoBank bank(kBankPrograms);
    std::vector<uint8_t> block(kProgramBlockSize);
    bank.getProgram(0)->writeProgramChunk(block.data(), block.size(), true);
    EXPECT_EQ(programBlockLength(block.data(), block.size()), kProgramBlockSize);
    EXPECT_EQ(programBlockLength(block.data(), block.size() - 1), 0u);
    // Skipping the 60 header bytes leaves the bare values, which are recognised by their content
    // and exact minimum length of 8040.
    EXPECT_EQ(programBlockLength(block.data() + 60, 8040), 8040u) << "headerless values";
    EXPECT_EQ(programBlockLength(block.data() + 60, 8039), 0u);
    writeBigEndianU32(block.data() + 16, 0x41424344u);  // another plug-in's block is passed over whole
    // The two functions differ here: a walk over blocks needs the length to step past a foreign
    // one, while loading needs to know that it is not ours.
    EXPECT_EQ(programBlockLength(block.data(), block.size()), kProgramBlockSize);
    EXPECT_EQ(ownProgramBlockLength(block.data(), block.size()), 0u);
    EXPECT_EQ(programBlockLength(block.data(), 30), 0u) << "a header cut short";
}

// Headerless values are taken only when this plug-in could have written them. Random bytes,
// zeros and wild values are refused; any program name is taken.
TEST(BankChunk, HeaderlessValuesAndNamesMustBeWhatAPluginWrites) {
    ZarvoBank bank(kBankPrograms);
    std::vector<uint8_t> good(kProgramBlockSize);
    bank.getProgram(0)->writeProgramChunk(good.data(), good.size(), true);
    const uint8_t* values = good.data() + 60;
    ASSERT_EQ(programBlockLength(values, kProgramValuesSize), kProgramValuesSize);

    std::vector<uint8_t> random(kProgramValuesSize);
    uint32_t state = 12345;
    // A fixed seed gives the same bytes on each run. The state wraps at 32 bits and its top byte
    // is taken; the first step leaves 87628868, which gives the byte 5.
    for (uint8_t& b : random) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    // Starts from the good values on each call, so a refused block differs from an accepted one in
    // a single float. Index 700 is changed at byte 2800, and index 2009 is the last float.
    const auto withValue = [&](std::size_t index, float value) {
        std::vector<uint8_t> block(values, values + kProgramValuesSize);
        writeBigEndianFloat(block.data() + 4 * index, value);
        return block;
    };
    // The value at index 1 is the format version, which must be a known one and not merely lie in
    // 0 to 1: 100 / 128 = 0.78125 is in range and still refused. NaN needs its own case because
    // comparing it with either limit yields false.
    const struct {
        const char* what;
        std::vector<uint8_t> block;
    } refused[] = {
        {"random bytes", random},
        {"zeros", std::vector<uint8_t>(kProgramValuesSize, 0)},
        {"a value above 1", withValue(700, 1.5f)},
        {"a negative value", withValue(2009, -0.25f)},
        {"not a number", withValue(3, std::nanf(""))},
        {"format version 0", withValue(1, 0.0f)},
        {"a format version never written", withValue(1, 100.0f / 128.0f)},
    };
    for (const auto& c : refused) EXPECT_EQ(programBlockLength(c.block.data(), c.block.size()), 0u) << c.what;
    // The upper limit belongs to the range, so the same index that fails with 1.5 passes with 1.0.
    EXPECT_EQ(programBlockLength(withValue(700, 1.0f).data(), kProgramValuesSize), kProgramValuesSize) << "0 and 1 are values";

    std::vector<uint8_t> named = good;
    // Nine characters and the terminator, so the rest of the old name is cut off from the new one.
    std::memcpy(named.data() + 28, "Caf\xc3\xa9 Pad", 10);  // bytes of another encoding are text
    EXPECT_EQ(ownProgramBlockLength(named.data(), named.size()), kProgramBlockSize);
    // Byte 30 is the third character of the name, well before its terminator.
    named[30] = 7;
    EXPECT_EQ(ownProgramBlockLength(named.data(), named.size()), kProgramBlockSize)
        << "a control character in the name is cleaned by the program, not refused";
    EXPECT_EQ(programBlockLength(named.data(), named.size()), kProgramBlockSize);
    // With the field zeroed the name ends at byte 28, so the 7 at byte 40 lies behind it.
    std::memset(named.data() + 28, 0, 28);
    named[40] = 7;
    EXPECT_EQ(ownProgramBlockLength(named.data(), named.size()), kProgramBlockSize) << "bytes after the name's end";
}

}  // namespace
