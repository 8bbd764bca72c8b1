#include "aax/AaxAdapterParameters.h"

#include <cmath>
#include <cstring>

#include "aax/AaxEditor.h"
#include "aax/AaxParameterIds.h"
#include "platform/aax/AAX_CParameter.h"

namespace {

// Hosts and foreign plug-ins may hand over anything; a parameter value is 0 to 1.
float clampValue(double value) { return float(AAX_ClampNormalized(value)); }

}  // namespace

// Answered only by this module's parameters objects, so the editor knows its own instance.
static constexpr acfIID IID_AaxAdapterParameters = {0xad23e3de, 0xfaff, 0x4662, {0x8c, 0x82, 0x22, 0xd0, 0x57, 0xd3, 0x7d, 0x77}};

AAX_IEffectParameters* AaxAdapter_Parameters::Create() { return new AaxAdapter_Parameters(); }

AaxAdapter_Parameters::AaxAdapter_Parameters() {
    std::memset(events_, 0, sizeof(events_));
}

AaxAdapter_Parameters::~AaxAdapter_Parameters() {
    // The editor may outlive this object: it loses its way to the host and the plug-in, and a
    // view it still shows is closed while the plug-in exists.
    if (editor_) editor_->parametersGone();
    editor_ = nullptr;
    host_.setEditHost(nullptr);
    host_.setMainHost(nullptr);
    // The host's destruction closes and deletes the plug-in; the library stays loaded.
}

ACFRESULT AaxAdapter_Parameters::QueryInterface(const acfIID& iid, void** out) {
    if (out && iid == IID_AaxAdapterParameters) {
        *out = this;
        AddRef();
        return ACF_OK;
    }
    return AAX_CInstrumentParameters::QueryInterface(iid, out);
}

AaxAdapter_Parameters* AaxAdapter_Parameters::fromEffectParameters(AAX_IEffectParameters* parameters) {
    if (!parameters) return nullptr;
    void* found = nullptr;
    if (parameters->QueryInterface(IID_AaxAdapterParameters, &found) != ACF_OK || !found) return nullptr;
    auto* self = static_cast<AaxAdapter_Parameters*>(found);
    self->Release();
    return self;
}

AAX_Result AaxAdapter_Parameters::EffectInit() {
    ready_ = false;
    float rate = 0.0f;
    if (AAX_IController* controller = Controller()) controller->GetSampleRate(&rate);
    // A host that gives no usable rate still gets a working instrument.
    sampleRate_ = std::isfinite(rate) && rate > 0.0f ? rate : kDefaultSampleRate;

    host_.setBlockSize(kHostedBlockSize);
    host_.setSampleRate(sampleRate_);
    host_.getTimeInfo().sampleRate = sampleRate_;
    host_.setMainHost(this);
    // A repeated initialisation keeps the plug-in it has.
    if (!plugin_) plugin_ = host_.loadPlugin(getHostedPluginPath());

    if (plugin_) {
        latency_ = plugin_->getInitialDelay();
        if (latency_ > 0 && Controller()) Controller()->SetSignalLatency(latency_);
        const int32_t count = plugin_->getParameterCount();
        vstParameters_.assign(size_t(count > 0 ? count : 0), nullptr);
        for (int32_t i = 0; i < count; ++i) {
            const AaxParameterId id = makeParameterId(i);
            const float value = clampValue(plugin_->getParameter(i));
            parameterManager_.AddParameter(std::make_unique<AAX_CParameter<float>>(
                id.text, plugin_->getParameterName(i), value, AAX_CLinearTaperDelegate<float, 0>(0.0f, 1.0f),
                AAX_CNumberDisplayDelegate<float, 2, 0>(), true));
            vstParameters_[size_t(i)] = parameterManager_.GetParameterByID(id.text);
        }

        stems_ = makeStemLayout(plugin_->getInputPins(), plugin_->getOutputPins());
        int32_t inputs = 0, outputs = 0;
        plugin_->getChannelCounts(inputs, outputs);
        inputs_.assign(size_t(inputs > 0 ? inputs : 1), nullptr);
        outputs_.assign(size_t(outputs), nullptr);
        silence_.assign(size_t(kHostedBlockSize), 0.0f);
        discard_.assign(size_t(kHostedBlockSize), 0.0f);
    }

    auto bypass = std::make_unique<AAX_CParameter<bool>>(kMasterBypassId, "Master Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                                         AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
    bypass->SetNumberOfSteps(2);
    bypass->SetType(AAX_eParameterType_Discrete);
    parameterManager_.AddParameter(std::move(bypass));
    auto gain = std::make_unique<AAX_CParameter<float>>(kGainId, "----", 1.0f, AAX_CLinearTaperDelegate<float, 0>(0.0f, 1.0f),
                                                        AAX_CNumberDisplayDelegate<float, 2, 0>(), false);
    gain->SetNumberOfSteps(55);
    parameterManager_.AddParameter(std::move(gain));

    packetDispatcher_.RegisterPacket(kMasterBypassId, 0);
    packetDispatcher_.RegisterPacket(kGainId, 1, [this](AAX_CPacket& packet) { return updateGain(packet); });

    ready_ = true;
    return AAX_SUCCESS;
}

int32_t AaxAdapter_Parameters::vstIndexOf(AAX_CParamID id) const {
    const int32_t index = parseParameterId(id);
    // Only indices the plug-in has reach it: some plug-ins do not check.
    if (index < 0 || !plugin_ || size_t(index) >= vstParameters_.size()) return -1;
    return index;
}

AAX_CParamID AaxAdapter_Parameters::canonicalId(AAX_CParamID id, int32_t index) const {
    // "7" and "00007" name the same parameter; the store is kept under the declared one.
    if (index >= 0 && vstParameters_[size_t(index)]) return vstParameters_[size_t(index)]->Identifier();
    return id;
}

AAX_Result AaxAdapter_Parameters::SetParameterNormalizedValue(AAX_CParamID id, double value) {
    bankJustRestored_ = false;
    const int32_t index = vstIndexOf(id);
    AAX_CInstrumentParameters::SetParameterNormalizedValue(canonicalId(id, index), value);
    if (index >= 0) plugin_->setParameter(index, clampValue(value));
    return AAX_SUCCESS;
}

AAX_Result AaxAdapter_Parameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) {
    // Stored as well, so the controls chunk, value queries and the gain refresh never see an
    // older value than the plug-in holds.
    const int32_t index = vstIndexOf(id);
    AAX_CInstrumentParameters::UpdateParameterNormalizedValue(canonicalId(id, index), value, source);
    if (index >= 0) plugin_->setParameter(index, clampValue(value));
    return AAX_SUCCESS;
}

