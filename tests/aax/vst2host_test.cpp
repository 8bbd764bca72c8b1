/*
 * Exercises the host side of the VST 2 callback on a single thread. Plug-in calls enter through
 * audioMaster, which finds the owning host from the effect record and answers from that host's
 * state or forwards to the linked main and edit hosts. The tests also cover the process-wide
 * current host, display refreshes deferred to idle, plug-in lifetime and the modifier mask passed
 * along with edits. The current host and the modifier key source are shared by the whole process,
 * so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestVst.h"
#include "aax/Vst2Host.h"

namespace {

struct MainHostSpy : IMainHost {
    std::vector<std::pair<int32_t, float>> automated;
    int refreshes = 0;
    void automate(int32_t index, float value) override { automated.emplace_back(index, value); }
    void refreshAll() override { ++refreshes; }
};

// Writes its calls as text in one list, so a single comparison checks their order, parameter index
// and modifier mask.
struct EditHostSpy : IEditHost {
    std::vector<std::string> calls;
    void beginEdit(int32_t index, int32_t mask) override { calls.push_back("begin " + std::to_string(index) + " " + std::to_string(mask)); }
    void performEdit(int32_t index, int32_t mask) override { calls.push_back("perform " + std::to_string(index) + " " + std::to_string(mask)); }
    void endEdit(int32_t index, int32_t mask) override { calls.push_back("end " + std::to_string(index) + " " + std::to_string(mask)); }
};

// The test module loaded by two hosts of their own: each host answers for its own plug-in.
struct TwoHosts {
    // Declaration order matters: the module and both hosts must exist before the loads below run,
    // and destruction in reverse order removes the hosts before the module.
    TestVstModule module{"good"};
    CVst2Host first;
    CVst2Host second;
    CVst2Plugin* a = first.loadPlugin(module.path().c_str());
    CVst2Plugin* b = second.loadPlugin(module.path().c_str());
};

// An effect record no host has loaded.
AEffect strangerEffect() {
    AEffect e;
    // Leaves the user field null, so nothing in the record leads to a host, while the magic still
    // marks it as a proper effect.
    std::memset(&e, 0, sizeof(e));
    e.magic = kEffectMagic;
    return e;
}

TEST(Vst2Host, AnswersTheFixedQueries) {
    TestVstModule module("good");
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    AEffect* e = plugin->getEffect();
    EXPECT_EQ(module.callHost(e, audioMasterVersion), 2400);
    EXPECT_EQ(module.callHost(e, audioMasterNeedIdle), 0);
    char product[64];
    // Filled with a non-zero byte so that a missing terminator would show up in the string
    // comparison.
    std::memset(product, 'x', sizeof(product));
    EXPECT_EQ(module.callHost(e, audioMasterGetProductString, 0, 0, product), 0);
    EXPECT_STREQ(product, "QuvAaxVstHost");
    // A null buffer is not written to.
    EXPECT_EQ(module.callHost(e, audioMasterGetProductString, 0, 0, nullptr), 0);
    char canDo[] = "sendVstEvents";
    // These opcodes, and the number 99, are answered with 0 even though a valid string is passed;
    // the process level belongs here because this host has not been told one.
    for (int32_t opcode : std::vector<int32_t>{audioMasterCanDo, audioMasterSizeWindow, audioMasterIdle, audioMasterVendorSpecific,
                           audioMasterGetSampleRate, audioMasterGetBlockSize, audioMasterGetCurrentProcessLevel,
                           audioMasterGetVendorString, audioMasterIOChanged, 99})
        EXPECT_EQ(module.callHost(e, opcode, 0, 0, canDo), 0) << opcode;
}

// A host says how it processes only where it is told to (the validator plays a real-time host),
// and each host answers for its own plug-ins.
TEST(Vst2Host, ProcessLevelIsUnknownUntilTheHostIsToldIt) {
    TwoHosts h;
    ASSERT_TRUE(h.a && h.b);
    EXPECT_EQ(h.module.callHost(h.a->getEffect(), audioMasterGetCurrentProcessLevel), kVstProcessLevelUnknown);
    h.first.setProcessLevel(kVstProcessLevelRealtime);
    EXPECT_EQ(h.module.callHost(h.a->getEffect(), audioMasterGetCurrentProcessLevel), kVstProcessLevelRealtime);
    // The second host shares the module but not the setting, so its plug-in still gets the unknown
    // level.
    EXPECT_EQ(h.module.callHost(h.b->getEffect(), audioMasterGetCurrentProcessLevel), kVstProcessLevelUnknown);
}

TEST(Vst2Host, GetTimeAnswersTheHostsOwnRecordWithoutSearchingTheRegistry) {
    TwoHosts h;
    ASSERT_TRUE(h.a && h.b);
    const uint64_t lookups = CVst2Host::getLockedLookupCount();
    // The requested flags must not change the answer; -1 sets every bit, the extreme case.
    for (intptr_t flags : std::vector<intptr_t>{0, kVstTempoValid, kVstPpqPosValid | kVstBarsValid, -1}) {
        EXPECT_EQ(h.module.callHost(h.a->getEffect(), audioMasterGetTime, 0, flags),
                  reinterpret_cast<intptr_t>(&h.first.getTimeInfo()));
        EXPECT_EQ(h.module.callHost(h.b->getEffect(), audioMasterGetTime, 0, flags),
                  reinterpret_cast<intptr_t>(&h.second.getTimeInfo()));
    }
    // Both effects still carry their user field, so the owner is found without the locked search.
    EXPECT_EQ(CVst2Host::getLockedLookupCount(), lookups);
    const VstTimeInfo& t = h.first.getTimeInfo();
    // No rate was set on this host, so these are the values a new host starts with.
    EXPECT_EQ(t.sampleRate, 44100.0);
    EXPECT_EQ(t.tempo, 120.0);
    EXPECT_EQ(t.timeSigNumerator, 4);
    EXPECT_EQ(t.smpteFrameRate, 25);
    // 1026 is 1024 + 2, so two flag bits are set.
    EXPECT_EQ(t.flags, 1026);
}

TEST(Vst2Host, APluginThatOverwroteTheUserFieldIsStillFound) {
    TestVstModule module("good");
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    // Plug-ins can write to this field, so the host cannot depend on it alone. With it cleared,
    // the callback falls back to the locked registry search, which the counter shows as exactly
    // one lookup.
    plugin->getEffect()->user = nullptr;
    const uint64_t lookups = CVst2Host::getLockedLookupCount();
    EXPECT_EQ(module.callHost(plugin->getEffect(), audioMasterGetTime),
              reinterpret_cast<intptr_t>(&host.getTimeInfo()));
    EXPECT_EQ(CVst2Host::getLockedLookupCount(), lookups + 1);
}

// An effect that no host owns falls back to the current host for the product string alone. Version
// and time are answered with 0, unlike the 2400 and the record address that a loaded effect
// receives.
TEST(Vst2Host, UnknownEffectsGetOnlyTheProductStringFromTheCurrentHost) {
    AEffect stranger = strangerEffect();
    char product[64] = "untouched";
    {
        CVst2Host host;
        EXPECT_EQ(CVst2Host::getCurrentHost(), &host);
        EXPECT_EQ(CVst2Host::audioMaster(&stranger, audioMasterGetProductString, 0, 0, product, 0.0f), 0);
        EXPECT_STREQ(product, "QuvAaxVstHost");
        EXPECT_EQ(CVst2Host::audioMaster(&stranger, audioMasterGetProductString, 0, 0, nullptr, 0.0f), 0);
        EXPECT_EQ(CVst2Host::audioMaster(&stranger, audioMasterVersion, 0, 0, nullptr, 0.0f), 0);
        EXPECT_EQ(CVst2Host::audioMaster(&stranger, audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
        // A null effect outside a load gets 0 as well.
        EXPECT_EQ(CVst2Host::audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 0);
    }
    EXPECT_EQ(CVst2Host::getCurrentHost(), nullptr);
    // The buffer holds the product name from the block above, so it is reset to show that nothing
    // writes to it once no host is left.
    std::strcpy(product, "untouched");
    EXPECT_EQ(CVst2Host::audioMaster(&stranger, audioMasterGetProductString, 0, 0, product, 0.0f), 0);
    EXPECT_STREQ(product, "untouched");
}

TEST(Vst2Host, DestroyingAnotherHostKeepsTheCurrentOne) {
    auto* first = new CVst2Host();
    auto* second = new CVst2Host();
    // The first host created becomes current, and a later one does not displace it.
    EXPECT_EQ(CVst2Host::getCurrentHost(), first);
    delete second;
    EXPECT_EQ(CVst2Host::getCurrentHost(), first);
    second = new CVst2Host();
    // Taking over needs an explicit call; after it, deleting the first host leaves the second
    // current.
    second->makeCurrent();
    EXPECT_EQ(CVst2Host::getCurrentHost(), second);
    delete first;
    EXPECT_EQ(CVst2Host::getCurrentHost(), second);
    delete second;
    EXPECT_EQ(CVst2Host::getCurrentHost(), nullptr);
    // With the current host gone the place is empty, so the next host constructed takes it.
    CVst2Host third;
    EXPECT_EQ(CVst2Host::getCurrentHost(), &third);
}

TEST(Vst2Host, AutomationAndGesturesReachTheLinks) {
    TestVstModule module("good");
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    AEffect* e = plugin->getEffect();
    // Without links nothing is called.
    EXPECT_EQ(module.callHost(e, audioMasterAutomate, 3, 0, nullptr, 0.5f), 0);
    EXPECT_EQ(module.callHost(e, audioMasterBeginEdit, 3), 0);

    MainHostSpy main;
    EditHostSpy edit;
    host.setMainHost(&main);
    host.setEditHost(&edit);
    EXPECT_EQ(module.callHost(e, audioMasterBeginEdit, 7), 0);
    EXPECT_EQ(module.callHost(e, audioMasterAutomate, 7, 0, nullptr, 0.25f), 0);
    EXPECT_EQ(module.callHost(e, audioMasterEndEdit, 7), 0);
    // One entry shows that the automation sent before the links were set was dropped, not kept for
    // later.
    ASSERT_EQ(main.automated.size(), 1u);
    EXPECT_EQ(main.automated[0], std::make_pair(7, 0.25f));
    // The automate callback reaches the edit host as perform, between begin and end. The mask 4 is
    // the value getModifierMask gives when no keys are held.
    EXPECT_EQ(edit.calls, (std::vector<std::string>{"begin 7 4", "perform 7 4", "end 7 4"}));
    // The spies are declared after the host and so are destroyed before it; clearing the links
    // keeps the host from holding dangling pointers.
    host.setMainHost(nullptr);
    host.setEditHost(nullptr);
}

struct DisplayCase {
    const char* name;
    int32_t programs;
    bool fromAudioThread;
    // The two counts are cumulative: the first is read right after the update is raised, the
    // second after two idle calls.
    int refreshesAtOnce;
    int refreshesAfterIdle;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class Vst2HostUpdateDisplay : public testing::TestWithParam<DisplayCase> {};

TEST_P(Vst2HostUpdateDisplay, RefreshesOnTheMainThreadOnly) {
    TestPluginConfig config;
    config.numPrograms = GetParam().programs;
    config.updateDisplayInEvents = GetParam().fromAudioThread;
    TestVstModule module("good", config);
    CVst2Host host;
    host.setBlockSize(32);
    host.setSampleRate(44100.0f);
    MainHostSpy main;
    host.setMainHost(&main);
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    if (GetParam().fromAudioThread) {
        VstMidiEvent change{};
        change.midiData[0] = static_cast<char>(0xC0);
        change.midiData[1] = 1;
        // The plug-in raises the update from inside processEvents, which the host treats as an
        // audio call, so the refresh has to wait even though this test has one thread.
        EXPECT_EQ(plugin->processEvents(&change, 1), 1);
    } else {
        EXPECT_EQ(module.callHost(plugin->getEffect(), audioMasterUpdateDisplay), 1);
    }
    EXPECT_EQ(main.refreshes, GetParam().refreshesAtOnce);
    host.idle();
    // A second idle must add nothing, because the first one has already used up the pending
    // request.
    host.idle();
    EXPECT_EQ(main.refreshes, GetParam().refreshesAfterIdle);
    host.setMainHost(nullptr);
}

// With one program there is no refresh from either side. With four, a main-thread update counts 1
// at once and stays at 1, while one from event processing counts 0 and then 1 after idle.
INSTANTIATE_TEST_SUITE_P(Cases, Vst2HostUpdateDisplay,
                         testing::Values(DisplayCase{"SingleProgramRefreshesNothing", 1, false, 0, 0},
                                         DisplayCase{"MainThreadRefreshesAtOnce", 4, false, 1, 1},
                                         DisplayCase{"AudioThreadWaitsForIdle", 4, true, 0, 1},
                                         DisplayCase{"AudioThreadSingleProgram", 1, true, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Vst2Host, DestroyingTheHostClosesItsPlugins) {
    TestVstModule module("good");
    {
        CVst2Host host;
        ASSERT_NE(host.loadPlugin(module.path().c_str()), nullptr);
        ASSERT_NE(host.loadPlugin(module.path().c_str()), nullptr);
        // Loading the same path twice gives two separate plug-ins, each with an effect of its own.
        EXPECT_EQ(host.getPlugins().size(), 2u);
        EXPECT_EQ(module.log().liveEffects, 2);
    }
    EXPECT_EQ(module.log().liveEffects, 0);
}

ModifierKeys rightAndAlt() { return {true, false, false, true}; }
ModifierKeys shiftAndControl() { return {false, true, true, false}; }

TEST(ModifierMask, StartsAtFourAndAddsTheKeys) {
    EXPECT_EQ(getModifierMask(), 4);
    setModifierKeySource(rightAndAlt);
    // The base value is 4: right and alt together add 16 to give 20, and shift with control adds 9
    // to give 13.
    EXPECT_EQ(getModifierMask(), 20);
    setModifierKeySource(shiftAndControl);
    EXPECT_EQ(getModifierMask(), 13);
    // A null source goes back to the default one, so no later test sees the keys faked here.
    setModifierKeySource(nullptr);
    EXPECT_EQ(getModifierMask(), 4);
}

int g_keyStateReads = 0;
ModifierKeys countedShift() {
    ++g_keyStateReads;
    return {false, true, false, false};
}

TEST(ModifierMask, InsideARenderIsTheLastOneReadWithoutAskingTheSystem) {
    setModifierKeySource(countedShift);
    g_keyStateReads = 0;
    EXPECT_EQ(getModifierMask(), 5);
    {
        CVst2Host::AudioCallScope render;
        // The new source would give 20, but inside the audio scope the cached 5 is returned and no
        // source is called.
        setModifierKeySource(rightAndAlt);
        EXPECT_EQ(getModifierMask(), 5);
    }
    // The single read is the one before the scope opened.
    EXPECT_EQ(g_keyStateReads, 1);
    // Once the scope closes, the current source is asked again and the mask becomes 20.
    EXPECT_EQ(getModifierMask(), 20);
    setModifierKeySource(nullptr);
}

}  // namespace
