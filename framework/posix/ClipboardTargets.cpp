/*
 * Converts between clipboard blocks and the bytes exchanged under a target name. encode() prepares
 * outgoing data and decode() rebuilds a block from received data; both pick text, file list or
 * plain copy by the format name, ignoring case. Text loses its terminator on the way out and gets
 * one back on the way in. Both clear their output first, so a false return leaves it empty.
 */
#include "framework/posix/ClipboardTargets.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "framework/clipboard/Clipboard.h"
#include "framework/clipboard/UriList.h"
#include "framework/core/TextUtils.h"

namespace cliptargets {

namespace {

const char* const kUtf8Target = "UTF8_STRING";
const char* const kPlainUtf8Target = "text/plain;charset=utf-8";
const char* const kLatin1Target = "STRING";
const char* const kUriListTarget = "text/uri-list";

bool isTextFormat(const std::string& format) { return compareNoCase(format, kClipboardFormatText) == 0; }
bool isFileFormat(const std::string& format) { return compareNoCase(format, kClipboardFormatFile) == 0; }

// Length of the UTF-8 sequence at data (1..4), or 0 when it is malformed (overlong forms,
// surrogates and values above U+10FFFF included).
std::size_t sequenceLength(const uint8_t* data, std::size_t size) {
    const uint8_t lead = data[0];
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    uint32_t code = 0, minimum = 0;
    if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1Fu, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0Fu, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07u, minimum = 0x10000;
    else return 0;
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the data
    // counts as malformed.
    if (length > size) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((data[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (data[i] & 0x3Fu);
    }
    // E2 82 AC gives 0x20AC, which is at least 0x800, and passes with length 3; C0 AF gives 0x2F,
    // below 0x80, and is refused as overlong.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// This machine's name, which its own file URIs may carry as their host.
std::string hostName() {
    // gethostname may leave a truncated name unterminated; the last byte is zeroed and kept out of
    // its reach.
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

}  // namespace

std::vector<std::string> targetsFor(const std::string& format, bool reading) {
    if (isTextFormat(format) && reading) return {kUtf8Target, kPlainUtf8Target, kLatin1Target};
    if (isTextFormat(format)) return {kUtf8Target, kPlainUtf8Target};
    if (isFileFormat(format)) return {kUriListTarget};
    if (format.empty()) return {};
    return {format};
}

bool encode(const std::string& format, const std::vector<uint8_t>& block, std::vector<uint8_t>& data) {
    data.clear();
    if (isFileFormat(format)) {
        std::vector<std::string> paths;
        if (!Clipboard::parseFileListBlock(block.data(), block.size(), paths) || paths.empty()) return false;
        const std::string list = urilist::fileUriList(paths);
        data.assign(list.begin(), list.end());
        return true;
    }
    if (isTextFormat(format)) {
        // Stops at the first NUL or at the end of the block, so a block without a terminator is
        // sent whole.
        data.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(::strnlen(
                                                        reinterpret_cast<const char*>(block.data()), block.size())));
        return true;
    }
    data = block;
    return true;
}

bool decode(const std::string& format, const std::string& target, const uint8_t* data, std::size_t size,
            std::vector<uint8_t>& block) {
    block.clear();
    if (size > kMaxBlockSize) return false;
    if (isTextFormat(format)) {
        while (size > 0 && data[size - 1] == 0) --size;  // some programs send the terminator along
        // Trailing NULs are gone by now, so one found here lies inside the text.
        if (size > 0 && std::memchr(data, 0, size)) return false;
        std::string text;
        if (target == kLatin1Target) {
            for (std::size_t i = 0; i < size; ++i) {
                const uint8_t c = data[i];
                if (c < 0x80) {
                    text += static_cast<char>(c);
                } else {
                    // Latin-1 values equal their Unicode code points, so two bytes are enough:
                    // 0xE9 becomes 0xC3 0xA9.
                    text += static_cast<char>(0xC0 | c >> 6);
                    text += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
        } else {
            text = validUtf8(data, size);
        }
        block.assign(text.begin(), text.end());
        // Even empty text yields a block of one byte, the terminator.
        block.push_back(0);
        return true;
    }
    if (isFileFormat(format)) {
        const std::vector<std::string> paths = pathsOfUriList(data, size);
        if (paths.empty()) return false;
        block = Clipboard::buildFileList(paths);
        return true;
    }
    // Empty data of another format is accepted and gives an empty block.
    if (size > 0) block.assign(data, data + size);
    return true;
}

std::string validUtf8(const uint8_t* data, std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = sequenceLength(data + at, size - at);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            // Skips one byte only, so a valid character after a bad lead survives: C3 41 becomes
            // U+FFFD followed by "A".
            ++at;
            continue;
        }
        text.append(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return text;
}

std::vector<std::string> pathsOfUriList(const uint8_t* data, std::size_t size) {
    return urilist::localPathsOfUriList(std::string_view(reinterpret_cast<const char*>(data), size), hostName());
}

}  // namespace cliptargets
