// MIDI byte vectors, track events and standard MIDI files: variable-length numbers, running
// status, meta and system-exclusive events, tracks that survive reading and writing, and
// malformed files refused without reading past their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempHome.h"
#include "framework/files/CFile.h"
#include "framework/iff/VarLen.h"
#include "framework/midi/ByteVector.h"
#include "framework/midi/SmfEvent.h"
#include "framework/midi/StandardMidiFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in order into one vector. Tests nest it to build files from chunks and chunks
// from events, and an empty part adds nothing.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Builds an id, a four-byte count and the data. With the default length of -1 the count is the
// true size of the data. A length of zero or more is written as given, so a test can store a count
// that disagrees with the bytes that follow. The parameter is 64 bits wide so that 0xFFFFFFFF can
// be asked for and still differ from -1.
Bytes chunk(const char* id, const Bytes& data, int64_t length = -1) {
    const uint32_t n = length < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(length);
    // The count goes out with its highest byte first: six data bytes give 00 00 00 06.
    return cat({Bytes(id, id + 4), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, data});
}

// The three fields are 16-bit numbers, high byte first, so the default division of 480 (0x01E0) is
// stored as 01 E0 and the chunk holds six data bytes.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division = 480) {
    return chunk("MThd", {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
                          uint8_t(division >> 8), uint8_t(division)});
}

// A complete end-of-track event: delta 0, the meta status FF, type 2F and a count of 0. It takes
// four bytes, so a track holding nothing else is 12 bytes long with its chunk header.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes vec(const ByteVector& v) {
    return v.bytes();
}

// The extra eight bytes are the chunk's id and count, which getDataSize leaves out. The buffer has
// exactly the announced size, so the check also ties getDataSize to what serialize really writes.
Bytes serialized(const IFFChunk& c) {
    Bytes out(c.getDataSize() + 8);
    EXPECT_EQ(c.serialize(out.data(), out.size()), static_cast<int64_t>(out.size()));
    return out;
}

// serializedSize already covers the delta time, so nothing is added here, unlike for a chunk. A
// size that disagrees with the written bytes fails the expectation.
Bytes serialized(const Event& e) {
    Bytes out(e.serializedSize());
    EXPECT_EQ(e.serialize(out.data(), out.size()), static_cast<int64_t>(out.size()));
    return out;
}

// ---- variable-length numbers ----

