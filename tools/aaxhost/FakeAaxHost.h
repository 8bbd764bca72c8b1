// A fake AAX host: loads an AAX bundle as a library and drives it only through its ACF exports
// and the interfaces of platform/aax, as a host would. It records what the plug-in describes,
// creates instances from the registered procedures, lays out render contexts from the fields
// the description declared, answers automation through a queue, and offers view containers.
// Everything runs on the calling thread unless a test moves rendering to another one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/aax/AAX_Exports.h"
#include "platform/aax/AAX_IController.h"
#include "platform/aax/AAX_IDescription.h"
#include "platform/aax/AAX_IEffectGUI.h"
#include "platform/aax/AAX_IEffectParameters.h"
#include "platform/aax/AAX_IHostServices.h"
#include "platform/aax/AAX_IMIDINode.h"
#include "platform/aax/AAX_IViewContainer.h"

namespace fakeaax {

// The bundle this build made (Contents/<x86_64-linux or x64>/ZarvoAax.aaxplugin, Contents/Resources/Zarvo).
std::string builtBundlePath();
// The adapter library inside a bundle.
std::string adapterPath(const std::string& bundle);

// Host objects live as long as their owner; references are counted only to check the plug-in.
class HostObject {
public:
    int32_t references() const { return references_.load(); }

protected:
    uint32_t addReference() { return uint32_t(references_.fetch_add(1) + 1); }
    uint32_t dropReference() { return uint32_t(references_.fetch_sub(1) - 1); }

private:
    std::atomic<int32_t> references_{0};
};

#define FAKEAAX_UNKNOWN                                                     \
    ACFRESULT QueryInterface(const acfIID& iid, void** out) override;      \
    uint32_t AddRef() override { return addReference(); }                  \
    uint32_t Release() override { return dropReference(); }

// --- description -------------------------------------------------------------------------

struct MidiNodeRecord {
    AAX_CFieldIndex field;
    AAX_EMIDINodeType type;
    std::string name;
    uint32_t mask;
};

struct AuxStemRecord {
    uint32_t format;
    std::string name;
};

class FakePropertyMap final : public AAX_IPropertyMap {
public:
    AAX_Result AddProperty(AAX_EProperty property, int32_t value) override;
    std::vector<std::pair<int32_t, int32_t>> properties;  // in the order added
    bool has(int32_t property) const;
    int32_t get(int32_t property) const;
};

class FakeComponent final : public AAX_IComponentDescriptor {
public:
    AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
    AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
    AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name, uint32_t mask) override;
    AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, uint32_t options) override;
    AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, uint32_t stemFormat, const char* name) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) override;

    AAX_CFieldIndex audioIn = -1, audioOut = -1, bufferLength = -1, privateData = -1;
    int32_t privateDataSize = 0;
    std::vector<MidiNodeRecord> midiNodes;
    std::vector<AuxStemRecord> auxStems;
    AAX_CProcessProc process = nullptr;
    FakePropertyMap* processProperties = nullptr;
    std::vector<std::unique_ptr<FakePropertyMap>> maps;

    const MidiNodeRecord* node(AAX_EMIDINodeType type) const;
    int32_t inputChannels() const;
    int32_t outputChannels() const;  // the output stem's and every aux stem's
};

class FakeEffectDescriptor final : public AAX_IEffectDescriptor {
public:
    AAX_IComponentDescriptor* NewComponentDescriptor() override;
    AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
    AAX_Result AddName(const char* name) override;
    AAX_Result AddCategory(uint32_t category) override;
    AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) override;

    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::map<AAX_CProcPtrID, void*> procs;
    std::vector<std::unique_ptr<FakeComponent>> made;
    std::vector<FakeComponent*> components;  // added
    // Failures tests inject.
    AAX_Result addNameResult = AAX_SUCCESS;
    AAX_Result addCategoryResult = AAX_SUCCESS;
    bool throwInAddName = false;

    FakeComponent* component() const { return components.empty() ? nullptr : components.front(); }
};

class FakePluginDefinition final : public IACFPluginDefinition, public HostObject {
public:
    FAKEAAX_UNKNOWN
};

class FakeCollection final : public AAX_ICollection, public HostObject {
public:
    FAKEAAX_UNKNOWN
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(uint32_t version) override;

    std::vector<std::unique_ptr<FakeEffectDescriptor>> descriptors;
    std::vector<std::pair<std::string, FakeEffectDescriptor*>> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;
    bool packageVersionSet = false;
    FakePluginDefinition definition;
    bool offerCollection = true;  // false: the host object answers no collection interface
    std::function<void(FakeEffectDescriptor&)> prepareDescriptor;  // runs on each new descriptor

