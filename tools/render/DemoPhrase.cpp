#include "tools/render/DemoPhrase.h"

#include <algorithm>

namespace {

struct Builder {
    MidiSong song;
    double secondsPerBeat;

    explicit Builder(double bpm) : secondsPerBeat(60.0 / bpm) { song.tempos.push_back({0.0, 0.0, bpm}); }

    void note(int channel, int key, int velocity, double beat, double lengthBeats) {
        MidiSongEvent on;
        on.seconds = beat * secondsPerBeat;
        on.bytes[0] = static_cast<uint8_t>(0x90 | (channel - 1));
        on.bytes[1] = static_cast<uint8_t>(key);
        on.bytes[2] = static_cast<uint8_t>(velocity);
        on.size = 3;
        MidiSongEvent off = on;
        off.seconds = (beat + lengthBeats) * secondsPerBeat;
        off.bytes[0] = static_cast<uint8_t>(0x80 | (channel - 1));
        off.bytes[2] = 64;
        song.events.push_back(on);
        song.events.push_back(off);
    }

    void program(int channel, int number, double beat) {
        MidiSongEvent change;
        change.seconds = beat * secondsPerBeat;
        change.bytes[0] = static_cast<uint8_t>(0xC0 | (channel - 1));
        change.bytes[1] = static_cast<uint8_t>(number);
        change.size = 2;
        song.events.push_back(change);
    }

    MidiSong finish(double endBeat) {
        // Note-offs before note-ons at the same moment, so a repeated key restarts cleanly.
        std::stable_sort(song.events.begin(), song.events.end(), [](const MidiSongEvent& a, const MidiSongEvent& b) {
            if (a.seconds != b.seconds) return a.seconds < b.seconds;
            return (a.bytes[0] & 0xF0) == 0x80 && (b.bytes[0] & 0xF0) == 0x90;
        });
        song.lengthSeconds = endBeat * secondsPerBeat;
        return song;
    }
};

}  // namespace

MidiSong makeDemoPhrase() {
    Builder b(112.0);
    // A walk through five of Zarvo's factory programs, each on several parts (MIDI channels 1
    // to 4 play parts 1 to 4). Each program is selected half a beat before its section, so
    // that arpeggiators have their settings when the first notes come. Any plug-in serves; one
    // without programs ignores the changes. In A minor: Am - F - C - G.
    const int roots[4] = {45, 41, 48, 43};
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
    const double lead = 0.5;

    // Bars 0-3, "Demo Ensemble": driven bass in eighths, a pad, the melody on the vocal lead,
    // and the chords an octave up that the arpeggiator of part 4 plays in sixteenths.
    b.program(1, kDemoPrograms[0], 0.0);
    for (int bar = 0; bar < 4; ++bar) {
        const double start = lead + bar * 4.0;
        for (int i = 0; i < 8; ++i) b.note(1, roots[bar] + (i % 4 == 3 ? 12 : 0), 100, start + i * 0.5, 0.45);
        for (int key : chords[bar]) b.note(2, key, 70, start, 3.4);
        for (int key : chords[bar]) b.note(4, key + 12, 70, start, 3.4);
    }
    const struct { int key; double beat, length; } melody[] = {
        {69, 0, 1.5}, {72, 1.5, 0.5}, {71, 2, 1},    {69, 3, 1}, {65, 4, 2},     {67, 6, 1},
        {69, 7, 1},   {72, 8, 1.5},   {76, 9.5, 0.5}, {74, 10, 2}, {72, 12, 1.5}, {71, 13.5, 2},
    };
    for (const auto& m : melody) b.note(3, m.key, 90, lead + m.beat, m.length * 0.95);

    // Bars 4-5, "Drum Kit": kick, snare, hi-hat and clap, each on its own part and channel.
    double start = lead + 16.0;
    b.program(1, kDemoPrograms[1], start - 0.5);
    for (int beat = 0; beat < 8; ++beat) {
        const double at = start + beat;
        if (beat % 4 == 0 || beat % 4 == 2) b.note(1, 36, 127, at, 0.2);
        if (beat % 4 == 2) b.note(1, 36, 100, at + 0.5, 0.2);
        if (beat % 2 == 1) b.note(2, 60, 127, at, 0.2);
        if (beat == 7) b.note(2, 60, 80, at + 0.75, 0.1);
        for (int sixteenth = 0; sixteenth < 4; ++sixteenth)
            b.note(3, 72, sixteenth % 2 ? 70 : 110, at + 0.25 * sixteenth, 0.1);
        if (beat % 4 == 3) b.note(4, 60, 120, at, 0.2);
    }

    // Bars 6-9, "Band Split": a plucked bass, electric piano chords and the lead's answer.
    start = lead + 24.0;
    b.program(1, kDemoPrograms[2], start - 0.5);
    for (int bar = 0; bar < 4; ++bar) {
        const double at = start + bar * 4.0;
        const int pattern[4] = {0, 12, 7, 12};
        for (int i = 0; i < 4; ++i) b.note(1, roots[bar] + pattern[i], 100, at + i, 0.7);
        for (int key : chords[bar]) {
            b.note(2, key, 80, at, 1.4);
            b.note(2, key, 70, at + 1.5, 0.4);
            b.note(2, key, 75, at + 2.5, 1.2);
        }
    }
    const struct { int key; double beat, length; } answer[] = {
        {76, 0, 1.5},  {77, 1.5, 0.5}, {76, 2, 1},   {72, 3, 1},    {72, 4, 1.5}, {74, 5.5, 0.5},
        {72, 6, 1},    {69, 7, 1},     {72, 8, 1},   {71, 9, 1},    {67, 10, 2},  {71, 12, 1},
        {72, 13, 1},   {69, 14, 1.5},
    };
    for (const auto& m : answer) b.note(3, m.key, 90, start + m.beat, m.length * 0.95);

    // Bars 10-11, "Pad And Arp": every channel plays both parts, a pad and its arpeggio.
    start = lead + 40.0;
    b.program(1, kDemoPrograms[3], start - 0.5);
    const int layered[2][4] = {{53, 57, 60, 64}, {55, 59, 62, 67}};
    for (int bar = 0; bar < 2; ++bar)
        for (int key : layered[bar]) b.note(1, key, 80, start + bar * 4.0, 3.4);

    // Bars 12-13, "Stack Pad": a final A minor chord on a pad with bells above it.
    start = lead + 48.0;
    b.program(1, kDemoPrograms[4], start - 0.5);
    for (int key : {45, 57, 60, 64, 71}) b.note(1, key, 90, start, 7.0);
    return b.finish(start + 8.0);
}

MidiSong makeDenseSong(double seconds, int voicesPerChannel) {
    Builder b(120.0);
    const double beats = seconds / b.secondsPerBeat;
    // Each channel keeps `voicesPerChannel` notes sounding, retriggered in a staggered rhythm.
    for (int channel = 1; channel <= 4; ++channel) {
        for (int v = 0; v < voicesPerChannel; ++v) {
            const double length = 1.0 + 0.25 * ((v + channel) % 4);
            for (double beat = 0.125 * v; beat + length <= beats; beat += length) {
                const int key = 36 + ((channel * 7 + v * 5 + static_cast<int>(beat)) % 48);
                b.note(channel, key, 64 + (v * 13) % 60, beat, length * 0.98);
            }
        }
    }
    return b.finish(beats);
}
