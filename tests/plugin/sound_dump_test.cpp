// The sound-dump converter: one dump into a program record, files of dumps into banks of
// 128, and dumps too short to hold a sound.
#include "TempFolder.h"

#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/SoundDumpConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds sound dumps as byte vectors and checks how SoundDumpConverter turns them into records of
// float values, banks and bank files. The dump helper leaves out the framing bytes 0xF0 and 0xF7,
// so tests that need them add them. A dump given to convertDump reaches banks() through addToBank,
// called in between, while convertFile and convertData fill the banks by themselves. A record
// starts with the rows of part 1 and has 501 rows to a part.
constexpr uint8_t kMaker = SoundDumpConverter::kDefaultManufacturer;

// The bytes after 0xF0 of an accepted dump, with a name.
std::vector<uint8_t> dump(const std::string& name = "Sound") {
    std::vector<uint8_t> d(400, 0);
    d[0] = kMaker;
    d[1] = 0x10;
    d[2] = 0x7F;
    d[3] = 0x10;
    // The name field is bytes 369 to 384. A longer name is cut at 16 characters and a shorter one
    // padded: Sound ends at 373, and blanks fill 374 to 384.
    std::memcpy(&d[369], name.data(), std::min<std::size_t>(name.size(), 16));
    for (std::size_t i = 369 + name.size(); i < 385; ++i) d[i] = ' ';
    return d;
}

SoundDumpConverter::Record convert(const std::vector<uint8_t>& d) {
    SoundDumpConverter converter;
    EXPECT_TRUE(converter.convertDump(d.data(), d.size()));
    converter.addToBank(nullptr, "");
    // If no bank was made, at() throws where a plain index would read past the end.
    return converter.banks().at(0).records.at(0);
}

TEST(SoundDump, OneDumpIntoARecord) {
    std::vector<uint8_t> d = dump("Line\rBreak");
    d[6 + 8] = 0;     // osc 1 active byte as copied
    d[14] = 0;        // no oscillator 1 shape: the copied bytes stay
    // Byte 6 + n is copied to row n, so byte 16 lands in row 10 as 9 / 128.
    d[6 + 10] = 9;
    d[150] = 7;
    d[159] = 1;
    d[162] = 24;
    d[202] = 0x25;
    d[18] = 5;
    d[64] = 0x23;
    SoundDumpConverter converter;
    ASSERT_TRUE(converter.convertDump(d.data(), d.size()));
    converter.addToBank(nullptr, "");
    const SoundDumpConverter::Bank& bank = converter.banks().at(0);
    const SoundDumpConverter::Record& v = bank.records[0];
    EXPECT_EQ(bank.names[0], "Line Break      ") << "control bytes become blanks";
    EXPECT_FLOAT_EQ(v[10], 9.0f / 128.0f) << "taken from the one-to-one copy";
    EXPECT_FLOAT_EQ(v[165], 0.625f);
    EXPECT_FLOAT_EQ(v[241], 1.0f);
    EXPECT_FLOAT_EQ(v[229], 5.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[14], 3.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[63], 3.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[64], 2.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[76], 0.5f);
    EXPECT_FLOAT_EQ(v[91], 3.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[501 + 132], PartParameterTable[132].defaultValue / 128.0f) << "parts 2 to 4 keep defaults";
    EXPECT_EQ(v[2010], 0.0f);
    ASSERT_EQ(bank.names.size(), 128u);
    EXPECT_EQ(bank.names[1], "unused");
}

TEST(SoundDump, FeedbackOfTheSecondEffect) {
    // The byte is divided by 38.4 and held at 1: 24 gives 0.625, 38 gives about 0.99, and 39 would
    // give 1.016.
    for (const auto& [byte, expected] : {std::pair{24, 0.625f}, {38, 38.0f / 38.4f}, {39, 1.0f}, {127, 1.0f}}) {
        std::vector<uint8_t> d = dump();
        d[150] = 7;
        d[159] = 1;
        d[162] = uint8_t(byte);
        EXPECT_FLOAT_EQ(convert(d)[165], expected) << byte;
    }
    std::vector<uint8_t> d = dump();
    // A byte past its table selects entry 0 and not the table's last entry.
    d[134] = 200;  // beyond the effect table: type 0
    d[267] = 99;   // beyond the source table: source 0
    const SoundDumpConverter::Record v = convert(d);
    EXPECT_FLOAT_EQ(v[143], 0.0f);
    EXPECT_FLOAT_EQ(v[298], 0.0f);
}

TEST(SoundDump, RefusedDumps) {
    SoundDumpConverter converter;
    std::vector<uint8_t> d = dump();
    EXPECT_FALSE(converter.convertDump(d.data(), 388)) << "too short to hold a sound";
    d[0] = 0x41;
    EXPECT_FALSE(converter.convertDump(d.data(), d.size())) << "another maker";
    d = dump();
    d[3] = 0x11;
    EXPECT_FALSE(converter.convertDump(d.data(), d.size()));
    d = dump();
    d.insert(d.begin(), 0xF0);
    EXPECT_TRUE(converter.convertDump(d.data(), d.size())) << "a leading 0xF0 is passed over";
}