TEST(VarLenTest, WritesAndReadsEveryWidth) {
    // The values sit at the edges where the encoding grows by a byte. Each byte carries seven
    // bits, highest group first, with the top bit set on all but the last: 200 is 1 * 128 + 72, so
    // it becomes 81 48.
    const struct {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {200, {0x81, 0x48}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        // Five bytes are enough for 32 bits, since four groups of seven hold just 28.
        uint8_t out[5];
        ASSERT_EQ(writeVarLen(c.value, out), static_cast<int>(c.bytes.size())) << c.value;
        EXPECT_EQ(Bytes(out, out + c.bytes.size()), c.bytes) << c.value;
        EXPECT_EQ(varLenSize(c.value), static_cast<int>(c.bytes.size()));
        // No row of the table has the value 1, so a reader that reports success without storing a
        // result is caught, even in the row for 0.
        uint32_t back = 1;
        EXPECT_EQ(readVarLen(c.bytes.data(), c.bytes.size(), back), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(back, c.value);
    }
}

TEST(VarLenTest, RefusesNumbersThatDoNotEnd) {
    // Rows one to three run out of bytes while the top bit still promises more. In the last row
    // the leading 90 puts 0x10 above 28 lower bits, which is 2^32 and one more than fits; the
    // largest allowed lead of five bytes is 8F.
    const Bytes cases[] = {
        {},
        {0x81},
        {0xFF, 0xFF, 0xFF},
        {0x81, 0x80, 0x80, 0x80, 0x80, 0x00},  // six bytes
        {0x90, 0x80, 0x80, 0x80, 0x00},        // more than 32 bits
    };
    for (const Bytes& c : cases) {
        // The 7 must survive, because a refused read leaves the caller's variable alone.
        uint32_t value = 7;
        EXPECT_EQ(readVarLen(c.data(), c.size(), value), -1);
        EXPECT_EQ(value, 7u);
    }
}

// ---- ByteVector ----

TEST(ByteVectorTest, SevenBitNumbersAndHexText) {
    ByteVector v;
    // appendNumber writes a fixed count of seven-bit bytes with no continuation bit: 300 is 2 *
    // 128 + 44, giving 02 2C.
    v.appendNumber(300, 2);
    EXPECT_EQ(vec(v), (Bytes{0x02, 0x2C}));
    // 0x1FFFFF is the largest number that three seven-bit bytes hold. The result is added behind
    // the two bytes already there.
    v.appendNumber(0x1FFFFF, 3);
    EXPECT_EQ(v.toHex(), "022C7F7F7F");

    ByteVector hex;
    // A digit left without a partner becomes a byte of its own, so the final "1" reads as 01.
    hex.fromHex("F0 7E 1");
    EXPECT_EQ(vec(hex), (Bytes{0xF0, 0x7E, 0x01}));
    ByteVector mixed;
    // Characters that are not hex digits separate the bytes. After 12 and AB, the dash cuts off
    // the single c, which gives 0C, and the d at the end gives 0D.
    mixed.fromHex("x12zAbc-d");
    EXPECT_EQ(vec(mixed), (Bytes{0x12, 0xAB, 0x0C, 0x0D}));
    // A null text leaves the four bytes from the previous call in place.
    mixed.fromHex(nullptr);
    EXPECT_EQ(mixed.size(), 4u);

    std::size_t count = 0;
    // toNewBuffer hands over an owned copy and stores its length in count, so count must be read
    // after the call.
    auto copy = hex.toNewBuffer(count);
    EXPECT_EQ(Bytes(copy.get(), copy.get() + count), vec(hex));
    // The dump carries a text column beside the hex, in which 7E shows as a tilde while F0 and 01
    // show as dots.
    EXPECT_NE(hex.dump().find("F0 7E 01 .~."), std::string::npos);
}

TEST(ByteVectorTest, RangesStayWithinTheSource) {
    const uint8_t raw[] = {1, 2, 3, 4, 5};
    ByteVector source(raw, 5);
    // The arguments are a start and a count. A count of 0 means through to the end, which the next
    // line relies on, and a count that reaches too far is cut down to what the source holds.
    EXPECT_EQ(vec(ByteVector(source, 1, 2)), (Bytes{2, 3}));
    EXPECT_EQ(vec(ByteVector(source, 3, 0)), (Bytes{4, 5}));
    EXPECT_EQ(vec(ByteVector(source, 3, 10)), (Bytes{4, 5}));
    // A start behind the last byte gives an empty vector and not an error.
    EXPECT_TRUE(ByteVector(source, 9, 1).empty());
    // The source is appended to itself. Growing may move its storage, so the copied bytes must not
    // be read through a pointer taken before the growth.
    source.appendRange(source, 0, 2);
    EXPECT_EQ(vec(source), (Bytes{1, 2, 3, 4, 5, 1, 2}));
}

TEST(ByteVectorTest, CompareWithWildcard) {
    // F1 matches whatever byte stands opposite, on either side. The start applies to the other
    // vector alone, and a count of 0 sets no limit. The order is not that of a dictionary: when
    // this vector ends first the result is 1, and when the other ends first within the count it is
    // -1. If the other has nothing left at the start, the two compare as equal.
    const struct {
        Bytes self, other;
        std::size_t start, count;
        int result;
    } cases[] = {
        {{0x90, 0xF1, 0x40}, {0x90, 0x3C, 0x40}, 0, 0, 0},
        {{0x90, 0x3C, 0x40}, {0x90, 0xF1, 0x40}, 0, 0, 0},
        {{0x90, 0x3C}, {0x90, 0x3D}, 0, 0, -1},
        {{0x90, 0x3E}, {0x90, 0x3D}, 0, 0, 1},
        {{0x90}, {0x90, 0x3D}, 0, 0, 1},     // this one ends first
        {{0x3D}, {0x90, 0x3D}, 1, 0, 0},     // from a start in the other
        {{0x3D}, {0x90, 0x3D}, 1, 1, 0},
        {{0x3D, 0x00}, {0x90, 0x3D}, 1, 2, -1},  // the other ends first
        {{0x01}, {}, 0, 0, 0},
        {{0x01}, {0x01}, 5, 0, 0},
    };
    for (const auto& c : cases) {
        ByteVector self(c.self.data(), c.self.size());
        ByteVector other(c.other.data(), c.other.size());
        EXPECT_EQ(self.compare(other, c.start, c.count), c.result);
    }
    const uint8_t probe[] = {0x90, 0x3C, 0x40};
    // compareBytes is the same comparison against raw memory, given as a pointer and a length.
    EXPECT_EQ(ByteVector(probe, 3).compareBytes(probe, 3), 0);
}

TEST(ByteVectorTest, SplitsAStreamIntoMessages) {
    // Each status byte fixes how many data bytes belong to it, while F0 collects up to F7.
    // Incomplete messages are dropped without an error. Data bytes in front of an F0 are lost, yet
    // the same kind of bytes closed by an F7 come out as one message, as the last row shows.
    const struct {
        const char* name;
        Bytes stream;
        std::vector<Bytes> messages;
    } cases[] = {
        {"channel messages", {0x90, 0x3C, 0x40, 0xC1, 0x05, 0xE0, 0, 0x40}, {{0x90, 0x3C, 0x40}, {0xC1, 0x05}, {0xE0, 0, 0x40}}},
        {"system common", {0xF2, 1, 2, 0xF3, 3, 0xF6, 0xF8}, {{0xF2, 1, 2}, {0xF3, 3}, {0xF6}, {0xF8}}},
        {"sysex", {0xF0, 0x43, 0x10, 0xF7}, {{0xF0, 0x43, 0x10, 0xF7}}},
        {"data before sysex dropped", {0x11, 0x22, 0xF0, 0x01, 0xF7}, {{0xF0, 0x01, 0xF7}}},
        {"unfinished sysex dropped", {0xF8, 0xF0, 0x01, 0x02}, {{0xF8}}},
        {"cut-off message dropped", {0xFE, 0x90, 0x3C}, {{0xFE}}},
        {"loose data closed by F7", {0x01, 0x02, 0xF7}, {{0x01, 0x02, 0xF7}}},
    };
    for (const auto& c : cases) {
        ByteVector stream(c.stream.data(), c.stream.size());
        // Three empty entries stand in the vector beforehand. If they were kept, they would show
        // up as empty messages at the front of the result.
        std::vector<ByteVector> out(3);  // cleared first
        stream.splitMessages(out);
        std::vector<Bytes> got;
        for (const auto& m : out) got.push_back(vec(m));
        EXPECT_EQ(got, c.messages) << c.name;
    }
}

// ---- events ----

TEST(EventTest, SerialisesEachKindOfEvent) {
    // An event holds its message without the count that a file stores. For the tempo, the three
    // bytes after the type make serialize insert 03 behind 51. For system-exclusive data the count
    // covers all that follows F0, the closing F7 included, so F0 43 10 F7 gets a 3.
    const struct {
        const char* name;
        Bytes message;
        uint32_t delta;
        Bytes stored;
    } cases[] = {
        {"note on", {0x90, 0x3C, 0x64}, 200, {0x81, 0x48, 0x90, 0x3C, 0x64}},
        {"program change", {0xC2, 0x05}, 0, {0x00, 0xC2, 0x05}},
        {"tempo", {0xFF, 0x51, 0x07, 0xA1, 0x20}, 0, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
        {"meta without data", {0xFF, 0x2F}, 5, {0x05, 0xFF, 0x2F, 0x00}},
        {"sysex", {0xF0, 0x43, 0x10, 0xF7}, 1, {0x01, 0xF0, 0x03, 0x43, 0x10, 0xF7}},
        {"escape", {0xF7, 0xF8}, 0, {0x00, 0xF7, 0x01, 0xF8}},
    };
    for (const auto& c : cases) {
        Event event(ByteVector(c.message.data(), c.message.size()), c.delta);
        EXPECT_EQ(event.serializedSize(), c.stored.size()) << c.name;
        EXPECT_EQ(serialized(event), c.stored) << c.name;
        // The way back must drop the count again, so that the message equals the one the event was
        // made from.
        Event back;
        EXPECT_EQ(back.parseFrom(c.stored.data(), c.stored.size()), static_cast<int64_t>(c.stored.size())) << c.name;
        EXPECT_EQ(vec(back), c.message) << c.name;
        EXPECT_EQ(back.deltaTime, c.delta) << c.name;
    }
}

TEST(EventTest, SysExOf128BytesTakesAOneByteCount) {
    // The 128 bytes include the F0, which the count leaves out. That makes 127 body bytes, the
    // most that a one-byte count can express.
    Bytes message(128, 0x11);
    message[0] = 0xF0;
    Event event(ByteVector(message.data(), message.size()), 0);
    EXPECT_EQ(event.serializedSize(), 1u + 1u + 1u + 127u);
    const Bytes stored = serialized(event);
    // Index 0 is the delta and index 1 the F0, which puts the count at index 2.
    EXPECT_EQ(stored[2], 0x7F);

    message.push_back(0x22);  // 128 body bytes need two count bytes
    // setMessage replaces message and delta together. The count of 128 is now stored as 81 00, so
    // the whole event grows from 130 to 132 bytes.
    event.setMessage(ByteVector(message.data(), message.size()), 0);
    EXPECT_EQ(serialized(event)[2], 0x81);
    EXPECT_EQ(event.serializedSize(), 1u + 1u + 2u + 128u);
}

TEST(EventTest, MessagesThatCannotBeWrittenAreRefused) {
    Event empty;
    uint8_t out[16];
    // A size of 0 marks an event that cannot be written, and serialize answers the same condition
    // with -1.
    EXPECT_EQ(empty.serializedSize(), 0u);
    EXPECT_EQ(empty.serialize(out, sizeof out), -1);
    // A meta event needs its type byte after the FF; without one there is nothing valid to store.
    const uint8_t metaOnly[] = {0xFF};
    Event meta(ByteVector(metaOnly, 1), 0);
    EXPECT_EQ(meta.serializedSize(), 0u);
    EXPECT_EQ(meta.serialize(out, sizeof out), -1);
    const uint8_t note[] = {0x90, 0x3C, 0x64};
    // The delta of 200 takes two bytes and the note three, so a buffer of four is one byte short
    // and must be refused.
    Event small(ByteVector(note, 3), 200);
    EXPECT_EQ(small.serialize(out, 4), -1);

    ByteVector message;
    uint32_t delta = 0;
    // getMessage returns the length of the message and fills both arguments. The failed write just
    // before has not altered the event.
    EXPECT_EQ(small.getMessage(message, delta), 3u);
    EXPECT_EQ(delta, 200u);
    EXPECT_EQ(vec(message), (Bytes{0x90, 0x3C, 0x64}));
}

TEST(EventTest, MalformedEventsAreRefused) {
    // These rows cut an event off at each of its parts: delta, status, type, count and data. The
    // huge count decodes to 0xFFFFFFF8, so adding even a small offset to it in 32 bits would wrap
    // round and look as if it fitted. A sound check compares the count with the bytes that remain.
    const struct {
        const char* name;
        Bytes stored;
    } cases[] = {
        {"nothing", {}},
        {"delta without end", {0x81, 0x82}},
        {"delta only", {0x00}},
        {"note cut off", {0x00, 0x90, 0x3C}},
        {"status in data", {0x00, 0x90, 0x3C, 0x90}},
        {"data without any status", {0x00, 0x3C, 0x40}},
        {"sysex count past the end", {0x00, 0xF0, 0x05, 0x01, 0xF7}},
        {"sysex huge count", {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x78, 0x01}},
        {"sysex count without end", {0x00, 0xF0, 0x80}},
        {"meta without type", {0x00, 0xFF}},
        {"meta count past the end", {0x00, 0xFF, 0x03, 0x02, 0x01}},
    };
    for (const auto& c : cases) {
        // The event starts with a known message and delta, so the checks below can tell that a
        // failed parse leaves both as they were.
        const uint8_t keep[] = {0xC0, 0x01};
        Event event(ByteVector(keep, 2), 9);
        // Zero stands for no status seen so far. Even with running status allowed by this pointer,
        // the row that starts with data has nothing to continue.
        uint8_t running = 0;
        EXPECT_EQ(event.parseFrom(c.stored.empty() ? nullptr : c.stored.data(), c.stored.size(), &running), -1)
            << c.name;
        EXPECT_EQ(vec(event), (Bytes{0xC0, 0x01})) << c.name;
        EXPECT_EQ(event.deltaTime, 9u) << c.name;
    }
}

TEST(EventTest, StatusesWithoutFixedDataNeverStallTheReader) {
    // The lengths include the status byte. Zero means that the status alone fixes no length: F0,
    // F7 and FF carry a stored count, and 0x40 is data. Undefined statuses such as F4 count as one
    // byte, so a reader that steps by this length still moves forward.
    const struct {
        uint8_t status;
        int length;
    } cases[] = {{0x80, 3}, {0xB0, 3}, {0xC0, 2}, {0xD0, 2}, {0xE0, 3}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2},
                 {0xF4, 1}, {0xF5, 1}, {0xF6, 1}, {0xF8, 1}, {0xF9, 1}, {0xFA, 1}, {0xFD, 1}, {0xFE, 1},
                 {0xF0, 0}, {0xF7, 0}, {0xFF, 0}, {0x40, 0}};
    for (const auto& c : cases) EXPECT_EQ(Event::messageLength(c.status), c.length) << std::hex << int(c.status);
    // Two events of two bytes each are stored here. parseFrom takes the first and returns the 2
    // bytes it used, which is where a caller would go on.
    const Bytes stored = {0x00, 0xFE, 0x00, 0xF4};
    Event event;
    EXPECT_EQ(event.parseFrom(stored.data(), stored.size()), 2);
    EXPECT_EQ(vec(event), (Bytes{0xFE}));
}

// ---- tracks ----

std::vector<Bytes> messagesOf(const MTrkChunk& track) {
    std::vector<Bytes> out;
    for (const auto& e : track.events()) out.push_back(vec(*e));
    return out;
}

TEST(TrackTest, RunningStatusIsReadAsFullMessages) {
    const Bytes data = {
        0x00, 0x90, 0x3C, 0x40,              // note on
        0x10, 0x3E, 0x40,                    // running status
        0x00, 0xFF, 0x01, 0x01, 'x',         // a meta event keeps it
        0x10, 0x80, 0x3C, 0x00,              // new status
        0x05, 0x3E, 0x00,                    // running again
        0x00, 0xFF, 0x2F, 0x00,
    };
    MTrkChunk track;
    // The third, fifth and last deltas are 0, while the shortened events have deltas of their own.
    // Running status leaves out the status byte but not the delta, which is why 10 3E 40 is a
    // complete event.
    const Bytes input = chunk("MTrk", data);
    ASSERT_EQ(track.parse(input.data(), input.size()), static_cast<int64_t>(input.size()));
    EXPECT_EQ(messagesOf(track), (std::vector<Bytes>{{0x90, 0x3C, 0x40},
                                                     {0x90, 0x3E, 0x40},
                                                     {0xFF, 0x01, 'x'},
                                                     {0x80, 0x3C, 0x00},
                                                     {0x80, 0x3E, 0x00},
                                                     {0xFF, 0x2F}}));
    EXPECT_EQ(track.events()[1]->deltaTime, 0x10u);

    // Written with full statuses; reading that back gives the same events.
    MTrkChunk again;
    // The written form is longer than the input, because the two shortened notes get their status
    // back. For that reason the events are compared here and not the bytes.
    const Bytes written = serialized(track);
    ASSERT_EQ(again.parse(written.data(), written.size()), static_cast<int64_t>(written.size()));
    EXPECT_EQ(messagesOf(again), messagesOf(track));
}

TEST(TrackTest, SysExAndSystemMessagesEndRunningStatus) {
    // Each breaker stands between a full note and a pair of bytes without a status. Those bytes
    // then have no status to continue, so the parse fails at them.
    for (const Bytes& breaker : {Bytes{0x00, 0xF0, 0x01, 0xF7}, Bytes{0x00, 0xF3, 0x01}}) {
        const Bytes input = chunk("MTrk", cat({{0x00, 0x90, 0x3C, 0x40}, breaker, {0x00, 0x3E, 0x40}, kEnd}));
        MTrkChunk track;
        EXPECT_EQ(track.parse(input.data(), input.size()), -1);
        // The first note was read correctly, yet it must not stay behind: a track is taken over as
        // a whole or not at all.
        EXPECT_TRUE(track.events().empty());
    }
}

TEST(TrackTest, ReadingAndWritingLeavesATrackUnchanged) {
    // The same bytes can come back because the input uses full statuses, the shortest form of each
    // number and a final end of track. With running status the output would be longer. The delta
    // 83 60 is 3 * 128 + 96 = 480.
    const Bytes data = cat({{0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'},
                            {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                            {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                            {0x00, 0xC0, 0x05},
                            {0x83, 0x60, 0x90, 0x3C, 0x64},
                            {0x81, 0x48, 0x80, 0x3C, 0x00},
                            {0x00, 0xF7, 0x02, 0xF8, 0xFA},
                            {0x00, 0xF1, 0x12},
                            {0x00, 0xFE},
                            kEnd});
    const Bytes input = chunk("MTrk", data);
    MTrkChunk track;
    ASSERT_EQ(track.parse(input.data(), input.size()), static_cast<int64_t>(input.size()));
    ASSERT_EQ(track.events().size(), 10u);
    // getDataSize leaves out the id and count, so it equals the data alone and not the whole
    // input.
    EXPECT_EQ(track.getDataSize(), data.size());
    EXPECT_EQ(serialized(track), input);
    EXPECT_EQ(serialized(track), input);  // writing twice changes nothing either
    EXPECT_EQ(track.events().size(), 10u);

    MTrkChunk copy(track);
    EXPECT_EQ(serialized(copy), input);
    copy.clearEvents();
    EXPECT_EQ(track.events().size(), 10u);  // deep copy
    // Assigning into the emptied copy must bring back all the events.
    copy = track;
    EXPECT_EQ(messagesOf(copy), messagesOf(track));
}

TEST(TrackTest, MissingEndOfTrackIsWrittenWithoutChangingTheTrack) {
    const Bytes input = chunk("MTrk", {0x00, 0x90, 0x3C, 0x40});
    MTrkChunk track;
    // The return value counts the chunk header too: 8 + 4 = 12.
    ASSERT_EQ(track.parse(input.data(), input.size()), 12);
    EXPECT_EQ(track.events().size(), 1u);
    // The size already includes the four bytes of the end event that serialize will add, although
    // events() does not show it. If the two disagreed, the chunk's count would be wrong.
    EXPECT_EQ(track.getDataSize(), 8u);
    EXPECT_EQ(serialized(track), chunk("MTrk", {0x00, 0x90, 0x3C, 0x40, 0x78, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(track.events().size(), 1u);

    // Unlike writing, this call does put the end event into the track, with the same delta of 120
    // (0x78) that serialize used. A second call finds it there and adds nothing.
    track.ensureEndOfTrack();
    ASSERT_EQ(track.events().size(), 2u);
    EXPECT_EQ(track.events()[1]->deltaTime, 120u);
    EXPECT_EQ(track.getLength(), 8u);
    track.ensureEndOfTrack();
    EXPECT_EQ(track.events().size(), 2u);

    // A track with no events is still written with an end of track, so its data is never empty.
    MTrkChunk empty;
    EXPECT_EQ(serialized(empty), chunk("MTrk", {0x78, 0xFF, 0x2F, 0x00}));
}

TEST(TrackTest, MalformedTracksAreRefusedWhole) {
    // The chunk's own count limits its events, so a note with a missing byte is refused. A count
    // of 5 over 4 bytes is refused as well. For 0xFFFFFFF8, adding the 8 header bytes in 32 bits
    // gives 0, which a careless end check would accept.
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"event past the chunk", chunk("MTrk", {0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x3C})},
        {"length past the data", chunk("MTrk", kEnd, 5)},
        {"length wraps", chunk("MTrk", kEnd, 0xFFFFFFF8)},
        {"sysex count past the chunk", chunk("MTrk", {0x00, 0xF0, 0x7F, 0x01, 0xF7})},
        {"header cut off", {'M', 'T', 'r', 'k', 0, 0}},
    };
    const Bytes good = chunk("MTrk", kEnd);
    for (const auto& c : cases) {
        MTrkChunk track;
        // The good chunk gives the track one event, which must still be there after the refused
        // parse.
        ASSERT_EQ(track.parse(good.data(), good.size()), 12);
        EXPECT_EQ(track.parse(c.input.data(), c.input.size()), -1) << c.name;
        EXPECT_EQ(track.events().size(), 1u) << c.name;
    }
    // Another id is skipped whole, if it is whole.
    const Bytes other = chunk("XTra", {1, 2, 3});
    MTrkChunk track;
    // The result of 11 is 8 header bytes plus 3 data bytes. A caller can step over the foreign
    // chunk with it, and the track stays empty.
    EXPECT_EQ(track.parse(other.data(), other.size()), 11);
    EXPECT_TRUE(track.events().empty());
}

// ---- files ----

TEST(SMFTest, ParsesTracksAndSkipsOtherChunks) {
    // The header's count of 3 covers the foreign chunk as well as the two tracks. Parsing ends
    // after the third chunk, so the two trailing bytes are left unread and are missing from the
    // result.
    const Bytes file = cat({header(1, 3, 96), chunk("MTrk", cat({{0x00, 0xC0, 0x01}, kEnd})),
                            chunk("XYZW", {1, 2, 3, 4, 5}), chunk("MTrk", kEnd), {0xAA, 0xBB}});
    SMF smf;
    EXPECT_EQ(smf.parse(file.data(), file.size()), static_cast<int64_t>(file.size() - 2));
    EXPECT_EQ(smf.header.format, 1);
    // The count stays as the file stored it and may differ from tracks.size(), which is 2 here.
    EXPECT_EQ(smf.header.trackCount, 3);
    EXPECT_EQ(smf.header.division, 96);
    ASSERT_EQ(smf.tracks.size(), 2u);
    EXPECT_EQ(smf.tracks[0]->events().size(), 2u);

    // parse appends.
    EXPECT_GT(smf.parse(file.data(), file.size()), 0);
    EXPECT_EQ(smf.tracks.size(), 4u);
    // The copy must keep its four tracks after the original is cleared.
    SMF copy(smf);
    smf.clearTracks();
    EXPECT_EQ(copy.tracks.size(), 4u);
}

TEST(SMFTest, MalformedFilesAreRefusedAndChangeNothing) {
    const Bytes track = chunk("MTrk", kEnd);
    // Some rows are too short, others carry a false count. Both 0xFFFFFFF8 and 0xFFFFFFF9 wrap to
    // a small number once the 8 header bytes are added in 32 bits. A foreign chunk gets the same
    // end check as a track, although its content is ignored.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"not a MIDI file", cat({chunk("RIFF", {0, 1, 0, 1, 0, 96}), track})},
        {"header cut off", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}},
        {"header too short", cat({chunk("MThd", {0, 0, 0, 1}), track})},
        {"header length wraps", cat({chunk("MThd", {0, 0, 0, 1, 0, 96}, 0xFFFFFFF8), track})},
        {"fewer tracks than counted", cat({header(1, 2), track})},
        {"track cut off", cat({header(0, 1), Bytes(track.begin(), track.end() - 1)})},
        {"track length huge", cat({header(0, 1), chunk("MTrk", kEnd, 0xFFFFFFFF)})},
        {"other chunk past the end", cat({header(0, 1), chunk("XYZW", {1}, 0xFFFFFFF9)})},
        {"chunk header cut off", cat({header(0, 1), {'M', 'T', 'r'}})},
    };
    for (const auto& c : cases) {
        SMF smf;
        // A valid file is loaded first, with a division of 240 that the malformed rows do not use.
        // One track and 240 afterwards show that neither part was replaced.
        const Bytes good = cat({header(0, 1, 240), track});
        ASSERT_GT(smf.parse(good.data(), good.size()), 0);
        // A refused file gives 0, where a refused track or event gives -1. Code that calls both
        // must test for the right one.
        EXPECT_EQ(smf.parse(c.file.empty() ? nullptr : c.file.data(), c.file.size()), 0) << c.name;
        EXPECT_EQ(smf.tracks.size(), 1u) << c.name;
        EXPECT_EQ(smf.header.division, 240) << c.name;
    }
}

class SMFFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return home_.tmp() + "/" + name; }
    // Makes a track from plain messages with deltas of 0, 10, 20 and so on. It adds no end of
    // track, so tests that write the result also exercise the one that serialize supplies.
    static std::unique_ptr<MTrkChunk> trackOf(std::initializer_list<Bytes> messages) {
        auto track = std::make_unique<MTrkChunk>();
        uint32_t delta = 0;
        for (const Bytes& m : messages) {
            track->addEvent(std::make_unique<Event>(ByteVector(m.data(), m.size()), delta));
            delta += 10;
        }
        return track;
    }

    // GoogleTest makes a new fixture for each test, so the files of one test do not meet those of
    // another.
    TempHome home_;
};

TEST_F(SMFFileTest, WritesFormatByTrackCountAndReadsBack) {
    SMF one;
    one.header.division = 384;
    // Neither format nor track count is set here. Writing derives them: one track gives format 0,
    // and the two tracks further down give format 1.
    one.tracks.push_back(trackOf({{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}}));
    CFile file(path("one.mid"), CFile::kOpenAlways);
    ASSERT_TRUE(one.writeFile(file));
    EXPECT_TRUE(one.isStandardMidiFile(file));

    const std::string bytes = TempHome::read(path("one.mid"));
    // The second note's delta of 10 appears as 0A, and the last four bytes are the end of track
    // that the track itself lacks.
    const Bytes expected = cat({header(0, 1, 384), chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x0A, 0x80, 0x3C, 0x00,
                                                                   0x78, 0xFF, 0x2F, 0x00})});
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);

    SMF two;
    two.tracks.push_back(trackOf({{0xFF, 0x03, 'A'}}));
    two.tracks.push_back(trackOf({{0xC1, 0x07}, {0xF0, 0x7E, 0xF7}}));
    CFile twoFile(path("two.mid"), CFile::kOpenAlways);
    ASSERT_TRUE(two.writeFile(twoFile));
    // This constructor reads the file directly. The division of 96 checked below was never set on
    // the object that wrote it, so it is the default.
    SMF back(twoFile);
    EXPECT_EQ(back.header.format, 1);
    EXPECT_EQ(back.header.trackCount, 2);
    EXPECT_EQ(back.header.division, 96);
    ASSERT_EQ(back.tracks.size(), 2u);
    EXPECT_EQ(messagesOf(*back.tracks[1]),
              (std::vector<Bytes>{{0xC1, 0x07}, {0xF0, 0x7E, 0xF7}, {0xFF, 0x2F}}));

    // Writing what was read gives the same file again.
    CFile again(path("again.mid"), CFile::kOpenAlways);
    // What was read now holds real end events, so writing adds none, and the bytes stay the same.
    ASSERT_TRUE(back.writeFile(again));
    EXPECT_EQ(TempHome::read(path("again.mid")), TempHome::read(path("two.mid")));
}

