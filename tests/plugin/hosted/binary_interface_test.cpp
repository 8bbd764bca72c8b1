// Zarvo.so as a host sees it: loaded with dlopen and driven only through "main",
// the AEffect record and the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "PluginHarness.h"

namespace {

// Drives the built module the way a host does and checks both directions: what the plug-in answers
// through its entry, the AEffect record and the dispatcher, and what it asks of the host, which
// the HostRecorder notes. Tests on this fixture each start with a fresh recorder and a new
// instance from the shared module, so edits do not carry over from one test to the next. Those
// named ZarvoModule do without it because they look at the module itself or at an entry call that
// returns no instance. A value written by one route is usually read back by another, such as a
// number set and its text read.
class ZarvoHosted : public ::testing::Test {
protected:
    // These are fatal assertions: when one fails, googletest skips the test body, so the tests may
    // use effect without checking it for null.
    void SetUp() override {
        ASSERT_TRUE(zarvoModule().loaded()) << zarvoModule().error();
        ASSERT_NE(zarvoModule().entry(), nullptr);
        plugin = std::make_unique<HostedPlugin>(zarvoModule(), host);
        ASSERT_NE(plugin->effect(), nullptr);
        effect = plugin->effect();
    }

    // Declared before plugin because members are destroyed in reverse order: the record's user
    // field points at this recorder, which therefore has to outlive the instance.
    HostRecorder host;
    std::unique_ptr<HostedPlugin> plugin;
    // A shorthand for plugin->effect(), not an owner; it must not be used once plugin is closed.
    AEffect* effect = nullptr;
};

TEST(ZarvoModule, ExportsOnlyMain) {
    const std::vector<std::string> symbols = exportedSymbols(zarvoPluginPath());
    // The whole list is compared, so one extra exported symbol fails the test just as a missing
    // "main" does.
    EXPECT_EQ(symbols, std::vector<std::string>{"main"});
}

TEST(ZarvoModule, HostWithoutVersionGetsNoPlugin) {
    ASSERT_TRUE(zarvoModule().loaded()) << zarvoModule().error();
    HostRecorder host;
    // Has to be set before the HostedPlugin is made, because the version query arrives during its
    // construction.
    host.versionAnswer = 0;
    HostedPlugin plugin(zarvoModule(), host);
    EXPECT_EQ(plugin.effect(), nullptr);
    // Nothing was built: the version query is the only call the host received.
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, audioMasterVersion);
    // The query goes out before there is a record to pass, hence the null effect.
    EXPECT_EQ(calls[0].effect, nullptr);
}

TEST(ZarvoModule, NullHostCallbackGetsNoPlugin) {
    ASSERT_TRUE(zarvoModule().loaded()) << zarvoModule().error();
    // The entry has to test the pointer before its version query, since that query is itself a
    // call through the callback.
    EXPECT_EQ(zarvoModule().entry()(nullptr), nullptr);
}

