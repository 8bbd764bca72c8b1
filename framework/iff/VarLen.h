// Variable-length numbers as MIDI files and SoundDiver records store them: 7 bits per
// byte, most significant group first, bit 7 set on every byte but the last.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes a 32-bit value takes (1 to 5).
inline int varLenSize(uint32_t value) {
    int n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// Writes the value into out (room for varLenSize bytes); returns the bytes written.
inline int writeVarLen(uint32_t value, uint8_t* out) {
    const int n = varLenSize(value);
    for (int i = n - 1; i >= 0; --i) {
        uint8_t group = static_cast<uint8_t>((value >> (7 * i)) & 0x7F);
        *out++ = i > 0 ? static_cast<uint8_t>(group | 0x80) : group;
    }
    return n;
}

// Reads a number from at most size bytes: the bytes taken, or -1 when the number runs
// past the end or does not fit 32 bits (more than 5 bytes).
inline int readVarLen(const uint8_t* p, std::size_t size, uint32_t& value) {
    uint64_t result = 0;
    for (std::size_t i = 0; i < size && i < 5; ++i) {
        result = (result << 7) | (p[i] & 0x7F);
        if ((p[i] & 0x80) == 0) {
            if (result > UINT32_MAX) return -1;
            value = static_cast<uint32_t>(result);
            return static_cast<int>(i + 1);
        }
    }
    return -1;
}
