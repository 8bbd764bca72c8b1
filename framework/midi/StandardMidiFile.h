// Standard MIDI files: the header chunk MTHdChunk, track chunks MTrkChunk of Events,
// and SMF, which reads and writes whole files. All numbers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/iff/IFFChunk.h"
#include "framework/midi/SmfEvent.h"

class CFile;

class MTHdChunk : public IFFChunk {
public:
    static constexpr uint32_t kDataSize = 6;

    MTHdChunk();
    // Header, then (for "MThd", which must hold at least 6 bytes) format, track count and
    // division: length + 8, or -1.
    int64_t parse(const uint8_t* p, std::size_t size) override;
    uint64_t getDataSize() const override { return kDataSize; }
    // Always written with length 6.
    int64_t serialize(uint8_t* out, std::size_t size) const override;

    int16_t format = 0;
    int16_t trackCount = 0;
    int16_t division = 96;  // ticks per quarter note
};

class MTrkChunk : public IFFChunk {
public:
    MTrkChunk();
    MTrkChunk(const MTrkChunk& other);
    MTrkChunk& operator=(const MTrkChunk& other);

    // The events' track form, and an end-of-track event when the track lacks one.
    uint64_t getDataSize() const override;
    // An "MTrk" chunk's events (running status understood), or for another id nothing
    // (the chunk is skipped): length + 8, or -1 with the track unchanged.
    int64_t parse(const uint8_t* p, std::size_t size) override;
    // Header with the real data length, the events, then FF 2F 00 with delta time 120 when
    // the track does not end with one (the track itself is left as it is): bytes or -1.
    int64_t serialize(uint8_t* out, std::size_t size) const override;

    virtual void addEvent(std::unique_ptr<Event> event);
    virtual void clearEvents();
    // Appends the end-of-track event (delta 120) when the track is empty or lacks it at its end.
    virtual void ensureEndOfTrack();

    const std::vector<std::unique_ptr<Event>>& events() const { return events_; }
    bool needsEndOfTrack() const { return events_.empty() || !events_.back()->isEndOfTrack(); }

private:
    std::vector<std::unique_ptr<Event>> events_;
};

class SMF {
public:
    SMF() = default;
    SMF(const SMF& other);
    SMF& operator=(const SMF& other);
    explicit SMF(CFile& file);
    virtual ~SMF() = default;

    virtual void clearTracks();
    // Whether the file starts with "MThd".
    virtual bool isStandardMidiFile(CFile& file);
    // Appends the tracks of a whole file in memory: bytes taken, or 0 (nothing changed)
    // when the data is not a complete standard MIDI file.
    virtual int64_t parse(const uint8_t* data, std::size_t size);
    virtual int64_t readFile(CFile& file);
    // Writes the header and every track; false when the file cannot be opened or written.
    virtual bool writeFile(CFile& file);

    MTHdChunk header;
    std::vector<std::unique_ptr<MTrkChunk>> tracks;
};
