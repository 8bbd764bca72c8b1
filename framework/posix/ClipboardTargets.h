// How the clipboard's blocks (framework/clipboard/ClipboardData.h) travel as X11 selection targets:
// "TEXT" as UTF8_STRING (or text/plain;charset=utf-8, or Latin-1 STRING from older programs),
// "FILE" as a text/uri-list of file:// URIs, every other format under its own name. Data from
// other programs is checked here before anything reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cliptargets {

// Largest block taken from another program; a larger transfer is refused whole.
constexpr std::size_t kMaxBlockSize = 16u << 20;

// The target names a format goes by, best first: "TEXT" and "FILE" map to the standard ones,
// any other format to its own name. Reading also takes Latin-1 STRING; offering leaves it out,
// since the text is UTF-8.
std::vector<std::string> targetsFor(const std::string& format, bool reading);
// The selection data for a block of that format; false for a block that cannot be offered
// (a "FILE" block that does not parse).
bool encode(const std::string& format, const std::vector<uint8_t>& block, std::vector<uint8_t>& data);
// The block of that format from the selection data received for target; false (block emptied)
// for data this system cannot take: text with a NUL inside, an URI list without one local file.
bool decode(const std::string& format, const std::string& target, const uint8_t* data, std::size_t size,
            std::vector<uint8_t>& block);

// UTF-8 text with each malformed sequence replaced by U+FFFD.
std::string validUtf8(const uint8_t* data, std::size_t size);
// The local absolute paths of a text/uri-list: comments, other schemes, other hosts and
// malformed escapes are left out.
std::vector<std::string> pathsOfUriList(const uint8_t* data, std::size_t size);

}  // namespace cliptargets
