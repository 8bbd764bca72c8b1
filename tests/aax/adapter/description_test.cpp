/*
 * Checks what a bundle declares to its host and which functions its library exports. Loading a
 * bundle through the fixture starts the module and runs its description once, which fills a fake
 * collection with effects, stems, MIDI nodes and package names for the tests to read. The failure
 * tests describe the same module again into a collection of their own, prepared to refuse a call
 * or throw. Several tests end by counting live effects or references, because describing must give
 * back what it took.
 */
#include <gtest/gtest.h>

#include "AdapterFixture.h"
#include "aax/AaxEditor.h"
#include "aax/SharedLibrary.h"

using namespace fakeaax;

namespace {

// Cast to signed integers because the recorded property values are compared as int32_t.
constexpr int32_t kNone = int32_t(AAX_eStemFormat_None);
constexpr int32_t kMono = int32_t(AAX_eStemFormat_Mono);
constexpr int32_t kStereo = int32_t(AAX_eStemFormat_Stereo);

// The comparison is between vectors, so the order of the properties counts as well as their
// values. The plug-in's own identifier is expected under two keys, and one constant is shared by
// both bundles.
std::vector<std::pair<int32_t, int32_t>> expectedProperties(int32_t in, int32_t out, uint32_t id) {
    return {{51, in}, {52, out}, {60, 1}, {11, int32_t(0x51374D30)}, {12, int32_t(id)}, {13, int32_t(id)}};
}

TEST(AaxDescription, ZarvoIsAnInstrumentWithFourStereoStemsMidiTransportAndItsIdentity) {
    DescribedBundle zarvo(builtBundlePath());
    ASSERT_TRUE(zarvo.ok()) << zarvo.module.error() << " " << zarvo.described;
    ASSERT_EQ(zarvo.collection.effects.size(), 1u);
    EXPECT_EQ(zarvo.collection.effects[0].first, "com.vardeko.zarvo");
    const FakeEffectDescriptor& effect = zarvo.effect();
    EXPECT_EQ(effect.names, std::vector<std::string>{"Zarvo"});
    EXPECT_EQ(effect.categories, std::vector<uint32_t>{0x800});
    EXPECT_EQ(effect.procs.size(), 2u);
    EXPECT_NE(effect.procs.at(kAAX_ProcPtrID_Create_EffectParameters), nullptr);
    EXPECT_NE(effect.procs.at(kAAX_ProcPtrID_Create_EffectGUI), nullptr);
    EXPECT_EQ(zarvo.collection.manufacturer, "Vardeko");
    EXPECT_EQ(zarvo.collection.packageNames, std::vector<std::string>{"Zarvo"});
    EXPECT_EQ(zarvo.collection.packageVersion, 67584u);

    ASSERT_EQ(effect.components.size(), 1u);
    const FakeComponent& component = *effect.component();
    // Index 0 is a valid field, so these checks accept it and reject only negative numbers.
    EXPECT_GE(component.audioIn, 0);
    EXPECT_GE(component.audioOut, 0);
    EXPECT_GE(component.bufferLength, 0);
    // Each instance's private block has room for a single pointer.
    EXPECT_EQ(component.privateDataSize, int32_t(sizeof(void*)));
    ASSERT_NE(component.process, nullptr);
    ASSERT_NE(component.processProperties, nullptr);
    EXPECT_EQ(component.processProperties->properties, expectedProperties(kStereo, kStereo, 0x51374D34));

    ASSERT_EQ(component.auxStems.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(component.auxStems[size_t(i)].format, AAX_eStemFormat_Stereo);
        // Numbering starts at 2 because the main output is the first pair, which gives Zarvo 2L,
        // Zarvo 3L and Zarvo 4L.
        EXPECT_EQ(component.auxStems[size_t(i)].name, "Zarvo " + std::to_string(i + 2) + "L");
    }
    // Two channels of the main stem plus three auxiliary stereo stems: 2 + 3 * 2 = 8.
    EXPECT_EQ(component.outputChannels(), 8);
    ASSERT_NE(component.node(AAX_eMIDINodeType_LocalInput), nullptr);
    EXPECT_EQ(component.node(AAX_eMIDINodeType_LocalInput)->name, "Zarvo");
    EXPECT_EQ(component.node(AAX_eMIDINodeType_LocalInput)->mask, 15u);
    ASSERT_NE(component.node(AAX_eMIDINodeType_Global), nullptr);
    EXPECT_EQ(component.node(AAX_eMIDINodeType_Global)->name, "GlobalMIDI");
    EXPECT_EQ(component.node(AAX_eMIDINodeType_Global)->mask, 3u);
    ASSERT_NE(component.node(AAX_eMIDINodeType_Transport), nullptr);
    EXPECT_EQ(component.node(AAX_eMIDINodeType_Transport)->name, "Transport");
    // The count rules out nodes beyond the three looked up by type above.
    EXPECT_EQ(component.midiNodes.size(), 3u);
}

// One setup of the test synth and the description expected from it. The global and transport nodes
// have no field here because every case expects them.
struct DescriptionCase {
    const char* name;
    TestPluginConfig config;
    uint32_t category;
    int32_t inputStem;
    int32_t outputStem;
    std::vector<AuxStemRecord> aux;
    bool inputMidi;
};

// The defaults describe a synth that says it can receive MIDI. The last two arguments are separate
// ways to get a MIDI input: the plug-in's answer when asked, and a request made from its entry
// function.
TestPluginConfig with(int32_t outputs, int32_t pinMode, int32_t synth = 1, int32_t canDoMidi = 1, int32_t wantMidi = 0) {
    TestPluginConfig config;
    config.numOutputs = outputs;
    config.pinMode = pinMode;
    config.isSynth = synth;
    config.canDoMidi = canDoMidi;
    config.wantMidiFromEntry = wantMidi;
    return config;
}

// Names each pair by its first output, counted from 1: first 3 and count 3 give Out 3, Out 5 and
// Out 7.
std::vector<AuxStemRecord> stereoAux(int first, int count) {
    std::vector<AuxStemRecord> aux;
    for (int i = 0; i < count; ++i) aux.push_back({AAX_eStemFormat_Stereo, "Out " + std::to_string(first + 2 * i)});
    return aux;
}

class AaxDescriptionOfPins : public testing::TestWithParam<DescriptionCase> {};

TEST_P(AaxDescriptionOfPins, DeclaresStemsCategoryAndMidiNodes) {
    const DescriptionCase& c = GetParam();
    TestSynthBundle synth(c.config);
    ASSERT_TRUE(synth.bundle.ok()) << synth.bundle.described;
    const FakeEffectDescriptor& effect = synth.bundle.effect();
    EXPECT_EQ(effect.categories, std::vector<uint32_t>{c.category});
    const FakeComponent& component = *effect.component();
    EXPECT_EQ(component.processProperties->properties, expectedProperties(c.inputStem, c.outputStem, 0x54737431));
    ASSERT_EQ(component.auxStems.size(), c.aux.size());
    for (size_t i = 0; i < c.aux.size(); ++i) {
        EXPECT_EQ(component.auxStems[i].format, c.aux[i].format) << i;
        EXPECT_EQ(component.auxStems[i].name, c.aux[i].name) << i;
    }
    // Compares two truth values, so the node must be missing in the cases without MIDI input as
    // well as present in the others.
    EXPECT_EQ(component.node(AAX_eMIDINodeType_LocalInput) != nullptr, c.inputMidi);
    EXPECT_NE(component.node(AAX_eMIDINodeType_Global), nullptr);
    EXPECT_NE(component.node(AAX_eMIDINodeType_Transport), nullptr);
    // Described without ever being started; closed again at the end.
    EXPECT_FALSE(synth.synth.sawOpcode(effOpen));
    EXPECT_TRUE(synth.synth.sawOpcode(effClose));
    // A plug-in is created just to be read, so none may be alive once the bundle has been
    // described.
    EXPECT_EQ(synth.log().liveEffects, 0);
}

// The first pin decides the main stem, and the input stem is expected to match it. Seventy outputs
// make 35 pairs: one is the main stem, and of the other 34 only 32 become auxiliary stems. With
// four mono outputs and a speaker pin at index 2, the stems end before that pin, leaving the main
// one and Out 2. Without pins no stem is declared, though the synth has two outputs.
INSTANTIATE_TEST_SUITE_P(
    Cases, AaxDescriptionOfPins,
    testing::Values(
        DescriptionCase{"FourStereoPins", with(8, kPinsAllStereo), 0x800, kStereo, kStereo, stereoAux(3, 3), true},
        DescriptionCase{"OneStereoPin", with(2, kPinsAllStereo), 0x800, kStereo, kStereo, {}, true},
        DescriptionCase{"NoPins", with(2, kPinsNone), 0x800, kNone, kNone, {}, true},
        DescriptionCase{"MonoUntilSpeaker", with(4, kPinsMonoSpeakerAt2), 0x800, kMono, kMono, {{AAX_eStemFormat_Mono, "Out 2"}}, true},
        DescriptionCase{"ThirtyFiveStereoPinsGiveAtMost32Aux", with(70, kPinsAllStereo), 0x800, kStereo, kStereo, stereoAux(3, 32), true},
        DescriptionCase{"NotASynth", with(2, kPinsAllStereo, 0), 0x1000, kStereo, kStereo, {}, true},
        DescriptionCase{"NoMidi", with(2, kPinsAllStereo, 1, 0), 0x800, kStereo, kStereo, {}, false},
        DescriptionCase{"MidiAskedForFromTheEntry", with(2, kPinsAllStereo, 1, 0, 1), 0x800, kStereo, kStereo, {}, true}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

TEST(AaxDescription, AMissingLibraryRegistersNothing) {
    DescribedBundle missing(testBundle("Missing"));
    // The adapter itself loads; the hosted library is looked for later, so the failure shows in
    // the description.
    ASSERT_TRUE(missing.module.loaded());
    EXPECT_EQ(missing.described, AAX_ERROR_NULL_OBJECT);
    EXPECT_TRUE(missing.collection.effects.empty());
}

TEST(AaxDescription, AHostWithoutACollectionGetsANullObjectError) {
    TestSynthBundle synth;
    FakeCollection bare;
    // The synth's bundle was already described by its fixture, so this second run differs only in
    // what the host offers.
    bare.offerCollection = false;
    EXPECT_EQ(describe(synth.bundle.module, synth.bundle.host, bare), AAX_ERROR_NULL_OBJECT);
    EXPECT_TRUE(bare.effects.empty());
}

TEST(AaxDescription, TheFirstFailureIsAnsweredAndThePackageIsStillNamed) {
    TestSynthBundle synth;
    FakeCollection collection;
    // Two different failures: or-ed together they would make a code nobody defined.
    collection.prepareDescriptor = [](FakeEffectDescriptor& d) {
        // The name is refused before the category, so its code is the one expected as the answer.
        d.addNameResult = AAX_ERROR_INVALID_CHUNK_INDEX;
        d.addCategoryResult = AAX_ERROR_INVALID_CHUNK_ID;
    };
    EXPECT_EQ(describe(synth.bundle.module, synth.bundle.host, collection), AAX_ERROR_INVALID_CHUNK_INDEX);
    // An effect with a failed description stays unregistered, while the manufacturer, package name
    // and version are still filled in.
    EXPECT_TRUE(collection.effects.empty());
    EXPECT_EQ(collection.manufacturer, "ZarvoTests");
    EXPECT_EQ(collection.packageNames, std::vector<std::string>{"TestSynth"});
    EXPECT_TRUE(collection.packageVersionSet);
    EXPECT_EQ(synth.log().liveEffects, 0);
}

TEST(AaxDescription, AnExceptionBecomesUnexpectedAndClosesThePlugin) {
    TestSynthBundle synth;
    FakeCollection collection;
    // Thrown while the hosted plug-in is open, so the adapter must both turn it into an error code
    // and close the plug-in on the way out.
    collection.prepareDescriptor = [](FakeEffectDescriptor& d) { d.throwInAddName = true; };
    EXPECT_EQ(describe(synth.bundle.module, synth.bundle.host, collection), AAX_ERROR_UNEXPECTED);
    EXPECT_EQ(synth.log().liveEffects, 0);
}

TEST(AaxExports, AnswerAsAHostExpects) {
    DescribedBundle zarvo(builtBundlePath());
    ASSERT_TRUE(zarvo.module.loaded());
    EXPECT_TRUE(zarvo.module.missingExports().empty());
    uint64_t version = 0;
    EXPECT_EQ(zarvo.module.sdkVersion(&version), 0);
    EXPECT_EQ(version, 0x000002000061125CULL);
    EXPECT_EQ(zarvo.module.sdkVersion(nullptr), AAX_ERROR_NULL_OBJECT);
    // Starts as a valid pointer, to show that the call clears it. The factory pointer below is
    // prepared the same way.
    IACFUnknown* component = &zarvo.host;
    EXPECT_EQ(zarvo.module.registerComponent(&zarvo.host, 0, &component), 0);
    EXPECT_EQ(component, nullptr);
    void* factory = &zarvo;
    EXPECT_EQ(zarvo.module.getClassFactory(&zarvo.host, &factory), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ(factory, nullptr);
    // The plug-in definition came from the host object and went back.
    EXPECT_EQ(zarvo.collection.definition.references(), 0);
    EXPECT_EQ(zarvo.collection.references(), 0);
}

TEST(AaxExports, OnlyTheSevenEntryPointsAreExported) {
    std::string error;
    // Opens the adapter's library directly, without starting it, since only its symbol table
    // matters here.
    void* handle = SharedLibrary::load(adapterPath(builtBundlePath()).c_str(), error);
    ASSERT_NE(handle, nullptr) << error;
    for (const char* name : kACFExportNames) EXPECT_NE(SharedLibrary::findSymbol(handle, name), nullptr) << name;
    // A sample of names that must stay hidden: common program and plug-in entry points, and a
    // mangled C++ member function that shows class code is not exported either.
    for (const char* name : {"main", "VSTPluginMain", "GetEffectDescriptions", "_ZN21AaxAdapter_Parameters6CreateEv"})
        EXPECT_EQ(SharedLibrary::findSymbol(handle, name), nullptr) << name;
    SharedLibrary::unload(handle);
}

TEST(AaxExports, TheLiveObjectCountRisesAndFalls) {
    TestSynthBundle synth;
    ASSERT_TRUE(synth.bundle.ok());
    // Zero means the library may be unloaded; describing the bundle has left no object behind.
    EXPECT_EQ(synth.bundle.module.canUnloadNow(&synth.bundle.host), 0);
    {
        // The inner block destroys the instance before the final checks. The instance counts as
        // one object and its editor as a second, so the answers run 1, 2, 1 and then 0.
        AaxInstance instance(synth.bundle.effect());
        EXPECT_EQ(synth.bundle.module.canUnloadNow(&synth.bundle.host), 1);
        instance.createGui();
        EXPECT_EQ(synth.bundle.module.canUnloadNow(&synth.bundle.host), 2);
        instance.releaseGui();
        EXPECT_EQ(synth.bundle.module.canUnloadNow(&synth.bundle.host), 1);
    }
    EXPECT_EQ(synth.bundle.module.canUnloadNow(&synth.bundle.host), 0);
    EXPECT_EQ(synth.log().liveEffects, 0);
}

}  // namespace
