/*
 * Plays the part of an AAX host, so that the built adapter can be loaded, described and run
 * without one. AaxModule loads the adapter and calls its exported functions; describe hands it a
 * FakeCollection, in which the plug-in's descriptors, components and property maps are recorded as
 * they are filled in. AaxInstance then works from that record: it finds the create functions by
 * id, makes the parameters and the GUI, and lays out the block of pointers that the process
 * function reads by field index. Parameter changes asked of FakeController wait in a queue until
 * pump delivers them. Lists that plug-in threads may add to are guarded by a mutex.
 */
#include "FakeAaxHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "aax/SharedLibrary.h"

namespace fakeaax {

std::string builtBundlePath() { return ZARVO_AAX_BUNDLE; }

// The folder macro has to be a string literal, because the compiler joins it with the literals on
// either side.
std::string adapterPath(const std::string& bundle) { return bundle + "/Contents/" ZARVO_AAX_MODULE_FOLDER "/ZarvoAax.aaxplugin"; }

namespace {

// Completes a successful QueryInterface. The reference added here belongs to the caller, who must
// release it. The pointer is stored as void*, which cannot be adjusted later, so a class with
// several bases must be cast to the wanted interface before it is passed in.
template <typename Interface>
ACFRESULT answer(Interface* self, void** out) {
    *out = self;
    self->AddRef();
    return ACF_OK;
}

}  // namespace

// --- description -------------------------------------------------------------------------

AAX_Result FakePropertyMap::AddProperty(AAX_EProperty property, int32_t value) {
    // Nothing is replaced: a property added twice stays in the list twice, and has and get stop at
    // the first. After adding 1 and then 2 for the same property, get returns 1.
    properties.emplace_back(int32_t(property), value);
    return AAX_SUCCESS;
}

bool FakePropertyMap::has(int32_t property) const {
    for (const auto& [p, v] : properties)
        if (p == property) return true;
    return false;
}

int32_t FakePropertyMap::get(int32_t property) const {
    for (const auto& [p, v] : properties)
        if (p == property) return v;
    // A missing property reads as 0, just like one stored as 0; has tells them apart.
    return 0;
}

// The index is the plug-in's choice of slot in its context block. layoutContext later puts the
// input pointers into that slot; the output, length and private data fields work the same way.
AAX_Result FakeComponent::AddAudioIn(AAX_CFieldIndex field) {
    audioIn = field;
    return AAX_SUCCESS;
}

AAX_Result FakeComponent::AddAudioOut(AAX_CFieldIndex field) {
    audioOut = field;
    return AAX_SUCCESS;
}

AAX_Result FakeComponent::AddAudioBufferLength(AAX_CFieldIndex field) {
    bufferLength = field;
    return AAX_SUCCESS;
}

AAX_Result FakeComponent::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name, uint32_t mask) {
    midiNodes.push_back(MidiNodeRecord{field, type, name ? name : "", mask});
    return AAX_SUCCESS;
}

// The size is what AaxInstance allocates, zeroed, before it asks the plug-in to fill the data.
AAX_Result FakeComponent::AddPrivateData(AAX_CFieldIndex field, int32_t size, uint32_t) {
    privateData = field;
    privateDataSize = size;
    return AAX_SUCCESS;
}

// The field index is not kept. The stem matters by its format, whose channels outputChannels adds
// after those of the main output.
AAX_Result FakeComponent::AddAuxOutputStem(AAX_CFieldIndex, uint32_t stemFormat, const char* name) {
    auxStems.push_back(AuxStemRecord{stemFormat, name ? name : ""});
    return AAX_SUCCESS;
}

// The component owns the map and the plug-in only borrows it. Each map is its own heap object, so
// earlier pointers stay good when the list grows.
AAX_IPropertyMap* FakeComponent::NewPropertyMap() {
    maps.push_back(std::make_unique<FakePropertyMap>());
    return maps.back().get();
}

AAX_Result FakeComponent::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) {
    process = proc;
    // The cast is unchecked, so the map must be one that NewPropertyMap handed out. A null map is
    // kept as null and makes the main stems count as no channels.
    processProperties = static_cast<FakePropertyMap*>(properties);
    return AAX_SUCCESS;
}

// Finds the first node of the type, or null. The pointer leads into the list, so it is good only
// until another node is added.
const MidiNodeRecord* FakeComponent::node(AAX_EMIDINodeType type) const {
    for (const MidiNodeRecord& record : midiNodes)
        if (record.type == type) return &record;
    return nullptr;
}

