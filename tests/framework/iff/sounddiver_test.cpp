// SoundDiver library files: both byte orders, entries and their records written back whole,
// and malformed sizes refused without reading past the data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempHome.h"
#include "framework/files/CFile.h"
#include "framework/iff/SoundDiverFile.h"
#include "framework/iff/VarLen.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One record of an entry. Its length is not a field, because records() derives it from the bytes;
// tests that need a wrong length write the raw bytes themselves.
struct Rec {
    uint8_t tag;
    Bytes bytes;
};

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes num32(uint32_t v, bool le) {
    // The casts keep the low eight bits of each shift, so 77 becomes 77, 0, 0, 0 in little-endian
    // order and 0, 0, 0, 77 in the other.
    return le ? Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}
              : Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A negative size means "state the true one". The parameter has 64 bits so that a false size such
// as 0xFFFFFFF8 stays positive and is not mistaken for that default.
Bytes chunk(const char* id, const Bytes& body, bool le, int64_t size = -1) {
    Bytes out(id, id + 4);
    append(out, num32(size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size), le));
    append(out, body);
    return out;
}

Bytes records(const std::vector<Rec>& list) {
    Bytes out;
    for (const Rec& r : list) {
        out.push_back(r.tag);
        // Each length byte carries seven bits, so a 32-bit value needs at most five of them.
        // writeVarLen returns how many it used, and only those are copied.
        uint8_t length[5];
        out.insert(out.end(), length, length + writeVarLen(static_cast<uint32_t>(r.bytes.size()), length));
        append(out, r.bytes);
    }
    return out;
}

Bytes entry(bool le, uint8_t b1, uint32_t number, const std::vector<Rec>& list, const Bytes& extra = {}) {
    // These four bytes, the number and the next four make the 12 fixed bytes that come before the
    // records. b1 decides how record 3 is read: with 0xFF it starts with a text that ends in a
    // zero byte, otherwise it is all data.
    Bytes body = {0x10, b1, 0x12, 0x13};
    append(body, num32(number, le));
    append(body, {0x14, 0x15, 0x16, 0x17});
    append(body, records(list));
    // The extra bytes go in raw after the records, for tests that need something which is no valid
    // record.
    append(body, extra);
    // The filling byte is part of the body and so counts in the stated size: a body of 21 bytes is
    // written with size 22.
    if (body.size() % 2 != 0) body.push_back(0);
    return chunk("ITEM", body, le);
}

Bytes libraryHeader(bool le, uint32_t count) {
    Bytes body = num32(0x01020304, le);
    append(body, num32(count, le));
    append(body, num32(0x0A0B0C0D, le));
    // Three numbers and these 42 bytes give the body of 54 bytes;
    // MalformedLibraryHeaderTakesNoBytes cuts it to 50 to make it invalid.
    for (int i = 0; i < 42; ++i) body.push_back(static_cast<uint8_t>(i));
    return chunk("LHDR", body, le);
}

Bytes library(bool le, const std::vector<Bytes>& chunks) {
    // The form type belongs to the form's content, so its four bytes count in the form's size. In
    // a little-endian library the type is reversed along with the form id, but the ids of the
    // inner chunks are not.
    Bytes content = le ? text("BLSS") : text("SSLB");
    for (const Bytes& c : chunks) append(content, c);
    return chunk(le ? "MROF" : "FORM", content, le);
}

// One entry with every record in the order the writer uses, and one with numbers only.
Bytes sampleLibrary(bool le) {
    // Record 4 is a row of six-byte items: two prefix bytes, then a number in the byte order of
    // the library.
    Bytes numbers = {0xAA, 0xBB};
    append(numbers, num32(1000, le));
    append(numbers, {0xCC, 0xDD});
    append(numbers, num32(0xFFFFFFFF, le));
    // The first entry has b1 = 0xFF, so its record 3 is "abc", the ending zero and three bytes of
    // data. The second has b1 = 0, so its two bytes are data from the start.
    Bytes data = text("abc");
    data.push_back(0);
    append(data, {1, 2, 3});
    return library(le, {libraryHeader(le, 2), chunk("WSEQ", {9, 8, 7}, le),
                        entry(le, 0xFF, 77, {{1, text("Piano")}, {3, data}, {2, text("Bank A")}, {6, text("six")},
                                             {4, numbers}, {5, text("five")}}),
                        entry(le, 0x00, 78, {{3, {0x42, 0x43}}, {4, numbers}})});
}

Bytes written(SoundDiverFile& file) {
    Bytes out;
    EXPECT_TRUE(file.writeToBuffer(out));
    return out;
}

