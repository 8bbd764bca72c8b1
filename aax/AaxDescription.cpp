/*
 * Loads the hosted plug-in into a short-lived host and turns its answers into one effect
 * description: name, category, stems, MIDI and transport nodes. The two create procedures are
 * registered next to each other but know nothing of each other here; the editor finds its
 * parameters object later, in its Initialize. Descriptor steps keep running after a failure, and
 * the first failure decides both the answer and whether the effect joins the collection.
 */
#include "aax/AaxDescription.h"

#include "aax/AaxAdapterParameters.h"
#include "aax/AaxEditor.h"
#include "aax/AaxStemLayout.h"

#ifndef ZARVO_AAX_EFFECT_ID
#define ZARVO_AAX_EFFECT_ID "com.vardeko.zarvo"
#endif

namespace {

constexpr AAX_CTypeID kManufacturerId = AAX_FourCC('Q', '7', 'M', '0');
constexpr uint32_t kGlobalMidiEvents = 3;
// One bit for each channel: 15 is binary 1111, so bits 0 to 3 are set.
constexpr uint32_t kFirstFourChannels = 15;

// The step is an argument, so it has already run when this is called; only its result is dropped
// once an earlier one failed. Success, then error A, then error B leaves A.
void keepFirst(AAX_Result& result, AAX_Result step) {
    if (result == AAX_SUCCESS) result = step;
}

}  // namespace

AAX_Result GetEffectDescriptions(AAX_VCollection* collection) {
    if (!collection) return AAX_ERROR_NULL_OBJECT;
    AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
    if (!descriptor) return AAX_ERROR_NULL_OBJECT;

    // A fresh host without rate or block size: the plug-in is loaded, never started.
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(getHostedPluginPath());
    if (!plugin) return AAX_ERROR_NULL_OBJECT;

    AAX_Result result = AAX_SUCCESS;
    keepFirst(result, descriptor->AddName(plugin->getName()));
    keepFirst(result, descriptor->AddCategory(plugin->isSynth() ? AAX_ePlugInCategory_SWGenerators : AAX_ePlugInCategory_Effect));

    // EffectInit makes its layout from the same pins with the same call, so the channel counts
    // used for rendering agree with the formats declared here.
    const AaxStemLayout stems = makeStemLayout(plugin->getInputPins(), plugin->getOutputPins());
    AAX_SInstrumentSetupInfo setup;
    setup.mNeedsGlobalMIDI = true;
    setup.mGlobalMIDINodeName = "GlobalMIDI";
    setup.mGlobalMIDIEventMask = kGlobalMidiEvents;
    setup.mNeedsInputMIDI = plugin->wantsMidi();
    setup.mInputMIDINodeName = plugin->getName();
    setup.mInputMIDIChannelMask = kFirstFourChannels;
    setup.mNumAdditionalInputMIDINodes = 0;
    setup.mNeedsTransport = true;
    setup.mTransportMIDINodeName = "Transport";
    setup.mNumMeters = 0;
    setup.mNumAuxOutputStems = stems.auxCount;
    for (int32_t i = 0; i < stems.auxCount; ++i) {
        setup.mAuxOutputStemNames[i] = stems.auxNames[i];
        setup.mAuxOutputStemFormats[i] = stems.auxFormats[i];
    }
    setup.mInputStemFormat = stems.inputFormat;
    setup.mOutputStemFormat = stems.outputFormat;
    setup.mCanBypass = true;
    setup.mManufacturerID = kManufacturerId;
    setup.mProductID = AAX_CTypeID(plugin->getUniqueId());
    setup.mPluginID = AAX_CTypeID(plugin->getUniqueId());
    keepFirst(result, AAX_CInstrumentParameters::StaticDescribe(descriptor, setup));

    keepFirst(result, descriptor->AddProcPtr(reinterpret_cast<void*>(&AaxAdapter_Parameters::Create),
                                             kAAX_ProcPtrID_Create_EffectParameters));
    keepFirst(result, descriptor->AddProcPtr(reinterpret_cast<void*>(&CAaxEditor::Create), kAAX_ProcPtrID_Create_EffectGUI));
    if (result == AAX_SUCCESS) result = collection->AddEffect(ZARVO_AAX_EFFECT_ID, descriptor);

    collection->SetManufacturerName(plugin->getVendor());
    collection->AddPackageName(plugin->getName());
    collection->SetPackageVersion(uint32_t(plugin->getVersion()));
    return result;  // the host deletes the plug-in (mains off, close); the library stays loaded
}
