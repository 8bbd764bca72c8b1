// Turns sound dumps of the maker's hardware synthesizer (system-exclusive messages, in a
// standard MIDI file or a raw file of messages) into program records of the plug-in's 2010
// parameters, grouped into banks of 128. Every length is checked before a byte is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parameters/ParameterDefinition.h"

class SoundDumpConverter {
public:
    // One program as a record: per global index the plain value / 128, then 5 zeros.
    static constexpr std::size_t kValueCount = kProgramParameterCount + 5;  // 2015
    static constexpr std::size_t kRecordSize = 4 + 4 * kValueCount;         // 8064
    static constexpr std::size_t kNameSize = 16;
    static constexpr int kBankSize = 128;
    static constexpr int kDumpsPerBank = 100;
    static constexpr std::size_t kRawDumpLimit = 512;
    // Bytes after 0xF0 a dump must hold: up to the last one read (d[388]).
    static constexpr std::size_t kMinimumDumpLength = 389;
    // The maker's MIDI manufacturer identifier that a dump's first byte must carry (a setting).
    static constexpr uint8_t kDefaultManufacturer = 0x7D;

    using Record = std::array<float, kValueCount>;

    // A closed bank: 128 records then 128 names of 16 characters each ended by a NUL, the
    // name of its output file, and the records and names themselves.
    struct Bank {
        std::vector<uint8_t> block;
        std::string fileName;
        std::vector<Record> records;
        std::vector<std::string> names;
        int converted = 0;
    };

    explicit SoundDumpConverter(uint8_t manufacturer = kDefaultManufacturer) : manufacturer_(manufacturer) {}

    // Reads the file at the UTF-8 path and converts every dump in it; output banks are named
    // after the path ("<path without extension> converted Bank A.fxb", B, ...). False when the
    // file cannot be read.
    bool convertFile(const std::string& path);
    // The same for a file's bytes; bank names come from baseName.
    void convertData(const uint8_t* data, std::size_t size, const std::string& baseName);
    // One dump (the bytes after 0xF0; a leading 0xF0 is skipped); true when it was accepted.
    bool convertDump(const uint8_t* data, std::size_t length);
    // Adds a record to the current bank; without one, pads the bank with "unused" init
    // records and closes it (nothing for an empty bank).
    void addToBank(const Record* record, const std::string& name);
    static Record makeInitRecord();
    // The record's bytes as the bank block holds them (little-endian).
    static void writeRecord(const Record& record, uint8_t* out);

    const std::vector<Bank>& banks() const { return banks_; }

    // Standard MIDI variable-length numbers: false (position unchanged) when the data ends
    // inside the number or it runs over four bytes.
    static bool readVariableLength(const uint8_t* data, std::size_t size, std::size_t& position, uint32_t& value);
    static int variableLengthSize(uint32_t value);

private:
    void walkMidiFile(const uint8_t* data, std::size_t size);
    void walkRawFile(const uint8_t* data, std::size_t size);
    void dumpConverted();
    void closeBankIfStarted();
    std::string bankFileName(int index) const;

    uint8_t manufacturer_;
    std::string baseName_;
    std::vector<Record> records_;
    std::vector<std::string> names_;
    int convertedInBank_ = 0;
    std::vector<Bank> banks_;
};

// A bank of the converter as a bank file (.fxb) of the plug-in.
std::vector<uint8_t> soundDumpBankFile(const SoundDumpConverter::Bank& bank);
