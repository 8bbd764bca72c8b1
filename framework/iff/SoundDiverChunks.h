// The chunks of a SoundDiver library file (an IFF form of type "SSLB"): the form header,
// the library header "LHDR", an opaque chunk and the entries. Only the form's id and type
// are stored reversed in a little-endian file; every other id is stored as written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/iff/IFFChunk.h"
#include "framework/midi/ByteVector.h"

class SoundDiverFormChunk : public IFFChunk {
public:
    static constexpr std::size_t kFormHeaderSize = 12;

    SoundDiverFormChunk();
    // "MROF" marks a little-endian file; its id is then read as "FORM".
    bool isLittleEndianId(const uint8_t* id, std::size_t size) const override;
    bool reversesId() const override { return true; }
    uint64_t getDataSize() const override { return 4; }
    // Id, form size and type: 12, or -1 when fewer than 12 bytes are given.
    int64_t parse(const uint8_t* p, std::size_t size) override;
    // Id, the form size in length and the type: 12, or -1.
    int64_t serialize(uint8_t* out, std::size_t size) const override;

    bool isLibrary() const { return hasId("FORM") && compareIds(formType, "SSLB") == 0; }

    char formType[4] = {'S', 'S', 'L', 'B'};
};

class SoundDiverLHDRChunk : public IFFChunk {
public:
    SoundDiverLHDRChunk();
    // "LHDR" of size 54 or 58 lying wholly within the bytes: 8 + size; else -1 and the
    // header stays as it was.
    int64_t parse(const uint8_t* p, std::size_t size) override;
    uint64_t getDataSize() const override { return present ? 12 + rest.size() : 0; }
    // Nothing (0) when the header is empty.
    int64_t serialize(uint8_t* out, std::size_t size) const override;

    bool present = false;
    uint32_t numbers[3] = {0, 0, 0};  // the second is the number of entries
    ByteVector rest;                  // the remaining 42 or 46 bytes
};

class SoundDiverWSEQChunk : public IFFUnknownChunk {
public:
    int64_t parse(const uint8_t* p, std::size_t size) override;

    bool present = false;
};

// One library entry: fixed bytes and tagged records (tag byte 1 to 6, a variable-length
// record length, the bytes).
class SoundDiverItemChunk : public IFFChunk {
public:
    struct Record {
        uint8_t tag = 0;
        ByteVector bytes;
        bool operator==(const Record&) const = default;
    };

    // Header, 12 fixed bytes, records: 8 + size, or -1 (entry unchanged) when the size is
    // below 12 or a record runs past the entry.
    int64_t parse(const uint8_t* p, std::size_t size) override;
    uint64_t getDataSize() const override;
    // Header with the size the records now need, fixed bytes, records 1, 3, 2, 6, 4, 5 that
    // are not empty, the further records as read, the bytes that followed the records, and
    // a zero byte when that makes the body odd.
    int64_t serialize(uint8_t* out, std::size_t size) const override;

    uint8_t head[4] = {0, 0, 0, 0};  // b0 to b3; b1 = 0xFF gives the data block a leading text
    uint32_t number = 0;
    uint8_t tail[4] = {0, 0, 0, 0};  // b4 to b7
    std::string text1;
    std::string text2;
    std::string leadingText;
    ByteVector dataBlock;
    std::vector<uint32_t> numbers;
    std::string text5;
    std::string text6;

    // What the fields above do not hold, kept so that writing loses nothing that was read.
    std::vector<std::array<uint8_t, 2>> numberPrefixes;  // the 2 bytes before each number
    ByteVector numbersRest;                              // a last partial item
    std::vector<Record> furtherRecords;                  // records of a tag already taken
    ByteVector trailing;                                 // bytes after the records (not zero fill)

private:
    bool hasLeadingText() const { return head[1] == 0xFF; }
    std::vector<Record> recordsToWrite() const;
    std::size_t bodySize(const std::vector<Record>& records) const;
};
