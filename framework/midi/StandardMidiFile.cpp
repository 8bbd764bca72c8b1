/*
 * Reads and writes whole MIDI files in layers: SMF walks the chunks, a track walks its events, and
 * each event handles its own bytes. Every parse works on locals and replaces the object's state
 * only after all of its input has been accepted. Writing takes the track count and data lengths
 * from what is held now, not from what was read, and supplies a missing end-of-track event.
 * readFile and writeFile open and close the file themselves.
 */
#include "framework/midi/StandardMidiFile.h"

#include <cstring>

#include "framework/files/CFile.h"

namespace {
// FF 2F 00 with delta time 120.
constexpr uint8_t kEndOfTrackBytes[4] = {0x78, 0xFF, 0x2F, 0x00};
}  // namespace

// ---- MTHdChunk ----

MTHdChunk::MTHdChunk() {
    setId("MThd");
    length_ = kDataSize;
}

int64_t MTHdChunk::parse(const uint8_t* p, std::size_t size) {
    // Fields are read into a copy, so that a refused chunk leaves this one unchanged.
    MTHdChunk read(*this);
    if (read.readHeader(p, size) < 0) return -1;
    // Relies on readHeader having refused input shorter than a chunk header; otherwise the
    // subtraction would wrap.
    if (uint64_t(read.length_) > size - kHeaderSize) return -1;
    if (read.hasId("MThd")) {
        // A length above 6 is accepted: the extra bytes are not read, but the returned size covers
        // them, so the caller steps over them.
        if (read.length_ < kDataSize) return -1;
        uint16_t value = 0;
        read.read16(p + 8, value);
        read.format = static_cast<int16_t>(value);
        read.read16(p + 10, value);
        read.trackCount = static_cast<int16_t>(value);
        read.read16(p + 12, value);
        read.division = static_cast<int16_t>(value);
    }
    *this = read;
    return int64_t(length_) + kHeaderSize;
}

int64_t MTHdChunk::serialize(uint8_t* out, std::size_t size) const {
    if (out == nullptr || size < kDataSize + kHeaderSize) return -1;
    MTHdChunk written(*this);
    // A parsed header may carry a longer length, while only these 6 bytes are written.
    written.length_ = kDataSize;
    written.writeHeader(out, size);
    written.write16(static_cast<uint16_t>(format), out + 8);
    written.write16(static_cast<uint16_t>(trackCount), out + 10);
    written.write16(static_cast<uint16_t>(division), out + 12);
    return kDataSize + kHeaderSize;
}

// ---- MTrkChunk ----

MTrkChunk::MTrkChunk() {
    setId("MTrk");
}

MTrkChunk::MTrkChunk(const MTrkChunk& other) : IFFChunk(other) {
    // Each track owns its events, so a copy needs new ones.
    for (const auto& event : other.events_) events_.push_back(std::make_unique<Event>(*event));
}

MTrkChunk& MTrkChunk::operator=(const MTrkChunk& other) {
    if (this != &other) {
        // The copy is made first, so that an allocation that fails there leaves this track as it
        // was.
        MTrkChunk copy(other);
        IFFChunk::operator=(copy);
        events_ = std::move(copy.events_);
    }
    return *this;
}

uint64_t MTrkChunk::getDataSize() const {
    uint64_t total = 0;
    // An event that cannot be written adds 0 here and makes serialize fail later. The 64-bit sum
    // lets serialize recognize a track too long for the 32-bit length field.
    for (const auto& event : events_) total += event->serializedSize();
    if (needsEndOfTrack()) total += sizeof kEndOfTrackBytes;
    return total;
}

int64_t MTrkChunk::parse(const uint8_t* p, std::size_t size) {
    IFFChunk header;
    if (header.readHeader(p, size) < 0) return -1;
    const uint32_t length = header.getLength();
    if (uint64_t(length) > size - kHeaderSize) return -1;
    std::vector<std::unique_ptr<Event>> events;
    // With another id the list stays empty, and it still replaces the events the track held.
    if (header.hasId("MTrk")) {
        const uint8_t* data = p + kHeaderSize;
        std::size_t pos = 0;
        uint8_t runningStatus = 0;
        while (pos < length) {
            auto event = std::make_unique<Event>();
            // The event sees only what is left of this chunk, so it cannot read into the next one.
            // Running status starts at 0 for each track and lasts across its events.
            const int64_t taken = event->parseFrom(data + pos, length - pos, &runningStatus);
            // Zero is refused as well, since the loop would otherwise never move on.
            if (taken <= 0) return -1;
            pos += static_cast<std::size_t>(taken);
            events.push_back(std::move(event));
        }
    }
    IFFChunk::operator=(header);
    events_ = std::move(events);
    return int64_t(length) + kHeaderSize;
}

