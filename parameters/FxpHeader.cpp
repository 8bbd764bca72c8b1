/*
 * Reads and writes the header in front of a program's values. The magic decides between the
 * 56-byte and the 60-byte form, which differ by the chunk size word at the end. A written header
 * is complete only after patchProgramSizes has run on the finished block.
 */
#include "parameters/FxpHeader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// A non-zero result here with 0 from readProgramHeader means a header cut short; the bank chunk
// reader uses this to tell one from headerless values.
std::size_t programHeaderLength(const uint8_t* data, std::size_t size) {
    if (!data || size < 12) return 0;
    const uint32_t magic = readBigEndianU32(data + 8);
    if (magic == kFxProgramChunkMagic) return kFxProgramChunkHeaderSize;
    if (magic == kFxProgramMagic) return kFxProgramHeaderSize;
    return 0;
}

std::size_t readProgramHeader(const uint8_t* data, std::size_t size, FxpHeader& header) {
    header = FxpHeader{};
    const std::size_t length = programHeaderLength(data, size);
    if (length == 0 || size < length) return 0;
    uint32_t* const fields[] = {&header.chunkMagic, &header.byteSize,  &header.fxMagic,  &header.version,
                                &header.fxID,       &header.fxVersion, &header.numParams};
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = readBigEndianU32(data + 4 * i);
    const uint8_t* name = data + 28;
    // A name may fill all 28 bytes without a NUL. prgName has 29 zeroed bytes, so the copy stays
    // terminated even then.
    const std::size_t nameLength =
        std::find(name, name + kProgramNameFieldSize, uint8_t(0)) - name;
    std::memcpy(header.prgName, name, nameLength);
    if (length == kFxProgramChunkHeaderSize) header.chunkSize = readBigEndianU32(data + 56);
    return length;
}

std::size_t writeProgramHeader(uint8_t* block, const char* name, uint32_t numParams) {
    std::memset(block, 0, kFxProgramChunkHeaderSize);
    writeBigEndianU32(block + 0, kChunkMagic);
    writeBigEndianU32(block + 8, kFxProgramChunkMagic);
    writeBigEndianU32(block + 12, 1);
    writeBigEndianU32(block + 16, kProgramFxID);
    writeBigEndianU32(block + 20, kProgramFxVersion);
    writeBigEndianU32(block + 24, numParams);
    // If a two-byte character occupies bytes 26 and 27, the limit of 27 would split it; byte 27 is
    // a continuation byte, so the length drops to 26.
    if (name) {
        // A longer name is cut before a character, never inside a UTF-8 sequence.
        std::size_t length = strnlen(name, kProgramNameFieldSize - 1);
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
        std::memcpy(block + 28, name, length);
    }
    return kFxProgramChunkHeaderSize;
}

// The length includes the header and must be at least 60. A block of 8100 bytes gets 8092 and
// 8040.
void patchProgramSizes(uint8_t* block, std::size_t length) {
    writeBigEndianU32(block + 4, uint32_t(length - 8));
    writeBigEndianU32(block + 56, uint32_t(length - kFxProgramChunkHeaderSize));
}