TEST_F(ZarvoHosted, Identity) {
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numPrograms, 128);
    // Each part has a block of 501 parameters, so four parts take 0 to 2003 and the indices 2004
    // to 2009 follow them.
    EXPECT_EQ(effect->numParams, 2010);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 8);
    // The sum of four VST flags: editor (0x1), processReplacing (0x10), program chunks (0x20) and
    // synth (0x100).
    EXPECT_EQ(effect->flags, 0x131);
    EXPECT_EQ(effect->uniqueID, 0x51374D34);
    // The same number as the 67584 that effGetVendorVersion answers below; the two have to change
    // together.
    EXPECT_EQ(effect->version, 0x10800);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->ioRatio, 1.0f);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_NE(effect->setParameter, nullptr);
    EXPECT_NE(effect->getParameter, nullptr);
    EXPECT_EQ(effect->user, &host);  // the host's field stays the host's

    EXPECT_EQ(plugin->text(effGetEffectName, 0, kVstMaxEffectNameLen), "Zarvo");
    EXPECT_EQ(plugin->text(effGetVendorString, 0, kVstMaxVendorStrLen), "Vardeko");
    EXPECT_EQ(plugin->text(effGetProductString, 0, kVstMaxProductStrLen), "Zarvo");
    EXPECT_EQ(plugin->dispatch(effGetVendorVersion), 67584);
    EXPECT_EQ(plugin->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(plugin->dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(plugin->dispatch(effGetNumProgramCategories), 1);
    EXPECT_EQ(plugin->dispatch(effGetProgram), 0);
}

TEST_F(ZarvoHosted, OutputPins) {
    const char* labels[] = {"Zarvo 1L", "Zarvo 1R", "Zarvo 2L", "Zarvo 2R",
                            "Zarvo 3L", "Zarvo 3R", "Zarvo 4L", "Zarvo 4R"};
    for (int32_t i = 0; i < 8; ++i) {
        VstPinProperties pin{};
        ASSERT_EQ(plugin->dispatch(effGetOutputProperties, i, 0, &pin), 1) << i;
        EXPECT_STREQ(pin.label, labels[i]);
        // Left and right pins carry the same flags, so both halves of a pair are marked stereo.
        EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    }
    for (int32_t bad : {8, -1, INT_MIN, INT_MAX}) {
        VstPinProperties pin{};
        // A pattern other than zero, so that even a plug-in that only cleared the struct would be
        // noticed.
        std::memset(&pin, 0x5A, sizeof pin);
        const VstPinProperties before = pin;
        EXPECT_EQ(plugin->dispatch(effGetOutputProperties, bad, 0, &pin), 0) << bad;
        EXPECT_EQ(std::memcmp(&pin, &before, sizeof pin), 0) << "nothing written for pin " << bad;
    }
    VstPinProperties input{};
    // With no inputs, even pin 0 is out of range.
    EXPECT_EQ(plugin->dispatch(effGetInputProperties, 0, 0, &input), 0);
}

// Only the NKS capability is compared with its case.
TEST_F(ZarvoHosted, CanDoIgnoresCase) {
    // The answers are 1 for yes and -1 for no; text that is unknown or empty also gets -1. A null
    // pointer is a different case and gets 0.
    const struct {
        const char* text;
        intptr_t answer;
    } cases[] = {
        {"receiveVstEvents", 1},  {"RECEIVEVSTEVENTS", 1},   {"receiveVstMidiEvent", 1},
        {"receiveVstTimeInfo", 1}, {"midiProgramNames", 1},   {"NKSCallbacks", 1},
        {"nkscallbacks", -1},      {"offline", -1},           {"sendVstEvents", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        // The copy is writable and includes the terminator, so even "" yields one byte and a valid
        // pointer instead of a null argument.
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        EXPECT_EQ(plugin->dispatch(effCanDo, 0, 0, text.data()), c.answer) << c.text;
    }
}

TEST_F(ZarvoHosted, EveryParameterHasNameTextAndValue) {
    for (int32_t i = 0; i < effect->numParams; ++i) {
        const std::string name = plugin->parameterName(i);
        // The flag describes the latest text call only, so it is read after each call before the
        // next one replaces it.
        EXPECT_TRUE(plugin->lastTextStayedInBuffer()) << "name of " << i;
        // 63 characters and the terminator fill 64 bytes.
        EXPECT_LE(name.size(), 63u);
        // The text itself is not compared here; the call is made for the buffer check that
        // follows.
        plugin->parameterDisplay(i);
        EXPECT_TRUE(plugin->lastTextStayedInBuffer()) << "display of " << i;
        EXPECT_EQ(plugin->parameterLabel(i), "");
        const float value = plugin->getParameter(i);
        // Written as two comparisons that must both hold, so NaN fails as well.
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << i << " = " << value;
        EXPECT_EQ(plugin->dispatch(effCanBeAutomated, i), 1) << i;
    }
    EXPECT_EQ(plugin->parameterName(2), "Osc 1 Active");
    EXPECT_EQ(plugin->parameterName(132), "Part Volume");
    // Index 1635 is parameter 132 of the fourth part: names depend on the position within the
    // block, not on the part.
    EXPECT_EQ(plugin->parameterName(501 * 3 + 132), "Part Volume");
    EXPECT_EQ(plugin->parameterName(2005), "Part Select");
    // The last valid index has an empty name, so an empty name alone does not mean that an index
    // is out of range.
    EXPECT_EQ(plugin->parameterName(2009), "");
    EXPECT_EQ(plugin->parameterDisplay(132), "110");  // the default volume
}

TEST_F(ZarvoHosted, HostSetsAndReadsWithoutAutomationEcho) {
    plugin->setParameter(132, 0.5f);
    // Values snap to 127 steps: 0.5 * 127 = 63.5 is rounded to 64, which reads back as 64/127,
    // about 0.504, and is shown with three digits.
    EXPECT_FLOAT_EQ(plugin->getParameter(132), 64.0f / 127.0f);
    EXPECT_EQ(plugin->parameterDisplay(132), "064");
    plugin->setParameter(2, 0.2f);  // a switch: below half is off
    EXPECT_EQ(plugin->getParameter(2), 0.0f);
    // The host already knows the values it sets; reporting them back as automation could make it
    // record its own moves.
    EXPECT_TRUE(host.callsOf(audioMasterAutomate).empty());
}

TEST_F(ZarvoHosted, ParameterProperties) {
    VstParameterProperties volume{};
    // 1635 / 501 gives part 3 counted from 0, which is reported as category 4.
    ASSERT_EQ(plugin->dispatch(effGetParameterProperties, 501 * 3 + 132, 0, &volume), 1);
    EXPECT_FLOAT_EQ(volume.stepFloat, 1.0f / 127.0f);
    EXPECT_FLOAT_EQ(volume.largeStepFloat, 1.0f / 127.0f);
    EXPECT_EQ(volume.flags, kVstParameterUsesFloatStep);
    EXPECT_STREQ(volume.label, "Part Volume");
    EXPECT_EQ(volume.category, 4);
    EXPECT_STREQ(volume.categoryLabel, "Part 4");

    VstParameterProperties sw{};
    ASSERT_EQ(plugin->dispatch(effGetParameterProperties, 2, 0, &sw), 1);
    EXPECT_EQ(sw.stepFloat, 1.0f);
    // Compared exactly, so a switch must not carry the float-step flag that the volume has.
    EXPECT_EQ(sw.flags, kVstParameterIsSwitch);

    VstParameterProperties partLevel{};
    ASSERT_EQ(plugin->dispatch(effGetParameterProperties, 2005, 0, &partLevel), 1);
    // The block arithmetic does not apply past the four parts: 2005 / 501 would give a fifth one,
    // so this parameter is filed under part 1.
    EXPECT_EQ(partLevel.category, 1);
    EXPECT_STREQ(partLevel.categoryLabel, "Part 1");

    for (int32_t bad : {2010, -1, 32011}) {
        VstParameterProperties none{};
        EXPECT_EQ(plugin->dispatch(effGetParameterProperties, bad, 0, &none), 0) << bad;
    }
}

TEST_F(ZarvoHosted, ProgramsAndNames) {
    for (int32_t i = 0; i < effect->numPrograms; ++i) {
        EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, i, 0), 0) << "no buffer, no answer";
        plugin->programNameIndexed(i);
        EXPECT_TRUE(plugin->lastTextStayedInBuffer()) << i;
    }
    plugin->dispatch(effSetProgram, 0, 5);
    EXPECT_EQ(plugin->dispatch(effGetProgram), 5);
    // No idle was sent and no block rendered, so the display notice comes from the program change
    // itself when it is not made on a rendering thread.
    EXPECT_FALSE(host.callsOf(audioMasterUpdateDisplay).empty());

    char longName[] = "A program name of thirty chars";
    plugin->dispatch(effSetProgramName, 0, 0, longName);
    // The name is cut to 23 of its 30 characters, which with the terminator fill the 24 bytes of
    // kVstMaxProgNameLen.
    EXPECT_EQ(plugin->programName(), "A program name of thirt");
    EXPECT_TRUE(plugin->lastTextStayedInBuffer());
    EXPECT_EQ(plugin->programNameIndexed(5), "A program name of thirt");
    // The neighbouring program is untouched. Names start out empty because this fixture does not
    // send effOpen, which is what brings in the factory bank.
    EXPECT_EQ(plugin->programNameIndexed(4), "");

    // 128 is the first number past the end. The last one is added up in intptr_t, since INT_MAX +
    // 1 would overflow an int.
    for (intptr_t bad : {intptr_t(128), intptr_t(-1), intptr_t(INT_MAX) + 1}) {
        plugin->dispatch(effSetProgram, 0, bad);
        EXPECT_EQ(plugin->dispatch(effGetProgram), 5) << bad;
    }
    // An unknown program is refused without touching the buffer.
    char untouched[kVstMaxProgNameLen] = "keep";
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, 128, 0, untouched), 0);
    EXPECT_STREQ(untouched, "keep");
}

