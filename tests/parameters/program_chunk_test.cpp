// Program chunks of a handler: layout, big-endian floats, text values, headers and bounds.
#include "parameters/BigEndian.h"
#include "parameters/FxpHeader.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ZarvoTypeSets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Asks for the length with a null buffer first, then writes into a buffer of exactly that size.
// The second call must return the same count, so a length that disagreed with what is written
// fails in every test that uses this helper.
Bytes chunkOf(const ParameterHandler& h, bool withHeader) {
    Bytes bytes(h.writeProgramChunk(nullptr, 0, withHeader));
    EXPECT_EQ(h.writeProgramChunk(bytes.data(), bytes.size(), withHeader), bytes.size());
    return bytes;
}

// Reads four bytes with no bounds check, so `at + 4` must not pass the end of `b`; callers check
// the block size first.
uint32_t u32At(const Bytes& b, std::size_t at) { return readBigEndianU32(b.data() + at); }

// Two floats around a text value.
struct MixedSet {
    // Index 1 becomes a text value through its user data alone. Both floats have the range 0 to 1,
    // so their normalised form equals the value and the expected bytes can be worked out directly
    // from 0.25 and 0.75.
    MixedSet() {
        set.createType(0, 0, "A", "", 0, 0.25f, 0, 1);
        set.createType(0, 1, "Text", "", kTextValuedUserData, 0, 0, 0);
        set.createType(0, 2, "B", "", 0, 0.75f, 0, 1);
    }
    // Handlers are given the address of this set, so the tests declare the MixedSet before the
    // handlers and it is destroyed after them.
    ParameterTypeSet set;
};

TEST(ProgramChunk, SizesOfAWholeProgram) {
    ParameterHandler program(&zarvoPTypeSet(), -1, 0, "", "");
    // 2010 values of four bytes are 8040 bytes, and the header adds 60.
    EXPECT_EQ(program.writeProgramChunk(nullptr, 0, true), 8100u);
    EXPECT_EQ(program.writeProgramChunk(nullptr, 0, false), 8040u);
    Bytes buffer(16);
    EXPECT_EQ(program.writeProgramChunk(buffer.data(), 0, true), 8100u);  // capacity 0 asks for the length
}

