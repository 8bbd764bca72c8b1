// The part MIDI processor on its own: what comes out of its queue for the messages and clock
// bytes that go in.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "engine/control/Arpeggiator.h"
#include "parameters/ParameterTables.h"

namespace {

using Event = std::array<uint8_t, 4>;

constexpr int kTicksPerSixteenth = 12;  // the default "Arp Clock" (1/16) at 48 ticks per quarter

struct ArpRig {
    uint8_t bytes[kPartParameterCount] = {};
    uint8_t glide[kNumParts] = {};
    Arpeggiator arp;

    explicit ArpRig(bool active = true) {
        for (int i = 0; i < kPartParameterCount; ++i) bytes[i] = static_cast<uint8_t>(PartParameterTable[i].defaultValue);
        arp.bind(0, bytes + PartRow::ArpActive, bytes + PartRow::ArpStep1, glide);
        set(ArpValue::Active, active ? 1 : 0);
        set(ArpValue::Length, 60);  // a long length code: notes end at their own off tick
        clock(1);                   // the mode follows the parameters at a clock byte
    }
    void set(int arpValue, int value) { bytes[PartRow::ArpActive + arpValue] = static_cast<uint8_t>(value); }
    void setStep(int step, int type, int accent = 64, int position = 64, int length = 3) {
        bytes[PartRow::ArpStep1 + step] = static_cast<uint8_t>(type);
        bytes[PartRow::ArpStep1 + 64 + step] = static_cast<uint8_t>(accent);
        bytes[PartRow::ArpStep1 + 32 + 2 * step] = static_cast<uint8_t>(position);
        bytes[PartRow::ArpStep1 + 33 + 2 * step] = static_cast<uint8_t>(length);
    }
    std::vector<Event> send(uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0, uint16_t offset = 0) {
        const uint8_t msg[3] = {status, data1, data2};
        arp.processMidi(offset, msg);
        return take();
    }
    std::vector<Event> take() {
        std::vector<Event> out;
        while (const uint8_t* e = arp.nextOutputEvent()) out.push_back({e[0], e[1], e[2], e[3]});
        return out;
    }
    // Clock bytes; every event they produce with the clock byte count at which it came.
    std::vector<std::pair<int, Event>> clock(int count) {
        std::vector<std::pair<int, Event>> out;
        for (int i = 0; i < count; ++i)
            for (const Event& e : send(arp_message::Clock)) out.push_back({i, e});
        return out;
    }
    // Keys of the note-ons in order.
    static std::vector<int> onKeys(const std::vector<std::pair<int, Event>>& events) {
        std::vector<int> keys;
        for (const auto& [at, e] : events)
            if ((e[0] & 0xF0) == 0x90) keys.push_back(e[1]);
        return keys;
    }
    // Keys played at the note, then over `steps` more steps.
    std::vector<int> play(const std::vector<int>& keys, int steps) {
        std::vector<int> played;
        for (int key : keys)
            for (const Event& e : send(0x90, static_cast<uint8_t>(key), 100))
                if ((e[0] & 0xF0) == 0x90) played.push_back(e[1]);
        for (int key : onKeys(clock(steps * kTicksPerSixteenth))) played.push_back(key);
        return played;
    }
};

TEST(Arpeggiator, OffPassesEverythingThroughUnchanged) {
    ArpRig rig(false);
    EXPECT_EQ(rig.send(0x90, 60, 100, 7), (std::vector<Event>{{0x90, 60, 100, 7}}));
    EXPECT_EQ(rig.send(0x80, 60, 0), (std::vector<Event>{{0x80, 60, 0, 0}}));
    EXPECT_EQ(rig.send(0xB0, 64, 127), (std::vector<Event>{{0xB0, 64, 127, 0}}));
    EXPECT_EQ(rig.send(arp_message::Clock), (std::vector<Event>{{arp_message::Clock, 0, 0, 0}}));
    EXPECT_EQ(rig.arp.tick(), 0u) << "no ticks count while off";
}

TEST(Arpeggiator, OtherChannelsPassEvenWhileOn) {
    ArpRig rig;
    EXPECT_EQ(rig.send(0x92, 60, 100), (std::vector<Event>{{0x92, 60, 100, 0}}));
}

TEST(Arpeggiator, FirstStepSoundsWithTheNoteThenEverySixteenth) {
    ArpRig rig;
    const std::vector<Event> first = rig.send(0x90, 60, 100, 300);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], (Event{arp_message::Start, 0, 0xFF, 300 & 255}));
    EXPECT_EQ(first[1], (Event{0x90, 60, 100, 300 & 255}));

    std::vector<int> stepsAt;
    for (const auto& [at, e] : rig.clock(5 * kTicksPerSixteenth))
        if ((e[0] & 0xF0) == 0x90) stepsAt.push_back(at);
    // Two clock bytes went with the note, so the next step is ten bytes away.
    EXPECT_EQ(stepsAt, (std::vector<int>{10, 22, 34, 46, 58}));
}