TEST(SoundDump, RawFileOf150DumpsMakesTwoBanks) {
    std::vector<uint8_t> file;
    for (int i = 0; i < 150; ++i) {
        const std::vector<uint8_t> d = dump("Sound " + std::to_string(i));
        file.push_back(0xF0);
        file.insert(file.end(), d.begin(), d.end());
        file.push_back(0xF7);
    }
    TempFolder folder;
    TempFolder::write(folder.file("dumps.syx"), file);
    SoundDumpConverter converter;
    ASSERT_TRUE(converter.convertFile(folder.file("dumps.syx")));
    ASSERT_EQ(converter.banks().size(), 2u);
    const auto& a = converter.banks()[0];
    const auto& b = converter.banks()[1];
    // A bank takes 100 dumps although it has 128 places, so dump 100 opens Bank B and dump 149
    // sits at index 49; the places left over are named unused.
    EXPECT_EQ(a.converted, 100);
    EXPECT_EQ(b.converted, 50);
    EXPECT_EQ(a.fileName, folder.file("dumps converted Bank A.fxb"));
    EXPECT_EQ(b.fileName, folder.file("dumps converted Bank B.fxb"));
    EXPECT_EQ(a.names[99], "Sound 99        ");
    EXPECT_EQ(a.names[100], "unused");
    EXPECT_EQ(b.names[49], "Sound 149       ");
    EXPECT_EQ(b.names[50], "unused");
    // Each of the 128 records takes 8064 bytes, a 4-byte length and 2015 floats of 4 bytes (8060).
    // They stand back to back, ahead of 17 bytes for each name.
    EXPECT_EQ(a.block.size(), 128u * (8064 + 17));
    // Each record in the block: its length, then every value's bits, least significant byte first.
    auto little32 = [](const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    // Records 49 and 50 are the last converted and the first unused one. Value 2014 is the last of
    // a record: it starts at 4 + 8056 and ends at 8064.
    for (const int r : {0, 49, 50, 127}) {
        const uint8_t* bytes = b.block.data() + std::size_t(r) * 8064;
        EXPECT_EQ(little32(bytes), 8060u);
        for (const std::size_t k : {0u, 76u, 633u, 2009u, 2014u}) {
            uint32_t bits;
            std::memcpy(&bits, &b.records[std::size_t(r)][k], sizeof bits);
            EXPECT_EQ(little32(bytes + 4 + 4 * k), bits) << "record " << r << " value " << k;
        }
    }

    // A bank as a file the plug-in reads: the names and values land in the programs.
    const std::vector<uint8_t> bankFile = soundDumpBankFile(b);
    EXPECT_EQ(bankFile.size(), 1037033u);
}

TEST(SoundDump, MidiFileWithDumpsAndOtherEvents) {
    const std::vector<uint8_t> d = dump("In a song");
    std::vector<uint8_t> track = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x00};  // a note, then running status
    // The length 0x83 0x11 carries 7 bits a byte: 3 * 128 + 17 = 401, the 400 dump bytes and the
    // closing 0xF7.
    track.insert(track.end(), {0x00, 0xF0, 0x83, 0x11});                      // 401 bytes follow
    track.insert(track.end(), d.begin(), d.end());
    track.push_back(0xF7);
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
    // The track length is big-endian in bytes 18 to 21. It is 7 + 4 + 400 + 1 + 4 = 416, or
    // 0x01A0, so byte 20 gets 0x01 and byte 21 gets 0xA0.
    file[21] = uint8_t(track.size());
    file[20] = uint8_t(track.size() >> 8);
    file.insert(file.end(), track.begin(), track.end());
    SoundDumpConverter converter;
    converter.convertData(file.data(), file.size(), "song");
    ASSERT_EQ(converter.banks().size(), 1u);
    EXPECT_EQ(converter.banks()[0].converted, 1);
    EXPECT_EQ(converter.banks()[0].names[0], "In a song       ");

    SoundDumpConverter nothing;
    // 30 bytes are the 22 header bytes and the first 8 of the track, so the data stops just before
    // 0xF0 although the track header announces 416.
    nothing.convertData(file.data(), 30, "cut");
    EXPECT_TRUE(nothing.banks().empty()) << "a file without dumps makes no bank";
}

TEST(SoundDump, VariableLengthNumbers) {
    const uint8_t data[] = {0x81, 0x80, 0x00, 0xFF};
    std::size_t position = 0;
    uint32_t value = 0;
    // The first three bytes give 1 * 128 * 128 = 0x4000. The 0xFF left over has its high bit set
    // and promises a byte that is not there.
    ASSERT_TRUE(SoundDumpConverter::readVariableLength(data, sizeof data, position, value));
    EXPECT_EQ(value, 0x4000u);
    EXPECT_EQ(position, 3u);
    EXPECT_FALSE(SoundDumpConverter::readVariableLength(data, sizeof data, position, value)) << "ends inside";
    EXPECT_EQ(SoundDumpConverter::variableLengthSize(127), 1);
    EXPECT_EQ(SoundDumpConverter::variableLengthSize(128), 2);
    EXPECT_EQ(SoundDumpConverter::variableLengthSize(0x0FFFFFFF), 4);
}

}  // namespace
