/*
 * Converts between absolute file paths and text holding one file URI per line. Writing
 * percent-encodes each path byte by byte; reading splits the lines, checks scheme and host, then
 * decodes the path. Reading is all or nothing: one unacceptable line empties the result and fails
 * the whole list.
 */
#include "platform/vstgui/urilist.h"

namespace VSTGUI {

namespace {

// The slash counts as plain here, so path separators stay readable in the URI.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only text is lowered, and only its ASCII letters, so prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Succeeds only for an absolute path; on failure path may hold a partial result.
bool decodePath(std::string_view encoded, std::string& path) {
    path.clear();
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            // Both digits must be present: "%4" at the end is refused, while "%41" gives 4 * 16 +
            // 1 = 65, 'A'.
            if (i + 2 >= encoded.size()) return false;
            const int high = hexValue(encoded[i + 1]), low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0) return false;
            c = char(high * 16 + low);
            i += 2;
        }
        // Catches a decoded "%00" as well, which would cut the path short wherever it is used as a
        // C string.
        if (c == '\0') return false;
        path += c;
    }
    return !path.empty() && path.front() == '/';
}

}  // namespace

std::string fileUriList(const std::vector<std::string>& paths) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string list;
    for (const std::string& path : paths) {
        list += "file://";
        for (const char c : path) {
            // Unsigned, so that bytes above 127 give a table index of 0 to 15 below. A space
            // (0x20) becomes "%20".
            const auto byte = static_cast<unsigned char>(c);
            if (unreserved(byte)) {
                list += c;
            } else {
                list += '%';
                list += kHex[byte >> 4];
                list += kHex[byte & 15];
            }
        }
        list += "\r\n";
    }
    return list;
}

// Text that is empty or has only comments and blank lines succeeds with no paths.
bool pathsFromUriList(std::string_view text, const std::string& hostName, std::vector<std::string>& paths) {
    paths.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!startsWithNoCase(line, "file://")) {
            paths.clear();
            return false;
        }
        line.remove_prefix(7);
        const std::size_t slash = line.find('/');
        const std::string_view host = line.substr(0, slash);
        std::string path;
        if (slash == std::string_view::npos || !(host.empty() || host == "localhost" || host == hostName) ||
            !decodePath(line.substr(slash), path)) {
            paths.clear();
            return false;
        }
        paths.push_back(std::move(path));
    }
    return true;
}

}  // namespace VSTGUI
