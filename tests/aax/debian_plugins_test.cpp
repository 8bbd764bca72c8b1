// The host against real Linux VST 2 plug-ins from Debian: the same binary interface as
// every other host speaks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "aax/Vst2Host.h"
#include "tests/framework/RequireTools.h"

// Leaks inside foreign plug-ins are not this suite's to report.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this hook up by its plain C name, hence the C linkage and default
    // visibility. Each line is a pattern matched against the frames of a leak; the star in the
    // last covers Kars-vst.so, MVerb-vst.so and the others named that way.
    return "leak:amsynth_vst.so\nleak:ZynAddSubFX.so\nleak:*-vst.so\n";
}

namespace {

// One test parameter. The file name also becomes the test's name, and synth is the answer expected
// from both isSynth() and wantsMidi().
struct DebianPlugin {
    const char* file;
    bool synth;
};

// GoogleTest finds this by argument type and prints the file name instead of the struct's raw
// bytes.
void PrintTo(const DebianPlugin& p, std::ostream* os) { *os << p.file; }

// The first folder that holds the file wins; an empty string means none does, which SetUp turns
// into a skip.
std::string findPlugin(const char* file) {
    for (const char* dir : {"/usr/lib/vst", "/usr/lib/x86_64-linux-gnu/vst", "/usr/local/lib/vst"}) {
        const std::string path = std::string(dir) + "/" + file;
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}

class DebianPlugins : public testing::TestWithParam<DebianPlugin> {
protected:
    void SetUp() override {
        path_ = findPlugin(GetParam().file);
        if (path_.empty()) ZARVO_SKIP_WITHOUT_TOOL(std::string(GetParam().file) + " is not installed");
        // Some plug-ins keep files in the user's folders: give them a throw-away home.
        home_ = std::filesystem::path(testing::TempDir()) / ("zarvo_debian_home_" + std::to_string(getpid()));
        // The process id in the name keeps test processes running at once apart. Tests of one
        // process share the name, and TearDown empties it between them.
        std::filesystem::create_directories(home_);
        // Set before the test body loads the plug-in, so code that reads these while loading
        // already sees the new folders. The last argument replaces values already set.
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, and home_ is then still empty.
        if (!home_.empty()) std::filesystem::remove_all(home_);
    }

    // Renders half a second: a held note for instruments, a sine into every input for effects.
    float renderPeak(CVst2Plugin& plugin, int block, float rate, bool& finite) {
        int32_t numIn = 0, numOut = 0;
        plugin.getChannelCounts(numIn, numOut);
        std::vector<std::vector<float>> in(numIn, std::vector<float>(block)), out(numOut, std::vector<float>(block));
        std::vector<float*> inPtr, outPtr;
        for (auto& b : in) inPtr.push_back(b.data());
        for (auto& b : out) outPtr.push_back(b.data());
        // Note-on for key 60 at velocity 110 on the first channel. The zeroed deltaFrames puts it
        // on the first frame, and no note-off follows, so the note is held.
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = sizeof(VstMidiEvent);
        note.midiData[0] = static_cast<char>(0x90);
        note.midiData[1] = 60;
        note.midiData[2] = 110;
        float peak = 0.0f;
        finite = true;
        double phase = 0.0;
        // Whole blocks only, so it runs slightly past half a second: at 48000 with 256 frames,
        // 24000 / 256 = 93.75 gives 94 blocks.
        for (int pos = 0; pos < rate / 2; pos += block) {
            for (int i = 0; i < block; ++i) {
                // The phase runs on from block to block, so the sine has no jump at block edges.
                for (auto& b : in) b[i] = 0.5f * static_cast<float>(std::sin(phase));
                phase += 2.0 * M_PI * 440.0 / rate;
            }
            // Events go in before the render call they belong to. Effects get the note as well.
            if (pos == 0) plugin.processEvents(&note, 1);
            plugin.processReplacing(inPtr.empty() ? nullptr : inPtr.data(), outPtr.data(), block);
            for (auto& b : out)
                for (float v : b) {
                    // Once false it stays false. A NaN never raises peak, because std::max keeps
                    // its first argument when the comparison fails, so only this flag reveals it.
                    finite = finite && std::isfinite(v);
                    peak = std::max(peak, std::fabs(v));
                }
        }
        return peak;
    }

    std::string path_;
    std::filesystem::path home_;
};

TEST_P(DebianPlugins, LoadReadsIdentityPinsAndParameters) {
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(path_.c_str());
    ASSERT_NE(plugin, nullptr) << host.getLastError();
    // No sample rate or block size was set on this host, so the plug-in stops at kLoaded; the next
    // test sets both and expects kRunning.
    EXPECT_EQ(plugin->getLoadState(), CVst2Plugin::kLoaded);
    EXPECT_STRNE(plugin->getName(), "scroob_the_doob");
    EXPECT_STRNE(plugin->getVendor(), "");
    EXPECT_EQ(plugin->isSynth(), GetParam().synth);
    EXPECT_NE(plugin->getUniqueId(), 0);
    int32_t numIn = 0, numOut = 0;
    plugin->getChannelCounts(numIn, numOut);
    EXPECT_GT(numOut, 0);
    int32_t channels = 0;
    // Pins may cover fewer channels than the plug-in has outputs, but never more.
    for (const Vst2PinInfo& pin : plugin->getOutputPins()) channels += pin.channelCount;
    EXPECT_LE(channels, numOut);
    ASSERT_GE(plugin->getParameterCount(), 0);
    for (int32_t i = 0; i < plugin->getParameterCount(); ++i) {
        const float v = plugin->getParameter(i);
        // A NaN fails both comparisons, so it is caught here too.
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i << " " << v;
        EXPECT_STRNE(plugin->getParameterName(i), "") << i;
    }
    // The host's callback is handed just the AEffect, and this field leads back to the wrapper
    // object.
    EXPECT_EQ(plugin->getEffect()->user, plugin);
}

TEST_P(DebianPlugins, TwoInstancesRenderSideBySide) {
    CVst2Host first, second;
    // Rate and block size come before loadPlugin, which is then expected to return a plug-in
    // already running.
    for (CVst2Host* host : {&first, &second}) {
        host->setSampleRate(48000.0f);
        host->setBlockSize(256);
    }
    CVst2Plugin* a = first.loadPlugin(path_.c_str());
    CVst2Plugin* b = second.loadPlugin(path_.c_str());
    ASSERT_TRUE(a && b) << first.getLastError() << second.getLastError();
    EXPECT_EQ(a->getLoadState(), CVst2Plugin::kRunning);
    // DPF plug-ins ask for MIDI only once they are resumed.
    EXPECT_EQ(a->wantsMidi(), GetParam().synth);
    bool finiteA = false, finiteB = false;
    // The instances render one after the other, but both stay loaded from the same library, so
    // state they share inside it could disturb the second.
    const float peakA = renderPeak(*a, 256, 48000.0f, finiteA);
    const float peakB = renderPeak(*b, 256, 48000.0f, finiteB);
    EXPECT_TRUE(finiteA && finiteB);
    EXPECT_GT(peakA, 1e-3f);
    EXPECT_GT(peakB, 1e-3f);
    // A restart at another rate goes through suspend and keeps rendering.
    a->start(512, 44100.0f);
    // renderPeak sets the flag afresh and sends a new note-on, so this result does not lean on the
    // earlier run.
    EXPECT_GT(renderPeak(*a, 512, 44100.0f, finiteA), 1e-3f);
    EXPECT_TRUE(finiteA);
}

INSTANTIATE_TEST_SUITE_P(Plugins, DebianPlugins,
                         testing::Values(DebianPlugin{"amsynth_vst.so", true}, DebianPlugin{"ZynAddSubFX.so", true},
                                         DebianPlugin{"Kars-vst.so", true}, DebianPlugin{"Nekobi-vst.so", true},
                                         DebianPlugin{"MVerb-vst.so", false}, DebianPlugin{"3BandEQ-vst.so", false}),
                         [](const auto& info) {
                             // GoogleTest allows letters, digits and underscores in these names:
                             // 3BandEQ-vst.so becomes 3BandEQ_vst_so.
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
