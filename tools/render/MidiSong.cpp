/*
 * Turns a standard MIDI file image into channel messages timed in seconds, answers tempo and note
 * questions about the result, and writes such a song back as a file image. Parsing checks the
 * header, gathers events and tempo changes from the tracks with tick times, sorts both lists, and
 * only then converts ticks to seconds, because a tempo change in one track governs the events of
 * the others. The tempo points stored in the song serve the time queries and the writer, which
 * goes back from seconds to beats to ticks. A song therefore needs at least one tempo point before
 * its times are queried.
 */
#include "tools/render/MidiSong.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "framework/midi/StandardMidiFile.h"
#include "tools/render/ToolFiles.h"

namespace {

// 64 MiB, enforced only when loading from a path; parseMidiFile sets no limit of its own on an
// image in memory.
constexpr size_t kMaxFileSize = 64u << 20;

// The casts come before the shifts because a byte promotes to signed int, where a top byte of 0x80
// or more shifted by 24 would not fit. The caller guarantees four readable bytes.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A channel message before its tick is turned into seconds. Track and order exist only to break
// ties when sorting, so that messages on the same tick keep a fixed sequence.
struct RawEvent {
    uint64_t tick;
    int track;
    size_t order;
    uint8_t bytes[3];
    uint8_t size;
};

struct RawTempo {
    uint64_t tick;
    uint32_t microsPerQuarter;
};

// Returns false so that a caller can report and fail in one statement. Both indexes count from 0
// and are shown from 1: track 0, event 4 reads "track 1, event 5".
bool trackError(std::string& error, int track, size_t event, const std::string& what) {
    error = "track " + std::to_string(track + 1) + ", event " + std::to_string(event + 1) + ": " + what;
    return false;
}

// The framework reads the events; this adds what a player needs to trust them.
bool collectTrack(const MTrkChunk& chunk, int track, std::vector<RawEvent>& events, std::vector<RawTempo>& tempos,
                  uint64_t& endTick, std::string& error) {
    // Appends to the lists shared by all tracks and succeeds only at an end-of-track event. On
    // failure the lists may already hold part of the track, which is harmless because the parse is
    // then abandoned.
    const auto& list = chunk.events();
    uint64_t tick = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Event& e = *list[i];
        // Delta times add up for every event, including those dropped below; skipping one would
        // move everything after it earlier.
        tick += e.deltaTime;
        if (e.size() == 0) return trackError(error, track, i, "an empty event");
        const uint8_t status = e[0];
        if (status == Event::kMeta) {
            if (e.size() < 2) return trackError(error, track, i, "a meta event without its type");
            if (e.isEndOfTrack()) {
                // End of track must be the last event, so its tick is also the latest in the track
                // and can serve as the track's length.
                if (i + 1 != list.size()) return trackError(error, track, i, "data follows the end-of-track event");
                endTick = tick;
                return true;
            }
            if (e[1] == 0x51) {
                if (e.size() != 5) return trackError(error, track, i, "a tempo event does not hold 3 bytes");
                // The three bytes are microseconds per quarter note, high byte first: 07 A1 20
                // gives 500000, which is 120 bpm.
                const uint32_t micros = uint32_t(e[2]) << 16 | uint32_t(e[3]) << 8 | e[4];
                // Zero has to be refused here because the conversion to bpm later divides by this
                // value.
                if (micros == 0) return trackError(error, track, i, "a tempo event sets a tempo of 0");
                tempos.push_back({tick, micros});
            }
        } else if (status == 0xF0 || status == 0xF7) {
            // System exclusive: nothing to play.
        } else if (status >= 0xF0) {
            char what[64];
            std::snprintf(what, sizeof(what), "status 0x%02X does not belong in a MIDI file", status);
            return trackError(error, track, i, what);
        } else {
            if (e.size() != static_cast<size_t>(Event::messageLength(status)))
                return trackError(error, track, i, "a channel message of the wrong length");
            // The order is the message's index in the list shared by all tracks, so it rises
            // through a track and from one track to the next. Unused data bytes stay 0.
            RawEvent raw{tick, track, events.size(), {status, 0, 0}, static_cast<uint8_t>(e.size())};
            for (size_t b = 1; b < e.size(); ++b) {
                // Data bytes carry 7 bits; a set top bit marks a status byte.
                if (e[b] & 0x80) return trackError(error, track, i, "a channel message holds a status byte as data");
                raw.bytes[b] = e[b];
            }
            events.push_back(raw);
        }
    }
    error = "track " + std::to_string(track + 1) + " has no end-of-track event";
    return false;
}

}  // namespace

