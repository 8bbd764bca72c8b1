/*
 * Tests how the adapter presents a VST 2 plug-in's parameters to an AAX host and keeps the two
 * sides in step. Host edits go to the plug-in and are posted as requests to a fake controller;
 * pumping the controller plays the host's answers back. Plug-in edits arrive through callHost and
 * are stored, then posted the same way. The tests count setParameter calls to show that these
 * round trips end, and look at posted packets, latency, sample rate and a plug-in that fails to
 * load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "AdapterFixture.h"
#include "aax/AaxParameterIds.h"

using namespace fakeaax;

namespace {

// Runs any of the string queries that share this signature, chosen by member pointer. A failed
// query yields a text that no test expects, so the failure shows up in the comparison.
std::string text(AAX_Result (AAX_IEffectParameters::*query)(AAX_CParamID, char*, int32_t), AAX_IEffectParameters* p, const char* id) {
    char buffer[64] = {};
    if ((p->*query)(id, buffer, sizeof(buffer)) != AAX_SUCCESS) return "<error>";
    return buffer;
}

// Collects the identifiers by index, so the result also shows their order. The count starts at 0,
// and a query that does not set it gives an empty list.
std::vector<std::string> parameterIds(AAX_IEffectParameters* p) {
    int32_t count = 0;
    p->GetNumberOfParameters(&count);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < count; ++i) {
        char id[32] = {};
        p->GetParameterIDFromIndex(i, id, sizeof(id));
        ids.push_back(id);
    }
    return ids;
}

// An instance of the test synth with four parameters at 0.1, 0.2, 0.3, 0.4.
struct SynthInstance : testing::Test {
    // The effect is read from the log after the instance exists, which the declaration order of
    // the members guarantees.
    SynthInstance() : synth(config()), instance(std::make_unique<AaxInstance>(synth.bundle.effect())), effect(synth.log().lastEffect) {}
    static TestPluginConfig config() {
        TestPluginConfig c = synthConfig(2, 4);
        c.risingDefaults = 1;
        return c;
    }
    AAX_IEffectParameters* p() { return instance->parameters(); }
    intptr_t fromPlugin(int32_t opcode, int32_t index = 0, float value = 0.0f) {
        return synth.synth.callHost(effect, opcode, index, 0, nullptr, value);
    }
    // This is a running total that already includes calls made earlier, so tests save it first and
    // compare the difference.
    int32_t pluginSets() { return synth.log().setParameterCalls; }

    TestSynthBundle synth;
    std::unique_ptr<AaxInstance> instance;
    AEffect* effect = nullptr;
};

// Five is a minimum width and not a limit: 7 is padded to 00007, while 123456 and the ten digits
// of INT32_MAX are kept whole.
TEST(AaxParameterIds, VstIndicesAreFiveDigitsAtLeast) {
    EXPECT_STREQ(makeParameterId(7).text, "00007");
    EXPECT_STREQ(makeParameterId(2009).text, "02009");
    EXPECT_STREQ(makeParameterId(123456).text, "123456");
    EXPECT_STREQ(makeParameterId(INT32_MAX).text, "2147483647");
}

// Pairs an identifier with the index it must parse to, where -1 means that it names no VST
// parameter.
struct IdCase {
    const char* id;
    int32_t index;
};

class AaxParameterIdParse : public testing::TestWithParam<IdCase> {};

TEST_P(AaxParameterIdParse, OnlyAllDigitIdsThatFitStandForAnIndex) {
    EXPECT_EQ(parseParameterId(GetParam().id), GetParam().index) << GetParam().id;
}

// The rows cover the limits of the parser. Signs and spaces are refused, although common number
// parsers accept them. 2147483647 is the largest index, and one more gives -1 instead of wrapping.
// Leading zeros do not count towards overflow, so a very long identifier can still mean 12.
INSTANTIATE_TEST_SUITE_P(Ids, AaxParameterIdParse,
                         testing::Values(IdCase{"02009", 2009}, IdCase{"2009", 2009}, IdCase{"0", 0}, IdCase{"", -1},
                                         IdCase{"12a", -1}, IdCase{"MasterBypassID", -1}, IdCase{"Gain", -1},
                                         IdCase{"-1", -1}, IdCase{"+5", -1}, IdCase{" 5", -1}, IdCase{"2147483647", INT32_MAX},
                                         IdCase{"2147483648", -1}, IdCase{"99999999999", -1},
                                         IdCase{"000000000000000000000000012", 12}));

TEST(AaxParameterIdParse, ANullIdIsNoIndex) { EXPECT_EQ(parseParameterId(nullptr), -1); }

TEST_F(SynthInstance, EveryVstParameterIsAnAaxParameterBesideBypassAndGain) {
    ASSERT_EQ(instance->initResult(), AAX_SUCCESS);
    // The VST parameters come first in index order and the adapter's own two follow, so a VST
    // index is also the AAX index.
    EXPECT_EQ(parameterIds(p()), (std::vector<std::string>{"00000", "00001", "00002", "00003", "MasterBypassID", "Gain"}));
    // The controller must have been given the same parameters in the same order.
    EXPECT_EQ(instance->controller.registered, parameterIds(p()));
    EXPECT_EQ(text(&AAX_IEffectParameters::GetParameterName, p(), "00002"), "P2");
    EXPECT_EQ(text(&AAX_IEffectParameters::GetParameterName, p(), "MasterBypassID"), "Master Bypass");
    EXPECT_EQ(text(&AAX_IEffectParameters::GetParameterName, p(), "Gain"), "----");
    // Index 2 has the default 0.3, the third of the rising defaults, and the plug-in shows it with
    // two decimals.
    EXPECT_EQ(text(&AAX_IEffectParameters::GetParameterValueString, p(), "00002"), "0.30");
    EXPECT_EQ(text(&AAX_IEffectParameters::GetParameterValueString, p(), "MasterBypassID"), "bypass");
    EXPECT_EQ(text(&AAX_IEffectParameters::GetParameterValueString, p(), "Gain"), "1.00");

    struct Expected {
        const char* id;
        int32_t steps;
        AAX_EParameterType type;
        bool automatable;
        double defaultValue;
    };
    for (const Expected& e : {Expected{"00002", 128, AAX_eParameterType_Continuous, true, 0.3},
                              Expected{"MasterBypassID", 2, AAX_eParameterType_Discrete, true, 0.0},
                              Expected{"Gain", 55, AAX_eParameterType_Continuous, false, 1.0}}) {
        // The steps and the default value start at 0 and -1, which no row expects, so a query that
        // succeeds without writing them is noticed.
        int32_t steps = 0;
        AAX_EParameterType type{};
        bool automatable = false;
        double defaultValue = -1;
        EXPECT_EQ(p()->GetParameterNumberOfSteps(e.id, &steps), 0);
        EXPECT_EQ(p()->GetParameterType(e.id, &type), 0);
        EXPECT_EQ(p()->GetParameterIsAutomatable(e.id, &automatable), 0);
        EXPECT_EQ(p()->GetParameterDefaultNormalizedValue(e.id, &defaultValue), 0);
        EXPECT_EQ(steps, e.steps) << e.id;
        EXPECT_EQ(type, e.type) << e.id;
        EXPECT_EQ(automatable, e.automatable) << e.id;
        // The plug-in's default is a float: 0.3f is about 0.300000012 as a double, so an exact
        // comparison with 0.3 would fail.
        EXPECT_NEAR(defaultValue, e.defaultValue, 1e-7) << e.id;
    }
}

TEST_F(SynthInstance, HostChangesReachThePluginOnceAndAreStored) {
    const int32_t before = pluginSets();
    EXPECT_EQ(p()->SetParameterNormalizedValue("00001", 0.25), 0);
    EXPECT_EQ(synth.log().params[1], 0.25f);
    // The plug-in gets the value at once, without waiting for the host to answer the request.
    EXPECT_EQ(pluginSets(), before + 1);
    ASSERT_EQ(instance->controller.requests.size(), 1u);
    // Pumping plays the host's answer, which comes back as an update of the same parameter and
    // must not set the plug-in a second time.
    EXPECT_EQ(instance->controller.pump(), 1);
    // The stored value has passed through the plug-in's float type, hence the conversion in the
    // expected value.
    EXPECT_DOUBLE_EQ(instance->value("00001"), double(0.25f));
    // The answer found the plug-in holding the value already.
    EXPECT_EQ(pluginSets(), before + 1);
    // The short form of the identifier reaches the same parameter.
    EXPECT_EQ(p()->UpdateParameterNormalizedValue("3", 0.75, AAX_eUpdateSource_Parameter), 0);
    EXPECT_EQ(synth.log().params[3], 0.75f);
    EXPECT_DOUBLE_EQ(instance->value("00003"), 0.75);
}

TEST_F(SynthInstance, IdsThatAreNoParameterOfThePluginReachNothing) {
    const int32_t before = pluginSets();
    // Identifiers that do not parse, the adapter's own two, and numbers past the end: with four
    // parameters, 00004 is the first index that does not exist.
    for (const char* id : {"", "12a", "-1", "MasterBypassID", "Gain", "00004", "99999", "99999999999", "Nothing"}) {
        // An unknown identifier is still answered with success; only the unchanged call count
        // shows that it was ignored.
        EXPECT_EQ(p()->SetParameterNormalizedValue(id, 0.5), 0) << id;
        EXPECT_EQ(p()->UpdateParameterNormalizedValue(id, 0.5, AAX_eUpdateSource_Parameter), 0) << id;
    }
    EXPECT_EQ(p()->SetParameterNormalizedValue(nullptr, 0.5), 0);
    EXPECT_EQ(pluginSets(), before);
}

TEST_F(SynthInstance, ValuesOutsideTheRangeAreClampedAndNanIsRefused) {
    p()->UpdateParameterNormalizedValue("00000", 7.0, AAX_eUpdateSource_Parameter);
    EXPECT_EQ(synth.log().params[0], 1.0f);
    // This step also prepares the last one: it leaves the plug-in at 0, so a NaN taken as 0
    // changes nothing and causes no call.
    p()->UpdateParameterNormalizedValue("00000", -3.0, AAX_eUpdateSource_Parameter);
    EXPECT_EQ(synth.log().params[0], 0.0f);
    EXPECT_DOUBLE_EQ(instance->value("00000"), 0.0);
    const int32_t before = pluginSets();
    p()->UpdateParameterNormalizedValue("00000", std::nan(""), AAX_eUpdateSource_Parameter);
    EXPECT_EQ(pluginSets(), before);  // NaN counts as 0, which the plug-in holds
}

TEST_F(SynthInstance, PluginEditsAreTouchedPostedAndReleasedAndStoredAtOnce) {
    effect->setParameter(effect, 2, 0.75f);  // as the plug-in's editor does before it automates
    EXPECT_EQ(fromPlugin(audioMasterAutomate, 2, 0.75f), 0);
    // The value is stored before the controller is pumped, so reading it does not depend on the
    // host's answer.
    EXPECT_DOUBLE_EQ(instance->value("00002"), 0.75);
    EXPECT_EQ(instance->controller.gestures, (std::vector<std::string>{"touch 00002", "release 00002"}));
    ASSERT_EQ(instance->controller.requests.size(), 1u);
    EXPECT_EQ(instance->controller.requests[0].id, "00002");
    EXPECT_DOUBLE_EQ(instance->controller.requests[0].value, 0.75);
    const int32_t before = pluginSets();
    // The host's answer brings 0.75, which the plug-in already holds, so it is not set again.
    // Pumping also empties the request list, on which the final check relies.
    instance->controller.pump();
    EXPECT_EQ(pluginSets(), before);
    // An index the plug-in does not have is not passed on.
    fromPlugin(audioMasterAutomate, 4, 0.5f);
    // With four parameters, 4 is one past the end and -1 lies before the start.
    fromPlugin(audioMasterAutomate, -1, 0.5f);
    EXPECT_EQ(instance->controller.requests.size(), 0u);
}

TEST(AaxParameters, TheAutomationRoundTripEndsWhenThePluginEchoesAndTheHostQuantises) {
    TestPluginConfig config = synthConfig(2, 4);
    // Makes the plug-in automate whenever it is set, so each answer of the host could start
    // another round.
    config.automateOnSetParameter = 1;
    TestSynthBundle synth(config);
    AaxInstance instance(synth.bundle.effect());
    // Eleven steps make a grid of 0.1, so the host answers 0.33 with 0.3. The plug-in is set to
    // 0.3 and echoes it; the next answer brings a value it already holds, and the exchange stops.
    instance.controller.quantiseSteps = 11;
    AEffect* effect = synth.log().lastEffect;
    synth.synth.callHost(effect, audioMasterAutomate, 1, 0, nullptr, 0.33f);
    const int answers = instance.controller.pump();
    // The bounds ask that the exchange ends soon, without fixing the exact number of rounds.
    EXPECT_GE(answers, 2);
    EXPECT_LE(answers, 4);
    EXPECT_FLOAT_EQ(synth.log().params[1], 0.3f);
    EXPECT_NEAR(instance.value("00001"), 0.3, 1e-6);
}

TEST_F(SynthInstance, WithoutAnAutomationDelegateValuesAreStoredDirectly) {
    // The last argument leaves out the automation delegate, so there is nobody to post a request
    // to and the value has to be stored without one.
    AaxInstance bare(synth.bundle.effect(), 48000.0f, false);
    // The second instance has its own effect; the fixture's effect would address the wrong one.
    AEffect* own = synth.log().lastEffect;
    EXPECT_EQ(bare.parameters()->SetParameterNormalizedValue("00001", 0.5), 0);
    EXPECT_DOUBLE_EQ(bare.value("00001"), 0.5);
    synth.synth.callHost(own, audioMasterAutomate, 2, 0, nullptr, 0.125f);
    EXPECT_DOUBLE_EQ(bare.value("00002"), 0.125);
    EXPECT_TRUE(bare.controller.requests.empty());
}

TEST_F(SynthInstance, DisplayUpdatesPublishTheValuesThePluginChangedAlone) {
    // As a MIDI controller would: the plug-in changes values without automating them.
    effect->setParameter(effect, 2, 0.9f);
    // Setting the effect directly tells the adapter nothing, so the old default is still stored.
    EXPECT_DOUBLE_EQ(instance->value("00002"), double(0.3f));
    EXPECT_EQ(fromPlugin(audioMasterUpdateDisplay), 1);
    // Of the four parameters only the one whose value differs from the stored one is posted.
    ASSERT_EQ(instance->controller.requests.size(), 1u);
    EXPECT_EQ(instance->controller.requests[0].id, "00002");
    EXPECT_DOUBLE_EQ(instance->value("00002"), double(0.9f));
}

TEST(AaxParameters, DisplayUpdatesFromTheRenderWaitForTheMainThread) {
    TestPluginConfig config = synthConfig(2, 4);
    // Makes the plug-in ask for a display update while it handles events, which means from inside
    // the render call.
    config.updateDisplayInEvents = 1;
    TestSynthBundle synth(config);
    AaxInstance instance(synth.bundle.effect());
    AEffect* effect = synth.log().lastEffect;
    effect->setParameter(effect, 1, 0.6f);
    instance.render(64, {midiPacket(0, 0x90, 60, 100)});
    // The render only notes that an update is wanted; the following idle call compares the values
    // and posts the request.
    EXPECT_TRUE(instance.controller.requests.empty());
    instance.idle();
    ASSERT_EQ(instance.controller.requests.size(), 1u);
    EXPECT_EQ(instance.controller.requests[0].id, "00001");
}

TEST_F(SynthInstance, TheGainPacketRefreshesThePluginOnceFromValuesThatAreNotStale) {
    // An edit in the plug-in's editor the host has not answered yet.
    effect->setParameter(effect, 1, 0.6f);
    fromPlugin(audioMasterAutomate, 1, 0.6f);
    EXPECT_EQ(instance->idle(), 0);
    // The edit was stored when the plug-in automated it, so the refresh writes back 0.6. Using the
    // value last answered by the host would undo the edit.
    EXPECT_EQ(synth.log().params[1], 0.6f);
    ASSERT_EQ(instance->controller.packets.size(), 2u);
    const PostedPacket& bypass = instance->controller.packets[0];
    const PostedPacket& gain = instance->controller.packets[1];
    EXPECT_EQ(bypass.port, 0);
    // Both packets are four bytes long: bypass travels as an integer on port 0 and gain as a float
    // on port 1.
    EXPECT_EQ(bypass.data, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(gain.port, 1);
    float gainValue = 0;
    ASSERT_EQ(gain.data.size(), 4u);
    // The packet is a vector of bytes, so the float is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&gainValue, gain.data.data(), 4);
    EXPECT_EQ(gainValue, 1.0f);
    // Later changes the plug-in makes alone are not pushed back by further dispatches.
    effect->setParameter(effect, 2, 0.8f);
    instance->idle();
    // No packet is added and 0.8 survives: the refresh happened with the first gain packet and
    // must not run on each dispatch, or the older stored value would overwrite the plug-in's.
    EXPECT_EQ(instance->controller.packets.size(), 2u);
    EXPECT_EQ(synth.log().params[2], 0.8f);
    // The host's bypass answer posts its packet.
    p()->UpdateParameterNormalizedValue("MasterBypassID", 1.0, AAX_eUpdateSource_Parameter);
    instance->idle();
    ASSERT_EQ(instance->controller.packets.size(), 3u);
    // The integer 1 has its lowest byte first.
    EXPECT_EQ(instance->controller.packets[2].data, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(text(&AAX_IEffectParameters::GetParameterValueString, p(), "MasterBypassID"), "on");
}

// Gives the delay the plug-in reports at the start and how often the host must be told of it.
struct LatencyCase {
    int32_t delay;
    int32_t calls;
};

class AaxLatency : public testing::TestWithParam<LatencyCase> {};

TEST_P(AaxLatency, OnlyARealDelayIsToldToTheHost) {
    TestPluginConfig config = synthConfig(2, 4);
    config.initialDelay = GetParam().delay;
    TestSynthBundle synth(config);
    AaxInstance instance(synth.bundle.effect());
    EXPECT_EQ(instance.controller.latencyCalls, GetParam().calls);
    // The latency is compared only where the host was told one; for 0 and -5 there is no call to
    // look at.
    if (GetParam().calls) {
        EXPECT_EQ(instance.controller.latency, GetParam().delay);
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, AaxLatency, testing::Values(LatencyCase{0, 0}, LatencyCase{-5, 0}, LatencyCase{64, 1}));

// Pairs the rate the host reports with the rate the plug-in must be started at.
struct RateCase {
    float hostRate;
    float pluginRate;
};

class AaxSampleRate : public testing::TestWithParam<RateCase> {};

TEST_P(AaxSampleRate, ThePluginStartsAtTheHostsRateOrADefault) {
    TestSynthBundle synth(synthConfig(2, 4));
    AaxInstance instance(synth.bundle.effect(), GetParam().hostRate);
    EXPECT_EQ(synth.log().sampleRate, GetParam().pluginRate);
    // Started at 1024: open, then mains on.
    EXPECT_TRUE(synth.synth.sawOpcode(effOpen));
    EXPECT_TRUE(synth.synth.sawOpcode(effMainsChanged));
    // One short render shows that the plug-in is running at the chosen rate: 16 frames arrive as a
    // single block.
    instance.render(16);
    ASSERT_EQ(synth.log().blockCount, 1);
}

// Only a positive, finite rate is passed on. Zero, a negative rate, NaN and infinity all fall back
// to 44100, so the plug-in does not see an unusable rate.
INSTANTIATE_TEST_SUITE_P(Rates, AaxSampleRate,
                         testing::Values(RateCase{96000.0f, 96000.0f}, RateCase{0.0f, 44100.0f}, RateCase{-1.0f, 44100.0f},
                                         RateCase{std::nanf(""), 44100.0f}, RateCase{INFINITY, 44100.0f}));

TEST(AaxParameters, ALibraryThatWillNotLoadLeavesBypassAndGainAndNothingElse) {
    TestSynthBundle synth(synthConfig(2, 4));
    // The bundle is checked while the plug-in still loads. The refusal set below therefore affects
    // the instance and not the description.
    ASSERT_TRUE(synth.bundle.ok());
    TestPluginConfig refusing = synthConfig(2, 4);
    refusing.refuseEntry = 1;
    synth.synth.configure(refusing);
    AaxInstance instance(synth.bundle.effect());
    // A plug-in that does not load is no error to the host: the instance starts, keeps bypass and
    // gain, and posts both of their packets.
    EXPECT_EQ(instance.initResult(), AAX_SUCCESS);
    EXPECT_EQ(parameterIds(instance.parameters()), (std::vector<std::string>{"MasterBypassID", "Gain"}));
    EXPECT_EQ(instance.controller.latencyCalls, 0);
    EXPECT_EQ(instance.idle(), 0);
    EXPECT_EQ(instance.controller.packets.size(), 2u);
    EXPECT_EQ(instance.parameters()->SetParameterNormalizedValue("00001", 0.5), 0);
    EXPECT_EQ(instance.parameters()->SetParameterNormalizedValue("Gain", 0.5), 0);
    instance.controller.pump();
    // Gain belongs to the adapter and not to the plug-in, so the host's answer is stored as usual.
    EXPECT_DOUBLE_EQ(instance.value("Gain"), 0.5);
    instance.render(256, {midiPacket(0, 0x90, 60, 100)});
    EXPECT_EQ(synth.log().processCalls, 0);
    int32_t chunks = 0;
    instance.parameters()->GetNumberOfChunks(&chunks);
    // An instance whose plug-in has loaded offers two chunks, as the lifecycle test shows; here
    // one is left.
    EXPECT_EQ(chunks, 1);
}

TEST(AaxParameters, ZarvoHasItsHostParametersAndNoInternalOnes) {
    DescribedBundle zarvo(builtBundlePath());
    ASSERT_TRUE(zarvo.ok());
    AaxInstance instance(zarvo.effect());
    const std::vector<std::string> ids = parameterIds(instance.parameters());
    // There are 2010 VST parameters, with indices 0 to 2009, and the two of the adapter.
    ASSERT_EQ(ids.size(), 2012u);
    EXPECT_EQ(ids[0], "00000");
    EXPECT_EQ(ids[2009], "02009");
    EXPECT_EQ(ids[2010], "MasterBypassID");
    EXPECT_EQ(ids[2011], "Gain");
    // A host edit reaches Zarvo and its own automation comes back.
    EXPECT_EQ(instance.parameters()->SetParameterNormalizedValue("2009", 0.5), 0);
    instance.controller.pump();
    EXPECT_NEAR(instance.value("02009"), 0.5, 1e-6);
}

}  // namespace
