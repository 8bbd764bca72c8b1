// A live performance at small host blocks and an offline bounce at large ones must sound the
// same: Zarvo.so renders the demo and a phrase full of controller moves and program changes
// through zarvo-render at several block sizes, and every output agrees with the render at 512
// to 90 dB below its signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "tools/render/DemoPhrase.h"
#include "tools/render/MidiSong.h"
#include "tools/wavcompare/WavCompare.h"

namespace {

constexpr int kReferenceBlock = 512;
constexpr const char* kOtherBlocks[] = {"17", "64", "256", "4096", "8192"};

// At 120 beats per minute, parts 1 to 4 on MIDI channels 1 to 4: chords under three factory
// programs that are changed while notes sound, with the wheel, pressure, key pressure and the
// bend moving all along, and controllers that drive parameters (volume, cutoff, effect mix, LFO
// speed). Times fall on odd samples, so events land inside host blocks.
MidiSong expressivePhrase() {
    MidiSong song;
    song.tempos = {MidiTempoPoint{0.0, 0.0, 120.0}};
    const auto add = [&](double seconds, uint8_t status, uint8_t data1, uint8_t data2) {
        MidiSongEvent event;
        event.seconds = seconds;
        event.bytes[0] = status;
        event.bytes[1] = data1;
        event.bytes[2] = data2;
        event.size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
        song.events.push_back(event);
    };
    const auto note = [&](int channel, int key, double from, double to) {
        add(from, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 96);
        add(to, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 64);
    };
    // Program changes: at the start, and twice mid-phrase while the chords still sound.
    const double sections[] = {0.0, 2.50013, 5.00071};
    const int programs[] = {kDemoPrograms[0], kDemoPrograms[3], kDemoPrograms[4]};
    for (int s = 0; s < 3; ++s) {
        add(sections[s], 0xC0, static_cast<uint8_t>(programs[s]), 0);
        for (int channel = 0; channel < 4; ++channel)
            for (int key : {48, 55, 60, 64})
                note(channel, key + 12 * (channel % 2), sections[s] + 0.10037 + 0.0113 * channel, sections[s] + 2.7);
    }
    for (int i = 0; i < 190; ++i) {
        const double at = 0.20011 + i * 0.0371;
        const auto value = static_cast<uint8_t>((i * 11) % 128);
        for (int channel = 0; channel < 4; ++channel) add(at + 0.0017 * channel, static_cast<uint8_t>(0xB0 | channel), 1, value);
        add(at + 0.0091, 0xD1, value, 0);
        add(at + 0.0123, 0xA2, 55, value);
        add(at + 0.0149, 0xE0, value, static_cast<uint8_t>(64 + (i % 16) - 8));
        if (i % 5 == 0) {
            add(at + 0.0201, 0xB1, 7, static_cast<uint8_t>(70 + (i * 7) % 50));    // "Part Volume"
            add(at + 0.0233, 0xB0, 69, static_cast<uint8_t>(40 + (i * 13) % 80));  // "F1 Cutoff"
            add(at + 0.0257, 0xB2, 93, static_cast<uint8_t>((i * 17) % 128));      // "FX1 Mix"
            add(at + 0.0281, 0xB3, 16, static_cast<uint8_t>((i * 19) % 128));      // "LFO1 Speed"
        }
    }
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const MidiSongEvent& a, const MidiSongEvent& b) { return a.seconds < b.seconds; });
    song.lengthSeconds = 7.5;
    return song;
}

// Renders with zarvo-render at each block size and compares every output with the reference.
void expectSameAtEveryBlockSize(const TempFolder& dir, const std::vector<std::string>& song) {
    const auto render = [&](const std::string& block) {
        const auto wav = dir.path() / ("block" + block + ".wav");
        std::vector<std::string> args = {ZARVO_RENDER_BIN, ZARVO_PLUGIN_PATH};
        args.insert(args.end(), song.begin(), song.end());
        args.insert(args.end(), {"--block", block, "--out", wav.string()});
        const ToolResult r = runTool(args, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        WavData data;
        std::string error;
        EXPECT_TRUE(readWav(wav.string(), data, error)) << error;
        return data;
    };
    const WavData reference = render(std::to_string(kReferenceBlock));
    ASSERT_EQ(reference.channels, 8);
    float loudest = 0.0f;
    for (const auto& channel : reference.samples)
        for (float v : channel) loudest = std::max(loudest, std::fabs(v));
    ASSERT_GT(loudest, 0.05f);
    for (const char* block : kOtherBlocks) {
        const WavComparison comparison = compareWavs(reference, render(block));
        ASSERT_TRUE(comparison.comparable) << comparison.why;
        for (std::size_t c = 0; c < comparison.channels.size(); ++c) {
            EXPECT_LE(comparison.channels[c].relativeDb, -90.0) << "block " << block << ", output " << c + 1;
            EXPECT_LE(comparison.channels[c].largest, loudest * 3.16e-5) << "block " << block << ", output " << c + 1;
        }
    }
}

TEST(BlockSize, TheDemoSoundsTheSameAtEveryHostBlockSize) {
    TempFolder dir("zarvo_block_size_demo");
    expectSameAtEveryBlockSize(dir, {"--demo"});
}

TEST(BlockSize, ControllersAndProgramChangesActAtTheirOwnSample) {
    TempFolder dir("zarvo_block_size_phrase");
    const auto mid = dir.path() / "phrase.mid";
    const std::vector<uint8_t> bytes = writeMidiFile(expressivePhrase(), 960);
    std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    expectSameAtEveryBlockSize(dir, {mid.string()});
}

}  // namespace