namespace {

// The tempo point in force at a time: the last one at or before it (the first before 0 s).
// A binary search, since a file may hold millions of tempo changes.
const MidiTempoPoint& tempoAt(const std::vector<MidiTempoPoint>& tempos, double seconds) {
    // Needs a non-empty list sorted by seconds. The search finds the first point later than the
    // time, and the one before it is in force. With points at 0 s and 1 s, a query for exactly 1 s
    // finds no later point and returns the second.
    auto after = std::upper_bound(tempos.begin(), tempos.end(), seconds,
                                  [](double s, const MidiTempoPoint& t) { return s < t.seconds; });
    return after == tempos.begin() ? tempos.front() : *(after - 1);
}

}  // namespace

double MidiSong::beatsAt(double seconds) const {
    const MidiTempoPoint& point = tempoAt(tempos, seconds);
    // Counts on from the point's own beat position at its tempo. With a point at 1 s, beat 2 and
    // 60 bpm, a query for 3 s gives 2 + 2 * 60 / 60 = 4 beats. Times past the last point continue
    // at its tempo.
    return point.beats + (seconds - point.seconds) * point.bpm / 60.0;
}

double MidiSong::bpmAt(double seconds) const { return tempoAt(tempos, seconds).bpm; }

double MidiSong::voiceSeconds() const {
    std::map<int, std::vector<double>> held;  // channel * 128 + key -> start times
    double total = 0.0;
    for (const MidiSongEvent& e : events) {
        const int kind = e.bytes[0] & 0xF0;
        const int key = (e.bytes[0] & 0x0F) * 128 + e.bytes[1];
        // A note-on with velocity 0 counts as a release, which is why the branch below accepts
        // 0x90 as well as 0x80.
        if (kind == 0x90 && e.bytes[2] > 0) {
            held[key].push_back(e.seconds);
        } else if (kind == 0x80 || kind == 0x90) {
            auto it = held.find(key);
            // A release without a held note adds nothing. Where a key was struck several times,
            // the oldest start is closed first: starts at 1 s and 2 s with releases at 3 s and 5 s
            // add 2 + 3 = 5 s.
            if (it != held.end() && !it->second.empty()) {
                total += e.seconds - it->second.front();
                it->second.erase(it->second.begin());
            }
        }
    }
    for (const auto& [key, starts] : held)
        for (double start : starts) total += lengthSeconds - start;
    return total;
}

