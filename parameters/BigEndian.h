// Big-endian 32-bit numbers and IEEE 754 singles, as bank, program and chunk data hold them.
#pragma once

#include <bit>
#include <cstdint>

inline uint32_t readBigEndianU32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void writeBigEndianU32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

inline float readBigEndianFloat(const uint8_t* p) { return std::bit_cast<float>(readBigEndianU32(p)); }

inline void writeBigEndianFloat(uint8_t* p, float value) { writeBigEndianU32(p, std::bit_cast<uint32_t>(value)); }

// A four-character code as its bytes read in order ('CcnK' and the like).
constexpr uint32_t fourCharCode(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}
