/*
 * Answers the host's parameter queries by looking the parameter up in the manager and forwarding
 * to it, and saves, restores and compares the values as one controls chunk. Initialize connects
 * the manager and the packet dispatcher to the host's interfaces, and Uninitialize undoes that. An
 * updated value is stored and its id marked in the dispatcher, which GenerateCoefficients then
 * runs. GetChunkSize remembers the size it answered, and GetChunk delivers for that size alone, so
 * the host must ask for the size first.
 */
#include "platform/aax/AAX_CEffectParameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Text that does not fit is cut to size - 1 characters and still ends with a 0. The "%s" keeps a
// percent sign in a name from being read as a format.
AAX_Result writeText(char* out, int32_t size, const char* text) {
    if (!out || size <= 0) return AAX_ERROR_NULL_OBJECT;
    std::snprintf(out, size_t(size), "%s", text);
    return AAX_SUCCESS;
}

}  // namespace

// The qualified name fixes the call to this class's version, as the derived part is already gone.
// It also works on an object that was never initialised, since null links are skipped.
AAX_CEffectParameters::~AAX_CEffectParameters() { AAX_CEffectParameters::Uninitialize(); }

ACFRESULT AAX_CEffectParameters::QueryInterface(const acfIID& iid, void** out) {
    if (!out) return ACF_E_NOINTERFACE;
    *out = nullptr;
    // One pointer serves both ids; the caller has to release the reference it receives.
    if (iid == IID_IACFUnknown || iid == IID_AAX_IEffectParameters) {
        *out = static_cast<AAX_IEffectParameters*>(this);
        AddRef();
        return ACF_OK;
    }
    return ACF_E_NOINTERFACE;
}

// The controller is required and the automation delegate is optional. If the controller is
// missing, a delegate already found stays held until Uninitialize, which the destructor also
// calls.
AAX_Result AAX_CEffectParameters::Initialize(IACFUnknown* controller) {
    if (!controller) return AAX_ERROR_NULL_OBJECT;
    // Drops the links of an earlier Initialize, so that their references are not overwritten and
    // lost.
    Uninitialize();
    void* found = nullptr;
    if (controller->QueryInterface(IID_AAX_IController, &found) == ACF_OK) controller_ = static_cast<AAX_IController*>(found);
    found = nullptr;
    if (controller->QueryInterface(IID_AAX_IAutomationDelegate, &found) == ACF_OK)
        automation_ = static_cast<AAX_IAutomationDelegate*>(found);
    if (!controller_) return AAX_ERROR_NULL_OBJECT;
    // The manager receives null when the host offers no automation delegate. Both helpers are
    // linked before EffectInit, whose result becomes the result of this call.
    parameterManager_.Initialize(automation_);
    packetDispatcher_.Initialize(controller_, &parameterManager_);
    return EffectInit();
}

// The helpers are detached while both interfaces are still held; releasing first could leave them
// with pointers to objects that are gone. Nulling the members makes a second call release nothing.
AAX_Result AAX_CEffectParameters::Uninitialize() {
    parameterManager_.Uninitialize();
    packetDispatcher_.Initialize(nullptr, &parameterManager_);
    if (automation_) automation_->Release();
    if (controller_) controller_->Release();
    automation_ = nullptr;
    controller_ = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = parameterManager_.NumParameters();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, char* id, int32_t size) {
    AAX_IParameter* parameter = parameterManager_.GetParameter(index);
    if (!parameter) return AAX_ERROR_NULL_OBJECT;
    return writeText(id, size, parameter->Identifier());
}

AAX_Result AAX_CEffectParameters::GetParameterName(AAX_CParamID id, char* name, int32_t size) {
    AAX_IParameter* parameter = parameterManager_.GetParameterByID(id);
    if (!parameter) return AAX_ERROR_NULL_OBJECT;
    return writeText(name, size, parameter->Name());
}

// The parameter formats straight into the caller's buffer, so the buffer is checked here and not
// by writeText. A parameter that cannot give a text is reported with the same code as an unknown
// id.
AAX_Result AAX_CEffectParameters::GetParameterValueString(AAX_CParamID id, char* text, int32_t size) {
    AAX_IParameter* parameter = parameterManager_.GetParameterByID(id);
    if (!parameter || !text || size <= 0) return AAX_ERROR_NULL_OBJECT;
    return parameter->GetValueString(text, size) ? AAX_SUCCESS : AAX_ERROR_NULL_OBJECT;
}

// As in the getters that follow, the output is written on success alone; an unknown id leaves it
// untouched.
AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) {
    AAX_IParameter* parameter = parameterManager_.GetParameterByID(id);
    if (!parameter || !steps) return AAX_ERROR_NULL_OBJECT;
    *steps = int32_t(parameter->GetNumberOfSteps());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterType(AAX_CParamID id, AAX_EParameterType* type) {
    AAX_IParameter* parameter = parameterManager_.GetParameterByID(id);
    if (!parameter || !type) return AAX_ERROR_NULL_OBJECT;
    *type = parameter->GetType();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIsAutomatable(AAX_CParamID id, bool* automatable) {
    AAX_IParameter* parameter = parameterManager_.GetParameterByID(id);
    if (!parameter || !automatable) return AAX_ERROR_NULL_OBJECT;
    *automatable = parameter->Automatable();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) {
    AAX_IParameter* parameter = parameterManager_.GetParameterByID(id);
    if (!parameter || !value) return AAX_ERROR_NULL_OBJECT;
    *value = parameter->GetNormalizedDefaultValue();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID id, double* value) {
    AAX_IParameter* parameter = parameterManager_.GetParameterByID(id);
    if (!parameter || !value) return AAX_ERROR_NULL_OBJECT;
    *value = parameter->GetNormalizedValue();
    return AAX_SUCCESS;
}

// Passes the value to the parameter and does not mark the id in the dispatcher; that happens in
// UpdateParameterNormalizedValue.
AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID id, double value) {
    AAX_IParameter* parameter = parameterManager_.GetParameterByID(id);
    if (!parameter) return AAX_ERROR_NULL_OBJECT;
    parameter->SetNormalizedValue(value);
    return AAX_SUCCESS;
}

// The value is stored before the id is marked, so a dispatch that finds the mark finds the new
// value as well. The update source makes no difference.
AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource) {
    AAX_IParameter* parameter = parameterManager_.GetParameterByID(id);
    if (!parameter) return AAX_ERROR_NULL_OBJECT;
    parameter->UpdateNormalizedValue(value);
    packetDispatcher_.SetDirty(id);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients() { return packetDispatcher_.Dispatch(); }

// Clears a field's memory to zero bytes whatever its index; null data or size 0 counts as success
// with nothing to do.
AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t size) {
    if (data && size) std::memset(data, 0, size);
    return AAX_SUCCESS;
}