TEST(Arpeggiator, NotesEndAtTheirLengthAndNoneHangsWhenTheKeysAreReleased) {
    ArpRig rig;
    rig.set(ArpValue::Length, 7);  // 1/8: a note lasts clockTicks[7] - 16 + 4 x 3 ticks
    rig.send(0x90, 60, 100);
    rig.send(0x90, 64, 100);
    int sounding = 1;  // the first step's note
    for (const auto& [at, e] : rig.clock(400)) {
        if ((e[0] & 0xF0) == 0x90) ++sounding;
        if ((e[0] & 0xF0) == 0x80) --sounding;
        ASSERT_LE(sounding, 2);
    }
    std::vector<std::pair<int, Event>> after;
    for (const Event& e : rig.send(0x80, 60, 0)) after.push_back({0, e});
    for (const Event& e : rig.send(0x80, 64, 0)) after.push_back({0, e});
    for (const auto& item : rig.clock(100)) after.push_back(item);
    for (const auto& [at, e] : after) {
        if ((e[0] & 0xF0) == 0x90) ++sounding;
        if ((e[0] & 0xF0) == 0x80) --sounding;
    }
    EXPECT_LE(sounding, 0);
    EXPECT_EQ(rig.arp.playingCount(), 0);
}

struct DirectionCase {
    int direction;
    int octaves;
    std::vector<int> expected;
};

class ArpeggiatorDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(ArpeggiatorDirection, WalksTheHeldNotes) {
    const DirectionCase& c = GetParam();
    ArpRig rig;
    rig.set(ArpValue::Direction, c.direction);
    rig.set(ArpValue::OctaveRange, c.octaves);
    // The first key starts the arpeggio; the others join before the next step.
    EXPECT_EQ(rig.play({60, 64, 67}, static_cast<int>(c.expected.size()) - 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArpeggiatorDirection,
    ::testing::Values(DirectionCase{0, 0, {60, 64, 67, 60, 64, 67, 60}},
                      DirectionCase{0, 1, {60, 64, 67, 72, 76, 79, 60}},
                      DirectionCase{0, 2, {60, 64, 67, 72, 76, 79, 84, 88, 91, 60}},
                      // Down starts from the last note in the top octave; the first step played
                      // the only key held then.
                      DirectionCase{1, 1, {72, 67, 64, 60, 79, 76, 72, 67, 64, 60, 79}},
                      // Up and down, without repeating the turning notes.
                      DirectionCase{2, 0, {60, 64, 67, 64, 60, 64, 67, 64, 60}},
                      DirectionCase{2, 1, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
                      // Down and up: the first step had one note, so the walk turns at once.
                      DirectionCase{3, 0, {60, 64, 67, 64, 60, 64, 67, 64, 60}}),
    [](const auto& info) {
        return "Direction" + std::to_string(info.param.direction) + "Octaves" + std::to_string(info.param.octaves);
    });

// With "Arp Pattern Reset" each pass of the pattern starts the walk again: up from the lowest
// note, down from the highest.
TEST(Arpeggiator, PatternResetRestartsTheWalkInItsDirection) {
    for (const auto& [direction, expected] : std::vector<std::pair<int, std::vector<int>>>{
             {2, {60, 64, 67, 60, 64, 67}}, {3, {67, 64, 60, 67, 64, 60}}}) {
        ArpRig rig;
        rig.set(ArpValue::Direction, direction);
        rig.set(ArpValue::PatternReset, 1);
        rig.set(ArpValue::PatternLength, 2);
        const std::vector<int> played = rig.play({60, 64, 67}, 8);
        EXPECT_EQ(std::vector<int>(played.begin() + 3, played.end()), expected) << "direction " << direction;
    }
}

TEST(Arpeggiator, SortOrdersPlayEveryConsideredNoteOnce) {
    const struct {
        int order;
        std::vector<int> cycle;
    } cases[] = {
        {0, {67, 60, 64}},  // as played
        {1, {64, 60, 67}},  // reversed
        {2, {60, 64, 67}},  // low to high
        {3, {67, 64, 60}},  // high to low
        {4, {60, 67, 64}},  // velocity low to high: 60 (40), 67 (80), 64 (120)
        {5, {64, 67, 60}},
    };
    for (const auto& c : cases) {
        ArpRig rig;
        rig.set(ArpValue::SortOrder, c.order);
        rig.send(0x90, 67, 80);
        rig.send(0x90, 60, 40);
        rig.send(0x90, 64, 120);
        // The first step came with the first key alone; from the restart of the list on, the
        // cycle plays all three.
        std::vector<int> keys = ArpRig::onKeys(rig.clock(6 * kTicksPerSixteenth));
        ASSERT_GE(keys.size(), 5u) << c.order;
        const std::vector<int> cycle(keys.begin() + 2, keys.begin() + 5);
        std::vector<int> sortedCycle = cycle, sortedExpected = c.cycle;
        std::sort(sortedCycle.begin(), sortedCycle.end());
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(sortedCycle, sortedExpected) << "order " << c.order;
        // The order itself shows over one whole cycle starting at the first considered note.
        std::vector<int> full(keys.begin() + 1, keys.end());
        bool found = false;
        for (std::size_t i = 0; i + 3 <= full.size(); ++i)
            found |= std::vector<int>(full.begin() + i, full.begin() + i + 3) == c.cycle;
        EXPECT_TRUE(found) << "order " << c.order;
    }
}

TEST(Arpeggiator, SeventeenKeysDropTheOldestAndMaximumNotesConsidersTheNewest) {
    ArpRig rig;
    for (int key = 40; key < 57; ++key) rig.send(0x90, static_cast<uint8_t>(key), 100);
    EXPECT_EQ(rig.arp.heldCount(), 16);
    std::vector<int> keys = ArpRig::onKeys(rig.clock(20 * kTicksPerSixteenth));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 40), 0) << "the oldest key was dropped";
    EXPECT_GT(std::count(keys.begin(), keys.end(), 41), 0);

    ArpRig newest;
    newest.set(ArpValue::MaximumNotes, 0);
    newest.send(0x90, 60, 100);
    newest.send(0x90, 64, 100);
    newest.send(0x90, 67, 100);
    keys = ArpRig::onKeys(newest.clock(4 * kTicksPerSixteenth));
    EXPECT_EQ(keys, (std::vector<int>{67, 67, 67, 67}));
}

TEST(Arpeggiator, KeysBeyondTheTopFoldIntoTheTopOctave) {
    ArpRig rig;
    rig.set(ArpValue::OctaveRange, 2);
    EXPECT_EQ(rig.play({120}, 2), (std::vector<int>{120, 120, 120})) << "120 + 24 = 144 folds to 120";
}

// A held key's pressure follows every note played from it, at whatever octave; another key's
// notes keep theirs, and the pressure of a key that is not held passes on.
TEST(Arpeggiator, KeyPressureFollowsTheNotesPlayedFromItsKey) {
    ArpRig rig;
    rig.set(ArpValue::OctaveRange, 1);
    rig.play({60, 64}, 1);  // 60 and 64 are sounding
    EXPECT_EQ(rig.send(0xA0, 60, 90, 5), (std::vector<Event>{{0xA0, 60, 90, 5}}));
    EXPECT_EQ(rig.send(0xA0, 61, 30), (std::vector<Event>{{0xA0, 61, 30, 0}}));

    // The walk goes on to 72 and 76: each new note's pressure comes with it.
    std::map<int, int> pressureOf;  // note -> the pressure sent right after its note-on, -1 none
    const auto events = rig.clock(4 * kTicksPerSixteenth);
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i].second;
        if ((e[0] & 0xF0) != 0x90) continue;
        const bool follows = i + 1 < events.size() && (events[i + 1].second[0] & 0xF0) == 0xA0;
        pressureOf[e[1]] = follows ? events[i + 1].second[2] : -1;
        if (follows) {
            EXPECT_EQ(events[i + 1].second[1], e[1]) << "the pressure names the played note";
        }
    }
    EXPECT_EQ(pressureOf, (std::map<int, int>{{60, 90}, {64, -1}, {72, 90}, {76, -1}}));

    // A change reaches the notes of that key that still sound, under their own numbers.
    for (const Event& e : rig.send(0xA0, 64, 20)) {
        EXPECT_EQ(e[0], 0xA0);
        EXPECT_TRUE(e[1] == 64 || e[1] == 76) << int(e[1]);
        EXPECT_EQ(e[2], 20);
    }
}

