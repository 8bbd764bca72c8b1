// The VST 2 program header ("CcnK" + "FxCk" or "FPCh") in front of program files and of
// the program blocks of the host chunk. All numbers big-endian.
#pragma once

#include "parameters/BigEndian.h"

#include <cstddef>
#include <cstdint>

// The plug-in's unique ID and version as program headers carry them.
inline constexpr uint32_t kProgramFxID = fourCharCode("Q7M4");  // 0x51374D34
inline constexpr uint32_t kProgramFxVersion = 0x00010800;

inline constexpr uint32_t kChunkMagic = fourCharCode("CcnK");
inline constexpr uint32_t kFxProgramMagic = fourCharCode("FxCk");       // values follow
inline constexpr uint32_t kFxProgramChunkMagic = fourCharCode("FPCh");  // a chunk follows
inline constexpr uint32_t kFxBankMagic = fourCharCode("FxBk");
inline constexpr uint32_t kFxBankChunkMagic = fourCharCode("FBCh");

inline constexpr std::size_t kFxProgramHeaderSize = 56;       // "FxCk"
inline constexpr std::size_t kFxProgramChunkHeaderSize = 60;  // "FPCh"
inline constexpr std::size_t kProgramNameFieldSize = 28;      // at most 27 characters written

struct FxpHeader {
    uint32_t chunkMagic = 0;
    uint32_t byteSize = 0;  // block length - 8
    uint32_t fxMagic = 0;
    uint32_t version = 0;
    uint32_t fxID = 0;
    uint32_t fxVersion = 0;
    uint32_t numParams = 0;
    char prgName[kProgramNameFieldSize + 1] = {};  // always NUL-terminated
    uint32_t chunkSize = 0;  // "FPCh" only
};

// The header length the magic at offset 8 announces: 60 "FPCh", 56 "FxCk", 0 for anything
// else (or fewer than 12 bytes). Only fxMagic is tested.
std::size_t programHeaderLength(const uint8_t* data, std::size_t size);

// Fills the header and returns its length (60, 56), or 0 when the data holds no program
// header or fewer bytes than that header needs; the header is then left zeroed.
std::size_t readProgramHeader(const uint8_t* data, std::size_t size, FxpHeader& header);

// Writes an "FPCh" header (version 1, kProgramFxID, kProgramFxVersion, the name cut to
// 27 characters in 28 zero-filled bytes); the sizes stay 0 until patchProgramSizes.
// The block must hold kFxProgramChunkHeaderSize bytes. Returns 60.
std::size_t writeProgramHeader(uint8_t* block, const char* name, uint32_t numParams);

// byteSize = length - 8, chunkSize = length - 60.
void patchProgramSizes(uint8_t* block, std::size_t length);
