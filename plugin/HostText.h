// Copying texts into buffers that belong to the host or the editor: the host never
// says how large its buffer is, so every text is cut to an agreed number of characters.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Parameter names, labels and value texts: 63 characters and the terminator.
inline constexpr std::size_t kMaxParameterText = 63;
// Program names: hosts pass buffers of 24 bytes.
inline constexpr std::size_t kMaxProgramName = 23;
// Longest text read from a host's own string (program names, capabilities).
inline constexpr std::size_t kMaxHostInput = 1024;

// Writes at most maxChars characters of text and a terminator; nothing without a buffer.
inline void copyHostText(char* destination, const char* text, std::size_t maxChars) {
    if (!destination) return;
    std::size_t length = text ? strnlen(text, maxChars) : 0;
    if (length) std::memcpy(destination, text, length);
    destination[length] = 0;
}

inline void copyHostText(char* destination, const std::string& text, std::size_t maxChars) {
    copyHostText(destination, text.c_str(), maxChars);
}

// A text the host hands in, read no further than kMaxHostInput characters.
inline std::string readHostText(const char* text) {
    return text ? std::string(text, strnlen(text, kMaxHostInput)) : std::string();
}