int64_t MTrkChunk::serialize(uint8_t* out, std::size_t size) const {
    const uint64_t dataSize = getDataSize();
    if (dataSize > UINT32_MAX || out == nullptr || size < dataSize + kHeaderSize) return -1;
    std::size_t pos = kHeaderSize;
    for (const auto& event : events_) {
        const int64_t written = event->serialize(out + pos, size - pos);
        if (written < 0) return -1;
        pos += static_cast<std::size_t>(written);
    }
    if (needsEndOfTrack()) {
        std::memcpy(out + pos, kEndOfTrackBytes, sizeof kEndOfTrackBytes);
        pos += sizeof kEndOfTrackBytes;
    }
    // The header comes last, when pos gives the real length, and goes through a copy because the
    // track is const here.
    IFFChunk header(*this);
    header.setLength(static_cast<uint32_t>(pos - kHeaderSize));
    header.writeHeader(out, size);
    return static_cast<int64_t>(pos);
}

void MTrkChunk::addEvent(std::unique_ptr<Event> event) {
    if (event) events_.push_back(std::move(event));
}

void MTrkChunk::clearEvents() {
    events_.clear();
}

void MTrkChunk::ensureEndOfTrack() {
    // Makes repeated calls harmless: once the event has been added, the track no longer needs one.
    if (!needsEndOfTrack()) return;
    auto event = std::make_unique<Event>();
    event->parseFrom(kEndOfTrackBytes, sizeof kEndOfTrackBytes);
    events_.push_back(std::move(event));
    length_ += sizeof kEndOfTrackBytes;
}

// ---- SMF ----

SMF::SMF(const SMF& other) : header(other.header) {
    for (const auto& track : other.tracks) tracks.push_back(std::make_unique<MTrkChunk>(*track));
}

SMF& SMF::operator=(const SMF& other) {
    if (this != &other) {
        SMF copy(other);
        header = copy.header;
        tracks = std::move(copy.tracks);
    }
    return *this;
}

SMF::SMF(CFile& file) {
    // The result is not kept: after a failed read the object has the default header and no tracks.
    readFile(file);
}

void SMF::clearTracks() {
    tracks.clear();
}

bool SMF::isStandardMidiFile(CFile& file) {
    if (file.open(CFile::kAccessRead) != CFile::kStatusOk) return false;
    char id[4] = {};
    const uint32_t got = file.read(id, 4);
    file.close();
    return got == 4 && IFFChunk::compareIds(id, "MThd") == 0;
}

// Every chunk the header counts must be there whole; anything else is refused.
int64_t SMF::parse(const uint8_t* data, std::size_t size) {
    MTHdChunk readHeader;
    const int64_t headerBytes = readHeader.parse(data, size);
    if (headerBytes < 0 || !readHeader.hasId("MThd")) return 0;
    std::size_t pos = static_cast<std::size_t>(headerBytes);
    std::vector<std::unique_ptr<MTrkChunk>> readTracks;
    // The count is unsigned in the file but held as int16_t; without this cast 0x8000 would become
    // -32768 and the loop would read no track.
    const int count = static_cast<uint16_t>(readHeader.trackCount);
    for (int i = 0; i < count; ++i) {
        IFFChunk chunk;
        if (chunk.readHeader(data + pos, size - pos) < 0) return 0;
        if (chunk.hasId("MTrk")) {
            auto track = std::make_unique<MTrkChunk>();
            const int64_t taken = track->parse(data + pos, size - pos);
            if (taken < 0) return 0;
            pos += static_cast<std::size_t>(taken);
            readTracks.push_back(std::move(track));
        } else {
            // A chunk of another kind uses up one of the counted chunks but adds no track. The sum
            // is 64-bit because a length near 0xFFFFFFFF plus the header would wrap in 32 bits.
            const uint64_t skip = uint64_t(chunk.getLength()) + IFFChunk::kHeaderSize;
            if (skip > size - pos) return 0;
            pos += static_cast<std::size_t>(skip);
        }
    }
    // The header is replaced, while the tracks join those already held; call clearTracks first to
    // load a file on its own.
    header = readHeader;
    for (auto& track : readTracks) tracks.push_back(std::move(track));
    return static_cast<int64_t>(pos);
}

int64_t SMF::readFile(CFile& file) {
    if (file.open(CFile::kAccessRead) != CFile::kStatusOk) return 0;
    file.seek(0, 0);
    uint64_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = file.readAll(size);
    file.close();
    if (!bytes) return 0;
    return parse(bytes.get(), static_cast<std::size_t>(size));
}

// Format 0 for one track, 1 for several; a format 2 file (independent sequences) stays 2.
bool SMF::writeFile(CFile& file) {
    // Tested before the file is opened, so that too many tracks do not cost the file its old
    // content.
    if (tracks.size() > 0xFFFF) return false;
    if (file.open(CFile::kAccessWrite) != CFile::kStatusOk) return false;
    // Without this a shorter new file would keep the tail of the old one.
    file.truncate();
    file.seek(0, 0);
    header.trackCount = static_cast<int16_t>(tracks.size());
    if (tracks.size() <= 1) {
        header.format = 0;
    } else if (header.format != 2) {
        header.format = 1;
    }
    // A failed write skips the remaining tracks but still reaches the close below.
    bool written = header.writeTo(file) > 0;
    for (const auto& track : tracks) {
        if (!written) break;
        written = track->writeTo(file) > 0;
    }
    file.close();
    return written;
}