TEST(SoundDiverTest, ReadsEveryPartOfALibrary) {
    const Bytes input = sampleLibrary(false);
    SoundDiverFile file;
    // On success the return value is the number of bytes taken, here the whole library; 0 means
    // refusal.
    ASSERT_EQ(file.readFromBuffer(input.data(), input.size()), static_cast<int64_t>(input.size()));
    EXPECT_EQ(file.form.isLittleEndian(), 0);
    EXPECT_TRUE(file.header.present);
    EXPECT_EQ(file.header.numbers[0], 0x01020304u);
    EXPECT_EQ(file.header.numbers[1], 2u);
    EXPECT_EQ(file.header.rest.size(), 42u);
    EXPECT_EQ(file.opaque.data(), (Bytes{9, 8, 7}));
    ASSERT_EQ(file.items.size(), 2u);
    const SoundDiverItemChunk& first = *file.items[0];
    EXPECT_EQ(first.number, 77u);
    EXPECT_EQ(first.head[1], 0xFF);
    EXPECT_EQ(first.tail[3], 0x17);
    // The numbered texts are matched by the tag of their record and not by its place: tag 2 comes
    // third in the entry and still fills text2.
    EXPECT_EQ(first.text1, "Piano");
    EXPECT_EQ(first.text2, "Bank A");
    EXPECT_EQ(first.text5, "five");
    EXPECT_EQ(first.text6, "six");
    EXPECT_EQ(first.leadingText, "abc");
    // Neither the text nor its ending zero remains in the data block, so the writer has to put
    // both back.
    EXPECT_EQ(first.dataBlock.bytes(), (Bytes{1, 2, 3}));
    // The prefix bytes are split off, and the largest 32-bit value must come back unsigned.
    EXPECT_EQ(first.numbers, (std::vector<uint32_t>{1000, 0xFFFFFFFF}));
    const SoundDiverItemChunk& second = *file.items[1];
    EXPECT_TRUE(second.leadingText.empty());
    EXPECT_EQ(second.dataBlock.bytes(), (Bytes{0x42, 0x43}));
    EXPECT_TRUE(second.text1.empty());
}

TEST(SoundDiverTest, LittleEndianLibraryReadsAlikeAndIsWrittenBackLittleEndian) {
    const Bytes big = sampleLibrary(false);
    const Bytes little = sampleLibrary(true);
    SoundDiverFile fromBig, fromLittle;
    ASSERT_GT(fromBig.readFromBuffer(big.data(), big.size()), 0);
    ASSERT_GT(fromLittle.readFromBuffer(little.data(), little.size()), 0);
    EXPECT_EQ(fromLittle.form.isLittleEndian(), 1);
    // The id is turned into its normal order on reading, so the rest of the code can treat both
    // kinds of library alike and ask isLittleEndian when the order matters.
    EXPECT_TRUE(fromLittle.form.hasId("FORM"));
    EXPECT_EQ(fromLittle.header.numbers[0], fromBig.header.numbers[0]);
    ASSERT_EQ(fromLittle.items.size(), fromBig.items.size());
    for (std::size_t i = 0; i < fromBig.items.size(); ++i) {
        EXPECT_EQ(fromLittle.items[i]->number, fromBig.items[i]->number);
        EXPECT_EQ(fromLittle.items[i]->numbers, fromBig.items[i]->numbers);
        EXPECT_EQ(fromLittle.items[i]->text1, fromBig.items[i]->text1);
    }
    // Equal bytes can be expected because the sample lists its records in the writer's own order
    // and its stated count matches its two entries. The order read from the file must be
    // remembered, or the little-endian library would come back big-endian.
    EXPECT_EQ(written(fromLittle), little);
    EXPECT_EQ(written(fromBig), big);
}