int32_t FakeComponent::inputChannels() const {
    return processProperties ? AAX_StemChannelCount(uint32_t(processProperties->get(AAX_eProperty_InputStemFormat))) : 0;
}

// Main and auxiliary channels share one output array. A main stem of 2 channels with two auxiliary
// stems of 1 channel each gives 2 + 1 + 1 = 4 buffers.
int32_t FakeComponent::outputChannels() const {
    int32_t channels = processProperties ? AAX_StemChannelCount(uint32_t(processProperties->get(AAX_eProperty_OutputStemFormat))) : 0;
    for (const AuxStemRecord& stem : auxStems) channels += AAX_StemChannelCount(stem.format);
    return channels;
}

AAX_IComponentDescriptor* FakeEffectDescriptor::NewComponentDescriptor() {
    // Ownership and registration are kept apart: made holds each component handed out, while
    // components lists those the plug-in went on to add.
    made.push_back(std::make_unique<FakeComponent>());
    return made.back().get();
}

AAX_Result FakeEffectDescriptor::AddComponent(AAX_IComponentDescriptor* component) {
    components.push_back(static_cast<FakeComponent*>(component));
    return AAX_SUCCESS;
}

AAX_Result FakeEffectDescriptor::AddName(const char* name) {
    // Lets a test see what the plug-in does when the host throws in the middle of its description.
    // Nothing is recorded in that case.
    if (throwInAddName) throw std::runtime_error("the host failed");
    names.push_back(name ? name : "");
    // The name is recorded even when a test has set this result to an error, so the attempt can
    // still be seen. AddCategory does the same.
    return addNameResult;
}

AAX_Result FakeEffectDescriptor::AddCategory(uint32_t category) {
    categories.push_back(category);
    return addCategoryResult;
}

// A second pointer under the same id replaces the first. AaxInstance looks up the create functions
// here.
AAX_Result FakeEffectDescriptor::AddProcPtr(void* proc, AAX_CProcPtrID id) {
    procs[id] = proc;
    return AAX_SUCCESS;
}

ACFRESULT FakePluginDefinition::QueryInterface(const acfIID& iid, void** out) {
    // With no place to write the answer, the call fails before it touches anything; the other
    // QueryInterface methods here begin the same way.
    if (!out) return ACF_E_NOINTERFACE;
    if (iid == IID_IACFUnknown || iid == IID_IACFPluginDefinition) return answer(this, out);
    *out = nullptr;
    return ACF_E_NOINTERFACE;
}

// One query can lead to two objects: the collection itself or its definition member, each counting
// its own references. With offerCollection off, the plug-in meets a host that lacks the collection
// interface.
ACFRESULT FakeCollection::QueryInterface(const acfIID& iid, void** out) {
    if (!out) return ACF_E_NOINTERFACE;
    *out = nullptr;
    if (iid == IID_IACFUnknown) return answer(static_cast<AAX_ICollection*>(this), out);
    if (iid == IID_AAX_ICollection && offerCollection) return answer(static_cast<AAX_ICollection*>(this), out);
    if (iid == IID_IACFPluginDefinition) return answer(&definition, out);
    return ACF_E_NOINTERFACE;
}

AAX_IEffectDescriptor* FakeCollection::NewDescriptor() {
    descriptors.push_back(std::make_unique<FakeEffectDescriptor>());
    // The hook runs before the plug-in sees the descriptor, so a test can arrange failures such as
    // throwInAddName or addNameResult in time.
    if (prepareDescriptor) prepareDescriptor(*descriptors.back());
    return descriptors.back().get();
}

AAX_Result FakeCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) {
    // Only a borrowed pointer is stored with the id; the descriptors list keeps the object alive.
    effects.emplace_back(effectID ? effectID : "", static_cast<FakeEffectDescriptor*>(descriptor));
    return AAX_SUCCESS;
}

AAX_Result FakeCollection::SetManufacturerName(const char* name) {
    manufacturer = name ? name : "";
    return AAX_SUCCESS;
}