    FakeEffectDescriptor* descriptor() const { return descriptors.empty() ? nullptr : descriptors.front().get(); }
    FakeEffectDescriptor* effect() const { return effects.empty() ? nullptr : effects.front().second; }
};

class FakeHostServices final : public AAX_IHostServices, public HostObject {
public:
    FAKEAAX_UNKNOWN
    AAX_Result Trace(int32_t priority, const char* message) override;
    std::vector<std::string> traces;
};

// The process-wide host object handed to the ACF exports.
class FakeHostObject final : public IACFUnknown, public HostObject {
public:
    FAKEAAX_UNKNOWN
    FakeHostServices services;
};

// --- the bundle --------------------------------------------------------------------------

class AaxModule {
public:
    explicit AaxModule(const std::string& bundle);
    ~AaxModule();  // the module stays loaded, as hosts keep plug-in modules
    AaxModule(const AaxModule&) = delete;
    AaxModule& operator=(const AaxModule&) = delete;

    bool loaded() const { return handle_ != nullptr && missing_.empty(); }
    const std::string& error() const { return error_; }
    // Names of the ACF exports the module lacks.
    const std::vector<std::string>& missingExports() const { return missing_; }

    ACFRESULT startup(IACFUnknown* host);
    ACFRESULT shutdown(IACFUnknown* host);
    ACFRESULT canUnloadNow(IACFUnknown* host);
    ACFRESULT sdkVersion(uint64_t* version);
    ACFRESULT registerPlugin(IACFUnknown* host, IACFPluginDefinition** definition);
    ACFRESULT registerComponent(IACFUnknown* host, uint32_t index, IACFUnknown** component);
    ACFRESULT getClassFactory(IACFUnknown* host, void** factory);

private:
    void* handle_ = nullptr;
    std::string error_;
    std::vector<std::string> missing_;
    ACFRegisterPluginFn registerPlugin_ = nullptr;
    ACFRegisterComponentFn registerComponent_ = nullptr;
    ACFGetClassFactoryFn getClassFactory_ = nullptr;
    ACFCanUnloadNowFn canUnloadNow_ = nullptr;
    ACFStartupFn startup_ = nullptr;
    ACFShutdownFn shutdown_ = nullptr;
    ACFGetSDKVersionFn sdkVersion_ = nullptr;
};

// --- instances ---------------------------------------------------------------------------

struct PostedPacket {
    AAX_CFieldIndex port;
    std::vector<uint8_t> data;
};

struct AutomationRequest {
    std::string id;
    double value;
};

// The host's side of one instance: controller and automation delegate in one object.
class FakeController final : public AAX_IController, public AAX_IAutomationDelegate, public HostObject {
public:
    ACFRESULT QueryInterface(const acfIID& iid, void** out) override;
    uint32_t AddRef() override { return addReference(); }
    uint32_t Release() override { return dropReference(); }

    AAX_Result GetSampleRate(float* sampleRate) override;
    AAX_Result SetSignalLatency(int32_t samples) override;
    AAX_Result GetSignalLatency(int32_t* samples) override;
    AAX_Result PostPacket(AAX_CFieldIndex port, const void* data, uint32_t size) override;
    IACFUnknown* GetEffectParameters() override { return parameters; }

    AAX_Result RegisterParameter(AAX_CParamID id) override;
    AAX_Result UnregisterParameter(AAX_CParamID id) override;
    AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) override;
    AAX_Result PostCurrentValue(AAX_CParamID id, double normalizedValue) override;
    AAX_Result PostTouchRequest(AAX_CParamID id) override;
    AAX_Result PostReleaseRequest(AAX_CParamID id) override;

    // Answers every queued request with UpdateParameterNormalizedValue, quantised to
    // quantiseSteps when that is above 1; answers arriving meanwhile are answered too.
    int pump();

    float sampleRate = 48000.0f;
    int32_t latencyCalls = 0;
    int32_t latency = 0;
    bool offerAutomation = true;  // false: the instance gets no automation delegate
    int32_t quantiseSteps = 0;
    IACFUnknown* parameters = nullptr;  // the instance's parameters object

    mutable std::mutex mutex;  // the plug-in's editor automates from the user-interface thread
    std::vector<PostedPacket> packets;
    std::vector<AutomationRequest> requests;  // waiting for pump()
    std::vector<AutomationRequest> answered;
    std::vector<std::string> gestures;        // "touch 00012", "release 00012"
    std::vector<std::string> registered;
    int32_t unregistered = 0;
};

class FakeTransport final : public AAX_ITransport {
public:
    AAX_Result GetCurrentTempo(double* bpm) const override;
    AAX_Result IsTransportPlaying(bool* playing) const override;
    AAX_Result GetCurrentNativeSampleLocation(int64_t* location) const override;
    double tempo = 120.0;
    bool playing = true;
    int64_t position = 0;
};