// An entry's length depends on its identifier and not on its value, so the chunk keeps its size
// while the set of parameters stays the same. Before the first GetChunkSize the remembered size
// may still be too small to help, and the parser then grows by itself.
void AAX_CEffectParameters::BuildControlsChunk(AAX_CChunkDataParser& parser) const {
    parser.Clear();
    parser.Reserve(std::size_t(controlsChunkSize_));  // the size the host was told last
    for (int32_t i = 0; i < parameterManager_.NumParameters(); ++i) {
        const AAX_IParameter* parameter = parameterManager_.GetParameter(i);
        parser.AddDouble(parameter->Identifier(), parameter->GetNormalizedValue());
    }
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = 1;
    return AAX_SUCCESS;
}

// There is one chunk, at index 0; for any other index the id is set to 0 along with the error.
AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) {
    if (!chunkID) return AAX_ERROR_NULL_OBJECT;
    *chunkID = index == 0 ? kAAX_ControlsChunkID : 0;
    return index == 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_CHUNK_INDEX;
}

// Builds the whole chunk to measure it and remembers the result for GetChunk. Id 0, which
// GetChunkIDFromIndex gives for a bad index, is accepted with size 0.
AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) {
    if (!size) return AAX_ERROR_NULL_OBJECT;
    *size = 0;
    if (chunkID == 0) return AAX_SUCCESS;
    if (chunkID != kAAX_ControlsChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
    AAX_CChunkDataParser parser;
    BuildControlsChunk(parser);
    controlsChunkSize_ = parser.GetChunkDataSize();
    *size = uint32_t(controlsChunkSize_);
    return AAX_SUCCESS;
}

// The chunk is built anew, so it carries the values of this moment and not those of the
// GetChunkSize call. On a size mismatch the host's buffer is left untouched.
AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) {
    if (chunkID != kAAX_ControlsChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    AAX_CChunkDataParser parser;
    BuildControlsChunk(parser);
    // The host made room for the size it was told; anything else would write past it.
    if (controlsChunkSize_ == 0 || parser.GetChunkDataSize() != controlsChunkSize_) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    chunk->fVersion = parser.GetChunkVersion();
    chunk->fChunkID = kAAX_ControlsChunkID;
    // Clearing first leaves zeros behind the name, so equal states do not differ by stray bytes
    // there.
    std::memset(chunk->fName, 0, sizeof(chunk->fName));
    std::snprintf(reinterpret_cast<char*>(chunk->fName), sizeof(chunk->fName), "%s", kAAX_ControlsChunkName);
    return parser.WriteChunk(chunk);
}

// The chunk is parsed completely before a parameter is touched, so a refused one changes nothing.
// A null chunk is refused by the parser and therefore answers the size error.
AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) {
    if (chunkID != kAAX_ControlsChunkID) return chunkID == 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_CHUNK_ID;
    AAX_CChunkDataParser parser;
    if (!parser.LoadChunk(chunk)) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    // The loop runs over the parameters, not the entries: one missing from the chunk keeps its
    // value, and an entry that matches no parameter is ignored.
    for (int32_t i = 0; i < parameterManager_.NumParameters(); ++i) {
        AAX_IParameter* parameter = parameterManager_.GetParameter(i);
        double value;
        if (parser.FindDouble(parameter->Identifier(), &value)) parameter->SetNormalizedValue(value);
    }
    return AAX_SUCCESS;
}

// A chunk with another id counts as equal, since it holds nothing to compare here. One that cannot
// be parsed counts as different, yet the call itself succeeds.
AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) {
    if (!chunk || !isEqual) return AAX_ERROR_NULL_OBJECT;
    *isEqual = true;
    if (chunk->fChunkID != kAAX_ControlsChunkID) return AAX_SUCCESS;
    AAX_CChunkDataParser parser;
    if (!parser.LoadChunk(chunk)) {
        *isEqual = false;
        return AAX_SUCCESS;
    }
    for (int32_t i = 0; i < parameterManager_.NumParameters(); ++i) {
        const AAX_IParameter* parameter = parameterManager_.GetParameter(i);
        double value;
        // A parameter missing from the chunk makes it different, while extra entries go unnoticed.
        // The tolerance absorbs rounding: 0.5 against 0.5000005 is equal, 0.5 against 0.50001 is
        // not.
        if (!parser.FindDouble(parameter->Identifier(), &value) || std::fabs(value - parameter->GetNormalizedValue()) > 1e-6) {
            *isEqual = false;
            break;
        }
    }
    return AAX_SUCCESS;
}
