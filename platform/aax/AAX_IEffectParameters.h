// The per-instance parameters object as the host calls it: initialisation, parameters, the
// packets to the algorithm, field data and state chunks. Parameter texts are written into the
// caller's buffer of the given size, always terminated.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

class AAX_IEffectParameters : public IACFUnknown {
public:
    // Main thread: the host object answers AAX_IController and AAX_IAutomationDelegate.
    virtual AAX_Result Initialize(IACFUnknown* controller) = 0;
    virtual AAX_Result Uninitialize() = 0;

    // Main thread.
    virtual AAX_Result GetNumberOfParameters(int32_t* count) = 0;
    virtual AAX_Result GetParameterIDFromIndex(int32_t index, char* id, int32_t size) = 0;
    virtual AAX_Result GetParameterName(AAX_CParamID id, char* name, int32_t size) = 0;
    virtual AAX_Result GetParameterValueString(AAX_CParamID id, char* text, int32_t size) = 0;
    virtual AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) = 0;
    virtual AAX_Result GetParameterType(AAX_CParamID id, AAX_EParameterType* type) = 0;
    virtual AAX_Result GetParameterIsAutomatable(AAX_CParamID id, bool* automatable) = 0;
    virtual AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) = 0;
    virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) = 0;
    // Main thread: a change the host makes (the value goes through the automation delegate).
    virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) = 0;
    // Main thread: the host's answer to a request; the value is now the parameter's.
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) = 0;

    // Main thread: posts the packets of changed parameters to the algorithm.
    virtual AAX_Result GenerateCoefficients() = 0;
    // Main thread: fills a private-data field of a new render context.
    virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) = 0;

    // Main thread.
    virtual AAX_Result GetNumberOfChunks(int32_t* count) = 0;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) = 0;
    virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) = 0;
    // Main thread: chunk has room for the size GetChunkSize answered.
    virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) = 0;
    // Main thread: chunk holds chunk->fSize data bytes.
    virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) = 0;

protected:
    ~AAX_IEffectParameters() = default;
};

constexpr acfIID IID_AAX_IEffectParameters = {0x1c178001, 0x6752, 0x462e, {0x87, 0xcb, 0x26, 0xc3, 0xf4, 0xb7, 0x43, 0x9b}};
