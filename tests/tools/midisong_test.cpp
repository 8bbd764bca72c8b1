/*
 * Builds standard MIDI files byte by byte in memory and checks what the parser makes of them:
 * event times in seconds, the tempo map, or a refusal with its reason. Event bytes usually pass
 * through withEnd, which closes them, then track, which adds the chunk header, then file, which
 * puts the tracks behind the header. The damaged files come from the same helpers, with one step
 * left out or one value spoiled. Two tests start from the demo phrase instead, and one of them
 * sends it through the writer and back through the parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "tools/render/DemoPhrase.h"
#include "tools/render/MidiSong.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Numbers in a MIDI file are big-endian. The high bytes of the format and the track count are
// fixed at 0, so tracks must stay below 256; the division uses both of its bytes, 96 becoming 0x00
// 0x60.
Bytes header(int format, int tracks, int division) {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// The length is taken from the events given, so it matches the data. A test that needs a wrong
// length has to cut the finished file afterwards.
Bytes track(const Bytes& events) {
    Bytes t = {'M', 'T', 'r', 'k', uint8_t(events.size() >> 24), uint8_t(events.size() >> 16), uint8_t(events.size() >> 8),
               uint8_t(events.size())};
    t.insert(t.end(), events.begin(), events.end());
    return t;
}

Bytes file(const Bytes& head, const std::vector<Bytes>& tracks) {
    Bytes f = head;
    for (const Bytes& t : tracks) f.insert(f.end(), t.begin(), t.end());
    return f;
}

// A delta time of 0 and the end-of-track event, so closing a track does not move its end beyond
// the last event.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes withEnd(Bytes events) {
    events.insert(events.end(), kEnd.begin(), kEnd.end());
    return events;
}

// Delta times hold seven bits per byte, the high bit meaning that more follow: 0x60 is 96 ticks or
// one beat, and 0x81 0x40 is 1 * 128 + 64 = 192 ticks or two beats. Tempos are microseconds per
// quarter in three bytes: 0x07A120 is 500000 (120 bpm), 0x0F4240 is 1000000 (60 bpm).
TEST(MidiSong, ReadsRunningStatusTempoChangesAndMergesTracks) {
    // 96 ticks per quarter; tempo 120 bpm, then 60 bpm from beat 1.
    const Bytes tempo = withEnd({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    // Note on at 0, running-status note on (velocity 0 = off) at beat 1, note at beat 2 on channel 2.
    const Bytes notes = withEnd({0x00, 0x90, 60, 100, 0x60, 60, 0, 0x60, 0x91, 62, 90, 0x81, 0x40, 0x81, 62, 0});
    MidiSong song;
    std::string error;
    const Bytes data = file(header(1, 2, 96), {track(tempo), track(notes)});
    ASSERT_TRUE(parseMidiFile(data.data(), data.size(), song, error)) << error;
    // Tempo events go into the tempo map and not into the events, so only the four note messages
    // of the second track count.
    ASSERT_EQ(song.events.size(), 4u);
    EXPECT_DOUBLE_EQ(song.events[0].seconds, 0.0);
    EXPECT_DOUBLE_EQ(song.events[1].seconds, 0.5);   // beat 1 at 120 bpm
    EXPECT_DOUBLE_EQ(song.events[2].seconds, 1.5);   // beat 2: one beat at 60 bpm later
    EXPECT_DOUBLE_EQ(song.events[3].seconds, 3.5);   // 192 ticks later at 60 bpm
    EXPECT_EQ(song.events[1].bytes[0], 0x90);        // running status kept
    EXPECT_EQ(song.events[3].bytes[0], 0x81);
    EXPECT_DOUBLE_EQ(song.lengthSeconds, 3.5);
    EXPECT_DOUBLE_EQ(song.bpmAt(1.0), 60.0);
    EXPECT_DOUBLE_EQ(song.beatsAt(1.5), 2.0);
    // The first note sounds from 0 to 0.5 s and the second from 1.5 to 3.5 s. That sum and the
    // count of two hold only if a note-on with velocity 0 ends a note instead of starting one.
    EXPECT_DOUBLE_EQ(song.voiceSeconds(), 0.5 + 2.0);
    EXPECT_EQ(song.noteCount(), 2);
}

TEST(MidiSong, TimesEventsAcrossSeveralTempoChangesInAnyTrack) {
    // 96 ticks per quarter. Track 1: 60 bpm at beat 1; at beat 2 first 30, then 240 bpm (the
    // later one holds). Track 2 sets 90 bpm at beat 4 between its notes.
    const Bytes tempo = withEnd({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // 120 bpm
                                 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,   // 60 bpm
                                 0x60, 0xFF, 0x51, 0x03, 0x1E, 0x84, 0x80,   // 30 bpm
                                 0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}); // 240 bpm
    const Bytes notes = withEnd({0x00, 0x90, 60, 100,                        // beat 0
                                 0x60, 0x80, 60, 0,                          // beat 1
                                 0x30, 0x90, 62, 100,                        // beat 1.5
                                 0x30, 0x80, 62, 0,                          // beat 2
                                 0x60, 0x90, 64, 100,                        // beat 3
                                 0x60, 0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2B,   // 90 bpm at beat 4
                                 0x00, 0x80, 64, 0,                          // beat 4
                                 0x60, 0x90, 65, 100});                      // beat 5
    MidiSong song;
    std::string error;
    const Bytes data = file(header(1, 2, 96), {track(tempo), track(notes)});
    ASSERT_TRUE(parseMidiFile(data.data(), data.size(), song, error)) << error;
    // A beat lasts 0.5 s up to beat 1, 1 s up to beat 2, 0.25 s up to beat 4 and 2/3 s from there.
    // Beat 3 is thus at 1.5 + 0.25 = 1.75 s. The last tempo is stored as 666667 microseconds, not
    // exactly 2/3 s, hence the tolerances below.
    const double expected[] = {0.0, 0.5, 1.0, 1.5, 1.75, 2.0, 2.0 + 2.0 / 3.0};
    ASSERT_EQ(song.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_NEAR(song.events[i].seconds, expected[i], 1e-5) << i;
    EXPECT_NEAR(song.lengthSeconds, 2.0 + 2.0 / 3.0, 1e-5);
    // Five tempo events leave four points: the two at beat 2 share a tick, and the second replaces
    // the first.
    ASSERT_EQ(song.tempos.size(), 4u);

    struct At {
        double seconds, beats, bpm;
    };
    // At the very moment of a change the new tempo already counts, as at 0.5 s and 1.5 s. The last
    // row lies 10 s after beat 4, which at 90 bpm is 15 beats more.
    const At table[] = {
        {-1.0, -2.0, 120.0},  // before the start the first tempo holds
        {0.0, 0.0, 120.0},   {0.25, 0.5, 120.0}, {0.5, 1.0, 60.0},    {1.0, 1.5, 60.0},
        {1.5, 2.0, 240.0},   {1.625, 2.5, 240.0}, {2.0, 4.0, 90.0},   {2.0 + 1.0 / 3.0, 4.5, 90.0},
        {12.0, 4.0 + 15.0, 90.0},  // long after the last change
    };
    for (const At& at : table) {
        EXPECT_NEAR(song.beatsAt(at.seconds), at.beats, 1e-4) << at.seconds;
        EXPECT_NEAR(song.bpmAt(at.seconds), at.bpm, 1e-3) << at.seconds;
    }
}

// A crafted file may hold a tempo change on every tick; reading it and asking the tempo map
// for every event must not cost the product of the two counts.
TEST(MidiSong, AMillionTempoChangesReadAndAnswerCorrectly) {
    // One tick per quarter; even ticks at 120 bpm (0.5 s), odd ticks at 60 bpm (1 s), and a
    // note on or off on every tick.
    constexpr uint32_t kTicks = 1000000;
    Bytes events;
    // Each tick takes 7 bytes of tempo event and 4 of note event; the last 4 are the end of the
    // track.
    events.reserve(kTicks * 11 + 4);
    for (uint32_t tick = 0; tick < kTicks; ++tick) {
        const uint8_t micros[3] = {uint8_t(tick % 2 ? 0x0F : 0x07), uint8_t(tick % 2 ? 0x42 : 0xA1),
                                   uint8_t(tick % 2 ? 0x40 : 0x20)};
        // Only the tempo event carries the step of one tick. The note follows with a delta of 0,
        // so it falls on the tick whose tempo has just been set.
        events.insert(events.end(), {uint8_t(tick ? 1 : 0), 0xFF, 0x51, 0x03, micros[0], micros[1], micros[2]});
        events.insert(events.end(), {0x00, uint8_t(tick % 2 ? 0x80 : 0x90), 60, uint8_t(tick % 2 ? 0 : 100)});
    }
    const Bytes data = file(header(0, 1, 1), {track(withEnd(events))});
    // The finished file holds its own copy of these 11 million bytes, so they are released before
    // the parser builds its lists.
    events = Bytes();
    MidiSong song;
    std::string error;
    ASSERT_TRUE(parseMidiFile(data.data(), data.size(), song, error)) << error;
    ASSERT_EQ(song.events.size(), kTicks);
    ASSERT_EQ(song.tempos.size(), kTicks);
    // Before tick k lie ceil(k/2) even and floor(k/2) odd ticks.
    auto secondsOf = [](uint32_t tick) { return 0.5 * ((tick + 1) / 2) + 1.0 * (tick / 2); };
    int wrong = 0;
    for (uint32_t tick = 0; tick < kTicks; ++tick) {
        const double seconds = secondsOf(tick);
        // The middle of the tick, which lasts 1 s when odd and 0.5 s when even. Asking there keeps
        // rounding at a tempo change from picking the neighbouring tempo.
        const double halfway = seconds + (tick % 2 ? 0.5 : 0.25);
        const double bpm = tick % 2 ? 60.0 : 120.0;
        // With one tick per quarter the tick number is also the beat, so the middle of tick 3 is
        // beat 3.5. Tick 3 starts at 0.5 + 1 + 0.5 = 2 s.
        const bool ok = std::fabs(song.events[tick].seconds - seconds) < 1e-3 &&
                        std::fabs(song.beatsAt(halfway) - (tick + 0.5)) < 1e-3 && std::fabs(song.bpmAt(halfway) - bpm) < 1e-6;
        // Failures are all counted but only the first five are printed, so a broken tempo map does
        // not fill the log with a million messages.
        if (!ok && ++wrong <= 5) ADD_FAILURE() << "tick " << tick << ": event at " << song.events[tick].seconds << " s, "
                                               << song.beatsAt(halfway) << " beats and " << song.bpmAt(halfway)
                                               << " bpm at " << halfway << " s";
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(song.lengthSeconds, secondsOf(kTicks - 1), 1e-3);
}

// A division with its top bit set is SMPTE time: the high byte is the negative frame rate, 0xE7
// being -25, and the low byte the ticks per frame. The tempo plays no part. The delta 0x87 0x68 is
// 7 * 128 + 104 = 1000 ticks, which is one second.
TEST(MidiSong, ReadsSmpteTiming) {
    // 25 frames per second, 40 ticks per frame: 1000 ticks per second.
    const Bytes notes = withEnd({0x00, 0x90, 60, 100, 0x87, 0x68, 0x80, 60, 0});
    MidiSong song;
    std::string error;
    const Bytes data = file(header(0, 1, (0xE7 << 8) | 40), {track(notes)});
    ASSERT_TRUE(parseMidiFile(data.data(), data.size(), song, error)) << error;
    ASSERT_EQ(song.events.size(), 2u);
    EXPECT_DOUBLE_EQ(song.events[1].seconds, 1.0);
}

TEST(MidiSong, WrittenFilesReadBackWithTheSameEvents) {
    const MidiSong demo = makeDemoPhrase();
    const Bytes data = writeMidiFile(demo, 480);
    MidiSong song;
    std::string error;
    ASSERT_TRUE(parseMidiFile(data.data(), data.size(), song, error)) << error;
    ASSERT_EQ(song.events.size(), demo.events.size());
    for (size_t i = 0; i < song.events.size(); ++i) {
        // The file stores whole ticks, so times come back rounded to the grid of 480 per quarter
        // and are compared with a tolerance.
        EXPECT_NEAR(song.events[i].seconds, demo.events[i].seconds, 1e-3) << i;
        EXPECT_EQ(song.events[i].bytes[0], demo.events[i].bytes[0]) << i;
    }
    EXPECT_NEAR(song.lengthSeconds, demo.lengthSeconds, 1e-3);
}

TEST(MidiSong, TheDemoUsesTheFirstFourChannels) {
    const MidiSong demo = makeDemoPhrase();
    bool channel[16] = {};
    for (const MidiSongEvent& e : demo.events) channel[e.bytes[0] & 0x0F] = true;
    // The low four bits of a status byte are the channel. Comparing with c < 4 demands that the
    // first four are used and also that the other twelve are not.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(channel[c], c < 4) << c;
    EXPECT_GT(demo.lengthSeconds, 5.0);
}

// The name becomes the last part of the test's name, so it must be unique and made of letters and
// digits. The error is a piece of the expected message, not the whole of it.
struct Malformed {
    const char* name;
    Bytes data;
    const char* error;
};

// GoogleTest finds this through the namespace of Malformed and prints the name; without it a
// failure would dump the raw contents of the struct.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class MidiSongRefuses : public testing::TestWithParam<Malformed> {};

TEST_P(MidiSongRefuses, DamagedFilesWithTheReason) {
    MidiSong song;
    std::string error;
    const Bytes& data = GetParam().data;
    EXPECT_FALSE(parseMidiFile(data.data(), data.size(), song, error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    // A refused file must leave no events behind, even when the damage comes after good data:
    // MissingTrack holds one complete track with a note before the parser finds the second one
    // absent.
    EXPECT_TRUE(song.events.empty());
}

const Bytes kNote = {0x00, 0x90, 60, 100};

// The files are kept valid up to the fault meant, because an earlier fault would give another
// message. LongDeltaTime spends five bytes on a delta time where the format allows four, and
// MetaPastEnd announces 0x20 bytes of text but holds one.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiSongRefuses,
    testing::Values(
        Malformed{"Empty", {}, "not a standard MIDI file"},
        Malformed{"NotMidi", Bytes(20, 'x'), "not a standard MIDI file"},
        Malformed{"HeaderOnly", header(0, 1, 96), "ends after 0 of 1 tracks"},
        Malformed{"ShortHeaderLength", {'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 0, 0, 1, 0, 96}, "MThd header is damaged"},
        Malformed{"TrackPastEnd",
                  [] {
                      Bytes f = file(header(0, 1, 96), {track(withEnd(kNote))});
                      // The track declares 8 bytes, 4 of the note and 4 of the end; cutting 3 off
                      // the file leaves the 5 that the message names.
                      f.resize(f.size() - 3);
                      return f;
                  }(),
                  "declares 8 bytes but only 5 remain"},
        Malformed{"MissingTrack", file(header(1, 2, 96), {track(withEnd(kNote))}), "ends after 1 of 2 tracks"},
        Malformed{"NoEndOfTrack", file(header(0, 1, 96), {track(kNote)}), "no end-of-track event"},
        Malformed{"DataAfterEnd", file(header(0, 1, 96), {track(Bytes{0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 60, 1})}),
                  "data follows the end-of-track event"},
        Malformed{"DataWithoutStatus", file(header(0, 1, 96), {track(withEnd({0x00, 60, 100}))}),
                  "track 1 is damaged"},
        Malformed{"MessageCutShort", file(header(0, 1, 96), {track(Bytes{0x00, 0x90, 60})}), "track 1 is damaged"},
        Malformed{"LongDeltaTime", file(header(0, 1, 96), {track(withEnd({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1}))}),
                  "track 1 is damaged"},
        Malformed{"MetaPastEnd", file(header(0, 1, 96), {track(Bytes{0x00, 0xFF, 0x01, 0x20, 'a'})}), "track 1 is damaged"},
        Malformed{"SysexPastEnd", file(header(0, 1, 96), {track(Bytes{0x00, 0xF0, 0x10, 0x7E})}), "track 1 is damaged"},
        Malformed{"RealtimeStatus", file(header(0, 1, 96), {track(withEnd({0x00, 0xF8}))}), "status 0xF8 does not belong"},
        Malformed{"StatusAsData", file(header(0, 1, 96), {track(withEnd({0x00, 0x90, 60, 0x90}))}), "track 1"},
        Malformed{"BadTempo", file(header(0, 1, 96), {track(withEnd({0x00, 0xFF, 0x51, 0x02, 1, 2}))}), "does not hold 3 bytes"},
        Malformed{"FormatTwo", file(header(2, 1, 96), {track(withEnd(kNote))}), "format 2"},
        Malformed{"FormatZeroTwoTracks", file(header(0, 2, 96), {track(withEnd(kNote)), track(withEnd(kNote))}),
                  "exactly one track"},
        Malformed{"NoTracks", header(1, 0, 96), "declares no tracks"},
        Malformed{"ZeroDivision", file(header(0, 1, 0), {track(withEnd(kNote))}), "time division is 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiSong, ForeignChunksBetweenTracksAreSkipped) {
    // A chunk of unknown type with a declared length of 2 and just those two bytes. The parser has
    // to step over it by that length and not count it as the one track the header promises.
    Bytes alien = {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2};
    Bytes data = header(0, 1, 96);
    data.insert(data.end(), alien.begin(), alien.end());
    const Bytes t = track(withEnd(kNote));
    data.insert(data.end(), t.begin(), t.end());
    MidiSong song;
    std::string error;
    ASSERT_TRUE(parseMidiFile(data.data(), data.size(), song, error)) << error;
    EXPECT_EQ(song.events.size(), 1u);
}

TEST(MidiSong, LoadNamesTheFileInItsErrors) {
    MidiSong song;
    std::string error;
    EXPECT_FALSE(loadMidiFile("/nonexistent/zarvo/song.mid", song, error));
    EXPECT_NE(error.find("cannot open /nonexistent/zarvo/song.mid"), std::string::npos);
}

}  // namespace
