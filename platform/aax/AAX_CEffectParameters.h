// The base of a plug-in's parameters object: links to the host's controller and automation,
// keeps the parameters and the packet dispatcher, and offers the controls chunk ('elck'),
// which records every parameter's normalised value. Each operation runs on the thread that
// AAX_IEffectParameters names for it.
#pragma once

#include <atomic>

#include "platform/aax/AAX_CChunkDataParser.h"
#include "platform/aax/AAX_CPacketDispatcher.h"
#include "platform/aax/AAX_CParameterManager.h"
#include "platform/aax/AAX_IController.h"
#include "platform/aax/AAX_IEffectParameters.h"

constexpr AAX_CTypeID kAAX_ControlsChunkID = AAX_FourCC('e', 'l', 'c', 'k');
constexpr const char* kAAX_ControlsChunkName = "Complete Controls State";

class AAX_CEffectParameters : public AAX_IEffectParameters, public CACFUnknown {
public:
    ACFRESULT QueryInterface(const acfIID& iid, void** out) override;
    uint32_t AddRef() override { return InternalAddRef(); }
    uint32_t Release() override { return InternalRelease(); }

    AAX_Result Initialize(IACFUnknown* controller) override;
    AAX_Result Uninitialize() override;

    AAX_Result GetNumberOfParameters(int32_t* count) override;
    AAX_Result GetParameterIDFromIndex(int32_t index, char* id, int32_t size) override;
    AAX_Result GetParameterName(AAX_CParamID id, char* name, int32_t size) override;
    AAX_Result GetParameterValueString(AAX_CParamID id, char* text, int32_t size) override;
    AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) override;
    AAX_Result GetParameterType(AAX_CParamID id, AAX_EParameterType* type) override;
    AAX_Result GetParameterIsAutomatable(AAX_CParamID id, bool* automatable) override;
    AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) override;
    AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) override;
    // The value is asked of the host (or stored when there is no automation delegate).
    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
    // Stores the value and marks the parameter's packet changed.
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override;

    AAX_Result GenerateCoefficients() override;
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) override;

    // One chunk: the controls chunk.
    AAX_Result GetNumberOfChunks(int32_t* count) override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) override;
    AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
    // Compares the controls chunk with the current values; other chunks count as equal.
    AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) override;

protected:
    AAX_CEffectParameters() = default;
    ~AAX_CEffectParameters() override;

    // Main thread, from Initialize once the host's links are in place.
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }

    AAX_IController* Controller() const { return controller_; }
    AAX_IAutomationDelegate* AutomationDelegate() const { return automation_; }

    // Main thread: the controls chunk of the current values.
    void BuildControlsChunk(AAX_CChunkDataParser& parser) const;

    AAX_CParameterManager parameterManager_;
    AAX_CPacketDispatcher packetDispatcher_;

private:
    AAX_IController* controller_ = nullptr;
    AAX_IAutomationDelegate* automation_ = nullptr;
    int32_t controlsChunkSize_ = 0;  // as the last GetChunkSize reported it
};