TEST(Arpeggiator, AccentsScaleTheVelocity) {
    ArpRig rig;
    rig.setStep(0, 0, 60);  // accent 0: silent
    rig.setStep(1, 0, 67);  // accent 7: +75 %
    rig.setStep(2, 0, 62);  // accent 2: half
    const std::vector<Event> first = rig.send(0x90, 60, 100);
    for (const Event& e : first) EXPECT_NE(e[0] & 0xF0, 0x90) << "accent 0 plays nothing";
    std::vector<int> velocities;
    for (const auto& [at, e] : rig.clock(2 * kTicksPerSixteenth))
        if ((e[0] & 0xF0) == 0x90) velocities.push_back(e[2]);
    EXPECT_EQ(velocities, (std::vector<int>{127, 50}));
}

TEST(Arpeggiator, PauseStepsPlayNothingAndKeepThePosition) {
    ArpRig rig;
    rig.setStep(1, 1);
    rig.setStep(3, 1);
    EXPECT_EQ(rig.play({60, 64, 67}, 5), (std::vector<int>{60, 64, 67, 60}));
}

TEST(Arpeggiator, FactoryPatternsFollowTheirTable) {
    ArpRig rig;
    rig.set(ArpValue::Pattern, 2);  // factory 1: x-xxx-xxx-xxx-xx
    std::vector<int> stepsAt;
    rig.send(0x90, 60, 100);
    for (const auto& [at, e] : rig.clock(16 * kTicksPerSixteenth - 2))
        if ((e[0] & 0xF0) == 0x90) stepsAt.push_back((at + 2) / kTicksPerSixteenth);
    EXPECT_EQ(stepsAt, (std::vector<int>{2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15}));
}

