// The parameters object of an instrument: a static description made from one setup record,
// and a render callback that finds each instance's object in its context's private data.
#pragma once

#include <cstddef>

#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_IDescription.h"
#include "platform/aax/AAX_IMIDINode.h"

class AAX_CInstrumentParameters;

// What an instrument asks of the host's algorithm component.
struct AAX_SInstrumentSetupInfo {
    static constexpr int32_t kMaxAuxOutputStems = 32;

    bool mNeedsGlobalMIDI = false;
    const char* mGlobalMIDINodeName = "GlobalMIDI";
    uint32_t mGlobalMIDIEventMask = 0;
    bool mNeedsInputMIDI = false;
    const char* mInputMIDINodeName = "InputMIDI";
    uint32_t mInputMIDIChannelMask = 0;
    int32_t mNumAdditionalInputMIDINodes = 0;  // none are offered here
    bool mNeedsTransport = false;
    const char* mTransportMIDINodeName = "Transport";
    int32_t mNumMeters = 0;                    // none are offered here
    int32_t mNumAuxOutputStems = 0;            // at most kMaxAuxOutputStems
    const char* mAuxOutputStemNames[kMaxAuxOutputStems] = {};
    uint32_t mAuxOutputStemFormats[kMaxAuxOutputStems] = {};
    uint32_t mInputStemFormat = AAX_eStemFormat_None;
    uint32_t mOutputStemFormat = AAX_eStemFormat_None;
    bool mCanBypass = false;
    AAX_CTypeID mManufacturerID = 0;
    AAX_CTypeID mProductID = 0;
    AAX_CTypeID mPluginID = 0;
};

// The render context of one instance; the host fills the fields the description declared.
// Outputs are the main stem's channels, then each aux stem's.
struct AAX_SInstrumentRenderInfo {
    float** mAudioInputs;
    float** mAudioOutputs;
    int32_t* mNumSamples;
    AAX_IMIDINode* mInputNode;      // null when no input MIDI node was declared
    AAX_IMIDINode* mGlobalNode;
    AAX_IMIDINode* mTransportNode;
    AAX_CInstrumentParameters** mPrivateData;  // the host's private block, filled by ResetFieldData
};

#define AAX_FIELD_INDEX(type, member) AAX_CFieldIndex(offsetof(type, member) / sizeof(void*))

class AAX_CInstrumentParameters : public AAX_CEffectParameters {
public:
    static constexpr AAX_CFieldIndex kPrivateDataField = AAX_FIELD_INDEX(AAX_SInstrumentRenderInfo, mPrivateData);

    // Main thread: declares the component (fields, MIDI nodes, stems, properties, render callback)
    // and adds it to the descriptor; answers the first failure.
    static AAX_Result StaticDescribe(AAX_IEffectDescriptor* descriptor, const AAX_SInstrumentSetupInfo& setup);
    // Audio thread: the registered render callback.
    static void StaticRenderAudio(void* const instancesBegin[], const void* instancesEnd);

    // Main thread: the private-data field receives this object.
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) override;

    // Audio thread: one block of one instance.
    virtual AAX_Result RenderAudio(AAX_SInstrumentRenderInfo* info) = 0;

protected:
    AAX_CInstrumentParameters() = default;
    ~AAX_CInstrumentParameters() override = default;
};
