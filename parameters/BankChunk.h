// The host chunk of the plug-in's state: the bank chunk (one program block per program,
// a "Global" block with the bank's global values, the current program as one byte) and the
// program chunk (the current program's values and that byte). Writers and a reader that
// checks a whole chunk before anything is applied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parameters/ParameterDefinition.h"

class Bank;
class ParameterHandler;
class ZarvoProgram;

inline constexpr int kBankPrograms = 128;
inline constexpr std::size_t kProgramValuesSize = 4 * std::size_t(kProgramParameterCount);       // 8040
inline constexpr std::size_t kProgramBlockSize = 60 + kProgramValuesSize;                        // 8100
inline constexpr std::size_t kGlobalBlockSize = 60 + 4 * std::size_t(kGlobalParameterCount);     // 72
inline constexpr std::size_t kBankChunkSize = kBankPrograms * kProgramBlockSize + kGlobalBlockSize + 1;
inline constexpr std::size_t kProgramChunkSize = kProgramValuesSize + 1;                         // 8041
static_assert(kBankChunkSize == 1036873);

// The bank chunk of all programs of the bank, its global values and the current program.
std::vector<uint8_t> buildBankChunk(const Bank& bank, int32_t currentProgram);
// The program's normalised values followed by the current program byte.
std::vector<uint8_t> buildProgramChunk(const ZarvoProgram& program, int32_t currentProgram);

// Bytes a program reader takes for the block at data: a program header and its values
// (a header of another plug-in: its whole block), or 2010 headerless values. 0 when the
// block is not complete within size.
std::size_t programBlockLength(const uint8_t* data, std::size_t size);
// The same, but 0 also for a block that carries another plug-in's fxID.
std::size_t ownProgramBlockLength(const uint8_t* data, std::size_t size);

// Where the parts of a bank chunk lie, found before any of it is applied.
struct BankChunkLayout {
    std::array<std::size_t, kBankPrograms> programOffset{};
    std::array<std::size_t, kBankPrograms> programLength{};
    std::size_t globalValues = 0;  // offset of the global values
    uint32_t globalCount = 0;      // how many to apply (at most the three the bank holds)
    int32_t currentProgram = -1;   // the trailing program byte; -1 without one
};

// Walks a bank chunk (optionally behind a bank file header): every one of the 128 program
// blocks must be complete; the global block and the program byte may be missing, but a
// global block that is there must be complete. False for anything else.
bool parseBankChunk(const uint8_t* data, std::size_t size, BankChunkLayout& layout);