AAX_Result FakeCollection::AddPackageName(const char* name) {
    packageNames.push_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result FakeCollection::SetPackageVersion(uint32_t version) {
    packageVersion = version;
    // Tells a version set to 0 from one that was never set.
    packageVersionSet = true;
    return AAX_SUCCESS;
}

ACFRESULT FakeHostServices::QueryInterface(const acfIID& iid, void** out) {
    if (!out) return ACF_E_NOINTERFACE;
    if (iid == IID_IACFUnknown || iid == IID_AAX_IHostServices) return answer(this, out);
    *out = nullptr;
    return ACF_E_NOINTERFACE;
}

AAX_Result FakeHostServices::Trace(int32_t, const char* message) {
    traces.push_back(message ? message : "");
    return AAX_SUCCESS;
}

ACFRESULT FakeHostObject::QueryInterface(const acfIID& iid, void** out) {
    if (!out) return ACF_E_NOINTERFACE;
    if (iid == IID_IACFUnknown) return answer(this, out);
    // The services are a separate member object with an answer of their own, so a query on them
    // does not lead back to this host object.
    if (iid == IID_AAX_IHostServices) return answer(&services, out);
    *out = nullptr;
    return ACF_E_NOINTERFACE;
}

// --- the bundle --------------------------------------------------------------------------

AaxModule::AaxModule(const std::string& bundle) {
    handle_ = SharedLibrary::load(adapterPath(bundle).c_str(), error_);
    if (!handle_) {
        // A failed load must leave some text, as error_ is how the failure is told.
        if (error_.empty()) error_ = "cannot load the adapter";
        return;
    }
    // Notes each export that cannot be found and carries on, so missing_ ends up with the full
    // list while error_ names only the first. Those that were found can still be called.
    auto find = [this](const char* name) {
        void* symbol = SharedLibrary::findSymbol(handle_, name);
        if (!symbol) missing_.push_back(name);
        return symbol;
    };
    registerPlugin_ = reinterpret_cast<ACFRegisterPluginFn>(find("ACFRegisterPlugin"));
    registerComponent_ = reinterpret_cast<ACFRegisterComponentFn>(find("ACFRegisterComponent"));
    getClassFactory_ = reinterpret_cast<ACFGetClassFactoryFn>(find("ACFGetClassFactory"));
    canUnloadNow_ = reinterpret_cast<ACFCanUnloadNowFn>(find("ACFCanUnloadNow"));
    startup_ = reinterpret_cast<ACFStartupFn>(find("ACFStartup"));
    shutdown_ = reinterpret_cast<ACFShutdownFn>(find("ACFShutdown"));
    sdkVersion_ = reinterpret_cast<ACFGetSDKVersionFn>(find("ACFGetSDKVersion"));
    if (!missing_.empty()) error_ = "the adapter lacks " + missing_.front();
}

AaxModule::~AaxModule() = default;

// A missing export gives an error code instead of a call through a null pointer. The other
// wrappers do likewise, though canUnloadNow answers -1.
ACFRESULT AaxModule::startup(IACFUnknown* host) { return startup_ ? startup_(host) : AAX_ERROR_NULL_OBJECT; }
ACFRESULT AaxModule::shutdown(IACFUnknown* host) { return shutdown_ ? shutdown_(host) : AAX_ERROR_NULL_OBJECT; }
ACFRESULT AaxModule::canUnloadNow(IACFUnknown* host) { return canUnloadNow_ ? canUnloadNow_(host) : -1; }
ACFRESULT AaxModule::sdkVersion(uint64_t* version) { return sdkVersion_ ? sdkVersion_(version) : AAX_ERROR_NULL_OBJECT; }

ACFRESULT AaxModule::registerPlugin(IACFUnknown* host, IACFPluginDefinition** definition) {
    return registerPlugin_ ? registerPlugin_(host, definition) : AAX_ERROR_NULL_OBJECT;
}

ACFRESULT AaxModule::registerComponent(IACFUnknown* host, uint32_t index, IACFUnknown** component) {
    return registerComponent_ ? registerComponent_(host, index, component) : AAX_ERROR_NULL_OBJECT;
}

ACFRESULT AaxModule::getClassFactory(IACFUnknown* host, void** factory) {
    const acfUID none{};
    return getClassFactory_ ? getClassFactory_(host, none, none, factory) : AAX_ERROR_NULL_OBJECT;
}

// Runs the plug-in's registration with the collection itself as the host; its QueryInterface is
// what offers AAX_ICollection. The results are read from the collection afterwards.
ACFRESULT describe(AaxModule& module, FakeHostObject&, FakeCollection& collection) {
    IACFPluginDefinition* definition = nullptr;
    const ACFRESULT result = module.registerPlugin(&collection, &definition);
    // A returned definition carries a reference for the caller. It is given back whatever the
    // result was, since the collection already holds the record.
    if (definition) definition->Release();
    return result;
}

// --- instances ---------------------------------------------------------------------------

ACFRESULT FakeController::QueryInterface(const acfIID& iid, void** out) {
    if (!out) return ACF_E_NOINTERFACE;
    *out = nullptr;
    // The controller has two interfaces as bases, so each answer casts to the one asked for. With
    // offerAutomation off, it looks like a host without automation.
    if (iid == IID_IACFUnknown || iid == IID_AAX_IController) return answer(static_cast<AAX_IController*>(this), out);
    if (iid == IID_AAX_IAutomationDelegate && offerAutomation) return answer(static_cast<AAX_IAutomationDelegate*>(this), out);
    return ACF_E_NOINTERFACE;
}

AAX_Result FakeController::GetSampleRate(float* rate) {
    if (!rate) return AAX_ERROR_NULL_OBJECT;
    *rate = sampleRate;
    return AAX_SUCCESS;
}

AAX_Result FakeController::SetSignalLatency(int32_t samples) {
    // Counts the calls as well, so a latency reported twice with the same value still shows.
    ++latencyCalls;
    latency = samples;
    return AAX_SUCCESS;
}

AAX_Result FakeController::GetSignalLatency(int32_t* samples) {
    if (!samples) return AAX_ERROR_NULL_OBJECT;
    *samples = latency;
    return AAX_SUCCESS;
}

AAX_Result FakeController::PostPacket(AAX_CFieldIndex port, const void* data, uint32_t size) {
    std::lock_guard lock(mutex);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the plug-in may reuse its buffer as soon as the call returns.
    packets.push_back(PostedPacket{port, std::vector<uint8_t>(bytes, bytes + size)});
    return AAX_SUCCESS;
}

AAX_Result FakeController::RegisterParameter(AAX_CParamID id) {
    std::lock_guard lock(mutex);
    registered.push_back(id ? id : "");
    return AAX_SUCCESS;
}

AAX_Result FakeController::UnregisterParameter(AAX_CParamID) {
    std::lock_guard lock(mutex);
    ++unregistered;
    return AAX_SUCCESS;
}

// Only queues the request. The parameter does not change until pump sends the value back, so a
// test can look at the time in between.
AAX_Result FakeController::PostSetValueRequest(AAX_CParamID id, double normalizedValue) {
    std::lock_guard lock(mutex);
    requests.push_back(AutomationRequest{id ? id : "", normalizedValue});
    return AAX_SUCCESS;
}

AAX_Result FakeController::PostCurrentValue(AAX_CParamID, double) { return AAX_SUCCESS; }

AAX_Result FakeController::PostTouchRequest(AAX_CParamID id) {
    std::lock_guard lock(mutex);
    // Touches and releases go into one list, which keeps their order to each other.
    gestures.push_back(std::string("touch ") + (id ? id : ""));
    return AAX_SUCCESS;
}

AAX_Result FakeController::PostReleaseRequest(AAX_CParamID id) {
    std::lock_guard lock(mutex);
    gestures.push_back(std::string("release ") + (id ? id : ""));
    return AAX_SUCCESS;
}

// Delivers the queued requests to the plug-in, including those it posts while being updated, until
// none are left. Returns how many were delivered.
int FakeController::pump() {
    int count = 0;
    for (;;) {
        std::vector<AutomationRequest> due;
        {
            std::lock_guard lock(mutex);
            // The batch is taken out under the lock and delivered without it, because an update
            // may post another request, which needs the same lock.
            due.swap(requests);
        }
        // The limit ends a plug-in that answers each update with a new request, which would
        // otherwise go on for ever. It is checked between batches, so a batch already started is
        // finished.
        if (due.empty() || count > 1000000) return count;
        void* found = nullptr;
        AAX_IEffectParameters* target = nullptr;
        // The query adds a reference, released after the batch. Once the parameters are gone there
        // is no target, yet requests are still recorded and counted.
        if (parameters && parameters->QueryInterface(IID_AAX_IEffectParameters, &found) == ACF_OK) {
            target = static_cast<AAX_IEffectParameters*>(found);
        }
        for (AutomationRequest& request : due) {
            double value = request.value;
            // Imitates a host that keeps values in steps. With 11 steps, 0.34 * 10 = 3.4 rounds to
            // 3 and goes back as 0.3. At 1 step the divisor would be 0, so 1 or fewer leaves the
            // value alone.
            if (quantiseSteps > 1) value = std::round(value * (quantiseSteps - 1)) / (quantiseSteps - 1);
            {
                std::lock_guard lock(mutex);
                answered.push_back(AutomationRequest{request.id, value});
            }
            if (target) target->UpdateParameterNormalizedValue(request.id.c_str(), value, AAX_eUpdateSource_Parameter);
            ++count;
        }
        if (target) target->Release();
    }
}

AAX_Result FakeTransport::GetCurrentTempo(double* bpm) const {
    if (!bpm) return AAX_ERROR_NULL_OBJECT;
    *bpm = tempo;
    return AAX_SUCCESS;
}

AAX_Result FakeTransport::IsTransportPlaying(bool* isPlaying) const {
    if (!isPlaying) return AAX_ERROR_NULL_OBJECT;
    *isPlaying = playing;
    return AAX_SUCCESS;
}

AAX_Result FakeTransport::GetCurrentNativeSampleLocation(int64_t* location) const {
    if (!location) return AAX_ERROR_NULL_OBJECT;
    *location = position;
    return AAX_SUCCESS;
}

// Refreshes the view of packets at each call. The stream points straight into that list, so it
// holds only until the packets change; an empty list gives size 0 and a null buffer.
AAX_CMidiStream* FakeMidiNode::GetNodeBuffer() {
    stream_.mBufferSize = uint32_t(packets.size());
    stream_.mBuffer = packets.empty() ? nullptr : packets.data();
    return &stream_;
}

ACFRESULT FakeViewContainer::QueryInterface(const acfIID& iid, void** out) {
    if (!out) return ACF_E_NOINTERFACE;
    if (iid == IID_IACFUnknown || iid == IID_AAX_IViewContainer) return answer(this, out);
    *out = nullptr;
    return ACF_E_NOINTERFACE;
}

// Without a window the container reports the null type, otherwise the kind of window the platform
// uses.
AAX_EViewContainer_Type FakeViewContainer::GetType() {
#if defined(_WIN32)
    return window ? AAX_eViewContainer_Type_HWND : AAX_eViewContainer_Type_NULL;
#else
    return window ? AAX_eViewContainer_Type_X11Window : AAX_eViewContainer_Type_NULL;
#endif
}

AAX_Result FakeViewContainer::SetViewSize(AAX_Point&) { return AAX_SUCCESS; }

namespace {
// Puts a mouse event into one comparable string, such as "down gain 2" for the id "gain" with
// modifiers 2.
std::string gesture(const char* what, AAX_CParamID id, uint32_t modifiers) {
    return std::string(what) + " " + (id ? id : "") + " " + std::to_string(modifiers);
}
}  // namespace

AAX_Result FakeViewContainer::HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) {
    std::lock_guard lock(mutex);
    events.push_back(gesture("down", id, modifiers));
    return AAX_SUCCESS;
}

