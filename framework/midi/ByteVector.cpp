/*
 * Builds, compares, prints and splits a byte sequence held in one vector. The append methods and
 * fromHex add at the end and keep what is already there, so a caller that wants a fresh value
 * clears first; the two constructors here start empty and use the same append methods. toHex gives
 * text that fromHex reads back, while splitMessages cuts a raw MIDI stream into one ByteVector per
 * message.
 */
#include "framework/midi/ByteVector.h"

#include <algorithm>
#include <cstdio>

ByteVector::ByteVector(const uint8_t* data, std::size_t count) {
    appendBytes(data, count);
}

ByteVector::ByteVector(const ByteVector& src, std::size_t start, std::size_t count) {
    appendRange(src, start, count);
}

void ByteVector::appendRange(const ByteVector& src, std::size_t start, std::size_t count) {
    // A start at or past the end appends nothing, and this test also keeps the subtraction below
    // from wrapping.
    if (start >= src.size()) return;
    std::size_t available = src.size() - start;
    if (count == 0 || count > available) count = available;
    // Appending a vector to itself needs a copy first: the insert may reallocate bytes_ and leave
    // the source iterators dangling.
    if (&src == this) {
        std::vector<uint8_t> copy(src.bytes_.begin() + start, src.bytes_.begin() + start + count);
        bytes_.insert(bytes_.end(), copy.begin(), copy.end());
        return;
    }
    bytes_.insert(bytes_.end(), src.bytes_.begin() + start, src.bytes_.begin() + start + count);
}

void ByteVector::appendBytes(const uint8_t* data, std::size_t count) {
    if (data == nullptr || count == 0) return;
    bytes_.insert(bytes_.end(), data, data + count);
}

void ByteVector::pushBack(uint8_t byte) {
    bytes_.push_back(byte);
}

void ByteVector::appendNumber(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        int shift = 7 * i;
        // 300 with count 2 gives 02 2C; with count 1 the upper group is lost and 2C remains.
        // Shifting a 32-bit value by 32 or more is undefined, so groups from the sixth up (shift
        // 35) are written as zero.
        bytes_.push_back(shift >= 32 ? 0 : static_cast<uint8_t>((value >> shift) & 0x7F));
    }
}

int ByteVector::compareBytes(const uint8_t* data, std::size_t count) const {
    return compare(ByteVector(data, count), 0, 0);
}

// count 0 compares up to other's end (0 when that part is empty). Running past this
// vector's end gives +1, running past other's end -1.
int ByteVector::compare(const ByteVector& other, std::size_t start, std::size_t count) const {
    if (count == 0) {
        if (start >= other.size()) return 0;
        count = other.size() - start;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // With count 0 a longer vector equals its own prefix: F0 41 10 against F0 41 gives 0, the
        // other way round +1. If both end at the same index, this test comes first and the answer
        // is +1.
        if (i >= size()) return 1;
        if (start + i >= other.size()) return -1;
        uint8_t a = bytes_[i];
        uint8_t b = other.bytes_[start + i];
        if (a == kWildcard || b == kWildcard || a == b) continue;
        return a < b ? -1 : 1;
    }
    return 0;
}

std::size_t ByteVector::copyTo(uint8_t* out) const {
    if (!bytes_.empty()) std::copy(bytes_.begin(), bytes_.end(), out);
    return bytes_.size();
}

std::unique_ptr<uint8_t[]> ByteVector::toNewBuffer(std::size_t& count) const {
    count = bytes_.size();
    // An empty vector still gets a block of one zero byte; count reports the true size, 0.
    auto buffer = std::make_unique<uint8_t[]>(count == 0 ? 1 : count);
    copyTo(buffer.get());
    return buffer;
}

std::string ByteVector::toHex() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes_.size() * 2);
    for (uint8_t b : bytes_) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

void ByteVector::fromHex(const char* text) {
    if (text == nullptr) return;
    for (const char* p = text; *p != '\0';) {
        int high = hexValue(*p);
        if (high < 0) {
            ++p;
            continue;
        }
        // p is on a digit here, so p[1] is at worst the terminator, which is no digit. "F0 4 1G"
        // gives F0, 04, 01.
        int low = hexValue(p[1]);
        if (low < 0) {
            bytes_.push_back(static_cast<uint8_t>(high));
            ++p;
        } else {
            bytes_.push_back(static_cast<uint8_t>(high << 4 | low));
            p += 2;
        }
    }
}

void ByteVector::splitMessages(std::vector<ByteVector>& out) const {
    out.clear();
    ByteVector collected;
    std::size_t i = 0;
    const std::size_t n = bytes_.size();
    while (i < n) {
        uint8_t b = bytes_[i];
        std::size_t length = 0;
        if ((b >= 0x80 && b <= 0xBF) || (b >= 0xE0 && b <= 0xEF) || b == 0xF2) {
            length = 3;
        } else if ((b >= 0xC0 && b <= 0xDF) || b == 0xF3) {
            length = 2;
        }
        if (length != 0) {
            if (i + length > n) break;  // a message cut off at the end is dropped
            out.emplace_back(bytes_.data() + i, length);
            i += length;
        } else if (b == 0xF0) {
            // Channel and one-byte messages leave the collected bytes alone, so they can stand
            // inside a system-exclusive message: F0 41 F8 10 F7 yields F8 first, then F0 41 10 F7.
            // A message without its F7 is not output.
            collected.clear();
            collected.pushBack(b);
            ++i;
        } else if (b < 0x80) {
            collected.pushBack(b);
            ++i;
        } else if (b == 0xF7) {
            collected.pushBack(b);
            out.push_back(collected);
            collected.clear();
            ++i;
        } else {
            out.emplace_back(bytes_.data() + i, 1);
            ++i;
        }
    }
}

std::string ByteVector::dump() const {
    std::string text;
    char cell[8];
    for (std::size_t row = 0; row < bytes_.size(); row += 16) {
        std::string printable;
        for (std::size_t i = row; i < row + 16 && i < bytes_.size(); ++i) {
            std::snprintf(cell, sizeof cell, "%02X ", bytes_[i]);
            text += cell;
            printable.push_back(bytes_[i] < 32 || bytes_[i] > 126 ? '.' : static_cast<char>(bytes_[i]));
        }
        text += printable;
        text += '\n';
    }
    return text;
}
