/*
 * Converts events between the message held in memory and the form a track stores, a
 * variable-length delta time followed by the message. System-exclusive and meta events gain a
 * length field on writing and lose it on reading. serialize measures with serializedSize before it
 * writes a byte, while parseFrom collects into locals and changes the event only once everything
 * has been read. The caller carries running status from one parseFrom call to the next.
 */
#include "framework/midi/SmfEvent.h"

#include <cstring>

#include "framework/iff/VarLen.h"

// F1 (time code quarter frame) takes a data byte; the undefined and real-time statuses
// stand alone, so that reading never stalls on a status that takes no bytes.
int Event::messageLength(uint8_t status) {
    // The status byte is counted too: 0x90 gives 3, so two data bytes follow, and 0xF8 gives 1, so
    // none do.
    if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF) || status == 0xF2) return 3;
    if ((status >= 0xC0 && status <= 0xDF) || status == 0xF3 || status == 0xF1) return 2;
    if (status == 0xF0 || status == 0xF7 || status == 0xFF || status < 0x80) return 0;
    return 1;
}

void Event::setMessage(const ByteVector& bytes, uint32_t delta) {
    deltaTime = delta;
    ByteVector::operator=(bytes);
}

std::size_t Event::getMessage(ByteVector& out, uint32_t& delta) const {
    out = ByteVector(*this);
    delta = deltaTime;
    return size();
}

std::size_t Event::serializedSize() const {
    if (empty()) return 0;
    const std::size_t n = size();
    const uint8_t status = (*this)[0];
    std::size_t body;
    if (status == 0xF0 || status == 0xF7) {
        if (n - 1 > UINT32_MAX) return 0;
        body = 1 + varLenSize(static_cast<uint32_t>(n - 1)) + (n - 1);
    } else if (status == kMeta) {
        // FF 2F alone has n = 2, so the body is 2 + 1 + 0 = 3 bytes; with a one-byte delta time
        // the event takes 4.
        if (n < 2 || n - 2 > UINT32_MAX) return 0;
        body = 2 + varLenSize(static_cast<uint32_t>(n - 2)) + (n - 2);
    } else {
        body = n;
    }
    return varLenSize(deltaTime) + body;
}

int64_t Event::serialize(uint8_t* out, std::size_t size) const {
    const std::size_t total = serializedSize();
    // The room for the whole event is checked here once, since the writes below do not check
    // again.
    if (total == 0 || out == nullptr || size < total) return -1;
    const uint8_t* message = data();
    const std::size_t n = ByteVector::size();
    uint8_t* p = out + writeVarLen(deltaTime, out);
    if (message[0] == 0xF0 || message[0] == 0xF7) {
        *p++ = message[0];
        p += writeVarLen(static_cast<uint32_t>(n - 1), p);
        std::memcpy(p, message + 1, n - 1);
    } else if (message[0] == kMeta) {
        *p++ = message[0];
        *p++ = message[1];
        p += writeVarLen(static_cast<uint32_t>(n - 2), p);
        if (n > 2) std::memcpy(p, message + 2, n - 2);
    } else {
        std::memcpy(p, message, n);
    }
    return static_cast<int64_t>(total);
}

int64_t Event::parseFrom(const uint8_t* p, std::size_t size, uint8_t* runningStatus) {
    if (p == nullptr) return -1;
    uint32_t delta = 0;
    const int deltaBytes = readVarLen(p, size, delta);
    if (deltaBytes < 0) return -1;
    std::size_t pos = static_cast<std::size_t>(deltaBytes);
    if (pos >= size) return -1;
    const uint8_t first = p[pos];
    ByteVector message;

    if (first == 0xF0 || first == 0xF7 || first == kMeta) {
        message.pushBack(first);
        ++pos;
        if (first == kMeta) {
            if (pos >= size) return -1;
            message.pushBack(p[pos++]);
        }
        uint32_t count = 0;
        const int countBytes = readVarLen(p + pos, size - pos, count);
        if (countBytes < 0) return -1;
        pos += static_cast<std::size_t>(countBytes);
        // Compared by subtraction, so that a huge count cannot overflow a sum with pos.
        if (count > size - pos) return -1;
        message.appendBytes(p + pos, count);
        pos += count;
        if (first != kMeta && runningStatus != nullptr) *runningStatus = 0;
    } else {
        uint8_t status = first;
        if (first < 0x80) {  // running status: the status byte is not stored again
            // The byte just read is data, so pos stays on it. After 90 3C 40, the bytes 00 3E 40
            // give delta time 0 and the message 90 3E 40. A stored 0 means that no status is in
            // force.
            if (runningStatus == nullptr || *runningStatus < 0x80 || *runningStatus > 0xEF) return -1;
            status = *runningStatus;
        } else {
            ++pos;
        }
        // Cannot be 0 here: F0, F7 and FF took the other branch, and a running status lies between
        // 0x80 and 0xEF.
        const int length = messageLength(status);
        const std::size_t dataBytes = static_cast<std::size_t>(length - 1);
        if (dataBytes > size - pos) return -1;
        message.pushBack(status);
        for (std::size_t i = 0; i < dataBytes; ++i) {
            if (p[pos + i] >= 0x80) return -1;  // a status where data belongs
            message.pushBack(p[pos + i]);
        }
        pos += dataBytes;
        // Real-time statuses, F8 to FE, match neither test and leave running status as it was.
        if (runningStatus != nullptr) {
            if (status <= 0xEF) {
                *runningStatus = status;
            } else if (status <= 0xF7) {
                *runningStatus = 0;  // system common messages end running status
            }
        }
    }
    ByteVector::operator=(std::move(message));
    deltaTime = delta;
    return static_cast<int64_t>(pos);
}
