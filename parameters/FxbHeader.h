// The VST 2 bank header ("CcnK" + "FxBk" or "FBCh") in front of bank files. All numbers
// big-endian.
#pragma once

#include "parameters/FxpHeader.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kFxBankHeaderSize = 156;       // "FxBk": FxCk programs follow
inline constexpr std::size_t kFxBankChunkHeaderSize = 160;  // "FBCh": a bank chunk follows
inline constexpr std::size_t kFxBankFutureSize = 124;

struct FxbHeader {
    uint32_t chunkMagic = 0;
    uint32_t byteSize = 0;  // file length - 8
    uint32_t fxMagic = 0;
    uint32_t version = 0;   // a version-1 bank carries no current program
    uint32_t fxID = 0;
    uint32_t fxVersion = 0;
    uint32_t numPrograms = 0;
    uint32_t currentProgram = 0;
    uint32_t chunkSize = 0;  // "FBCh" only
};

// The header length the magic at offset 8 announces: 160 "FBCh", 156 "FxBk", 0 for anything
// else (or fewer than 12 bytes). Only fxMagic is tested.
std::size_t bankHeaderLength(const uint8_t* data, std::size_t size);

// Fills the header and returns its length (160, 156), or 0 when the data holds no bank
// header or fewer bytes than that header needs; the header is then left zeroed.
std::size_t readBankHeader(const uint8_t* data, std::size_t size, FxbHeader& header);

// Writes an "FBCh" header (version 2, kProgramFxID, kProgramFxVersion, 124 zero bytes);
// the sizes stay 0 until patchBankSizes. The block must hold 160 bytes. Returns 160.
std::size_t writeBankHeader(uint8_t* block, uint32_t numPrograms, uint32_t currentProgram);

// byteSize = length - 8, chunkSize = length - 160.
void patchBankSizes(uint8_t* block, std::size_t length);
