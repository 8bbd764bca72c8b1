// A standard MIDI file reduced to what a render needs: channel messages at times in seconds
// and the tempo map, read strictly (a damaged file is refused with the reason).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MidiSongEvent {
    double seconds = 0.0;
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 0;
};

struct MidiTempoPoint {
    double seconds = 0.0;
    double beats = 0.0;
    double bpm = 120.0;
};

struct MidiSong {
    std::vector<MidiSongEvent> events;   // channel messages, in time order
    std::vector<MidiTempoPoint> tempos;  // at least one point, at 0 s
    double lengthSeconds = 0.0;          // time of the last event (end of track included)

    // The tempo map's answer for a time in seconds.
    double beatsAt(double seconds) const;
    double bpmAt(double seconds) const;
    // Sum over all notes of the time each is held (notes never released end with the song).
    double voiceSeconds() const;
    int noteCount() const;
};

// Parses a whole file image; false with a one-line reason when the data is not a valid
// format 0 or 1 standard MIDI file.
bool parseMidiFile(const uint8_t* data, size_t size, MidiSong& song, std::string& error);
// Reads and parses a file; files above 64 MB are refused.
bool loadMidiFile(const std::string& path, MidiSong& song, std::string& error);
// Builds a standard MIDI file image (format 1, one track per event list) for tests and demos.
std::vector<uint8_t> writeMidiFile(const MidiSong& song, int ticksPerQuarter);
