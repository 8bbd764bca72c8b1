/*
 * Checks CVst2Plugin, the wrapper around one loaded VST 2 effect, from loading to closing. Test
 * modules are built as variants and steered by a config; they log the opcodes, events and process
 * calls they receive, and the tests compare that log with what the wrapper reports. A load reads
 * identity and pins, and also starts the plug-in if the host already has a block size and sample
 * rate, so tests that render set both before loading. A replaced operator new counts allocations
 * while a flag is on.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "TestVst.h"
#include "aax/Vst2Host.h"

// The replacement pair below counts allocations; malloc and free are its own backend.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Switched on just around the calls under test, since the replaced operator new serves the whole
// test program.
std::atomic<bool> g_countAllocations{false};
std::atomic<int> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (g_countAllocations.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    // malloc(0) may return null, which would look like a failed allocation here, while operator
    // new must return a usable pointer for size 0.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call the sized form instead of the plain one, so both must hand the memory back
// to free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

int countOpcode(TestVstModule& m, int32_t opcode) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (int i = 0; i < m.log().opcodeCount; ++i) n += m.log().opcodes[i] == opcode;
    return n;
}

// The opcodes logged from position `from` on.
std::vector<int32_t> opcodesFrom(TestVstModule& m, int from) {
    // Takes a mark read earlier from opcodeCount, so it must not exceed the present count; an
    // equal mark gives an empty list.
    return std::vector<int32_t>(m.log().opcodes + from, m.log().opcodes + m.log().opcodeCount);
}

TEST(Vst2Plugin, LoadsThroughVSTPluginMainAndReadsItsIdentity) {
    TestPluginConfig config;
    config.numOutputs = 8;
    TestVstModule module("good", config);
    ASSERT_TRUE(module.ok());
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr) << host.getLastError();

    EXPECT_EQ(module.log().versionAnswer, 2400);  // asked from inside the entry, null effect
    EXPECT_STREQ(plugin->getName(), "TestSynth");
    EXPECT_STREQ(plugin->getVendor(), "ZarvoTests");
    EXPECT_STREQ(plugin->getProduct(), "Test Synth");
    EXPECT_TRUE(plugin->isSynth());
    EXPECT_TRUE(plugin->wantsMidi());
    EXPECT_EQ(plugin->getUniqueId(), 0x54737431);
    int32_t in = -1, out = -1;
    EXPECT_TRUE(plugin->getChannelCounts(in, out));
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 8);
    EXPECT_EQ(plugin->getProgramCount(), 4);
    EXPECT_EQ(plugin->getParameterCount(), 4);
    EXPECT_STREQ(plugin->getProgramName(2), "Program 3");
    EXPECT_STREQ(plugin->getParameterName(1), "P1");
    // Neither a rate nor a block size was set on the host, so the load stops short of starting the
    // plug-in.
    EXPECT_EQ(plugin->getLoadState(), CVst2Plugin::kLoaded);  // no rate or block size yet
    EXPECT_TRUE(module.sawOpcode(effGetVstVersion));
    // The user field leads from an effect back to its wrapper, which lets a callback find its host
    // without a search.
    EXPECT_EQ(plugin->getEffect()->user, plugin);
}

// This variant lacks the usual entry point, so a successful load shows that the older name is
// tried as well.
TEST(Vst2Plugin, FallsBackToMainWhenVSTPluginMainIsMissing) {
    TestVstModule module("main_only");
    ASSERT_TRUE(module.ok());
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr) << host.getLastError();
    EXPECT_STREQ(plugin->getName(), "TestSynth");
}

TEST(Vst2Plugin, LoadsALibraryFileWithoutExtension) {
    // The process id keeps test runs at the same time from sharing a folder.
    const auto dir = std::filesystem::path(testing::TempDir()) / ("zarvo_noext_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Resources");
    const auto target = dir / "Resources" / "Zarvo";
    std::filesystem::copy_file(testVstPath("good"), target, std::filesystem::copy_options::overwrite_existing);
    CVst2Host host;
    EXPECT_NE(host.loadPlugin(target.string().c_str()), nullptr) << host.getLastError();
    // A loaded module stays mapped for the process's life; Windows keeps its file until then.
    std::error_code inUse;
    // The overload with an error code does not throw, so a file still in use cannot fail the test.
    std::filesystem::remove_all(dir, inUse);
}

// The error is a part of the expected message, matched with find, so the text around it is free to
// change.
struct BadPluginCase {
    const char* variant;
    const char* error;
};

void PrintTo(const BadPluginCase& c, std::ostream* os) { *os << c.variant; }

class Vst2PluginRefuses : public testing::TestWithParam<BadPluginCase> {};

TEST_P(Vst2PluginRefuses, WithAClearErrorAndReleasesTheModule) {
    const std::string path = testVstPath(GetParam().variant);
    // The module must not be mapped beforehand, or the check at the end could not tell whether the
    // refused load released it.
    ASSERT_FALSE(moduleIsMapped(path));
    CVst2Host host;
    EXPECT_EQ(host.loadPlugin(path.c_str()), nullptr);
    EXPECT_NE(host.getLastError().find(GetParam().error), std::string::npos) << host.getLastError();
    EXPECT_TRUE(host.getPlugins().empty());
    // The host is still alive here, so the release is the work of the failed load and not of the
    // host's destructor.
    EXPECT_FALSE(moduleIsMapped(path));
}

// The cases fail at successive stages: no file to load, no entry point, an entry that throws or
// returns null, then a record with the wrong magic or without outputs.
INSTANTIATE_TEST_SUITE_P(BadPlugins, Vst2PluginRefuses,
                         testing::Values(BadPluginCase{"no_entry", "exports neither VSTPluginMain nor main"},
                                         BadPluginCase{"null_entry", "returned no effect"},
                                         BadPluginCase{"bad_magic", "without the VST 2 magic"},
                                         BadPluginCase{"zero_outputs", "no audio outputs"},
                                         BadPluginCase{"throws", "threw an exception: no licence"},
                                         BadPluginCase{"missing_file", "cannot load"}),
                         [](const auto& info) { return std::string(info.param.variant); });

// By the time the missing outputs are noticed the plug-in has already created its effect, so it
// must be sent effClose before the module goes; otherwise the live count would stay at 1.
TEST(Vst2Plugin, RefusedPluginWithARecordIsClosedFirst) {
    TestVstModule module("zero_outputs");
    ASSERT_TRUE(module.ok());
    CVst2Host host;
    EXPECT_EQ(host.loadPlugin(module.path().c_str()), nullptr);
    EXPECT_TRUE(module.sawOpcode(effClose));
    EXPECT_EQ(module.log().liveEffects, 0);
}

TEST(Vst2Plugin, LoadsWithoutAnOwningHostFail) {
    CVst2Plugin plugin;
    // The path is a loadable plug-in, so the failure can only come from the null host.
    EXPECT_FALSE(plugin.load(testVstPath("good").c_str(), nullptr));
    EXPECT_STREQ(plugin.getLoadError(), "no owning host");
}

// Before a load, counts and the program index answer -1, a parameter value 0 and a name the empty
// string, so callers can tell a missing plug-in from one with zero parameters. Setters and editor
// calls do nothing.
TEST(Vst2Plugin, WithoutAnEffectEveryWrapperAnswersEmpty) {
    CVst2Plugin plugin;
    EXPECT_EQ(plugin.getParameterCount(), -1);
    EXPECT_EQ(plugin.getProgramCount(), -1);
    EXPECT_EQ(plugin.getProgram(), -1);
    EXPECT_EQ(plugin.getParameter(3), 0.0f);
    EXPECT_STREQ(plugin.getParameterName(0), "");
    plugin.setParameter(0, 0.5f);
    plugin.setProgram(1);
    plugin.closeEditor();
    plugin.idleEditor();
    EXPECT_EQ(plugin.getBankChunk(nullptr), 0);
    // Starting without an effect counts as success, so the result alone does not prove that a
    // plug-in is running.
    EXPECT_TRUE(plugin.start(512, 44100.0f));
}

TEST(Vst2Plugin, AnEmptyEffectNameIsReplaced) {
    TestPluginConfig config;
    config.emptyName = 1;
    TestVstModule module("good", config);
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->getName(), "scroob_the_doob");
}

// The channels list holds the expected width of the output pins in order, 2 for stereo and 1 for
// mono.
struct PinCase {
    const char* name;
    int32_t outputs;
    int32_t mode;
    std::vector<int32_t> channels;
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class Vst2PluginPins : public testing::TestWithParam<PinCase> {};

TEST_P(Vst2PluginPins, ScanStopsWhereThePinsSay) {
    TestPluginConfig config;
    config.numOutputs = GetParam().outputs;
    config.pinMode = GetParam().mode;
    TestVstModule module("good", config);
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    std::vector<int32_t> channels;
    int32_t total = 0;
    for (const Vst2PinInfo& pin : plugin->getOutputPins()) {
        channels.push_back(pin.channelCount);
        total += pin.channelCount;
    }
    EXPECT_EQ(channels, GetParam().channels);
    // However the pins are flagged, together they must not claim more channels than the plug-in
    // has.
    EXPECT_LE(total, GetParam().outputs);
    ASSERT_FALSE(plugin->getOutputPins().empty());
    EXPECT_STREQ(plugin->getOutputPins()[0].label, "Out 1");
    if (plugin->getOutputPins().size() > 1 && GetParam().mode == kPinsAllStereo) {
        // Labels use the number of the pin's first channel: the first stereo pin covers 1 and 2,
        // so the second starts at 3.
        EXPECT_STREQ(plugin->getOutputPins()[1].label, "Out 3");
    }
    EXPECT_TRUE(plugin->getInputPins().empty());
}

// Five outputs give 2 + 2 + 1, because the last stereo flag has just one channel left; a single
// output flagged as stereo becomes mono for the same reason. The speaker case ends the scan at the
// third pin, leaving two mono pins although there are four outputs.
INSTANTIATE_TEST_SUITE_P(Pins, Vst2PluginPins,
                         testing::Values(PinCase{"AllStereo", 8, kPinsAllStereo, {2, 2, 2, 2}},
                                         PinCase{"MonoUntilSpeakerPin", 4, kPinsMonoSpeakerAt2, {1, 1}},
                                         PinCase{"LastStereoPinOfOddCount", 5, kPinsStereoOddCount, {2, 2, 1}},
                                         PinCase{"SingleOutputFlaggedStereo", 1, kPinsStereoOddCount, {1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Vst2Plugin, WantMidiSentFromTheEntryOutweighsCanDo) {
    TestPluginConfig config;
    config.canDoMidi = 0;
    // The request arrives while the entry is still running, before the wrapper has an effect to
    // ask, and must survive the later negative canDo answer.
    config.wantMidiFromEntry = 1;
    TestVstModule module("good", config);
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->wantsMidi());
}

TEST(Vst2Plugin, APluginThatWantsNoMidiIsSentNone) {
    TestPluginConfig config;
    config.canDoMidi = 0;
    TestVstModule module("good", config);
    CVst2Host host;
    host.setBlockSize(64);
    host.setSampleRate(44100.0f);
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(plugin->wantsMidi());
    VstMidiEvent note{};
    note.midiData[0] = static_cast<char>(0x90);
    // Rate and block size are set, so the plug-in is running and its refusal of MIDI is what makes
    // the result 0.
    EXPECT_EQ(plugin->processEvents(&note, 1), 0);
    EXPECT_EQ(module.log().eventsReceived, 0);
}

TEST(Vst2Plugin, SetParameterSendsOnlyRealChanges) {
    TestVstModule module("good");
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    // The parameter already holds 0, so nothing is sent.
    plugin->setParameter(0, 0.0f);
    EXPECT_EQ(module.log().setParameterCalls, 0);
    plugin->setParameter(0, 0.5f);
    EXPECT_EQ(module.log().setParameterCalls, 1);
    plugin->setParameter(0, 0.5f);
    // NaN compares unequal to any value, so a plain test for a change would pass it on; it must be
    // dropped and leave 0.5 in place.
    plugin->setParameter(0, NAN);
    EXPECT_EQ(module.log().setParameterCalls, 1);
    EXPECT_EQ(plugin->getParameter(0), 0.5f);
}

TEST(Vst2Plugin, StartOpensOnceAndChangesRateOnlyWhileSuspended) {
    TestVstModule module("good");
    CVst2Host host;
    host.setBlockSize(256);
    host.setSampleRate(48000.0f);
    const int before = module.log().opcodeCount;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getLoadState(), CVst2Plugin::kRunning);
    std::vector<int32_t> started = opcodesFrom(module, before);
    ASSERT_GE(started.size(), 4u);
    // Just the last four opcodes are compared, since the queries made during loading come before
    // them. Rate and block size must reach the plug-in before it is opened and resumed.
    EXPECT_EQ(std::vector<int32_t>(started.end() - 4, started.end()),
              (std::vector<int32_t>{effSetSampleRate, effSetBlockSize, effOpen, effMainsChanged}));

    const int mark = module.log().opcodeCount;
    plugin->start(512, 96000.0f);
    // The first effMainsChanged suspends the plug-in and the last resumes it, so both values
    // change while it is off. There is no effOpen, as a plug-in is opened once.
    EXPECT_EQ(opcodesFrom(module, mark),
              (std::vector<int32_t>{effMainsChanged, effSetSampleRate, effSetBlockSize, effMainsChanged}));
    EXPECT_EQ(countOpcode(module, effOpen), 1);
}

TEST(Vst2Plugin, PrepareOpensWithoutResumingAndStartDoesNotOpenAgain) {
    TestVstModule module("good");
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    const int mark = module.log().opcodeCount;
    plugin->prepare(128, 44100.0f);
    // The list ends with effOpen: without effMainsChanged the plug-in is open but suspended, so
    // its state stays kLoaded.
    EXPECT_EQ(opcodesFrom(module, mark), (std::vector<int32_t>{effSetSampleRate, effSetBlockSize, effOpen}));
    EXPECT_EQ(plugin->getLoadState(), CVst2Plugin::kLoaded);
    plugin->start(128, 44100.0f);
    EXPECT_EQ(countOpcode(module, effOpen), 1);
    EXPECT_EQ(plugin->getLoadState(), CVst2Plugin::kRunning);
}

TEST(Vst2Plugin, ANeverStartedPluginIsClosedWithoutMainsOff) {
    TestVstModule module("good");
    {
        CVst2Host host;
        ASSERT_NE(host.loadPlugin(module.path().c_str()), nullptr);
        EXPECT_EQ(module.log().liveEffects, 1);
    }
    EXPECT_EQ(module.log().liveEffects, 0);
    EXPECT_EQ(module.log().opcodes[module.log().opcodeCount - 1], effClose);
    // Suspending a plug-in that was not resumed would be an unmatched call, so closing skips it.
    EXPECT_EQ(countOpcode(module, effMainsChanged), 0);
}

TEST(Vst2Plugin, AStartedPluginGetsMainsOffThenClose) {
    TestVstModule module("good");
    CVst2Host host;
    host.setBlockSize(64);
    host.setSampleRate(44100.0f);
    ASSERT_NE(host.loadPlugin(module.path().c_str()), nullptr);
    host.unloadAll();
    EXPECT_TRUE(host.getPlugins().empty());
    const int n = module.log().opcodeCount;
    ASSERT_GE(n, 2);
    // The plug-in is switched off before it is closed, and these must be the last two opcodes it
    // receives.
    EXPECT_EQ(module.log().opcodes[n - 2], effMainsChanged);
    EXPECT_EQ(module.log().opcodes[n - 1], effClose);
    EXPECT_EQ(module.log().liveEffects, 0);
}

TEST(Vst2Plugin, TheRenderPathAllocatesNothingAndCapsTheEventList) {
    TestVstModule module("good");
    CVst2Host host;
    host.setBlockSize(64);
    host.setSampleRate(44100.0f);
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    // More events than one list carries, so the first call has to cut the list at kMaxEvents.
    std::vector<VstMidiEvent> events(400);
    for (int i = 0; i < 400; ++i) {
        // Offsets wrap at the block size, giving 0 to 63, so they stay inside the 64-frame block.
        events[i].deltaFrames = i % 64;
        events[i].midiData[0] = static_cast<char>(0x90);
        events[i].midiData[1] = 60;
        events[i].midiData[2] = 100;
    }
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};

    g_allocations = 0;
    // The buffers are allocated by now. Counting ends again before the checks, because the test
    // framework may allocate.
    g_countAllocations = true;
    const int sent = plugin->processEvents(events.data(), 400);
    plugin->processReplacing(nullptr, outputs, 64);
    plugin->processEvents(events.data(), 3);
    plugin->processReplacing(nullptr, outputs, 64);
    g_countAllocations = false;

    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_EQ(sent, CVst2Plugin::kMaxEvents);
    // The events over the limit are dropped, not carried over: the second call adds exactly its
    // own 3.
    EXPECT_EQ(module.log().eventsReceived, CVst2Plugin::kMaxEvents + 3);
    EXPECT_EQ(module.log().processCalls, 2);
    float peak = 0.0f;
    for (float v : left) peak = std::max(peak, std::fabs(v));
    // An audible peak shows that the notes reached the synth, so the zero allocation count does
    // not come from a render that did nothing.
    EXPECT_GT(peak, 0.1f);
}

TEST(Vst2Plugin, APluginWithoutInputsGetsASilentInputArray) {
    // It has no inputs but reads the first one, as some plug-ins do: a null array crashes it.
    TestVstModule module("reads_inputs");
    ASSERT_TRUE(module.ok());
    CVst2Host host;
    host.setBlockSize(64);
    host.setSampleRate(44100.0f);
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    // Filled with a value that silence would replace, so an untouched buffer fails the check.
    std::vector<float> left(64, 7.0f), right(64, 7.0f);
    float* outputs[2] = {left.data(), right.data()};
    plugin->processReplacing(nullptr, outputs, 64);
    EXPECT_EQ(module.log().processCalls, 1);
    for (float v : left) ASSERT_EQ(v, 0.0f);  // no note: silence in, silence out
}

TEST(Vst2Plugin, RendersNoMoreFramesThanItsBlockSize) {
    TestVstModule module("good");
    CVst2Host host;
    host.setBlockSize(32);
    host.setSampleRate(44100.0f);
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    std::vector<float> left(64, 7.0f), right(64, 7.0f);
    float* outputs[2] = {left.data(), right.data()};
    // 64 frames exceed the block size of 32 that the plug-in was told, so the wrapper clears the
    // outputs and does not call it; a plug-in may have sized its buffers for 32.
    plugin->processReplacing(nullptr, outputs, 64);
    EXPECT_EQ(module.log().processCalls, 0);
    for (float sample : left) EXPECT_EQ(sample, 0.0f);  // silence, not what the buffer held
    for (float sample : right) EXPECT_EQ(sample, 0.0f);
    // A block of exactly the limit is rendered.
    plugin->processReplacing(nullptr, outputs, 32);
    EXPECT_EQ(module.log().processCalls, 1);
}

TEST(Vst2Plugin, RendersNothingBeforeItRuns) {
    TestVstModule module("good");
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    std::vector<float> left(16, 7.0f), right(16, 7.0f);
    float* outputs[2] = {left.data(), right.data()};
    // The load left the plug-in unstarted, so the render call must not reach it.
    plugin->processReplacing(nullptr, outputs, 16);
    EXPECT_EQ(module.log().processCalls, 0);
}

TEST(Vst2Plugin, BankChunkIsThePluginsOwnMemory) {
    TestVstModule module("good");
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    plugin->setParameter(1, 0.25f);
    void* data = nullptr;
    // Four float parameters of 4 bytes make 16; parameter 1 is therefore the second float. The
    // plug-in owns the memory, so the test does not free it.
    EXPECT_EQ(plugin->getBankChunk(&data), 16);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(static_cast<float*>(data)[1], 0.25f);
}

TEST(HostedPluginPath, IsResourcesZarvoBesideTheModulesFolder) {
#if defined(_WIN32)
    wchar_t exe[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
#else
    char exe[PATH_MAX] = {};
    // readlink writes no terminator; the zeroed array and the one byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
#endif
    // Two steps up from the executable: /x/bin/test gives /x/Resources/Zarvo.
    const std::filesystem::path expected = std::filesystem::path(exe).parent_path().parent_path() / "Resources" / "Zarvo";
    // Compared as paths: on Windows the adapter's own part is named with backslashes, ours with '/'.
    const std::filesystem::path hosted(getHostedPluginPath());
    EXPECT_TRUE(hosted == expected) << hosted.string() << " vs " << expected.string();
}

}  // namespace
