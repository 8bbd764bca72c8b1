// IFF chunks: header byte order, opaque chunks surviving a read-write cycle, and every
// stated length checked against the bytes at hand (in memory and in real files).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/files/CFile.h"
#include "framework/iff/IFFChunk.h"
#include "TempHome.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length is given apart from the data, so that a test can state a length that the bytes do not
// honour. The shifts 24, 16, 8 and 0 put the highest byte first: 5 becomes 0, 0, 0, 5.
Bytes chunkBytes(const char* id, uint32_t length, const Bytes& data) {
    Bytes out(id, id + 4);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes serializedChunk(const IFFChunk& chunk) {
    // The 8 extra bytes are the header: a four-byte id and a four-byte length. serialize must
    // report that it filled exactly this buffer.
    Bytes out(chunk.getDataSize() + 8);
    EXPECT_EQ(chunk.serialize(out.data(), out.size()), static_cast<int64_t>(out.size()));
    return out;
}

// A form-like chunk whose file marks little-endian order by its reversed id.
class ReversedFormChunk : public IFFChunk {
public:
    // The id is tested as it stands in the file, before any reversal, so the comparison is with
    // "MROF" and not with "FORM".
    bool isLittleEndianId(const uint8_t* id, std::size_t) const override { return compareIds(id, "MROF") == 0; }
    bool reversesId() const override { return true; }
};

TEST(IFFChunkTest, HeaderFollowsTheByteOrder) {
    IFFChunk empty;
    empty.setId("ABCD");
    EXPECT_EQ(serializedChunk(empty), chunkBytes("ABCD", 0, {}));

    IFFUnknownChunk chunk;
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    chunk.setData(six, 6);
    chunk.setId("DATA");
    EXPECT_EQ(serializedChunk(chunk), (Bytes{'D', 'A', 'T', 'A', 0, 0, 0, 6, 1, 2, 3, 4, 5, 6}));
    // The flag alone changes how the length is written: 6 moves from the last of its four bytes to
    // the first, while the data bytes stay in place.
    chunk.setLittleEndian(1);
    // Only a chunk that asks for it has its id reversed.
    EXPECT_EQ(serializedChunk(chunk), (Bytes{'D', 'A', 'T', 'A', 6, 0, 0, 0, 1, 2, 3, 4, 5, 6}));

    uint8_t number[4];
    // The chunk is still little-endian from the step above, so the number helpers must follow it:
    // 0x1234 starts with 0x34, and 0xA1B2C3D4 with 0xD4.
    EXPECT_EQ(chunk.write16(0x1234, number), 2);
    EXPECT_EQ(number[0], 0x34);
    uint32_t back = 0;
    chunk.write32(0xA1B2C3D4, number);
    chunk.read32(number, back);
    EXPECT_EQ(back, 0xA1B2C3D4u);
    EXPECT_EQ(number[0], 0xD4);
}

TEST(IFFChunkTest, ReversedIdMarksALittleEndianFile) {
    ReversedFormChunk form;
    const Bytes little = {'M', 'R', 'O', 'F', 0x10, 0, 0, 0};
    // Only the header is read here: it states 0x10 data bytes although the buffer ends after 8,
    // and that is no error at this stage. Comparing the length with the bytes at hand is left to
    // parse and readFrom.
    EXPECT_EQ(form.readHeader(little.data(), little.size()), 8);
    // Once read, the id is held in its normal order whatever the file used, so callers compare
    // with "FORM" alone. writeHeader reverses it again, which is why the output below equals the
    // input.
    EXPECT_TRUE(form.hasId("FORM"));
    EXPECT_EQ(form.isLittleEndian(), 1);
    EXPECT_EQ(form.getLength(), 0x10u);
    uint8_t out[8];
    EXPECT_EQ(form.writeHeader(out, 8), 8);
    EXPECT_EQ(Bytes(out, out + 8), little);
    // One byte short of a full header must be refused.
    EXPECT_EQ(form.writeHeader(out, 7), -1);

    ReversedFormChunk big;
    const Bytes bigBytes = chunkBytes("FORM", 0x10, {});
    // The same class must read the ordinary order too: the id "FORM" is not the reversed mark, so
    // the length bytes 0, 0, 0, 0x10 are taken highest first.
    big.readHeader(bigBytes.data(), bigBytes.size());
    EXPECT_EQ(big.isLittleEndian(), 0);
    EXPECT_EQ(big.getLength(), 0x10u);
}

TEST(IFFChunkTest, StaticHelpers) {
    EXPECT_EQ(IFFChunk::compareIds("ABCD", "ABCD"), 0);
    EXPECT_EQ(IFFChunk::compareIds("ABCD", "ABCE"), -1);
    // As signed bytes 0x80 would be -128 and sort below 0x7F. The literals are split because B, C
    // and D are hex digits and would otherwise be taken into the escape.
    EXPECT_EQ(IFFChunk::compareIds("\x80" "BCD", "\x7F" "BCD"), 1);  // unsigned bytes
    char reversed[4];
    IFFChunk::copyIdReversed("SSLB", reversed);
    // The four characters have no ending zero, so the length must be passed to the string.
    EXPECT_EQ(std::string(reversed, 4), "BLSS");
    uint8_t bytes[4];
    IFFChunk::writeBigEndian32(0x01020304, bytes);
    EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(IFFChunk::readBigEndian32(bytes), 0x01020304u);
    IFFChunk::writeBigEndian16(0xBEEF, bytes);
    EXPECT_EQ(IFFChunk::readBigEndian16(bytes), 0xBEEF);
    // Only the round trip is checked, since the order of the bytes in between depends on the
    // machine.
    IFFChunk::writeNative32(0x01020304, bytes);
    EXPECT_EQ(IFFChunk::readNative32(bytes), 0x01020304u);
}

TEST(IFFChunkTest, UnknownChunkReproducesItsInput) {
    const Bytes input = chunkBytes("WSEQ", 5, {9, 8, 7, 6, 5});
    IFFUnknownChunk chunk;
    // The return value is the number of bytes taken: 8 for the header and 5 for the data. A buffer
    // of 12 is therefore one too small for writing it back.
    EXPECT_EQ(chunk.parse(input.data(), input.size()), 13);
    EXPECT_EQ(chunk.data(), (Bytes{9, 8, 7, 6, 5}));
    EXPECT_EQ(serializedChunk(chunk), input);
    Bytes small(12);
    EXPECT_EQ(chunk.serialize(small.data(), small.size()), -1);

    // Bytes after the chunk are not its business.
    Bytes longer = input;
    // With 14 bytes offered parse still takes 13, which lets a caller find the next chunk by
    // adding the result to its position.
    longer.push_back(0xAA);
    IFFUnknownChunk again;
    EXPECT_EQ(again.parse(longer.data(), longer.size()), 13);
    EXPECT_EQ(serializedChunk(again), input);
}

TEST(IFFChunkTest, UnreadDataIsWrittenAsZeros) {
    IFFUnknownChunk chunk;
    chunk.setId("NONE");
    // A length can be set without data. The writer must then fill the gap, or the header would
    // promise bytes that do not follow.
    chunk.setLength(3);
    EXPECT_EQ(serializedChunk(chunk), chunkBytes("NONE", 3, {0, 0, 0}));
}

TEST(IFFChunkTest, LengthsBeyondTheDataAreRefused) {
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"nothing", {}},
        {"half a header", {'A', 'B', 'C', 'D', 0, 0}},
        {"one byte short", chunkBytes("ABCD", 4, {1, 2, 3})},
        {"wraps at 0xFFFFFFF8", chunkBytes("ABCD", 0xFFFFFFF8u, {1, 2, 3, 4, 5, 6, 7, 8})},
        {"largest length", chunkBytes("ABCD", 0xFFFFFFFFu, {1})},
        {"length past a small buffer", chunkBytes("ABCD", 0x80000000u, {})},
    };
    const Bytes good = chunkBytes("GOOD", 2, {0x11, 0x22});
    for (const auto& c : cases) {
        IFFUnknownChunk chunk;
        // A good chunk is loaded first, so that a refusal that had already overwritten the id,
        // length or data would show up below.
        ASSERT_EQ(chunk.parse(good.data(), good.size()), 10);
        EXPECT_EQ(chunk.parse(c.input.empty() ? nullptr : c.input.data(), c.input.size()), -1) << c.name;
        // Refused input changes nothing.
        EXPECT_TRUE(chunk.hasId("GOOD")) << c.name;
        EXPECT_EQ(chunk.getLength(), 2u) << c.name;
        EXPECT_EQ(chunk.data(), (Bytes{0x11, 0x22})) << c.name;
    }
}