// Without notes every output carries only the engine's +-1e-12 guard noise.
TEST_F(ZarvoHosted, ProcessWithoutNotesWritesOnlyTheGuardNoise) {
    constexpr int32_t frames = 64;
    // Filled with 0.75, so an output that the plug-in left unwritten would not pass as quiet.
    std::vector<std::vector<float>> buffers(8, std::vector<float>(frames, 0.75f));
    float* outputs[8];
    for (int i = 0; i < 8; ++i) outputs[i] = buffers[i].data();
    // The limit is ten times the guard noise, which leaves room for small sums of it while real
    // sound would still fail.
    const auto quiet = [](const std::vector<float>& buffer) {
        return std::all_of(buffer.begin(), buffer.end(), [](float s) { return std::fabs(s) <= 1e-11f; });
    };
    effect->processReplacing(effect, nullptr, outputs, frames);
    for (const auto& buffer : buffers) EXPECT_TRUE(quiet(buffer));

    // Hosts that pass no buffer for some outputs, no outputs at all or no frames.
    std::fill(buffers[3].begin(), buffers[3].end(), 0.5f);
    // Output 3 was refilled and comes after the missing one, so it turns quiet only if rendering
    // goes on past a null pointer.
    outputs[2] = nullptr;
    effect->processReplacing(effect, nullptr, outputs, frames);
    EXPECT_TRUE(quiet(buffers[3]));
    effect->processReplacing(effect, nullptr, nullptr, frames);
    std::fill(buffers[0].begin(), buffers[0].end(), 0.5f);
    effect->processReplacing(effect, nullptr, outputs, 0);
    effect->processReplacing(effect, nullptr, outputs, -5);
    // Neither zero nor a negative frame count may write a sample, so the 0.5 is still there.
    EXPECT_EQ(buffers[0][0], 0.5f);

    VstEvents none{};
    // An empty event list is accepted and answered with the synth flag, while a null list gets 0.
    EXPECT_EQ(plugin->dispatch(effProcessEvents, 0, 0, &none), effFlagsIsSynth);
    EXPECT_EQ(plugin->dispatch(effProcessEvents, 0, 0, nullptr), 0);
}