TEST_F(SMFFileTest, IndependentSequencesStayFormat2) {
    // Two tracks would otherwise be written as format 1. The 2 that came from parsing must be
    // kept, since it says that the tracks are independent sequences.
    const Bytes file = cat({header(2, 2), chunk("MTrk", kEnd), chunk("MTrk", kEnd)});
    SMF smf;
    ASSERT_GT(smf.parse(file.data(), file.size()), 0);
    CFile out(path("format2.mid"), CFile::kOpenAlways);
    ASSERT_TRUE(smf.writeFile(out));
    const std::string written = TempHome::read(path("format2.mid"));
    EXPECT_EQ(Bytes(written.begin(), written.end()), file);
}

TEST_F(SMFFileTest, FilesThatCannotBeOpenedAreReported) {
    CFile missing(path("missing.mid"));
    SMF smf;
    EXPECT_FALSE(smf.isStandardMidiFile(missing));
    EXPECT_EQ(smf.readFile(missing), 0);
    // The path names a directory, which cannot be opened as a file to write.
    CFile folder(home_.tmp());
    EXPECT_FALSE(smf.writeFile(folder));

    // Three bytes are fewer than the four of the id MThd, so both the check and the read must cope
    // with a file shorter than what they look for.
    ASSERT_TRUE(TempHome::write(path("text.mid"), "MTh"));
    CFile text(path("text.mid"), CFile::kMustExist);
    EXPECT_FALSE(smf.isStandardMidiFile(text));
    EXPECT_EQ(smf.readFile(text), 0);
    // This file opens without trouble but holds no bytes. The read reports 0, just as for a
    // missing file.
    ASSERT_TRUE(TempHome::write(path("empty.mid"), ""));
    CFile empty(path("empty.mid"), CFile::kMustExist);
    EXPECT_EQ(smf.readFile(empty), 0);
}

}  // namespace