AAX_Result FakeViewContainer::HandleParameterMouseDrag(AAX_CParamID id, uint32_t modifiers) {
    std::lock_guard lock(mutex);
    events.push_back(gesture("drag", id, modifiers));
    return AAX_SUCCESS;
}

AAX_Result FakeViewContainer::HandleParameterMouseUp(AAX_CParamID id, uint32_t modifiers) {
    std::lock_guard lock(mutex);
    events.push_back(gesture("up", id, modifiers));
    return AAX_SUCCESS;
}

// All three data bytes are written whatever the length; length tells the plug-in how many of them
// count.
AAX_CMidiPacket midiPacket(uint32_t timestamp, uint8_t status, uint8_t data1, uint8_t data2, uint32_t length) {
    AAX_CMidiPacket packet{};
    packet.mTimestamp = timestamp;
    packet.mLength = length;
    packet.mData[0] = status;
    packet.mData[1] = data1;
    packet.mData[2] = data2;
    packet.mIsImmediate = false;
    return packet;
}

ChunkBuffer makeChunk(AAX_CTypeID id, const void* data, int32_t size) {
    ChunkBuffer chunk;
    // Room for the header, the data and one spare byte, all zero. A size of 4 gives the header
    // plus 5 bytes; a negative size gets no room for data.
    chunk.bytes.assign(AAX_ChunkHeaderSize + size_t(size > 0 ? size : 0) + 1, 0);
    chunk.get()->fChunkID = id;
    // The size is stored as given, even when negative, so a test can offer a chunk whose header
    // makes no sense.
    chunk.get()->fSize = size;
    if (size > 0 && data) std::memcpy(chunk.get()->fData, data, size_t(size));
    return chunk;
}