TEST_F(ZarvoHosted, ResumeAsksForMidiEveryTime) {
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin->dispatch(effSetBlockSize, 0, 512);
    plugin->dispatch(effMainsChanged, 0, 1);
    plugin->dispatch(effMainsChanged, 0, 0);
    plugin->dispatch(effMainsChanged, 0, 1);
    const auto wants = host.callsOf(audioMasterWantMidi);
    // The sequence on, off, on holds two resumes: each asks for MIDI again and the suspend between
    // them does not.
    ASSERT_EQ(wants.size(), 2u);
    EXPECT_EQ(wants[0].value, 1);
    EXPECT_EQ(wants[0].effect, effect);
}

TEST_F(ZarvoHosted, EditorAnswersWithoutDrawing) {
    // Without a place to store the rectangle's address the answer is 0 and nothing is written.
    EXPECT_EQ(plugin->dispatch(effEditGetRect, 0, 0, nullptr), 0);
    // The plug-in hands out a pointer to a rectangle of its own, so the caller passes the address
    // of a pointer and frees nothing.
    ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    // The panel's size, below what the smallest desktops show.
    EXPECT_EQ(rect->right - rect->left, 1280);
    EXPECT_EQ(rect->bottom - rect->top, 800);

    // Without a window the editor draws into an image only.
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 1);
    plugin->dispatch(effEditClose);
    // Linux hosts pass an X11 window id, not an address; it is never dereferenced.
    void* window = reinterpret_cast<void*>(intptr_t(0x3a00007));
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, window), 1);
    for (int i = 0; i < 3; ++i) plugin->dispatch(effEditIdle);
    plugin->setParameter(132, 0.25f);  // reaches the open editor
    plugin->dispatch(effEditClose);
    // An idle call may still come in after the editor is closed and has to be harmless.
    plugin->dispatch(effEditIdle);
}