TEST(ProgramChunk, HeaderFieldsAndBigEndianValues) {
    ParameterHandler program(&zarvoPTypeSet(), -1, 0, "", "");
    // The name field starts at offset 28 and takes 28 bytes, the last kept for the terminator, so
    // this name is cut to 27 characters.
    program.setName("A name that is far longer than twenty-seven characters");
    program.setValue(132, 127);  // normalised 1.0
    // (64 - 16) / (112 - 16) = 48 / 96 = 0.5, which shows that the chunk stores the position in
    // the range and not the plain value.
    program.setValue(3, 64);     // "Osc 1 Octave" 16..112: normalised 0.5
    const Bytes b = chunkOf(program, true);
    ASSERT_EQ(b.size(), 8100u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "CcnK");
    // The byte size leaves out the first eight bytes, which are the magic and the size itself:
    // 8100 - 8 = 8092.
    EXPECT_EQ(u32At(b, 4), 8092u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FPCh");
    EXPECT_EQ(u32At(b, 12), 1u);
    EXPECT_EQ(u32At(b, 16), 0x51374D34u);
    EXPECT_EQ(u32At(b, 20), 0x00010800u);
    EXPECT_EQ(u32At(b, 24), 2010u);
    // The bytes are read as a C string, so this relies on the zero at offset 55 that the next
    // check confirms.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 28)), "A name that is far longer t");  // 27
    EXPECT_EQ(b[55], 0);
    // The size of the value data stands in the last header field, and the values follow at offset
    // 60. Value i is at 60 + 4 * i, so value 3 is at 72 and value 132 at 588.
    EXPECT_EQ(u32At(b, 56), 8040u);
    // 0.5 is 3F 00 00 00, 1.0 is 3F 80 00 00.
    EXPECT_EQ(Bytes(b.begin() + 60 + 4 * 3, b.begin() + 60 + 4 * 4), (Bytes{0x3F, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Bytes(b.begin() + 60 + 4 * 132, b.begin() + 60 + 4 * 133), (Bytes{0x3F, 0x80, 0x00, 0x00}));
}

TEST(ProgramChunk, RoundTripsWithAndWithoutHeader) {
    for (bool withHeader : {true, false}) {
        ParameterHandler source(&zarvoPTypeSet(), -1, 0, "", "");
        source.setName("Pad");
        // Every seventh value is changed and the others keep their defaults, so both kinds are
        // compared. As 7 and 11 share no factor, i % 11 runs through all eleven levels from 0.0 to
        // 1.0.
        for (int i = 0; i < 2010; i += 7) source.setNormalised(i, float(i % 11) / 10.0f);
        const Bytes b = chunkOf(source, withHeader);
        ParameterHandler target(&zarvoPTypeSet(), -1, 0, "", "");
        EXPECT_EQ(target.readProgramChunk(b.data(), b.size()), b.size());
        for (int i = 0; i < 2010; ++i) ASSERT_EQ(target.getValue(i), source.getValue(i)) << i;
        // The name travels only in the header, so a headerless block leaves the target's empty
        // name alone.
        EXPECT_EQ(target.getName(), withHeader ? "Pad" : "");
    }
}

TEST(ProgramChunk, TextValuesAreNulTerminated) {
    MixedSet s;
    ParameterHandler h(&s.set, 0, 0, "", "");
    h.getParameter(1)->setText("Hi");
    const Bytes b = chunkOf(h, false);
    // 0.25 is 3E 80 00 00 and 0.75 is 3F 40 00 00. The text takes its length plus a terminator, so
    // the second float starts at offset 7 here; offsets after a text can't be worked out from the
    // index.
    EXPECT_EQ(b, (Bytes{0x3E, 0x80, 0, 0, 'H', 'i', 0, 0x3F, 0x40, 0, 0}));
    ParameterHandler copy(&s.set, 0, 0, "", "");
    // Moves the value off its default of 0.75, so finding 0.75 afterwards proves that it was read
    // from the block.
    copy.setValue(2, 0);
    EXPECT_EQ(copy.readProgramChunk(b.data(), b.size()), b.size());
    EXPECT_EQ(copy.getParameter(1)->getText(), "Hi");
    EXPECT_EQ(copy.getValue(2), 0.75f);
}

TEST(ProgramChunk, ATextRunningPastTheDataIsNotRead) {
    MixedSet s;
    ParameterHandler h(&s.set, 0, 0, "", "");
    h.getParameter(1)->setText("Keep");
    const Bytes b = {0x3F, 0x80, 0, 0, 'N', 'o', 'p', 'e'};  // no terminator
    // Reading stops at the unterminated text: only the first float's four bytes count as taken,
    // the old text stays, and the float after it keeps its default.
    EXPECT_EQ(h.readProgramChunk(b.data(), b.size()), 4u);
    EXPECT_EQ(h.getValue(0), 1.0f);
    EXPECT_EQ(h.getParameter(1)->getText(), "Keep");
    EXPECT_EQ(h.getValue(2), 0.75f);
}

TEST(ProgramChunk, TooSmallABufferGetsNothing) {
    ParameterHandler program(&zarvoPTypeSet(), -1, 0, "", "");
    // One byte short of the 8100 needed. The fill pattern would show up a write that began and
    // then gave up halfway.
    Bytes b(8099, 0xAA);
    EXPECT_EQ(program.writeProgramChunk(b.data(), b.size(), true), 0u);
    EXPECT_EQ(b, Bytes(8099, 0xAA));
}

TEST(ProgramChunk, HeaderlessReadReportsTheBytesItTook) {
    ParameterHandler program(&zarvoPTypeSet(), -1, 0, "", "");
    Bytes b(4 * 5 + 3, 0);  // five whole values and a partial one
    EXPECT_EQ(program.readProgramChunk(b.data(), b.size()), 20u);
    EXPECT_EQ(program.getNormalised(4), 0.0f);
    // 23 bytes hold values 0 to 4 and three bytes of value 5, which must not be assembled from a
    // partial read. 64 is its default.
    EXPECT_EQ(program.getValue(5), 64.0f);  // untouched: the rest keep their values
}

TEST(ProgramChunk, AHeaderGivesTheWholeBlockButNeverMoreThanTheData) {
    // The same block is read by a handler of three values, so the returned length has to come from
    // the header's byte size (8092 + 8) and not from the number of values stored.
    ParameterHandler small(&zarvoProgramTypeSet().globalSet, 0, 2010, "", "");  // three values
    ParameterHandler program(&zarvoPTypeSet(), -1, 0, "", "");
    const Bytes block = chunkOf(program, true);
    // A handler holding fewer values still passes over the whole block.
    EXPECT_EQ(small.readProgramChunk(block.data(), block.size()), 8100u);
    // A block cut short reports only the data it was given.
    EXPECT_EQ(small.readProgramChunk(block.data(), 100), 100u);
    Bytes twoBlocks = block;
    twoBlocks.insert(twoBlocks.end(), block.begin(), block.end());
    // Only the first block is reported, so a caller can step through joined blocks by adding each
    // return value to its position.
    EXPECT_EQ(program.readProgramChunk(twoBlocks.data(), twoBlocks.size()), 8100u);
}

TEST(ProgramChunk, AHeaderWithAHugeByteSizeIsBoundedByTheData) {
    ParameterHandler program(&zarvoPTypeSet(), -1, 0, "", "");
    Bytes b = chunkOf(program, true);
    // Even with the eight leading bytes added, this size is far above the 8100 bytes present, so
    // the result must fall back to the data length.
    writeBigEndianU32(b.data() + 4, 0xFFFFFFF0u);
    EXPECT_EQ(program.readProgramChunk(b.data(), b.size()), b.size());
}

TEST(ProgramChunk, AHeaderCutShortIsRefused) {
    ParameterHandler program(&zarvoPTypeSet(), -1, 0, "", "");
    program.setName("Before");
    Bytes b = chunkOf(program, true);
    // The new name and its terminator fill offsets 28 to 35, wholly inside the 40 bytes passed
    // below. The old name must still survive, because a header shorter than 60 bytes is not
    // applied in part; its bytes are reported as passed over.
    std::memcpy(b.data() + 28, "Renamed", 8);
    EXPECT_EQ(program.readProgramChunk(b.data(), 40), 40u);
    EXPECT_EQ(program.getName(), "Before");
    EXPECT_EQ(program.readProgramChunk(nullptr, 10), 0u);
}

TEST(FxpHeader, ReadsBothProgramForms) {
    Bytes b(60, 0);
    writeProgramHeader(b.data(), "Name", 2010);
    // The sizes are filled in from the whole length: 8100 - 60 = 8040 for the values and 8100 - 8
    // = 8092 for the byte size.
    patchProgramSizes(b.data(), 8100);
    FxpHeader h;
    EXPECT_EQ(readProgramHeader(b.data(), b.size(), h), 60u);
    EXPECT_EQ(h.chunkSize, 8040u);
    EXPECT_EQ(h.byteSize, 8092u);
    EXPECT_STREQ(h.prgName, "Name");
    // "FxCk" is 56 bytes; the chunkMagic is not tested.
    std::memcpy(b.data(), "XXXX", 4);
    // This form has no chunk size field, hence the four bytes fewer and a chunkSize of 0 in place
    // of the 8040 left from the read above.
    std::memcpy(b.data() + 8, "FxCk", 4);
    EXPECT_EQ(readProgramHeader(b.data(), 56, h), 56u);
    EXPECT_EQ(h.chunkSize, 0u);
    EXPECT_EQ(h.numParams, 2010u);
    // A full 28-byte name without a terminator stays within its field.
    std::memset(b.data() + 28, 'N', 28);
    EXPECT_EQ(readProgramHeader(b.data(), 56, h), 56u);
    // A length of 28 needs prgName to have room for a terminator beyond the 28 bytes of the field.
    EXPECT_EQ(std::strlen(h.prgName), 28u);
    std::memcpy(b.data() + 8, "FBCh", 4);
    EXPECT_EQ(readProgramHeader(b.data(), b.size(), h), 0u);
    // The form's magic stands at offset 8, just past the end of an 8-byte input, so the length has
    // to be checked before it is read.
    EXPECT_EQ(readProgramHeader(b.data(), 8, h), 0u);
}

}  // namespace