class IFFFileTest : public ::testing::Test {
protected:
    std::string writeFile(const std::string& name, const Bytes& bytes) {
        const std::string path = home_.tmp() + "/" + name;
        // This is EXPECT and not ASSERT because GoogleTest's fatal assertions work only in
        // functions that return void.
        EXPECT_TRUE(TempHome::write(path, std::string(bytes.begin(), bytes.end())));
        return path;
    }

    TempHome home_;
};

TEST_F(IFFFileTest, ChunksRoundTripThroughAFile) {
    const std::string path = home_.tmp() + "/chunks.iff";
    IFFUnknownChunk first;
    first.setId("ONE ");
    const uint8_t data[3] = {1, 2, 3};
    first.setData(data, 3);
    IFFUnknownChunk second;
    second.setId("TWO ");
    {
        CFile file(path, CFile::kOpenAlways);
        ASSERT_EQ(file.open(CFile::kAccessWrite), CFile::kStatusOk);
        EXPECT_EQ(first.writeTo(file), 11);
        EXPECT_EQ(second.writeTo(file), 8);
        // The third write leaves a header that states 3 bytes with nothing after it, the cut-off
        // chunk for the reading half of the test. The file then holds 11 + 8 + 8 = 27 bytes.
        EXPECT_EQ(first.writeHeaderTo(file), 8);
        file.close();
    }
    const Bytes expected = [&] {
        Bytes all = chunkBytes("ONE ", 3, {1, 2, 3});
        Bytes two = chunkBytes("TWO ", 0, {});
        Bytes three = chunkBytes("ONE ", 3, {});
        all.insert(all.end(), two.begin(), two.end());
        all.insert(all.end(), three.begin(), three.end());
        return all;
    }();
    const std::string onDisk = TempHome::read(path);
    EXPECT_EQ(Bytes(onDisk.begin(), onDisk.end()), expected);

    CFile file(path, CFile::kMustExist);
    ASSERT_EQ(file.open(CFile::kAccessRead), CFile::kStatusOk);
    IFFUnknownChunk peeked;
    // Peeking takes in the header but puts the position back to 0, so the first readFrom below
    // still starts at the first chunk.
    EXPECT_EQ(peeked.peekHeader(file), 8);
    EXPECT_EQ(file.tell(), 0);
    EXPECT_TRUE(peeked.hasId("ONE "));
    IFFUnknownChunk a, b, c;
    EXPECT_EQ(a.readFrom(file), 11);
    EXPECT_EQ(b.readFrom(file), 8);
    EXPECT_EQ(a.data(), (Bytes{1, 2, 3}));
    EXPECT_TRUE(b.hasId("TWO "));
    // The last header promises 3 bytes that are not there.
    EXPECT_EQ(c.readFrom(file), -1);
    // The failed read returns to where it began, 11 + 8 = 19, and leaves the chunk untouched, with
    // length 0. The second attempt therefore meets the same header and fails in the same way.
    EXPECT_EQ(file.tell(), 19);
    EXPECT_EQ(c.getLength(), 0u);
    EXPECT_EQ(c.readFrom(file), -1);
    file.close();
}