int MidiSong::noteCount() const {
    int n = 0;
    for (const MidiSongEvent& e : events) n += (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
    return n;
}

bool parseMidiFile(const uint8_t* data, size_t size, MidiSong& song, std::string& error) {
    // Cleared first and filled only after the last check, so a failed parse leaves an empty song
    // without tempo points.
    song = MidiSong();
    // 14 bytes are the 8-byte chunk head plus the 6 header bytes read below. The size test must
    // come first, as it guards the reads.
    if (size < 14 || be32(data) != 0x4D546864)  // "MThd"
        return error = "not a standard MIDI file (no MThd header)", false;
    const uint32_t headerLength = be32(data + 4);
    // A header longer than 6 bytes is accepted and its extra bytes are skipped. The upper bound
    // keeps the first chunk position within the file.
    if (headerLength < 6 || headerLength > size - 8) return error = "the MThd header is damaged", false;
    const int format = be16(data + 8);
    const int trackCount = be16(data + 10);
    const uint16_t division = be16(data + 12);
    if (format > 2) return error = "unknown MIDI file format " + std::to_string(format), false;
    if (format == 2) return error = "format 2 (independent sequences) is not supported", false;
    if (trackCount == 0) return error = "the file declares no tracks", false;
    if (format == 0 && trackCount != 1) return error = "a format 0 file must hold exactly one track", false;

    double ticksPerSecondFixed = 0.0;  // SMPTE timing; 0 for tempo-based timing
    int ticksPerQuarter = 0;
    if (division & 0x8000) {
        // With the top bit set, the high byte is the negated frame rate and the low byte the ticks
        // per frame: 0xE728 gives 25 frames of 40 ticks, so 1000 ticks per second. A rate of 29
        // stands for 29.97.
        const int fps = -static_cast<int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
            return error = "the SMPTE time division is damaged", false;
        ticksPerSecondFixed = (fps == 29 ? 29.97 : fps) * ticksPerFrame;
    } else {
        ticksPerQuarter = division;
        if (ticksPerQuarter == 0) return error = "the time division is 0", false;
    }

    std::vector<RawEvent> raw;
    std::vector<RawTempo> tempos;
    uint64_t lastTick = 0;
    size_t pos = 8 + headerLength;
    int found = 0;
    // Stops once the declared number of tracks is found, so data after the last one is not looked
    // at. Chunks of other kinds are stepped over and do not count as tracks.
    while (found < trackCount) {
        // The position never exceeds the size, since the header length and each chunk length are
        // checked before being added. These unsigned subtractions therefore cannot wrap.
        if (size - pos < 8) {
            return error = "the file ends after " + std::to_string(found) + " of " + std::to_string(trackCount) + " tracks", false;
        }
        const uint32_t id = be32(data + pos);
        const uint32_t length = be32(data + pos + 4);
        if (length > size - pos - 8) {
            return error = "the file is cut short: chunk " + std::to_string(found + 1) + " declares " + std::to_string(length) +
                           " bytes but only " + std::to_string(size - pos - 8) + " remain",
                   false;
        }
        if (id == 0x4D54726B) {  // "MTrk"
            MTrkChunk chunk;
            if (chunk.parse(data + pos, size - pos) < 0)
                return error = "track " + std::to_string(found + 1) + " is damaged: an event runs past the end of the track "
                               "or is malformed",
                       false;
            uint64_t endTick = 0;
            if (!collectTrack(chunk, found, raw, tempos, endTick, error)) return false;
            // The song lasts as long as its longest track, including silence before an
            // end-of-track event.
            lastTick = std::max(lastTick, endTick);
            ++found;
        }
        pos += 8 + length;
    }

    // On equal ticks the lower track goes first, and within a track the file order holds, so a
    // release followed by a new strike of the same key stays in that sequence.
    std::stable_sort(raw.begin(), raw.end(), [](const RawEvent& a, const RawEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.track != b.track) return a.track < b.track;
        return a.order < b.order;
    });
    // Only ticks are compared; the stable sort keeps tempo changes on one tick in the order they
    // were collected, and the last of them wins below.
    std::stable_sort(tempos.begin(), tempos.end(), [](const RawTempo& a, const RawTempo& b) { return a.tick < b.tick; });

    // Ticks to seconds through the tempo map (120 bpm until the first tempo event).
    struct Segment {
        // A stretch of constant tempo: its starting tick and time, and the duration of one tick
        // from there on.
        uint64_t tick;
        double seconds;
        double secondsPerTick;
        double beats;
    };
    std::vector<Segment> segments;
    if (ticksPerSecondFixed > 0.0) {
        // Under SMPTE timing a tick has a fixed length, so the file's tempo events are left out
        // and beats are counted at 120 bpm.
        segments.push_back({0, 0.0, 1.0 / ticksPerSecondFixed, 0.0});
        song.tempos.push_back({0.0, 0.0, 120.0});
    } else {
        segments.push_back({0, 0.0, 0.5 / ticksPerQuarter, 0.0});
        song.tempos.push_back({0.0, 0.0, 120.0});
        for (const RawTempo& t : tempos) {
            const Segment& last = segments.back();
            // Each segment starts where the previous one ends. At 480 ticks per quarter, a change
            // to 1000000 microseconds at tick 960 starts at 960 * 0.5 / 480 = 1 s, beat 2, with 60
            // bpm.
            const double seconds = last.seconds + double(t.tick - last.tick) * last.secondsPerTick;
            const double beats = double(t.tick) / ticksPerQuarter;
            const double bpm = 60e6 / t.microsPerQuarter;
            // A change on the tick where the segment starts replaces its tempo instead of adding
            // an empty segment. This is how a tempo event at tick 0 overrides the default.
            if (t.tick == last.tick) {
                segments.back().secondsPerTick = t.microsPerQuarter * 1e-6 / ticksPerQuarter;
                song.tempos.back().bpm = bpm;
            } else {
                segments.push_back({t.tick, seconds, t.microsPerQuarter * 1e-6 / ticksPerQuarter, beats});
                song.tempos.push_back({seconds, beats, bpm});
            }
        }
    }
    // Events come in tick order, so the segment in force only moves forward.
    size_t segment = 0;
    auto secondsAt = [&](uint64_t tick) {
        if (tick < segments[segment].tick) segment = 0;
        while (segment + 1 < segments.size() && segments[segment + 1].tick <= tick) ++segment;
        const Segment& s = segments[segment];
        return s.seconds + double(tick - s.tick) * s.secondsPerTick;
    };
    song.events.reserve(raw.size());
    for (const RawEvent& e : raw) {
        MidiSongEvent out;
        out.seconds = secondsAt(e.tick);
        std::copy(e.bytes, e.bytes + 3, out.bytes);
        out.size = e.size;
        song.events.push_back(out);
    }
    // No event lies beyond this tick, so the forward search simply continues from the last event.
    song.lengthSeconds = secondsAt(lastTick);
    return true;
}

