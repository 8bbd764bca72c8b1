// The per-instance object of ZarvoAax: owns the in-house VST 2 host with the hosted plug-in,
// presents each VST parameter as an AAX parameter and keeps both sides in step, renders each
// AAX block through the plug-in, and carries its state in two chunks.
#pragma once

#include <atomic>
#include <vector>

#include "aax/AaxStemLayout.h"
#include "aax/Vst2Host.h"
#include "platform/aax/AAX_CInstrumentParameters.h"

class CAaxEditor;

constexpr AAX_CTypeID kPluginStateChunkID = AAX_FourCC('0', '0', '0', '1');
constexpr const char* kPluginStateChunkName = "0001";

class AaxAdapter_Parameters : public AAX_CInstrumentParameters, public IMainHost {
public:
    static constexpr int32_t kHostedBlockSize = 1024;
    static constexpr float kDefaultSampleRate = 44100.0f;
    // The marker and program number that follow the bank chunk in the state chunk.
    static constexpr int32_t kStateTrailerSize = 9;

    // Main thread: the create procedure registered with the effect.
    static AAX_IEffectParameters* Create();
    // Any thread: the object behind a parameters interface when it is one of ours, else null.
    static AaxAdapter_Parameters* fromEffectParameters(AAX_IEffectParameters* parameters);

    // Any thread.
    ACFRESULT QueryInterface(const acfIID& iid, void** out) override;

    // Main thread: a host edit; the value also goes to the plug-in at once.
    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
    // Main thread: the host's answer; stored, and passed to the plug-in when it differs.
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override;
    // Main thread: also applies display refreshes the plug-in asked for while rendering.
    AAX_Result GenerateCoefficients() override;

    // Main thread: 'elck', and '0001' when the plug-in keeps its state in chunks.
    AAX_Result GetNumberOfChunks(int32_t* count) override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) override;
    AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;

    // Audio thread.
    AAX_Result RenderAudio(AAX_SInstrumentRenderInfo* info) override;

    // Any thread but the audio thread: the plug-in changed a parameter; the host is told.
    void setParameterFromPlugin(int32_t index, float value);
    // IMainHost: automation from the plug-in's editor, display refreshes on the main thread.
    void automate(int32_t parameterIndex, float value) override;
    void refreshAll() override;

    // User-interface thread: what the editor reaches through this object.
    CVst2Host& host() { return host_; }
    CVst2Plugin* plugin() const { return plugin_; }
    void attachEditor(CAaxEditor* editor);
    void detachEditor(CAaxEditor* editor);

protected:
    AaxAdapter_Parameters();
    // Main thread: an open editor is closed first; the plug-in is closed and deleted.
    ~AaxAdapter_Parameters() override;

    // Main thread: loads and starts the plug-in and declares the parameters and packets.
    AAX_Result EffectInit() override;

private:
    // The VST index an identifier stands for when the plug-in has that parameter, else -1.
    int32_t vstIndexOf(AAX_CParamID id) const;
    AAX_CParamID canonicalId(AAX_CParamID id, int32_t index) const;
    AAX_Result updateGain(AAX_CPacket& packet);
    // The host learns every plug-in value its AAX parameter does not hold yet.
    void publishPluginValues();
    AAX_Result setStateChunk(const AAX_SPlugInChunk* chunk);
    AAX_Result setControlsChunk(const AAX_SPlugInChunk* chunk);
    // Events of one sample that the list of the sub-block ending there could not carry: they open
    // the next sub-block, late rather than lost. The first `sent` events stamped `stamp` went already.
    struct HeldEvents {
        int32_t stamp = -1;  // none held
        int32_t sent = 0;
    };
    // Answers how many of the frames it rendered: fewer where more events are due than one list carries.
    int32_t renderSubBlock(AAX_SInstrumentRenderInfo* info, const AAX_CMidiStream* midi, int32_t offset, int32_t frames,
                           int32_t blockFrames, int64_t position, double tempo, bool playing, HeldEvents& held);
    int32_t subBlockLength(const AAX_CMidiStream& midi, int32_t offset, int32_t frames, int32_t blockFrames,
                           const HeldEvents& held);
    int32_t collectEvents(const AAX_CMidiStream& midi, int32_t offset, int32_t end, int32_t blockFrames,
                          HeldEvents& held);

    CVst2Host host_;
    CVst2Plugin* plugin_ = nullptr;
    CAaxEditor* editor_ = nullptr;
    std::atomic<bool> ready_{true};
    float sampleRate_ = kDefaultSampleRate;
    int32_t latency_ = 0;
    // The AAX parameter of each VST index, in index order (owned by the parameter manager).
    std::vector<AAX_IParameter*> vstParameters_;

    // State chunks.
    uint32_t stateChunkSize_ = 0;     // as the last GetChunkSize('0001') reported it
    bool bankJustRestored_ = false;   // a following controls chunk must not undo the bank

    // Render scratch, sized in EffectInit and only read or rewritten while rendering.
    AaxStemLayout stems_{};
    VstMidiEvent events_[CVst2Plugin::kMaxEvents];
    int32_t eventsAt_[kHostedBlockSize];  // events due at each sample of a sub-block
    std::vector<float*> inputs_;
    std::vector<float*> outputs_;
    std::vector<float> silence_;  // inputs the host does not provide
    std::vector<float> discard_;  // outputs the host has no stem for
};
