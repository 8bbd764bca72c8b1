/*
 * Looks a name up in the embedded table, then on disk, and returns the parsed document. The table
 * is unscrambled in place before its first search, and call_once makes concurrent callers wait
 * until that is done. After that the lookups only read it.
 */
#include "editor/core/EmbeddedFiles.h"

#include <cstring>
#include <mutex>

void unscrambleBuffer(uint8_t* data, std::size_t count) {
    if (!data) return;
    uint64_t key;
    std::memset(&key, kLayoutKeyByte, sizeof key);
    std::size_t i = 0;
    // Blocks of 64 bytes, eight words at a time; the rest byte by byte.
    for (; i + 64 <= count; i += 64) {
        uint64_t words[8];
        std::memcpy(words, data + i, sizeof words);
        // All eight bytes of key are equal, so a word-wise exclusive-or gives the same bytes on
        // either byte order.
        for (uint64_t& word : words) word ^= key;
        std::memcpy(data + i, words, sizeof words);
    }
    for (; i < count; ++i) data[i] ^= kLayoutKeyByte;
}

namespace {

void unscrambleTable() {
    for (EmbeddedFileEntry* entry = gEmbeddedFiles; entry->name; ++entry) {
        // A second exclusive-or would scramble the row again.
        if (entry->unscrambled) continue;
        unscrambleBuffer(entry->data, entry->size);
        entry->unscrambled = 1;
    }
}

}  // namespace

XMLRoot* findEmbeddedOnly(const char* name) {
    if (!name) return nullptr;
    // Instances may be made on several threads at once; the table changes exactly once.
    static std::once_flag unscrambled;
    std::call_once(unscrambled, unscrambleTable);
    for (const EmbeddedFileEntry* entry = gEmbeddedFiles; entry->name; ++entry) {
        if (std::strcmp(entry->name, name) == 0)
            return xmlParseCopy(reinterpret_cast<const char*>(entry->data), entry->size);
    }
    return nullptr;
}

XMLRoot* findEmbeddedFile(const std::string& folder, const char* name) {
    if (!name) return nullptr;
    if (XMLRoot* embedded = findEmbeddedOnly(name)) return embedded;
    std::string path = folder;
    // An empty folder gets no slash, so the path stays relative instead of starting at the root.
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return xmlParseFile(path.c_str());
}
