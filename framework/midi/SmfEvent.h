// Event: one MIDI message with its delta time, as a standard MIDI file's track stores it.
// System-exclusive events hold the status (F0 or F7) and the body without its length;
// meta events hold FF, the type and the data without the length; other events the whole message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/midi/ByteVector.h"

class Event : public ByteVector {
public:
    static constexpr uint8_t kMeta = 0xFF;
    static constexpr uint8_t kEndOfTrack = 0x2F;

    Event() = default;
    Event(const ByteVector& message, uint32_t delta) : ByteVector(message), deltaTime(delta) {}
    ~Event() override = default;

    virtual void setMessage(const ByteVector& bytes, uint32_t delta);
    // Copies the message to out and the delta time to delta; returns the message size.
    virtual std::size_t getMessage(ByteVector& out, uint32_t& delta) const;
    // Bytes serialize writes; 0 for a message that cannot be written (empty, or a meta
    // event without its type).
    virtual std::size_t serializedSize() const;
    // Reads one event from size bytes at p: the bytes taken, or -1 (the event unchanged)
    // when it runs past the end or is malformed. With runningStatus, a data byte where a
    // status is expected repeats the last channel status, which is kept up to date there.
    virtual int64_t parseFrom(const uint8_t* p, std::size_t size, uint8_t* runningStatus = nullptr);
    // The event in track form (never with running status): bytes written, or -1.
    virtual int64_t serialize(uint8_t* out, std::size_t size) const;

    bool isEndOfTrack() const { return size() >= 2 && (*this)[0] == kMeta && (*this)[1] == kEndOfTrack; }

    // Bytes of a channel or system message by its status, the status included;
    // 0 for F0, F7 and FF, which carry their own length.
    static int messageLength(uint8_t status);

    uint32_t deltaTime = 0;  // ticks since the previous event
};