class FakeMidiNode final : public AAX_IMIDINode {
public:
    AAX_CMidiStream* GetNodeBuffer() override;
    AAX_ITransport* GetTransport() override { return transport; }
    std::vector<AAX_CMidiPacket> packets;
    AAX_ITransport* transport = nullptr;

private:
    AAX_CMidiStream stream_{};
};

class FakeViewContainer final : public AAX_IViewContainer, public HostObject {
public:
    FAKEAAX_UNKNOWN
    AAX_EViewContainer_Type GetType() override;
    void* GetPtr() override { return window; }
    AAX_Result SetViewSize(AAX_Point& size) override;
    AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) override;
    AAX_Result HandleParameterMouseDrag(AAX_CParamID id, uint32_t modifiers) override;
    AAX_Result HandleParameterMouseUp(AAX_CParamID id, uint32_t modifiers) override;

    void* window = nullptr;  // an X11 Window id or an HWND, or null when headless
    std::mutex mutex;
    std::vector<std::string> events;  // "down 00012 4", "drag ...", "up ..."
};

// A packet of the given bytes at a sample offset.
AAX_CMidiPacket midiPacket(uint32_t timestamp, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0, uint32_t length = 3);

// A chunk as the host stores it: the record's header and its data in one buffer.
struct ChunkBuffer {
    std::vector<char> bytes;
    AAX_SPlugInChunk* get() { return reinterpret_cast<AAX_SPlugInChunk*>(bytes.data()); }
    const AAX_SPlugInChunk* get() const { return reinterpret_cast<const AAX_SPlugInChunk*>(bytes.data()); }
    const char* data() const { return get()->fData; }
    int32_t size() const { return get()->fSize; }
};
// Any bytes as a chunk of the given ID (fSize = size).
ChunkBuffer makeChunk(AAX_CTypeID id, const void* data, int32_t size);

// One instance of a described effect, as the host makes, renders, saves and shows it.
class AaxInstance {
public:
    // Makes the parameters object through the effect's procedure, initialises it with its
    // controller and fills the private data of its render context.
    explicit AaxInstance(const FakeEffectDescriptor& effect, float sampleRate = 48000.0f, bool automation = true);
    // Releases the GUI object, then the parameters object (those still alive).
    ~AaxInstance();
    AaxInstance(const AaxInstance&) = delete;
    AaxInstance& operator=(const AaxInstance&) = delete;

    AAX_IEffectParameters* parameters() const { return parameters_; }
    AAX_Result initResult() const { return initResult_; }
    const FakeComponent& component() const { return *component_; }

    // Renders one block of frames on the calling thread; the last block's outputs stay in
    // outputs (channel by channel). Packets go to the input MIDI node.
    void render(int32_t frames, const std::vector<AAX_CMidiPacket>& midi = {});
    // render() in two steps: the host's own preparation, then only the plug-in's render call.
    void prepare(int32_t frames, const std::vector<AAX_CMidiPacket>& midi = {});
    void process();
    // Calls the render callback with a context whose sample count is null, or with no outputs.
    void renderDegenerate(bool noSampleCount, bool noOutputs);
    std::vector<std::vector<float>> outputs;
    std::vector<std::vector<float>> inputs;

    // The parameter's normalised value as the instance reports it (NaN when it answers an error).
    double value(const char* id) const;
    // GenerateCoefficients, as the host's main thread does between blocks.
    AAX_Result idle();

    // GetChunkSize then GetChunk into a buffer of that size.
    AAX_Result getChunk(AAX_CTypeID id, ChunkBuffer& chunk);
    AAX_Result setChunk(AAX_CTypeID id, const ChunkBuffer& chunk);

    // The GUI object through the effect's procedure, initialised with this instance's controller.
    AAX_IEffectGUI* createGui();
    AAX_IEffectGUI* gui() const { return gui_; }
    void releaseGui();
    // Destroys the parameters object now; a GUI object may stay behind.
    void releaseParameters();

    FakeController controller;
    FakeTransport transport;
    FakeMidiNode inputNode;
    FakeMidiNode globalNode;
    FakeMidiNode transportNode;

private:
    void layoutContext(int32_t frames);

    const FakeComponent* component_ = nullptr;
    AAX_CreateEffectGUIProc createGui_ = nullptr;
    AAX_IEffectParameters* parameters_ = nullptr;
    AAX_IEffectGUI* gui_ = nullptr;
    AAX_Result initResult_ = AAX_ERROR_NULL_OBJECT;
    std::vector<void*> context_;
    std::vector<uint8_t> privateData_;
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;
    int32_t frames_ = 0;
};

// Registers the bundle's effect into collection after Startup; answers ACFRegisterPlugin's result.
ACFRESULT describe(AaxModule& module, FakeHostObject& host, FakeCollection& collection);

}  // namespace fakeaax