TEST_F(IFFFileTest, HugeLengthInAFileIsRefusedWithoutReading) {
    const std::string path = writeFile("huge.iff", chunkBytes("HUGE", 0xFFFFFFF8u, {1, 2, 3, 4}));
    CFile file(path, CFile::kMustExist);
    ASSERT_EQ(file.open(CFile::kAccessRead), CFile::kStatusOk);
    IFFUnknownChunk chunk;
    // Four bytes follow the header, while the stated length is nearly 4 GiB. The refusal must also
    // put the position back to the start.
    EXPECT_EQ(chunk.readFrom(file), -1);
    EXPECT_EQ(file.tell(), 0);
    file.close();

    // Three bytes cannot hold the 8-byte header, so even peeking fails, and the position stays at
    // 0.
    const std::string shortPath = writeFile("short.iff", {'A', 'B', 'C'});
    CFile shortFile(shortPath, CFile::kMustExist);
    ASSERT_EQ(shortFile.open(CFile::kAccessRead), CFile::kStatusOk);
    EXPECT_EQ(chunk.peekHeader(shortFile), -1);
    EXPECT_EQ(shortFile.tell(), 0);
    shortFile.close();
}

// A chunk whose serialize disagrees with getDataSize is never half written.
class InconsistentChunk : public IFFChunk {
public:
    // Four data bytes are claimed here, but serialize is inherited and writes no data for them.
    // writeTo has to notice the mismatch before the first byte reaches the file.
    uint64_t getDataSize() const override { return 4; }
};

TEST_F(IFFFileTest, FailedSerialisationWritesNothing) {
    const std::string path = home_.tmp() + "/nothing.iff";
    CFile file(path, CFile::kOpenAlways);
    ASSERT_EQ(file.open(CFile::kAccessWrite), CFile::kStatusOk);
    InconsistentChunk chunk;
    // The result is 0, the count of bytes written, and not the -1 that a refused serialize
    // returns.
    EXPECT_EQ(chunk.writeTo(file), 0);
    file.close();
    EXPECT_EQ(TempHome::read(path).size(), 0u);
}

}  // namespace
