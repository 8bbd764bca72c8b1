// The host chunk: the layout of the bank and program chunks, and the check that lets only
// complete chunks through.
#include "parameters/Bank.h"
#include "parameters/BankChunk.h"
#include "parameters/BigEndian.h"
#include "parameters/FxbHeader.h"
#include "parameters/ZarvoProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string fourCC(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

TEST(BankChunk, LayoutOfTheBankChunk) {
    ZarvoBank bank(kBankPrograms);
    bank.getProgram(0)->setName("A name of more than twenty-seven characters");
    const std::vector<uint8_t> chunk = buildBankChunk(bank, 77);
    ASSERT_EQ(chunk.size(), 1036873u);
    EXPECT_EQ(fourCC(&chunk[0]), "CcnK");
    EXPECT_EQ(readBigEndianU32(&chunk[4]), 8092u);
    EXPECT_EQ(fourCC(&chunk[8]), "FPCh");
    EXPECT_EQ(readBigEndianU32(&chunk[12]), 1u);
    EXPECT_EQ(readBigEndianU32(&chunk[16]), 0x51374D34u);
    EXPECT_EQ(readBigEndianU32(&chunk[20]), 0x00010800u);
    EXPECT_EQ(readBigEndianU32(&chunk[24]), 2010u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&chunk[28])), "A name of more than twenty-");
    EXPECT_EQ(chunk[55], 0);
    EXPECT_EQ(readBigEndianU32(&chunk[56]), 8040u);
    const uint8_t* global = &chunk[128 * kProgramBlockSize];
    EXPECT_EQ(fourCC(global + 8), "FPCh");
    EXPECT_EQ(readBigEndianU32(global + 4), 64u);
    EXPECT_EQ(readBigEndianU32(global + 24), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(global + 28), "Global");
    EXPECT_EQ(readBigEndianU32(global + 56), 12u);
    EXPECT_EQ(chunk.back(), 77);

    const std::vector<uint8_t> program = buildProgramChunk(*bank.getProgram(3), 9);
    ASSERT_EQ(program.size(), 8041u);
    EXPECT_EQ(program.back(), 9);
}

TEST(BankChunk, OnlyCompleteChunksPassTheCheck) {
    ZarvoBank bank(kBankPrograms);
    std::vector<uint8_t> chunk = buildBankChunk(bank, 5);
    BankChunkLayout layout;
    ASSERT_TRUE(parseBankChunk(chunk.data(), chunk.size(), layout));
    EXPECT_EQ(layout.programOffset[1], kProgramBlockSize);
    EXPECT_EQ(layout.globalCount, 3u);
    EXPECT_EQ(layout.currentProgram, 5);

    EXPECT_TRUE(parseBankChunk(chunk.data(), chunk.size() - 1, layout)) << "without the program byte";
    EXPECT_EQ(layout.currentProgram, -1);
    EXPECT_TRUE(parseBankChunk(chunk.data(), chunk.size() - 73, layout)) << "without the global block";
    EXPECT_EQ(layout.globalCount, 0u);
    EXPECT_FALSE(parseBankChunk(chunk.data(), chunk.size() - 10, layout)) << "a global block cut short";
    EXPECT_FALSE(parseBankChunk(chunk.data(), chunk.size() - 80, layout)) << "the last program cut short";
    EXPECT_FALSE(parseBankChunk(chunk.data(), 100, layout));

    // A global block claiming more values than it holds, and one of another plug-in.
    uint8_t* global = chunk.data() + 128 * kProgramBlockSize;
    writeBigEndianU32(global + 24, 4000000000u);
    EXPECT_FALSE(parseBankChunk(chunk.data(), chunk.size(), layout));
    writeBigEndianU32(global + 24, 3);
    writeBigEndianU32(global + 16, 0x41424344u);
    ASSERT_TRUE(parseBankChunk(chunk.data(), chunk.size(), layout));
    EXPECT_EQ(layout.globalCount, 0u);

    // Behind a bank file header the chunk reads the same.
    std::vector<uint8_t> file(kFxBankChunkHeaderSize);
    writeBankHeader(file.data(), 128, 0);
    file.insert(file.end(), chunk.begin(), chunk.end());
    ASSERT_TRUE(parseBankChunk(file.data(), file.size(), layout));
    EXPECT_EQ(layout.programOffset[0], kFxBankChunkHeaderSize);
}

TEST(BankChunk, BlockLengths) {
    ZarvoBank bank(kBankPrograms);
    std::vector<uint8_t> block(kProgramBlockSize);
    bank.getProgram(0)->writeProgramChunk(block.data(), block.size(), true);
    EXPECT_EQ(programBlockLength(block.data(), block.size()), kProgramBlockSize);
    EXPECT_EQ(programBlockLength(block.data(), block.size() - 1), 0u);
    EXPECT_EQ(programBlockLength(block.data() + 60, 8040), 8040u) << "headerless values";
    EXPECT_EQ(programBlockLength(block.data() + 60, 8039), 0u);
    writeBigEndianU32(block.data() + 16, 0x41424344u);  // another plug-in's block is passed over whole
    EXPECT_EQ(programBlockLength(block.data(), block.size()), kProgramBlockSize);
    EXPECT_EQ(ownProgramBlockLength(block.data(), block.size()), 0u);
    EXPECT_EQ(programBlockLength(block.data(), 30), 0u) << "a header cut short";
}

}  // namespace
