// The arpeggiator in the engine, driven by a host's transport: every note after "Arp Active" is
// switched on is arpeggiated, from a song's first sample on, and the steps stay on the host's
// grid across loop jumps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineRig.h"

using namespace PartRow;

namespace {

constexpr uint32_t kGrain = 8;  // render blocks: an onset is placed to within this

// Notes the part has started so far (the dispatch counts them, modulo 32).
int64_t notesStarted(const EngineRig& rig) { return rig.engine->partState(0).noteCounter; }

// Renders `samples` in blocks (of kGrain but where a test needs a host's block) and notes where
// each onset falls.
struct OnsetLog {
    std::vector<double> at;  // host sample positions of the onsets (to within a block)
    int64_t last = 0;
    double rendered = 0.0;

    void render(EngineRig& rig, uint32_t samples, uint32_t block = kGrain) {
        for (uint32_t done = 0; done < samples; done += block) {
            const double position = rig.time.playing ? rig.time.samplePosition : rendered;
            rig.render(block);
            rendered += block;
            const int64_t now = notesStarted(rig);
            for (int64_t n = (now - last + 32) % 32; n > 0; --n) at.push_back(position);
            last = now;
        }
    }
};

EngineRig& arpeggioRig(EngineRig& rig, double startPosition) {
    rig.activate(0);
    rig.set(0, 244, 0);   // "AE Attack"
    rig.set(0, 247, 20);  // "AE Decay": short notes
    rig.set(0, 248, 0);   // "AE Sustain"
    const double samplesPerBeat = rig.rate * 60.0 / 120.0;
    rig.time = {120.0, startPosition / samplesPerBeat, startPosition, true};
    return rig;
}

struct SwitchCase {
    std::string name;
    double songStart;    // host position of the first block
    uint32_t keyAt;      // sample of the note-on, from the first block
    bool switchAtBlock;  // "Arp Active" set at a sample of the key's block rather than before
};

class ArpeggiatorSwitch : public testing::TestWithParam<SwitchCase> {};

// A key held two seconds at 120 BPM: sixteen sixteenths, the first with the note.
TEST_P(ArpeggiatorSwitch, EveryNoteAfterTheSwitchIsArpeggiated) {
    const SwitchCase& c = GetParam();
    EngineRig rig(44100.0f);
    arpeggioRig(rig, c.songStart);
    for (int row : {ArpClock, ArpLength}) rig.set(0, row, PartParameterTable[row].defaultValue);  // 1/16
    if (!c.switchAtBlock) rig.set(0, ArpActive, 1);
    OnsetLog log;
    const uint32_t keyBlock = c.keyAt / 512 * 512;
    for (uint32_t at = 0; at < keyBlock; at += 512) log.render(rig, 512);
    if (c.switchAtBlock) rig.control->setParameterNow(0, ArpActive, 1 / 128.0f, c.keyAt % 512 / 2);
    rig.noteOn(0, 60, 100, static_cast<int32_t>(c.keyAt % 512));
    rig.noteOn(0, 64, 100, static_cast<int32_t>(c.keyAt % 512));
    rig.noteOn(0, 67, 100, static_cast<int32_t>(c.keyAt % 512));
    log.render(rig, 512, 512);  // the key's block, as the host sends it
    log.render(rig, 88200);
    ASSERT_FALSE(log.at.empty());
    EXPECT_EQ(log.at.size(), 17u) << "one note a sixteenth, not the chord at once";
    // The first step sounds with the key; the next comes with the clock's ticks.
    EXPECT_LE(log.at[1] - (c.songStart + c.keyAt), 5512.5 + kGrain);
    for (std::size_t i = 2; i < log.at.size(); ++i)
        EXPECT_NEAR(log.at[i] - log.at[i - 1], 5512.5, kGrain + 1.0) << "step " << i;
}

const SwitchCase kSwitchCases[] = {
    {"KeyOnTheSongsFirstSample", 0.0, 0, false},
    {"KeyLaterInTheFirstBlock", 0.0, 300, false},
    {"KeyInALaterBlock", 0.0, 1100, false},
    {"SongFromALaterPosition", 1000.0, 0, false},
    {"SwitchedOnWithinTheKeysBlock", 0.0, 2000, true},
    {"SwitchedOnWithinTheFirstBlock", 0.0, 100, true},
};

INSTANTIATE_TEST_SUITE_P(Songs, ArpeggiatorSwitch, testing::ValuesIn(kSwitchCases),
                         [](const testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

struct JumpCase {
    std::string name;
    double from, to;  // quarter notes
};

class ArpeggiatorJump : public testing::TestWithParam<JumpCase> {};

// A key held from the song's start at 120 BPM: its sixteenths lie on the song's grid, and after
// the host jumps (a loop, a locate) they lie on it again, a sixteenth apart.
TEST_P(ArpeggiatorJump, StepsStayOnTheSongsGrid) {
    const JumpCase& c = GetParam();
    EngineRig rig(44100.0f);
    arpeggioRig(rig, 0.0);
    for (int row : {ArpClock, ArpLength}) rig.set(0, row, PartParameterTable[row].defaultValue);  // 1/16
    rig.set(0, ArpActive, 1);
    rig.noteOn(0, 60);
    OnsetLog log;
    log.render(rig, 512, 512);
    while (rig.time.ppqPosition < c.from) log.render(rig, kGrain);
    const std::size_t before = log.at.size();
    constexpr double kSixteenth = 44100.0 / 8.0;
    rig.time.ppqPosition = c.to;
    rig.time.samplePosition = c.to * 22050.0;
    log.render(rig, 2 * 88200);
    ASSERT_GT(before, 2u);
    EXPECT_NEAR(static_cast<double>(log.at.size() - before), 32.0, 1.0);
    for (std::size_t i = 0; i < log.at.size(); ++i) {
        const double off = std::remainder(log.at[i], kSixteenth);
        EXPECT_NEAR(off, 0.0, kGrain + 1.0) << (i < before ? "before" : "after") << " the jump, onset at " << log.at[i];
    }
}

const JumpCase kJumpCases[] = {
    {"BackMidBeat", 6.117, 2.0},
    {"BackAWholeBar", 8.0, 4.0},
    {"ForwardMidBeat", 3.3, 10.71},
    {"BackToTheSongsStart", 5.5, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Loops, ArpeggiatorJump, testing::ValuesIn(kJumpCases),
                         [](const testing::TestParamInfo<JumpCase>& info) { return info.param.name; });

}  // namespace
