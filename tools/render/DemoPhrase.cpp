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

    void program(int channel, int number) {
        MidiSongEvent change;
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
    // Zarvo's "Demo Ensemble" (program 91): bass, pad, lead and arpeggiated plucks on parts 1
    // to 4. Any plug-in's program 91 serves; a plug-in without programs ignores the change.
    b.program(1, kDemoProgram);
    // Eight bars in A minor: Am - F - C - G, twice.
    const int roots[4] = {45, 41, 48, 43};
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
    for (int bar = 0; bar < 8; ++bar) {
        const int c = bar % 4;
        const double start = bar * 4.0;
        // Part 1, channel 1: bass in eighths.
        for (int i = 0; i < 8; ++i) b.note(1, roots[c] + (i % 4 == 3 ? 12 : 0), 100, start + i * 0.5, 0.45);
        // Part 2, channel 2: held chords.
        for (int key : chords[c]) b.note(2, key, 70, start, 3.9);
        // Part 4, channel 4: the chord an octave up, held; the arpeggiator plays it in sixteenths.
        if (bar >= 2)
            for (int key : chords[c]) b.note(4, key + 12, 64, start, 3.9);
    }
    // Part 3, channel 3: the melody, then its answer.
    const struct { int key; double beat, length; } melody[] = {
        {69, 0, 1.5},   {72, 1.5, 0.5},  {71, 2, 1},      {69, 3, 1},    {65, 4, 2},     {67, 6, 1},
        {69, 7, 1},     {72, 8, 1.5},    {76, 9.5, 0.5},  {74, 10, 2},   {72, 12, 1},    {71, 13, 1},
        {67, 14, 2},    {76, 16, 1.5},   {77, 17.5, 0.5}, {76, 18, 1},   {72, 19, 1},    {72, 20, 1.5},
        {74, 21.5, 0.5}, {72, 22, 1},    {69, 23, 1},     {72, 24, 1},   {71, 25, 1},    {67, 26, 2},
        {71, 28, 1},    {72, 29, 1},     {69, 30, 2},
    };
    for (const auto& m : melody) b.note(3, m.key, 90, m.beat, m.length * 0.95);
    return b.finish(33.0);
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
