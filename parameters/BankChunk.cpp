#include "parameters/BankChunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "parameters/Bank.h"
#include "parameters/BigEndian.h"
#include "parameters/FxbHeader.h"
#include "parameters/FxpHeader.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ValueConversion.h"
#include "parameters/ZarvoProgram.h"
#include "parameters/ZarvoTypeSets.h"

namespace {

constexpr const char* kGlobalBlockName = "Global";

// Headerless values carry no mark of their origin, so they are taken only when they could
// have been written by this plug-in or its predecessors: every value one its parameter's range
// holds (0 to 1 for a bounded range) and a format version that was ever written (1 to the
// current one). Random bytes and a block of zeros fail this.
bool couldBeStoredValues(const uint8_t* values) {
    const ZarvoPTypeSet& types = zarvoPTypeSet();
    for (int32_t i = 0; i < kProgramParameterCount; ++i) {
        const float value = readBigEndianFloat(values + 4 * i);
        const bool inRange = std::isfinite(value) && (types.getType(i)->isUnbounded() || (value >= 0.0f && value <= 1.0f));
        if (!inRange) return false;
    }
    const float version = readBigEndianFloat(values + 4 * PartRow::FormatVersion);
    const int plain = roundToInt(normalisedToPlain(*types.getType(PartRow::FormatVersion), version));
    return plain >= 1 && plain <= kCurrentProgramFormat;
}

std::size_t blockLength(const uint8_t* data, std::size_t size, bool foreignAllowed) {
    if (!data) return 0;
    FxpHeader header;
    const std::size_t headerLength = readProgramHeader(data, size, header);
    if (headerLength == 0) {
        if (programHeaderLength(data, size) != 0) return 0;  // a header cut short
        return size >= kProgramValuesSize && couldBeStoredValues(data) ? kProgramValuesSize : 0;
    }
    uint64_t length;
    if (header.fxID != kProgramFxID) {
        if (!foreignAllowed) return 0;
        length = uint64_t(header.byteSize) + 8;  // passed over whole
    } else {
        // Any name is taken (the program cleans it): banks written before names were cleaned
        // may hold control characters, and refusing them would lose every program.
        length = headerLength + 4 * uint64_t(header.numParams);
    }
    return length <= size ? std::size_t(length) : 0;
}

}  // namespace

std::vector<uint8_t> buildBankChunk(const Bank& bank, int32_t currentProgram) {
    std::vector<uint8_t> chunk(kBankChunkSize, 0);
    uint8_t* p = chunk.data();
    for (int32_t i = 0; i < kBankPrograms; ++i, p += kProgramBlockSize) {
        if (const ZarvoProgram* program = bank.getProgram(i)) program->writeProgramChunk(p, kProgramBlockSize, true);
    }
    const ParameterHandler& globals = bank.getGlobalHandler();
    writeProgramHeader(p, kGlobalBlockName, kGlobalParameterCount);
    for (int32_t j = 0; j < kGlobalParameterCount; ++j)
        writeBigEndianFloat(p + 60 + 4 * j, globals.getNormalised(kGlobalIndexBase + j));
    patchProgramSizes(p, kGlobalBlockSize);
    chunk.back() = uint8_t(currentProgram);
    return chunk;
}

std::vector<uint8_t> buildProgramChunk(const ZarvoProgram& program, int32_t currentProgram) {
    std::vector<uint8_t> chunk(kProgramChunkSize, 0);
    program.writeProgramChunk(chunk.data(), kProgramValuesSize, false);
    chunk.back() = uint8_t(currentProgram);
    return chunk;
}

std::size_t programBlockLength(const uint8_t* data, std::size_t size) { return blockLength(data, size, true); }

std::size_t ownProgramBlockLength(const uint8_t* data, std::size_t size) { return blockLength(data, size, false); }

bool parseBankChunk(const uint8_t* data, std::size_t size, BankChunkLayout& layout) {
    layout = BankChunkLayout{};
    if (!data) return false;
    std::size_t position = bankHeaderLength(data, size);
    if (position > size) return false;  // a bank header cut short
    for (int i = 0; i < kBankPrograms; ++i) {
        const std::size_t length = programBlockLength(data + position, size - position);
        if (length == 0) return false;
        layout.programOffset[std::size_t(i)] = position;
        layout.programLength[std::size_t(i)] = length;
        position += length;
    }
    FxpHeader header;
    const std::size_t headerLength = readProgramHeader(data + position, size - position, header);
    if (headerLength == 0 && programHeaderLength(data + position, size - position) != 0) return false;
    if (headerLength != 0) {
        const uint64_t valuesEnd = position + headerLength + 4 * uint64_t(header.numParams);
        if (valuesEnd > size) return false;
        layout.globalValues = position + headerLength;
        if (header.fxID == kProgramFxID)
            layout.globalCount = std::min<uint32_t>(header.numParams, kGlobalParameterCount);
        position = std::size_t(valuesEnd);
    }
    if (position < size) layout.currentProgram = data[position];
    return true;
}
