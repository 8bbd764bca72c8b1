/*
 * Tests the offline renderer from two sides: as the zarvo-render command, judged by its exit code,
 * its printed text and the files it leaves, and as the OfflineRenderer class driven in this
 * process, judged by its RenderStats. The command tests share one path: a fresh TempFolder takes
 * the inputs, runTool starts the tool, and WavFile or readBytes reads back what is on disk. The
 * exit code is asserted before a WAV file is opened, so a failed render shows the tool's own
 * output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "RunTool.h"
#include "WavFile.h"
#include "tests/framework/RequireTools.h"
#include "tools/render/DemoPhrase.h"
#include "tools/render/MidiSong.h"
#include "tools/render/OfflineRenderer.h"

namespace {

TEST(RenderTool, RendersTheDemoIntoAWavFileAndReportsLevels) {
    TempFolder dir("zarvo_render_demo");
    const auto wav = dir.path() / "demo.wav";
    const ToolResult r = runTool({ZARVO_RENDER_BIN, testVst("good"), "--demo", "--out", wav}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("RMS"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("peak"), std::string::npos);
    EXPECT_NE(r.output.find("per second of audio"), std::string::npos);
    WavFile file;
    ASSERT_TRUE(file.read(wav));
    EXPECT_EQ(file.channels, 2);
    EXPECT_EQ(file.sampleRate, 44100);
    // No --tail is given, so the 2 seconds are the tail the tool has to add by itself. The slack
    // of 512 frames is about 12 ms.
    const double expected = (makeDemoPhrase().lengthSeconds + 2.0) * 44100;
    EXPECT_NEAR(double(file.frames()), expected, 512.0);
    EXPECT_GT(file.peak(), 0.1f);
}

// The README's main job: the demo walks through factory programs, and every part sounds.
TEST(RenderTool, TheDemoWalksThroughZarvosFactoryProgramsOnAllFourParts) {
    TempFolder dir("zarvo_render_zarvo_demo");
    const auto wav = dir.path() / "demo.wav";
    const ToolResult r = runTool({ZARVO_RENDER_BIN, ZARVO_PLUGIN_PATH, "--demo", "--out", wav}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("programs: 91 \"Demo Ensemble\" 117 \"Drum Kit\" 95 \"Band Split\" 107 \"Pad And Arp\" "
                            "62 \"Stack Pad\""),
              std::string::npos)
        << r.output;
    WavFile file;
    ASSERT_TRUE(file.read(wav));
    // This has to stop the test, because rms() below steps through the samples with a fixed stride
    // of 8 and would mix up the channels with any other count.
    ASSERT_EQ(file.channels, 8);
    // Mean power in dB of neighbouring channels between two times in seconds. The end is cut to
    // the file's length; the start has to lie before it, since b - a is unsigned and divides the
    // sum. The 1e-30 keeps log10 away from zero, so pure silence gives -300 dB, a finite figure
    // far below the limit of -50.
    const auto rms = [&](int firstChannel, int channels, double from, double to) {
        double sum = 0.0;
        const size_t a = size_t(from * file.sampleRate), b = std::min(file.frames(), size_t(to * file.sampleRate));
        for (size_t i = a; i < b; ++i)
            for (int c = firstChannel; c < firstChannel + channels; ++c) {
                const double v = file.samples[i * 8 + size_t(c)];
                sum += v * v;
            }
        return 10.0 * std::log10(sum / double((b - a) * size_t(channels)) + 1e-30);
    };
    // Four beats at 112 beats a minute, about 2.143 s. The sections below are counted in bars, so
    // this has to follow the demo's tempo.
    const double bar = 4 * 60.0 / 112.0;
    for (int pair = 0; pair < 4; ++pair)
        EXPECT_GT(rms(2 * pair, 2, 0.0, 4 * bar), -50.0) << "outputs of part " << pair + 1 << " in the first program";
    const double sections[] = {0.0, 4, 6, 10, 12, 14};
    // Measuring starts 0.3 s into a section, which leaves out the moment where the one before may
    // still ring. The second section, bars 4 to 6, is measured from about 8.87 s to 12.86 s.
    for (int k = 0; k + 1 < int(std::size(sections)); ++k)
        EXPECT_GT(rms(0, 8, sections[k] * bar + 0.3, sections[k + 1] * bar), -50.0) << "section " << k + 1;
}

TEST(RenderTool, PlaysAMidiFileAtTheChosenRateAndBlockSize) {
    TempFolder dir("zarvo_render_midi");
    const auto mid = dir.path() / "song.mid";
    const auto wav = dir.path() / "song.wav";
    writeBytes(mid, writeMidiFile(makeDemoPhrase(), 96));
    const ToolResult r = runTool({ZARVO_RENDER_BIN, testVst("good"), mid, "--rate", "48000", "--block", "17", "--tail",
                                  "0.5", "--out", wav},
                                 dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    WavFile file;
    ASSERT_TRUE(file.read(wav));
    EXPECT_EQ(file.sampleRate, 48000);
    // The length is the song plus the 0.5 s asked for, 24000 frames at 48 kHz, and may be off by
    // one block of 17 frames at most.
    EXPECT_NEAR(double(file.frames()), (makeDemoPhrase().lengthSeconds + 0.5) * 48000, 17.0);
}

TEST(RenderTool, HandsAPluginWithoutInputsAValidInputArray) {
    // The plug-in has no inputs but reads the first one, as some do; a null array crashes it.
    TempFolder dir("zarvo_render_inputs");
    const auto wav = dir.path() / "demo.wav";
    const ToolResult r = runTool({ZARVO_RENDER_BIN, testVst("reads_inputs"), "--demo", "--out", wav}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    WavFile file;
    ASSERT_TRUE(file.read(wav));
    EXPECT_GT(file.peak(), 0.1f);
}

struct BadRun {
    const char* name;
    std::vector<std::string> args;  // after the tool; "@" stands for the temp folder
    // 2 where the command line itself is wrong, 1 where the plug-in or a file it names cannot be
    // used.
    int exitCode;
    const char* message;
};

void PrintTo(const BadRun& b, std::ostream* os) { *os << b.name; }

// A note held for 2^28 - 1 ticks: at 96 ticks a beat and 120 beats a minute, about 16 days.
std::vector<uint8_t> longSong() {
    // The track length of 15 has to match the bytes that follow: 4 for the note-on, 4 for the
    // delta time, 3 for the note-off and 4 for the end of track. The delta FF FF FF 7F is the
    // largest a MIDI file can hold, four times seven bits.
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 15,
            0, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
}

// A parameter bank ("FxBk") for Zarvo with the given program blocks.
std::vector<uint8_t> parameterBankOf(const std::vector<std::vector<uint8_t>>& programs) {
    std::vector<uint8_t> bank = {'C', 'c', 'n', 'K', 0, 0, 0, 0, 'F', 'x', 'B', 'k', 0, 0, 0, 2, 'Q', '7', 'M', '4'};
    bank.resize(156, 0);
    // The lowest byte of the big-endian program count in bytes 24 to 27, so the bank can announce
    // at most 255 programs. With none, the 156-byte header stands alone.
    bank[27] = uint8_t(programs.size());
    for (const auto& p : programs) bank.insert(bank.end(), p.begin(), p.end());
    return bank;
}

class RenderToolRefuses : public testing::TestWithParam<BadRun> {};

TEST_P(RenderToolRefuses, WithAMessageAndANonZeroExit) {
    TempFolder dir("zarvo_render_bad");
    // Half a valid file: the header at the front survives, so the reader accepts the signature and
    // runs out of data later.
    std::vector<uint8_t> truncated = writeMidiFile(makeDemoPhrase(), 96);
    truncated.resize(truncated.size() / 2);
    writeBytes(dir.path() / "truncated.mid", truncated);
    // Fifteen bytes, one more than the 14 of a MIDI header, so the file is refused for its content
    // and not for its length.
    writeBytes(dir.path() / "text.mid", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!'});
    writeBytes(dir.path() / "song.mid", writeMidiFile(makeDemoPhrase(), 96));
    writeBytes(dir.path() / "long.mid", longSong());
    writeBytes(dir.path() / "empty.fxb", parameterBankOf({}));
    std::filesystem::create_directory(dir.path() / "folder.fxb");
    std::vector<std::string> args = {ZARVO_RENDER_BIN};
    for (std::string a : GetParam().args) {
        // "@song.mid" becomes the path of song.mid in the temp folder. "@./out.wav" keeps its "./"
        // and so spells the path of out.wav differently, which a plain comparison of strings would
        // miss.
        if (a[0] == '@') a = (dir.path() / a.substr(1)).string();
        args.push_back(a);
    }
    const ToolResult r = runTool(args, dir.path());
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.output;
    EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
}

// Two cases share long.mid: without --long it is refused for its duration, and with --long the run
// gets as far as the WAV size limit, since 1.4 million seconds at 44100 Hz make over 61 billion
// frames. The case names become test names and have to be unique.
INSTANTIATE_TEST_SUITE_P(
    Runs, RenderToolRefuses,
    testing::Values(
        BadRun{"TruncatedMidi", {testVst("good"), "@truncated.mid", "--out", "@out.wav"}, 1, "the file is cut short"},
        BadRun{"NotMidi", {testVst("good"), "@text.mid", "--out", "@out.wav"}, 1, "not a standard MIDI file"},
        BadRun{"MissingMidi", {testVst("good"), "@missing.mid", "--out", "@out.wav"}, 1, "cannot open"},
        BadRun{"BrokenPlugin", {testVst("null_entry"), "--demo", "--out", "@out.wav"}, 1, "returned no effect"},
        BadRun{"BadMagic", {testVst("bad_magic"), "--demo", "--out", "@out.wav"}, 1, "without the VST 2 magic"},
        BadRun{"NoOutputs", {testVst("zero_outputs"), "--demo", "--out", "@out.wav"}, 1, "has no audio outputs"},
        BadRun{"EntryThrows", {testVst("throws"), "--demo", "--out", "@out.wav"}, 1, "entry threw an exception"},
        BadRun{"MissingPlugin", {"@none.so", "--demo", "--out", "@out.wav"}, 1, "cannot load"},
        BadRun{"BothSongAndDemo", {testVst("good"), "@text.mid", "--demo"}, 2, "either a MIDI file or --demo"},
        BadRun{"NoSong", {testVst("good")}, 2, "either a MIDI file or --demo"},
        BadRun{"RateTooHigh", {testVst("good"), "--demo", "--rate", "1e9"}, 2, "--rate"},
        BadRun{"BlockNotWhole", {testVst("good"), "--demo", "--block", "2.5"}, 2, "--block"},
        BadRun{"BlockZero", {testVst("good"), "--demo", "--block", "0"}, 2, "--block"},
        BadRun{"UnknownOption", {testVst("good"), "--demo", "--loud"}, 2, "unknown option --loud"},
        BadRun{"FolderAsMidi", {testVst("good"), "@folder.fxb", "--out", "@out.wav"}, 1, "is not a regular file"},
        BadRun{"FolderAsBank", {ZARVO_PLUGIN_PATH, "--demo", "--out", "@out.wav", "--bank", "@folder.fxb"}, 1,
               "is not a regular file"},
        BadRun{"FolderAsProgram", {ZARVO_PLUGIN_PATH, "--demo", "--out", "@out.wav", "--program", "@folder.fxb"}, 1,
               "is not a regular file"},
        BadRun{"BankOfNoPrograms", {ZARVO_PLUGIN_PATH, "--demo", "--out", "@out.wav", "--bank", "@empty.fxb"}, 1,
               "holds no parameter programs"},
        BadRun{"SongLongerThanAnHour", {testVst("good"), "@long.mid", "--out", "@out.wav"}, 1, "--long renders it"},
        BadRun{"LongSongBeyondAWavFile", {testVst("good"), "@long.mid", "--long", "--out", "@out.wav"}, 1,
               "would exceed the 4 GB"},
        BadRun{"OutIsTheMidiFile", {testVst("good"), "@song.mid", "--out", "@song.mid"}, 2,
               "--out names the MIDI file, which it would overwrite"},
        BadRun{"MixIsTheOut", {testVst("good"), "--demo", "--out", "@out.wav", "--mix", "@./out.wav"}, 2,
               "--mix names the same file as --out"},
        BadRun{"SavedMidiIsTheOut", {testVst("good"), "--demo", "--out", "@out.wav", "--save-midi", "@out.wav"}, 2,
               "--save-midi names the same file as --out"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused or failed run leaves every file as it was: the old output, the inputs, and no
// half-written file beside them; the song is saved only with the render.
TEST(RenderTool, AFailedRunTouchesNoFile) {
    TempFolder dir("zarvo_render_untouched");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    const std::vector<uint8_t> song = writeMidiFile(makeDemoPhrase(), 96);
    writeBytes(dir.path() / "out.wav", old);
    writeBytes(dir.path() / "song.mid", song);
    writeBytes(dir.path() / "long.mid", longSong());
    const std::string out = (dir.path() / "out.wav").string(), mid = (dir.path() / "song.mid").string();
    // In order: a song that is too long, an --out and then a --mix that name the input, a plug-in
    // without outputs, and a plug-in that is not there. The last two also ask for --save-midi, so
    // a song saved before the render succeeds would show as a fourth file.
    const std::vector<std::vector<std::string>> runs = {
        {ZARVO_RENDER_BIN, testVst("good"), (dir.path() / "long.mid").string(), "--out", out},
        {ZARVO_RENDER_BIN, testVst("good"), mid, "--out", mid},
        {ZARVO_RENDER_BIN, testVst("good"), mid, "--out", (dir.path() / "x.wav").string(), "--mix", mid},
        {ZARVO_RENDER_BIN, testVst("zero_outputs"), "--demo", "--out", out, "--save-midi", (dir.path() / "saved.mid").string()},
        {ZARVO_RENDER_BIN, (dir.path() / "none.so").string(), "--demo", "--out", out, "--save-midi",
         (dir.path() / "saved.mid").string()},
    };
    for (const auto& args : runs) {
        const ToolResult r = runTool(args, dir.path());
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_EQ(readBytes(out), old) << args[2];
        EXPECT_EQ(readBytes(mid), song) << args[2];
        std::size_t files = 0;
        // The runs share the folder, so a file left by one also fails the runs after it.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
        EXPECT_EQ(files, 3u) << "nothing new beside the inputs after " << args[2];
    }
}

#if !defined(_WIN32)
// Devices and pipes are not files to read whole: refused at once rather than read for ever.
TEST(RenderTool, RefusesDevicesAndPipesAsInputs) {
    TempFolder dir("zarvo_render_devices");
    const std::string pipe = (dir.path() / "pipe.mid").string();
    // Nothing opens this pipe for writing, so a tool that simply opened it for reading would
    // block; its type has to be checked before that. /dev/zero opens at once but has no end.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {ZARVO_RENDER_BIN, testVst("good"), "/dev/zero"},
             {ZARVO_RENDER_BIN, testVst("good"), pipe},
             {ZARVO_RENDER_BIN, ZARVO_PLUGIN_PATH, "--demo", "--bank", "/dev/zero"},
             {ZARVO_RENDER_BIN, ZARVO_PLUGIN_PATH, "--demo", "--program", pipe}}) {
        const ToolResult r = runTool(args, dir.path());
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("is not a regular file"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
}
#endif

TEST(RenderTool, ASongWithoutLengthRendersNothingAndMeasuresNothing) {
    TempFolder dir("zarvo_render_empty");
    const auto mid = dir.path() / "empty.mid";
    const auto wav = dir.path() / "empty.wav";
    // One track holding only its end, at time 0.
    writeBytes(mid, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    const ToolResult r = runTool({ZARVO_RENDER_BIN, testVst("good"), mid, "--tail", "0", "--out", wav}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // A mean over zero frames is 0 / 0, which prints as nan unless the empty render is handled
    // apart. The WAV file still has to be written, readable and without frames.
    EXPECT_EQ(r.output.find("nan"), std::string::npos) << r.output;
    WavFile file;
    ASSERT_TRUE(file.read(wav));
    EXPECT_EQ(file.frames(), 0u);
}

TEST(OfflineRenderer, MoreEventsThanTheListHoldsWaitForTheNextBlock) {
    CVst2Host host;
    host.setSampleRate(44100.0f);
    host.setBlockSize(64);
    CVst2Plugin* plugin = host.loadPlugin(testVst("good").c_str());
    ASSERT_NE(plugin, nullptr) << host.getLastError();
    MidiSong song;
    song.tempos.push_back({});
    for (int i = 0; i < 350; ++i) {
        MidiSongEvent e;
        e.bytes[0] = 0xB0;
        e.bytes[1] = 1;
        e.bytes[2] = static_cast<uint8_t>(i % 128);
        e.size = 3;
        song.events.push_back(e);
    }
    song.lengthSeconds = 0.01;
    RenderSettings settings;
    settings.sampleRate = 44100.0f;
    settings.blockSize = 64;
    settings.tailSeconds = 0.0;
    OfflineRenderer renderer(host, *plugin, settings);
    RenderStats stats;
    std::string error;
    ASSERT_TRUE(renderer.render(song, nullptr, stats, error));
    // One list takes 300 events, so 50 of the 350 wait and go out with the second block.
    EXPECT_EQ(stats.delayedEvents, 50);
    EXPECT_EQ(stats.channels, 2);
    // 0.01 s at 44100 Hz is 441 frames: six blocks of 64 make 384, and only 57 frames of the
    // seventh count, not a render rounded up to 448.
    EXPECT_EQ(stats.frames, 441u);
    EXPECT_EQ(stats.nonFinite, 0u);
}

TEST(OfflineRenderer, AnEventThatWaitsSeveralBlocksIsCountedOnce) {
    CVst2Host host;
    host.setSampleRate(44100.0f);
    host.setBlockSize(64);
    CVst2Plugin* plugin = host.loadPlugin(testVst("good").c_str());
    ASSERT_NE(plugin, nullptr) << host.getLastError();
    // Ten lists' worth at 0 s, and a few in their own block later on.
    MidiSong song;
    song.tempos.push_back({});
    for (int i = 0; i < 10 * CVst2Plugin::kMaxEvents + 5; ++i) {
        MidiSongEvent e;
        // The events at 0 s need ten blocks, 640 frames or about 15 ms, so the five at 0.5 s come
        // long after the queue has emptied and do not wait.
        e.seconds = i < 10 * CVst2Plugin::kMaxEvents ? 0.0 : 0.5;
        e.bytes[0] = 0xB0;
        e.bytes[1] = 1;
        e.bytes[2] = static_cast<uint8_t>(i % 128);
        e.size = 3;
        song.events.push_back(e);
    }
    song.lengthSeconds = 0.5;
    RenderSettings settings;
    settings.sampleRate = 44100.0f;
    settings.blockSize = 64;
    settings.tailSeconds = 0.0;
    OfflineRenderer renderer(host, *plugin, settings);
    RenderStats stats;
    std::string error;
    ASSERT_TRUE(renderer.render(song, nullptr, stats, error));
    // The first block takes one list and the other nine wait. Counting an event again in each
    // block it waits would give 9 + 8 + ... + 1 = 45 lists instead.
    EXPECT_EQ(stats.delayedEvents, 9 * CVst2Plugin::kMaxEvents);
}

// Debian's plug-ins are ELF files: a Windows build has none to load.
#if !defined(_WIN32)
class RenderToolOnDebianPlugins : public testing::TestWithParam<const char*> {};

TEST_P(RenderToolOnDebianPlugins, RendersTheDemoWithSound) {
    const std::string plugin = debianPlugin(GetParam());
    if (plugin.empty()) ZARVO_SKIP_WITHOUT_TOOL(std::string(GetParam()) + " is not installed");
    TempFolder dir("zarvo_render_debian");
    const auto wav = dir.path() / "demo.wav";
    const ToolResult r =
        runTool({ZARVO_RENDER_BIN, plugin, "--demo", "--rate", "48000", "--block", "256", "--out", wav}, dir.path(), true);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    WavFile file;
    ASSERT_TRUE(file.read(wav));
    EXPECT_EQ(file.sampleRate, 48000);
    // A peak of 0.01 is -40 dBFS, a tenth of what the test plug-in has to reach: enough to tell
    // sound from silence.
    EXPECT_GT(file.peak(), 0.01f) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Synths, RenderToolOnDebianPlugins,
                         testing::Values("amsynth_vst.so", "ZynAddSubFX.so", "Kars-vst.so", "Nekobi-vst.so"),
                         [](const auto& info) {
                             // googletest wants only letters, digits and underscores here, so
                             // "Kars-vst.so" becomes "Kars_vst_so". The cast is needed because
                             // isalnum is undefined for a negative char.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
#endif

}  // namespace