TEST(Arpeggiator, TimingPositionsShiftStepsAndKeepTheGrid) {
    ArpRig rig;
    rig.set(ArpValue::TimingFactor, 127);
    rig.set(ArpValue::PatternLength, 1);
    rig.setStep(1, 0, 64, 67);  // step 2 as late as it goes
    rig.send(0x90, 60, 100);
    std::vector<int> at;
    for (const auto& [clock, e] : rig.clock(8 * kTicksPerSixteenth))
        if ((e[0] & 0xF0) == 0x90) at.push_back(clock + 2);
    // E = 12: position 7 moves a step 14/32 of E (5 ticks) later; the one after is back on the grid.
    ASSERT_GE(at.size(), 4u);
    EXPECT_EQ(at[0], 12 + 5);
    EXPECT_EQ(at[1], 24);
    EXPECT_EQ(at[2], 36 + 5);
    EXPECT_EQ(at[3], 48);
}

TEST(Arpeggiator, VelocityModes) {
    for (const auto& [mode, expected] : std::vector<std::pair<int, std::vector<int>>>{
             {0, {90, 30}}, {1, {30, 30}}, {2, {90, 90}}}) {
        ArpRig rig;
        rig.set(ArpValue::VelocityMode, mode);
        rig.send(0x90, 60, 30);
        rig.send(0x90, 64, 90);
        std::vector<int> velocities;
        for (const auto& [at, e] : rig.clock(2 * kTicksPerSixteenth))
            if ((e[0] & 0xF0) == 0x90) velocities.push_back(e[2]);
        // The walk goes on from the first note: 64, then 60.
        EXPECT_EQ(velocities, expected) << "mode " << mode;
    }
}

TEST(Arpeggiator, ChordStepsPlayAllConsideredNotes) {
    ArpRig rig;
    for (int s = 0; s < 16; ++s) rig.setStep(s, 6);
    rig.send(0x90, 60, 100);
    rig.send(0x90, 64, 100);
    std::vector<int> keys = ArpRig::onKeys(rig.clock(kTicksPerSixteenth));
    EXPECT_EQ(keys, (std::vector<int>{60, 64}));
}

TEST(Arpeggiator, RandomStepsStayWithinTheNotesAndOctaves) {
    ArpRig rig;
    rig.set(ArpValue::OctaveRange, 1);
    for (int s = 0; s < 16; ++s) rig.setStep(s, 7);
    for (int key : rig.play({60, 64}, 40)) EXPECT_TRUE(key == 60 || key == 64 || key == 72 || key == 76) << key;
}

TEST(Arpeggiator, HoldLatchesUntilANewChord) {
    ArpRig rig;
    rig.set(ArpValue::Mode, 2);
    rig.clock(1);
    rig.send(0x90, 60, 100);
    rig.send(0x90, 64, 100);
    rig.send(0x80, 60, 0);
    rig.send(0x80, 64, 0);
    EXPECT_EQ(rig.arp.heldCount(), 2) << "released keys stay latched";
    EXPECT_FALSE(ArpRig::onKeys(rig.clock(4 * kTicksPerSixteenth)).empty());
    rig.send(0x90, 70, 100);
    EXPECT_EQ(rig.arp.heldCount(), 1) << "a new chord replaces the latched one";
}

TEST(Arpeggiator, NormalModeStopsWhenTheLastKeyIsReleased) {
    ArpRig rig;
    rig.send(0x90, 60, 100);
    rig.send(0x80, 60, 0);
    EXPECT_EQ(rig.arp.heldCount(), 0);
    EXPECT_TRUE(ArpRig::onKeys(rig.clock(4 * kTicksPerSixteenth)).empty());
}

TEST(Arpeggiator, OneShotPlaysOneCycleThenWaitsForAKey) {
    ArpRig rig;
    rig.set(ArpValue::Mode, 1);
    rig.set(ArpValue::PatternLength, 3);
    rig.clock(1);
    rig.send(0x90, 60, 100);
    rig.send(0x90, 64, 100);
    // The key pressed during the first cycle earns a second one; then it stops.
    const std::vector<int> keys = ArpRig::onKeys(rig.clock(20 * kTicksPerSixteenth));
    EXPECT_GE(keys.size(), 3u);
    EXPECT_LT(keys.size(), 12u);
    EXPECT_TRUE(ArpRig::onKeys(rig.clock(8 * kTicksPerSixteenth)).empty()) << "finished";
    rig.send(0x90, 67, 100);
    EXPECT_FALSE(ArpRig::onKeys(rig.clock(2 * kTicksPerSixteenth)).empty()) << "a key starts it again";
}