bool loadMidiFile(const std::string& path, MidiSong& song, std::string& error) {
    std::vector<uint8_t> data;
    if (!readRegularFile(path, kMaxFileSize, data, error)) return false;
    if (!parseMidiFile(data.data(), data.size(), song, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

namespace {

// Writes a variable-length number: groups of 7 bits, highest first, with the top bit set on all
// but the last. 200 becomes 81 48. Five groups hold any 32-bit value, and 0 still yields one byte.
void putNumber(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (n--) out.push_back(groups[n] | (n ? 0x80 : 0));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

}  // namespace

std::vector<uint8_t> writeMidiFile(const MidiSong& song, int ticksPerQuarter) {
    // Track 1: the tempo map; track 2: every channel message.
    auto ticksAt = [&](double seconds) { return static_cast<uint64_t>(std::llround(song.beatsAt(seconds) * ticksPerQuarter)); };
    std::vector<uint8_t> tempoTrack, noteTrack;
    uint64_t last = 0;
    for (const MidiTempoPoint& t : song.tempos) {
        const uint64_t tick = static_cast<uint64_t>(std::llround(t.beats * ticksPerQuarter));
        // Stored times are distances from the previous event, so the points must be in rising
        // order for the unsigned difference to hold.
        putNumber(tempoTrack, static_cast<uint32_t>(tick - last));
        last = tick;
        const uint32_t micros = static_cast<uint32_t>(std::lround(60e6 / t.bpm));
        tempoTrack.insert(tempoTrack.end(), {0xFF, 0x51, 0x03, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)});
    }
    tempoTrack.insert(tempoTrack.end(), {0x00, 0xFF, 0x2F, 0x00});
    // Each track counts its deltas from 0 again.
    last = 0;
    for (const MidiSongEvent& e : song.events) {
        const uint64_t tick = ticksAt(e.seconds);
        putNumber(noteTrack, static_cast<uint32_t>(tick - last));
        last = tick;
        // Every message is written with its own status byte, so none depends on the one before it.
        noteTrack.insert(noteTrack.end(), e.bytes, e.bytes + e.size);
    }
    const uint64_t end = ticksAt(song.lengthSeconds);
    // If the length rounds to a tick before the last message, the track ends together with that
    // message.
    putNumber(noteTrack, static_cast<uint32_t>(end > last ? end - last : 0));
    noteTrack.insert(noteTrack.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, uint8_t(ticksPerQuarter >> 8), uint8_t(ticksPerQuarter)};
    for (const auto* track : {&tempoTrack, &noteTrack}) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        // The length precedes the data, which is why both tracks are built completely before being
        // copied out.
        put32(out, static_cast<uint32_t>(track->size()));
        out.insert(out.end(), track->begin(), track->end());
    }
    return out;
}
