/*
 * Reads and writes the fixed header in front of bank data. Reading first takes the length from the
 * magic, then checks that this many bytes are there before decoding. Writing takes two steps:
 * writeBankHeader fills all but the sizes, and patchBankSizes adds them once the total length is
 * known.
 */
#include "parameters/FxbHeader.h"

#include <cstring>
#include <iterator>

std::size_t bankHeaderLength(const uint8_t* data, std::size_t size) {
    if (!data || size < 12) return 0;
    const uint32_t magic = readBigEndianU32(data + 8);
    if (magic == kFxBankChunkMagic) return kFxBankChunkHeaderSize;
    if (magic == kFxBankMagic) return kFxBankHeaderSize;
    return 0;
}

std::size_t readBankHeader(const uint8_t* data, std::size_t size, FxbHeader& header) {
    header = FxbHeader{};
    const std::size_t length = bankHeaderLength(data, size);
    // Twelve bytes are enough to announce a 160-byte header, so the announced length is checked
    // again before later offsets are read.
    if (length == 0 || size < length) return 0;
    uint32_t* const fields[] = {&header.chunkMagic, &header.byteSize,    &header.fxMagic,
                                &header.version,    &header.fxID,        &header.fxVersion,
                                &header.numPrograms, &header.currentProgram};
    // The array follows the byte layout, one word per field, which puts currentProgram at offset
    // 28.
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = readBigEndianU32(data + 4 * i);
    if (length == kFxBankChunkHeaderSize) header.chunkSize = readBigEndianU32(data + 156);
    return length;
}

std::size_t writeBankHeader(uint8_t* block, uint32_t numPrograms, uint32_t currentProgram) {
    std::memset(block, 0, kFxBankChunkHeaderSize);
    writeBigEndianU32(block + 0, kChunkMagic);
    writeBigEndianU32(block + 8, kFxBankChunkMagic);
    writeBigEndianU32(block + 12, 2);
    writeBigEndianU32(block + 16, kProgramFxID);
    writeBigEndianU32(block + 20, kProgramFxVersion);
    writeBigEndianU32(block + 24, numPrograms);
    writeBigEndianU32(block + 28, currentProgram);
    return kFxBankChunkHeaderSize;
}

// The length counts the header and must be at least 160, or the unsigned subtraction wraps.
void patchBankSizes(uint8_t* block, std::size_t length) {
    writeBigEndianU32(block + 4, uint32_t(length - 8));
    writeBigEndianU32(block + 156, uint32_t(length - kFxBankChunkHeaderSize));
}