TEST_F(ZarvoHosted, BadInputIsRefusedNeverFatal) {
    const int32_t indices[] = {-1, 0, 7, 2009, 2010, 32011, INT_MIN, INT_MAX};
    const intptr_t values[] = {0, -1, 1, intptr_t(INT_MAX) + 1};
    // Runs five past the last named opcode to cover unknown ones too.
    for (int32_t opcode = 0; opcode <= effGetNumMidiOutputChannels + 5; ++opcode) {
        // effClose would end the instance that the remaining calls and the fixture still need.
        if (opcode == effClose) continue;
        for (int32_t index : indices) {
            // Opcodes that read value as an address get only 0 there.
            const bool valueIsAddress = opcode == effSetSpeakerArrangement || opcode == effGetSpeakerArrangement;
            for (intptr_t value : values) {
                if (valueIsAddress && value) continue;
                // Each call gets a null pointer and NaN as its float, so opcodes that use either
                // one, such as effSetSampleRate, meet them here.
                plugin->dispatch(opcode, index, value, nullptr, std::nanf(""));
            }
        }
    }
    for (int32_t index : indices) {
        plugin->setParameter(index, 7.0f);
        plugin->setParameter(index, -3.0f);
        plugin->setParameter(index, std::nanf(""));
        const float value = plugin->getParameter(index);
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << index;
    }
    // Indices the host does not know answer nothing and change nothing.
    EXPECT_EQ(plugin->getParameter(2010), 0.0f);
    EXPECT_EQ(plugin->getParameter(32011), 0.0f);
    EXPECT_EQ(plugin->parameterName(2010), "");
    EXPECT_EQ(plugin->dispatch(effCanBeAutomated, 2010), 0);
    EXPECT_EQ(plugin->dispatch(effCanBeAutomated, -1), 0);
    // Relies on NaN being the last value that the loop above gave to index 7.
    EXPECT_EQ(plugin->getParameter(7), 0.0f);  // NaN counts as 0
    plugin->setParameter(7, 7.0f);
    EXPECT_EQ(plugin->getParameter(7), 1.0f);  // above 1 is 1
    plugin->setParameter(7, -3.0f);
    EXPECT_EQ(plugin->getParameter(7), 0.0f);

    // Null and empty arguments to the calls that read from the host.
    EXPECT_EQ(plugin->dispatch(effCanDo, 0, 0, nullptr), 0);
    // The claimed size of 100 has no memory behind it, so the pointer has to be checked before the
    // size is used.
    EXPECT_EQ(plugin->dispatch(effSetChunk, 0, 100, nullptr), 0);
    EXPECT_EQ(plugin->dispatch(effGetChunk, 0, 0, nullptr), 0);
    char empty[] = "";
    plugin->dispatch(effSetProgramName, 0, 0, empty);
    EXPECT_EQ(plugin->programName(), "");
    // The instance still works.
    plugin->setParameter(132, 1.0f);
    // Volume is set and read once more, to show that the refused calls did not leave the instance
    // unusable.
    EXPECT_EQ(plugin->getParameter(132), 1.0f);
}

TEST_F(ZarvoHosted, TwoInstancesAreIndependent) {
    HostRecorder otherHost;
    auto other = std::make_unique<HostedPlugin>(zarvoModule(), otherHost);
    ASSERT_NE(other->effect(), nullptr);
    ASSERT_NE(other->effect(), effect);

    // Volume, program and name are all changed in the first instance, so state shared between the
    // two would show in at least one of the checks below.
    plugin->setParameter(132, 0.0f);
    plugin->dispatch(effSetProgram, 0, 9);
    char name[] = "First only";
    plugin->dispatch(effSetProgramName, 0, 0, name);

    // Still the default volume of 110 out of 127.
    EXPECT_FLOAT_EQ(other->getParameter(132), 110.0f / 127.0f);
    EXPECT_EQ(other->dispatch(effGetProgram), 0);
    EXPECT_EQ(other->programNameIndexed(9), "");
    // Each instance talks to its own host.
    EXPECT_TRUE(otherHost.callsOf(audioMasterUpdateDisplay).empty());

    other->dispatch(effMainsChanged, 0, 1);
    // Closed while the other instance is running: whatever the two share in the module has to
    // survive until the last one goes.
    plugin->close();
    other->setParameter(132, 0.5f);
    EXPECT_FLOAT_EQ(other->getParameter(132), 64.0f / 127.0f);
    EXPECT_EQ(otherHost.callsOf(audioMasterWantMidi).size(), 1u);
    // The second instance's resume must not reach the first one's recorder.
    EXPECT_TRUE(host.callsOf(audioMasterWantMidi).empty());
}

}  // namespace