// Brings an effect up in the order a host would: controller settings first, since the plug-in may
// ask for them in Initialize, then the parameters, then the private data. The component is
// borrowed from the effect's record, which must outlive this instance.
AaxInstance::AaxInstance(const FakeEffectDescriptor& effect, float sampleRate, bool automation) {
    controller.sampleRate = sampleRate;
    controller.offerAutomation = automation;
    component_ = effect.component();
    transportNode.transport = &transport;
    const auto create = effect.procs.find(kAAX_ProcPtrID_Create_EffectParameters);
    const auto createGui = effect.procs.find(kAAX_ProcPtrID_Create_EffectGUI);
    if (createGui != effect.procs.end()) createGui_ = reinterpret_cast<AAX_CreateEffectGUIProc>(createGui->second);
    // Without a component or a create function the instance stays empty, and the methods below
    // check for that.
    if (!component_ || create == effect.procs.end()) return;
    parameters_ = reinterpret_cast<AAX_CreateEffectParametersProc>(create->second)();
    if (!parameters_) return;
    controller.parameters = parameters_;
    // The result is kept for the test to read, and the setup goes on even if it is an error.
    initResult_ = parameters_->Initialize(static_cast<AAX_IController*>(&controller));
    privateData_.assign(size_t(component_->privateDataSize > 0 ? component_->privateDataSize : 0), 0);
    // A negative index marks a field the plug-in never declared.
    if (component_->privateData >= 0) parameters_->ResetFieldData(component_->privateData, privateData_.data(), uint32_t(privateData_.size()));
}