AAX_Result AaxAdapter_Parameters::GenerateCoefficients() {
    host_.idle();
    return AAX_CInstrumentParameters::GenerateCoefficients();
}

void AaxAdapter_Parameters::setParameterFromPlugin(int32_t index, float value) {
    if (index < 0 || size_t(index) >= vstParameters_.size()) return;
    AAX_IParameter* parameter = vstParameters_[size_t(index)];
    if (!parameter) return;
    const float clamped = clampValue(value);
    // The plug-in holds the value already: the store follows at once, the host through its
    // automation (touch, post, release), and its answer finds the plug-in unchanged.
    parameter->UpdateNormalizedValue(clamped);
    parameter->SetNormalizedValue(clamped);
}

void AaxAdapter_Parameters::automate(int32_t parameterIndex, float value) { setParameterFromPlugin(parameterIndex, value); }

void AaxAdapter_Parameters::refreshAll() {
    if (!plugin_ || !ready_.load()) return;
    publishPluginValues();
}

void AaxAdapter_Parameters::publishPluginValues() {
    if (!plugin_) return;
    for (size_t i = 0; i < vstParameters_.size(); ++i) {
        AAX_IParameter* parameter = vstParameters_[i];
        if (!parameter) continue;
        const float value = clampValue(plugin_->getParameter(int32_t(i)));
        if (float(parameter->GetNormalizedValue()) != value) setParameterFromPlugin(int32_t(i), value);
    }
}

AAX_Result AaxAdapter_Parameters::updateGain(AAX_CPacket& packet) {
    float value = 0.0f;
    if (AAX_IParameter* gain = parameterManager_.GetParameterByID(kGainId); gain && gain->GetValueAsFloat(&value))
        packet.Set<float>(value);
    if (!plugin_) return AAX_SUCCESS;
    for (size_t i = 0; i < vstParameters_.size(); ++i) {
        float stored = 0.0f;
        if (vstParameters_[i] && vstParameters_[i]->GetValueAsFloat(&stored)) plugin_->setParameter(int32_t(i), stored);
    }
    return AAX_SUCCESS;
}

void AaxAdapter_Parameters::attachEditor(CAaxEditor* editor) {
    if (editor_ && editor_ != editor) editor_->parametersGone();
    editor_ = editor;
}

void AaxAdapter_Parameters::detachEditor(CAaxEditor* editor) {
    if (editor_ == editor) editor_ = nullptr;
}
