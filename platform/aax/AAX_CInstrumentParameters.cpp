/*
 * Describes an instrument to the host as one algorithm component and routes the host's render
 * callback to the right object. StaticDescribe declares the context's fields by index, among them
 * a private block the size of one pointer. ResetFieldData writes the object's address into that
 * block, and StaticRenderAudio reads it back from each context to call RenderAudio. The pointer
 * type written and the type read must therefore stay the same.
 */
#include "platform/aax/AAX_CInstrumentParameters.h"

#include <cstring>

namespace {

// The first failure decides; later steps still run so the host hears the whole description.
void keepFirst(AAX_Result& result, AAX_Result step) {
    // Once a failure is stored, later ones are ignored: steps answering success, A, B leave A.
    if (result == AAX_SUCCESS) result = step;
}

}  // namespace

AAX_Result AAX_CInstrumentParameters::StaticDescribe(AAX_IEffectDescriptor* descriptor, const AAX_SInstrumentSetupInfo& setup) {
    if (!descriptor) return AAX_ERROR_NULL_OBJECT;
    AAX_IComponentDescriptor* component = descriptor->NewComponentDescriptor();
    if (!component) return AAX_ERROR_NULL_OBJECT;
    using Info = AAX_SInstrumentRenderInfo;
    AAX_Result result = AAX_SUCCESS;
    keepFirst(result, component->AddAudioIn(AAX_FIELD_INDEX(Info, mAudioInputs)));
    keepFirst(result, component->AddAudioOut(AAX_FIELD_INDEX(Info, mAudioOutputs)));
    keepFirst(result, component->AddAudioBufferLength(AAX_FIELD_INDEX(Info, mNumSamples)));
    if (setup.mNeedsInputMIDI)
        keepFirst(result, component->AddMIDINode(AAX_FIELD_INDEX(Info, mInputNode), AAX_eMIDINodeType_LocalInput,
                                                 setup.mInputMIDINodeName, setup.mInputMIDIChannelMask));
    if (setup.mNeedsGlobalMIDI)
        keepFirst(result, component->AddMIDINode(AAX_FIELD_INDEX(Info, mGlobalNode), AAX_eMIDINodeType_Global,
                                                 setup.mGlobalMIDINodeName, setup.mGlobalMIDIEventMask));
    if (setup.mNeedsTransport)
        keepFirst(result, component->AddMIDINode(AAX_FIELD_INDEX(Info, mTransportNode), AAX_eMIDINodeType_Transport,
                                                 setup.mTransportMIDINodeName, 0));
    // The block holds a pointer to the object, not the object itself. With 8-byte pointers the
    // field sits at offset 48, so its index is 48 / 8 = 6.
    keepFirst(result, component->AddPrivateData(kPrivateDataField, int32_t(sizeof(AAX_CInstrumentParameters*)), 0));
    // Keeps the loop below inside the setup's fixed arrays: -3 becomes 0 and 40 becomes 32.
    const int32_t auxStems = setup.mNumAuxOutputStems < 0 ? 0
                             : setup.mNumAuxOutputStems > AAX_SInstrumentSetupInfo::kMaxAuxOutputStems
                                 ? AAX_SInstrumentSetupInfo::kMaxAuxOutputStems
                                 : setup.mNumAuxOutputStems;
    for (int32_t i = 0; i < auxStems; ++i)
        keepFirst(result, component->AddAuxOutputStem(0, setup.mAuxOutputStemFormats[i],
                                                      setup.mAuxOutputStemNames[i] ? setup.mAuxOutputStemNames[i] : ""));

    AAX_IPropertyMap* properties = component->NewPropertyMap();
    if (!properties) return AAX_ERROR_NULL_OBJECT;
    keepFirst(result, properties->AddProperty(AAX_eProperty_InputStemFormat, int32_t(setup.mInputStemFormat)));
    keepFirst(result, properties->AddProperty(AAX_eProperty_OutputStemFormat, int32_t(setup.mOutputStemFormat)));
    keepFirst(result, properties->AddProperty(AAX_eProperty_CanBypass, setup.mCanBypass ? 1 : 0));
    keepFirst(result, properties->AddProperty(AAX_eProperty_ManufacturerID, int32_t(setup.mManufacturerID)));
    keepFirst(result, properties->AddProperty(AAX_eProperty_ProductID, int32_t(setup.mProductID)));
    keepFirst(result, properties->AddProperty(AAX_eProperty_PlugInID_Native, int32_t(setup.mPluginID)));
    keepFirst(result, component->AddProcessProc_Native(&StaticRenderAudio, properties));
    keepFirst(result, descriptor->AddComponent(component));
    return result;
}

void AAX_CInstrumentParameters::StaticRenderAudio(void* const instancesBegin[], const void* instancesEnd) {
    // The end pointer is one past the last context, so an empty range renders nothing.
    for (void* const* instance = instancesBegin; instance < static_cast<void* const*>(instancesEnd); ++instance) {
        auto* info = static_cast<AAX_SInstrumentRenderInfo*>(*instance);
        // Two levels are checked: the context may have no private block, and the block may still
        // hold null before ResetFieldData has filled it. Such an instance is skipped and the
        // others still render.
        if (info && info->mPrivateData && *info->mPrivateData) (*info->mPrivateData)->RenderAudio(info);
    }
}

AAX_Result AAX_CInstrumentParameters::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) {
    if (field != kPrivateDataField) return AAX_CEffectParameters::ResetFieldData(field, data, size);
    if (!data || size < sizeof(AAX_CInstrumentParameters*)) return AAX_ERROR_NULL_OBJECT;
    // Copying from a variable of exactly this type gives the bytes that StaticRenderAudio reads
    // back as an AAX_CInstrumentParameters pointer. The object must outlive every render call that
    // uses the block.
    AAX_CInstrumentParameters* self = this;
    std::memcpy(data, &self, sizeof(self));
    return AAX_SUCCESS;
}