TEST(SoundDiverTest, WriterKeepsEveryRecordItRead) {
    Bytes numbers = {0x01, 0x02};
    append(numbers, num32(5, false));
    // The record has 2 + 4 + 1 = 7 bytes: one whole item, and one byte that goes to numbersRest
    // instead of being dropped or read as a number.
    append(numbers, {0x09});  // a partial item
    const Bytes input = library(false, {libraryHeader(false, 1), chunk("WSEQ", {}, false),
                                        entry(false, 0, 1, {{5, text("five")}, {4, numbers}, {1, text("one")},
                                                            {1, text("another one")}, {6, {}}, {2, text("two")},
                                                            {3, {7, 7}}, {3, {8}}})});
    SoundDiverFile file;
    ASSERT_GT(file.readFromBuffer(input.data(), input.size()), 0);
    const SoundDiverItemChunk& read = *file.items[0];
    EXPECT_EQ(read.text1, "one");
    EXPECT_EQ(read.text5, "five");
    EXPECT_EQ(read.numbers, (std::vector<uint32_t>{5}));
    // The named fields hold one record of each kind, so repeats go to the further records. An
    // empty text 6 goes there too, since an empty field looks the same as no record.
    EXPECT_EQ(read.furtherRecords.size(), 3u);  // the second text 1, the empty text 6, the second data block

    // The output is not compared with the input, because the entry came with tag 5 first and the
    // writer has its own order. The test reads the output back and compares the contents instead.
    const Bytes out = written(file);
    SoundDiverFile back;
    ASSERT_GT(back.readFromBuffer(out.data(), out.size()), 0);
    const SoundDiverItemChunk& again = *back.items[0];
    EXPECT_EQ(again.text1, "one");
    EXPECT_EQ(again.text2, "two");
    EXPECT_EQ(again.text5, "five");
    EXPECT_EQ(again.numbers, (std::vector<uint32_t>{5}));
    EXPECT_EQ(again.numberPrefixes, read.numberPrefixes);
    EXPECT_EQ(again.numbersRest.bytes(), (Bytes{0x09}));
    EXPECT_EQ(again.dataBlock.bytes(), (Bytes{7, 7}));
    EXPECT_EQ(again.furtherRecords, read.furtherRecords);
    EXPECT_TRUE(back.opaque.present);
    // After one pass the order is settled, so writing again must change nothing.
    EXPECT_EQ(written(back), out);
}

TEST(SoundDiverTest, OddBodyGetsAZeroByteAndAnEvenSize) {
    SoundDiverFile file;
    auto item = std::make_unique<SoundDiverItemChunk>();
    item->setId("ITEM");
    item->text1 = "ab";  // 12 + 1 + 1 + 2 = 16
    item->text2 = "c";   // + 3 = 19
    file.items.push_back(std::move(item));
    const Bytes out = written(file);
    // Form header, no library header and no opaque chunk in a new object, then the entry.
    ASSERT_EQ(out.size(), 12u + 8u + 20u);
    // The form size 32 is made of the type (4), the entry header (8) and the filled-up entry body
    // (20); the form's own header is left out.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), (Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 32, 'S', 'S', 'L', 'B'}));
    EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 20), (Bytes{'I', 'T', 'E', 'M', 0, 0, 0, 20}));
    // The zero is added after the last record, so the final text byte sits just before it.
    EXPECT_EQ(out.back(), 0);
    EXPECT_EQ(out[out.size() - 2], 'c');
}

TEST(SoundDiverTest, UnknownTagEndsTheRecords) {
    const Bytes input = library(false, {libraryHeader(false, 2), chunk("WSEQ", {1}, false),
                                        entry(false, 0, 1, {{1, text("x")}}, {7, 1, 'y', 2, 1, 'z'}),
                                        entry(false, 0, 2, {{2, text("next")}})});
    SoundDiverFile file;
    ASSERT_EQ(file.readFromBuffer(input.data(), input.size()), static_cast<int64_t>(input.size()));
    ASSERT_EQ(file.items.size(), 2u);
    EXPECT_EQ(file.items[0]->text1, "x");
    EXPECT_TRUE(file.items[0]->text2.empty());  // after the tag 7
    // The next entry is found through the stated size of the first, not through where its records
    // ended.
    EXPECT_EQ(file.items[1]->text2, "next");
    // Everything from the unknown tag on is kept and written back, including the byte that fills
    // the 21-byte body to 22.
    EXPECT_EQ(written(file), input);
}