TEST(Arpeggiator, AllNotesOffAndSoundOffStopTheArpeggioAndPassOn) {
    for (uint8_t controller : {uint8_t(120), uint8_t(123)}) {
        ArpRig rig;
        rig.send(0x90, 60, 100);
        const std::vector<Event> out = rig.send(0xB0, controller, 0);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), (Event{0xB0, controller, 0, 0})) << "reaches the dispatch";
        EXPECT_EQ(rig.arp.mode(), 0);
        EXPECT_EQ(rig.arp.heldCount(), 0);
        rig.clock(1);
        EXPECT_EQ(rig.arp.mode(), 1) << "the next clock byte re-reads the parameters";
    }
}

TEST(Arpeggiator, SustainPedalKeepsReleasedKeysUntilItIsLifted) {
    ArpRig rig;
    rig.send(0xB0, 64, 127);
    rig.send(0x90, 60, 100);
    rig.send(0x80, 60, 0);
    EXPECT_EQ(rig.arp.heldCount(), 1);
    rig.send(0xB0, 64, 0);
    EXPECT_EQ(rig.arp.heldCount(), 0);
}

TEST(Arpeggiator, GlideBitOfThePlayedStepReachesItsPart) {
    ArpRig rig;
    rig.bytes[PartRow::ArpStep1 + 16 + 1] = 1;  // "Glide 2"
    rig.send(0x90, 60, 100);
    EXPECT_EQ(rig.glide[0], 0);
    rig.clock(kTicksPerSixteenth);
    EXPECT_EQ(rig.glide[0], 1);
}

// Ticks count far past 65536 (about 11 minutes at 120 beats per minute): note ends are still
// found, so no note hangs.
TEST(Arpeggiator, NoteEndsStayFoundAcrossTheSixteenBitWrap) {
    ArpRig rig;
    rig.set(ArpValue::Length, 9);  // notes outlast a step: two overlap at every step
    rig.set(ArpValue::SameNoteOverlap, 1);
    rig.send(0x90, 60, 100);
    rig.send(0x90, 64, 100);
    int maxPlaying = 0;
    for (int i = 0; i < 70000; ++i) {
        rig.send(arp_message::Clock);
        maxPlaying = std::max(maxPlaying, static_cast<int>(rig.arp.playingCount()));
    }
    EXPECT_GT(rig.arp.tick(), 65536u);
    EXPECT_LE(maxPlaying, 3) << "ended notes are removed on time";
}

TEST(Arpeggiator, PatternValueReadsTheSelectedPattern) {
    ArpRig rig;
    rig.bytes[PartRow::ArpStep1 + 5] = 6;
    EXPECT_EQ(rig.arp.patternValue(5), 6) << "user pattern";
    rig.set(ArpValue::Pattern, 2);  // factory 1: x-xxx-... step 2 is a pause
    EXPECT_EQ(rig.arp.patternValue(0), 0);
    EXPECT_EQ(rig.arp.patternValue(1), 1);
    EXPECT_EQ(rig.arp.patternValue(80), 0);
}

TEST(Arpeggiator, ClockTicksAreTheSyncLengthsDoubled) {
    const int32_t* ticks = Arpeggiator::clockTicks();
    EXPECT_EQ(ticks[4], 12);   // 1/16
    EXPECT_EQ(ticks[13], 48);  // 1/4
    EXPECT_EQ(ticks[31], 192); // 1 bar
}

}  // namespace
