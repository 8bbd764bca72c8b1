/*
 * Converts between absolute paths and uri-list text. Writing escapes a path byte by byte; reading
 * splits the text into entries, checks the scheme and host of an entry and then decodes its path.
 * The two list readers share these steps and differ in what an unusable entry does: it either ends
 * the walk and empties the result, or is passed over.
 */
#include "framework/clipboard/UriList.h"

namespace urilist {

namespace {

// The slash counts as unreserved so that separators stay readable; bytes from 128 up fail these
// range tests and get escaped.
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

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool decodePath(std::string_view encoded, std::string& path) {
    path.clear();
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            // Both hex digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 >=
            // 2 refuses it.
            if (i + 2 >= encoded.size()) return false;
            const int high = hexValue(encoded[i + 1]), low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0) return false;
            c = char(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so a raw NUL and "%00" are both refused; either would cut the
        // path short when used as a C string.
        if (c == '\0') return false;
        path += c;
    }
    return !path.empty() && path.front() == '/';
}

// Calls take(line) for each entry (CR LF or LF ended; comments and blank lines skipped) until it
// answers false.
template <typename Take>
bool forEachEntry(std::string_view text, Take take) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Without a final line feed end is the text size, so start passes it and the loop ends.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!take(line)) return false;
    }
    return true;
}

}  // namespace

std::string fileUriList(const std::vector<std::string>& paths) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string list;
    for (const std::string& path : paths) {
        list += "file://";
        for (const char c : path) {
            // Made unsigned because a negative char would give a negative index into kHex. A
            // blank, 0x20, becomes "%20".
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

bool pathOfFileUri(std::string_view uri, std::string_view hostName, std::string& path) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size() || !equalNoCase(uri.substr(0, kScheme.size()), kScheme)) return false;
    uri.remove_prefix(kScheme.size());
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = uri.substr(0, slash);
    if (!(host.empty() || equalNoCase(host, "localhost") || (!hostName.empty() && equalNoCase(host, hostName))))
        return false;
    return decodePath(uri.substr(slash), path);
}

bool pathsFromUriList(std::string_view text, std::string_view hostName, std::vector<std::string>& paths) {
    paths.clear();
    const bool all = forEachEntry(text, [&](std::string_view line) {
        std::string path;
        if (!pathOfFileUri(line, hostName, path)) return false;
        paths.push_back(std::move(path));
        return true;
    });
    // Entries ahead of the refused one were already stored, so they must go too.
    if (!all) paths.clear();
    return all;
}

std::vector<std::string> localPathsOfUriList(std::string_view text, std::string_view hostName) {
    std::vector<std::string> paths;
    forEachEntry(text, [&](std::string_view line) {
        std::string path;
        if (pathOfFileUri(line, hostName, path)) paths.push_back(std::move(path));
        return true;
    });
    return paths;
}

}  // namespace urilist