TEST(SoundDiverTest, LeadingTextOfTheDataBlock) {
    Bytes data = text("abc");
    data.push_back(0);
    append(data, {0x11, 0x22, 0x33});
    const Bytes input = library(false, {libraryHeader(false, 1), chunk("WSEQ", {}, false), entry(false, 0xFF, 0, {{3, data}})});
    SoundDiverFile file;
    ASSERT_GT(file.readFromBuffer(input.data(), input.size()), 0);
    EXPECT_EQ(file.items[0]->leadingText, "abc");
    EXPECT_EQ(file.items[0]->dataBlock.bytes(), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(written(file), input);

    // A record that holds only the text's end still comes back.
    const Bytes loneEnd = library(false, {libraryHeader(false, 1), chunk("WSEQ", {}, false), entry(false, 0xFF, 0, {{3, {0}}})});
    // The file object is used again, so each read must replace the entries of the one before.
    ASSERT_GT(file.readFromBuffer(loneEnd.data(), loneEnd.size()), 0);
    // Text and data are both empty here, yet the record existed. The writer cannot decide from the
    // two fields alone whether to write it.
    EXPECT_EQ(written(file), loneEnd);

    // The same record without b1 = 0xFF is all data.
    const Bytes plain = library(false, {libraryHeader(false, 1), chunk("WSEQ", {}, false), entry(false, 0, 0, {{3, data}})});
    ASSERT_GT(file.readFromBuffer(plain.data(), plain.size()), 0);
    EXPECT_TRUE(file.items[0]->leadingText.empty());
    // All seven bytes are data now, with the letters and the zero among them.
    EXPECT_EQ(file.items[0]->dataBlock.bytes(), data);
}

TEST(SoundDiverTest, MalformedLibraryHeaderTakesNoBytes) {
    Bytes shortHeader = libraryHeader(false, 1);
    // The chunk is cut to its 8 header bytes and 50 of the 54 body bytes. Index 7 is the lowest
    // byte of the big-endian size, so the stated size agrees with the data and only the fixed
    // layout is broken.
    shortHeader.resize(8 + 50);
    shortHeader[7] = 50;
    const Bytes input = library(false, {shortHeader, entry(false, 0, 3, {{1, text("t")}})});
    SoundDiverFile file;
    // The rejected header leaves the position where it was, and the opaque chunk is read from
    // there. That is how the entry after it is still found and the output equals the input.
    ASSERT_EQ(file.readFromBuffer(input.data(), input.size()), static_cast<int64_t>(input.size()));
    EXPECT_FALSE(file.header.present);
    EXPECT_TRUE(file.opaque.present);  // the header was read as the opaque chunk
    EXPECT_TRUE(file.opaque.hasId("LHDR"));
    ASSERT_EQ(file.items.size(), 1u);
    EXPECT_EQ(file.items[0]->text1, "t");
    EXPECT_EQ(written(file), input);
}

TEST(SoundDiverTest, SizesBeyondTheDataAreRefused) {
    const Bytes good = sampleLibrary(false);
    const Bytes item = entry(false, 0, 1, {{1, text("abc")}});
    const Bytes head = libraryHeader(false, 1);
    const Bytes opaque = chunk("WSEQ", {1, 2}, false);
    Bytes formTooLong = library(false, {head, opaque, item});
    // The form's size is 4 + 62 + 10 + 26 = 102, so adding 2 to its lowest byte gives 104 without
    // a carry and runs two bytes past the data.
    formTooLong[7] += 2;
    Bytes formWraps = library(false, {head, opaque, item});
    // The size becomes 0xFFFFFFF8, which together with the 8 header bytes is 0 in 32-bit
    // arithmetic.
    formWraps[4] = formWraps[5] = formWraps[6] = 0xFF;
    formWraps[7] = 0xF8;
    Bytes otherType = library(false, {head, opaque, item});
    // Index 8 is the first letter of the form type; the sizes are all still correct, so only the
    // type can cause the refusal.
    otherType[8] = 'X';
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"empty", {}},
        {"form header cut off", {'F', 'O', 'R', 'M', 0, 0, 0, 4}},
        {"form size zero", {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'S', 'S', 'L', 'B'}},
        {"form smaller than its type", {'M', 'R', 'O', 'F', 1, 0, 0, 0, 'B', 'L', 'S', 'S', 'L', 'H', 'D', 'R', 54, 0, 0, 0}},
        {"other form type", otherType},
        {"form longer than the data", formTooLong},
        {"form size wraps", formWraps},
        {"opaque chunk past the form", library(false, {head, chunk("WSEQ", {1, 2}, false, 0xFFFFFFF8)})},
        {"entry past the form", library(false, {head, opaque, chunk("ITEM", Bytes(12, 0), false, 13)})},
        {"entry size wraps", library(false, {head, opaque, chunk("ITEM", Bytes(12, 0), false, 0xFFFFFFF8)})},
        {"entry without its fixed bytes", library(false, {head, opaque, chunk("ITEM", Bytes(10, 0), false)})},
        {"entry header cut off", library(false, {head, opaque, {'I', 'T', 'E', 'M', 0, 0}})},
        {"record past the entry", library(false, {head, opaque, chunk("ITEM", [] {
                                                    // The 12 zeros stand for the fixed part of the
                                                    // entry, so the fault lies in the record alone: it
                                                    // states 16 bytes and two follow.
                                                    Bytes b(12, 0);
                                                    append(b, {1, 0x10, 'a', 'b'});
                                                    return b;
                                                }(), false)})},
        {"record length without end", library(false, {head, opaque, chunk("ITEM", [] {
                                                         Bytes b(12, 0);
                                                         // Both length bytes have the top bit set, which says
                                                         // that another one follows, but the entry ends
                                                         // there.
                                                         append(b, {1, 0x81, 0x82});
                                                         return b;
                                                     }(), false)})},
        {"record length wraps", library(false, {head, opaque, chunk("ITEM", [] {
                                                   Bytes b(12, 0);
                                                   // The five length bytes give seven bits each and
                                                   // join to 0xFFFFFFF8. Added to a position in 32
                                                   // bits, that could land before the end of the entry,
                                                   // so the length has to be compared with the bytes
                                                   // that are left.
                                                   append(b, {1, 0x8F, 0xFF, 0xFF, 0xFF, 0x78, 'a'});
                                                   return b;
                                               }(), false)})},
    };
    for (const auto& c : cases) {
        SoundDiverFile file;
        // The object first holds the good sample, so a refusal that had cleared or replaced
        // entries before finding the error would be seen.
        ASSERT_GT(file.readFromBuffer(good.data(), good.size()), 0);
        EXPECT_EQ(file.readFromBuffer(c.input.empty() ? nullptr : c.input.data(), c.input.size()), 0) << c.name;
        EXPECT_EQ(file.items.size(), 2u) << c.name;  // nothing changed
        EXPECT_EQ(file.items[0]->text1, "Piano") << c.name;
    }
}

class SoundDiverFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return home_.tmp() + "/" + name; }
    TempHome home_;
};

TEST_F(SoundDiverFileTest, RoundTripThroughAFile) {
    const Bytes input = sampleLibrary(true);
    ASSERT_TRUE(TempHome::write(path("in.lib"), std::string(input.begin(), input.end())));
    CFile in(path("in.lib"), CFile::kMustExist);
    SoundDiverFile file;
    // The test never opens the file itself; the library object does that. Checking the type must
    // not disturb the full read that follows, which has to return the size of the whole input.
    EXPECT_TRUE(file.isSoundDiverFile(in));
    ASSERT_EQ(file.readFromFile(in), static_cast<int64_t>(input.size()));
    // One of the two entries is removed while the header still says 2, so the writer has to
    // correct the count.
    file.items.pop_back();

    CFile out(path("out.lib"), CFile::kOpenAlways);
    ASSERT_TRUE(file.writeToFile(out));
    SoundDiverFile back;
    ASSERT_GT(back.readFromFile(out), 0);
    EXPECT_EQ(back.form.isLittleEndian(), 1);
    EXPECT_EQ(back.header.numbers[1], 1u);  // the entry count follows the entries
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0]->text6, "six");
    const std::string onDisk = TempHome::read(path("out.lib"));
    EXPECT_EQ(onDisk.substr(0, 4), "MROF");
    EXPECT_EQ(onDisk.substr(8, 4), "BLSS");
    // The size is rebuilt from its two low bytes, which is enough for a file this small. The casts
    // stop a char above 0x7F from turning into a negative number.
    EXPECT_EQ(onDisk.size(), 8 + (uint8_t(onDisk[4]) | uint8_t(onDisk[5]) << 8));
}

TEST_F(SoundDiverFileTest, OtherFilesAreNotLibraries) {
    SoundDiverFile file;
    CFile missing(path("missing.lib"));
    EXPECT_FALSE(file.isSoundDiverFile(missing));
    EXPECT_EQ(file.readFromFile(missing), 0);
    // The path names a folder, so it cannot be opened for writing and the failure must be
    // reported.
    CFile folder(home_.tmp());
    EXPECT_FALSE(file.writeToFile(folder));
    // An AIFF file is also a "FORM", so the type after the size has to be checked as well. The
    // length 12 is passed because the text holds zero bytes, and the literal is split because "A"
    // would be read as part of the hex escape.
    ASSERT_TRUE(TempHome::write(path("aiff.aif"), std::string("FORM\0\0\0\x04" "AIFF", 12)));
    CFile aiff(path("aiff.aif"), CFile::kMustExist);
    EXPECT_FALSE(file.isSoundDiverFile(aiff));
    EXPECT_EQ(file.readFromFile(aiff), 0);
}

}  // namespace