AaxInstance::~AaxInstance() {
    // The GUI goes first, while the parameters and the controller it was set up with still exist.
    releaseGui();
    releaseParameters();
}

void AaxInstance::releaseGui() {
    if (!gui_) return;
    gui_->Uninitialize();
    // Uninitialize has to come before this, because the last Release may destroy the object.
    // Clearing the pointer afterwards makes a second call do nothing.
    gui_->Release();
    gui_ = nullptr;
}

void AaxInstance::releaseParameters() {
    if (!parameters_) return;
    parameters_->Uninitialize();
    parameters_->Release();
    parameters_ = nullptr;
    // Without this, pump would go on querying an object that has been released.
    controller.parameters = nullptr;
}

AAX_IEffectGUI* AaxInstance::createGui() {
    // Makes one GUI at most: a second call returns the first, and an effect without a GUI function
    // gives null.
    if (gui_ || !createGui_) return gui_;
    gui_ = createGui_();
    if (gui_) gui_->Initialize(static_cast<AAX_IController*>(&controller));
    return gui_;
}

// Builds the block of pointers that the process function reads, one slot per field index. If the
// highest index is 5, the block has 6 slots, and those without a field stay null. Buffers are made
// anew, so what a test wrote into inputs before this call is lost.
void AaxInstance::layoutContext(int32_t frames) {
    const FakeComponent& c = *component_;
    AAX_CFieldIndex last = std::max({c.audioIn, c.audioOut, c.bufferLength, c.privateData});
    for (const MidiNodeRecord& node : c.midiNodes) last = std::max(last, node.field);
    context_.assign(size_t(last + 1), nullptr);
    frames_ = frames;
    inputs.assign(size_t(c.inputChannels()), std::vector<float>(size_t(frames), 0.0f));
    // Filled with a pattern the plug-in must overwrite.
    outputs.assign(size_t(c.outputChannels()), std::vector<float>(size_t(frames), 12345.0f));
    // The channel buffers may have moved when they were assigned again, so the old pointers cannot
    // be kept.
    inputPointers_.clear();
    outputPointers_.clear();
    // Arrays of no channels are still arrays.
    inputPointers_.reserve(1);
    // An empty vector without storage may give null from data(); reserving one place gives the
    // plug-in a real address.
    outputPointers_.reserve(1);
    for (auto& channel : inputs) inputPointers_.push_back(channel.data());
    for (auto& channel : outputs) outputPointers_.push_back(channel.data());
    if (c.audioIn >= 0) context_[size_t(c.audioIn)] = inputPointers_.data();
    if (c.audioOut >= 0) context_[size_t(c.audioOut)] = outputPointers_.data();
    // The slot holds the address of the length, not the length itself, so frames_ has to be a
    // member that lives on until process runs.
    if (c.bufferLength >= 0) context_[size_t(c.bufferLength)] = &frames_;
    if (c.privateData >= 0) context_[size_t(c.privateData)] = privateData_.data();
    for (const MidiNodeRecord& node : c.midiNodes) {
        // The cast in the first branch gives all branches the interface type, so the slot receives
        // the interface's address. A node of another type gets null.
        AAX_IMIDINode* object = node.type == AAX_eMIDINodeType_LocalInput  ? static_cast<AAX_IMIDINode*>(&inputNode)
                                : node.type == AAX_eMIDINodeType_Global    ? &globalNode
                                : node.type == AAX_eMIDINodeType_Transport ? &transportNode
                                                                           : nullptr;
        context_[size_t(node.field)] = object;
    }
}

