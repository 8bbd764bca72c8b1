// A growable byte sequence with the operations MIDI data needs: 7-bit numbers,
// comparison with a wildcard byte, hexadecimal text and splitting a stream into messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteVector {
public:
    // Matches any byte on either side of compare().
    static constexpr uint8_t kWildcard = 0xF1;

    ByteVector() = default;
    ByteVector(const ByteVector&) = default;
    ByteVector(ByteVector&&) noexcept = default;
    ByteVector& operator=(const ByteVector&) = default;
    ByteVector& operator=(ByteVector&&) noexcept = default;
    ByteVector(const uint8_t* data, std::size_t count);
    // src[start .. start + count); count 0 means up to src's end. Out-of-range parts are left out.
    ByteVector(const ByteVector& src, std::size_t start, std::size_t count);
    virtual ~ByteVector() = default;

    // Appends src[start .. start + count); count 0 means up to src's end.
    virtual void appendRange(const ByteVector& src, std::size_t start, std::size_t count);
    virtual void appendBytes(const uint8_t* data, std::size_t count);
    virtual void pushBack(uint8_t byte);
    // count 7-bit groups of value, most significant first, no continuation bits.
    virtual void appendNumber(uint32_t value, int count);
    virtual int compareBytes(const uint8_t* data, std::size_t count) const;
    // this[i] against other[start + i]; see ByteVector.cpp for the exact rule.
    virtual int compare(const ByteVector& other, std::size_t start, std::size_t count) const;
    virtual std::size_t copyTo(uint8_t* out) const;
    virtual std::unique_ptr<uint8_t[]> toNewBuffer(std::size_t& count) const;
    virtual std::string toHex() const;
    virtual void fromHex(const char* text);
    virtual void splitMessages(std::vector<ByteVector>& out) const;
    // One line per 16 bytes: hexadecimal, then the printable characters.
    virtual std::string dump() const;

    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    void clear() { bytes_.clear(); }
    void resize(std::size_t n) { bytes_.resize(n); }
    uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    bool operator==(const ByteVector& other) const { return bytes_ == other.bytes_; }

private:
    std::vector<uint8_t> bytes_;
};
