// The instance's state chunks: the controls chunk ('elck', every AAX parameter's value) and,
// for a plug-in that keeps its state in chunks, '0001': the plug-in's bank chunk followed by
// "EDID", a zero byte and the current program as a 32-bit little-endian number.
#include <cstring>

#include "aax/AaxAdapterParameters.h"
#include "aax/AaxParameterIds.h"

namespace {

constexpr char kMarker[4] = {'E', 'D', 'I', 'D'};

void writeLittleEndian(char* at, int32_t value) {
    const auto bits = uint32_t(value);
    for (int i = 0; i < 4; ++i) at[i] = char(uint8_t(bits >> (8 * i)));
}

int32_t readLittleEndian(const char* at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= uint32_t(uint8_t(at[i])) << (8 * i);
    return int32_t(bits);
}

}  // namespace

AAX_Result AaxAdapter_Parameters::GetNumberOfChunks(int32_t* count) {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = plugin_ && plugin_->hasProgramChunks() ? 2 : 1;
    return AAX_SUCCESS;
}

AAX_Result AaxAdapter_Parameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) {
    if (!chunkID) return AAX_ERROR_NULL_OBJECT;
    if (index == 1 && plugin_ && plugin_->hasProgramChunks()) {
        *chunkID = kPluginStateChunkID;
        return AAX_SUCCESS;
    }
    return AAX_CInstrumentParameters::GetChunkIDFromIndex(index, chunkID);
}

AAX_Result AaxAdapter_Parameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) {
    if (!size) return AAX_ERROR_NULL_OBJECT;
    bankJustRestored_ = false;
    if (chunkID != kPluginStateChunkID) return AAX_CInstrumentParameters::GetChunkSize(chunkID, size);
    *size = 0;
    if (!plugin_ || !plugin_->hasProgramChunks()) return AAX_ERROR_INVALID_CHUNK_ID;
    const int32_t bank = plugin_->getBankChunk(nullptr);
    if (bank > INT32_MAX - kStateTrailerSize) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    stateChunkSize_ = uint32_t(bank + kStateTrailerSize);
    *size = stateChunkSize_;
    return AAX_SUCCESS;
}

AAX_Result AaxAdapter_Parameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) {
    bankJustRestored_ = false;
    if (chunkID != kPluginStateChunkID) return AAX_CInstrumentParameters::GetChunk(chunkID, chunk);
    if (!plugin_ || !plugin_->hasProgramChunks()) return AAX_ERROR_INVALID_CHUNK_ID;
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    void* bank = nullptr;
    const int32_t length = plugin_->getBankChunk(&bank);
    // The host made room for the size it was told; a bank that grew since would not fit.
    if (length > INT32_MAX - kStateTrailerSize || uint32_t(length + kStateTrailerSize) != stateChunkSize_)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    chunk->fChunkID = kPluginStateChunkID;
    chunk->fVersion = 0;
    chunk->fSize = length + kStateTrailerSize;
    std::memset(chunk->fName, 0, sizeof(chunk->fName));
    std::memcpy(chunk->fName, kPluginStateChunkName, std::strlen(kPluginStateChunkName));
    char* data = chunk->fData;
    if (length > 0) std::memcpy(data, bank, size_t(length));
    std::memcpy(data + length, kMarker, sizeof(kMarker));
    data[length + 4] = 0;
    writeLittleEndian(data + length + 5, plugin_->getProgram());
    return AAX_SUCCESS;
}

AAX_Result AaxAdapter_Parameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) {
    if (chunkID == 0) return AAX_SUCCESS;
    if (chunkID == kAAX_ControlsChunkID) return setControlsChunk(chunk);
    // A stored state chunk means nothing to an instance whose plug-in keeps no chunks.
    if (chunkID != kPluginStateChunkID || !plugin_ || !plugin_->hasProgramChunks()) return AAX_SUCCESS;
    return setStateChunk(chunk);
}

AAX_Result AaxAdapter_Parameters::setStateChunk(const AAX_SPlugInChunk* chunk) {
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    const int32_t size = chunk->fSize;
    if (size <= 0) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    const char* data = chunk->fData;

    int32_t program = -1;
    if (size >= kStateTrailerSize + 1 && data[size - 5] == 0 && std::memcmp(data + size - 9, kMarker, sizeof(kMarker)) == 0)
        program = readLittleEndian(data + size - 4);
    // A negative program leaves the chunk whole, marker and all; a program the plug-in does not
    // have still restores the bank, without selecting it.
    const int32_t bankSize = program >= 0 ? size - kStateTrailerSize : size;

    ready_ = false;  // the plug-in's display updates while it takes the chunk refresh nothing
    const bool accepted = plugin_->setBankChunk(data, bankSize);
    if (accepted && program >= 0 && program < plugin_->getProgramCount()) plugin_->setProgram(program);
    ready_ = true;
    // A refused chunk changed nothing, so there is nothing to publish.
    if (!accepted) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    publishPluginValues();
    bankJustRestored_ = true;
    return AAX_SUCCESS;
}

AAX_Result AaxAdapter_Parameters::setControlsChunk(const AAX_SPlugInChunk* chunk) {
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    AAX_CChunkDataParser parser;
    if (!parser.LoadChunk(chunk)) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    // Restored after the state chunk, the controls chunk must not undo the bank it brought.
    const bool keepPluginValues = bankJustRestored_;
    bankJustRestored_ = false;
    for (int32_t i = 0; i < parameterManager_.NumParameters(); ++i) {
        AAX_IParameter* parameter = parameterManager_.GetParameter(i);
        double value;
        if (!parser.FindDouble(parameter->Identifier(), &value)) continue;
        const int32_t index = vstIndexOf(parameter->Identifier());
        if (index < 0) {
            parameter->SetNormalizedValue(value);
        } else if (!keepPluginValues) {
            plugin_->setParameter(index, float(value));
        }
    }
    publishPluginValues();
    return AAX_SUCCESS;
}