// Inputs are silent here, as prepare has just zeroed them. A test that wants to feed audio calls
// prepare, fills inputs and then calls process.
void AaxInstance::render(int32_t frames, const std::vector<AAX_CMidiPacket>& midi) {
    prepare(frames, midi);
    process();
}

void AaxInstance::prepare(int32_t frames, const std::vector<AAX_CMidiPacket>& midi) {
    if (!component_ || !component_->process) return;
    // The packets stay until the next prepare, so calling process twice in a row plays the same
    // ones again.
    inputNode.packets = midi;
    layoutContext(frames);
}

void AaxInstance::process() {
    if (!component_ || !component_->process || context_.empty()) return;
    void* instances[1] = {context_.data()};
    // The process function takes the instances as a range from the first to one past the last,
    // here a range of one.
    component_->process(instances, instances + 1);
}

// Runs the process function on a context of 16 frames whose length or output slot is null, to see
// that the plug-in copes with it. MIDI packets from the last prepare are still in place.
void AaxInstance::renderDegenerate(bool noSampleCount, bool noOutputs) {
    if (!component_ || !component_->process) return;
    layoutContext(16);
    if (noSampleCount && component_->bufferLength >= 0) context_[size_t(component_->bufferLength)] = nullptr;
    if (noOutputs && component_->audioOut >= 0) context_[size_t(component_->audioOut)] = nullptr;
    void* instances[1] = {context_.data()};
    component_->process(instances, instances + 1);
}

double AaxInstance::value(const char* id) const {
    double v = 0.0;
    // NaN equals nothing, itself included, so a failed read cannot pass a comparison with an
    // expected value.
    if (!parameters_ || parameters_->GetParameterNormalizedValue(id, &v) != AAX_SUCCESS) return std::nan("");
    return v;
}

AAX_Result AaxInstance::idle() { return parameters_ ? parameters_->GenerateCoefficients() : AAX_ERROR_NULL_OBJECT; }

// Asks for the size and then for the data, as two calls. The buffer is emptied first, so a failure
// before the second call leaves an empty chunk.
AAX_Result AaxInstance::getChunk(AAX_CTypeID id, ChunkBuffer& chunk) {
    chunk.bytes.clear();
    if (!parameters_) return AAX_ERROR_NULL_OBJECT;
    uint32_t size = 0;
    const AAX_Result sized = parameters_->GetChunkSize(id, &size);
    if (sized != AAX_SUCCESS) return sized;
    // One byte more than asked for, so that a write past the size shows.
    chunk.bytes.assign(AAX_ChunkHeaderSize + size + 1, char(0x5A));
    // The size does not include the header. For 100 bytes of data the last byte of the buffer, at
    // header size + 100, must still be 0x5A afterwards.
    return parameters_->GetChunk(id, chunk.get());
}

AAX_Result AaxInstance::setChunk(AAX_CTypeID id, const ChunkBuffer& chunk) {
    if (!parameters_) return AAX_ERROR_NULL_OBJECT;
    // An empty chunk goes in as a null pointer, which lets a test try the plug-in with no chunk at
    // all.
    return parameters_->SetChunk(id, chunk.bytes.empty() ? nullptr : chunk.get());
}

}  // namespace fakeaax
