// Data files carried inside the plug-in: the embedded-file table, generated at build time with
// the layout document "zarvo_editor.xml" scrambled by the layout key byte. The first lookup
// unscrambles the table in place, once per process; every lookup parses a private copy. A
// name the table lacks is read from a file of that name in the given folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/xml/XmlDocument.h"

struct EmbeddedFileEntry {
    const char* name;        // compared byte for byte; null ends the table
    uint32_t size;           // bytes handed to the parser
    uint8_t* data;           // writable: unscrambled in place
    uint8_t unscrambled;     // 0 until the first lookup, then 1
};

// The table (generated; ends with a row whose name is null).
extern EmbeddedFileEntry gEmbeddedFiles[];

// Every byte of an embedded file is combined with this one by exclusive-or.
inline constexpr uint8_t kLayoutKeyByte = 0xA7;

// Any thread. Combines count bytes in place with the key byte (undoes itself).
void unscrambleBuffer(uint8_t* data, std::size_t count);

// Any thread (the one-time unscrambling is guarded). The parsed document, owned by the caller
// (xmlFreeDocument), or null when neither the table nor the folder has the file. folder may
// end in "/" or not.
XMLRoot* findEmbeddedFile(const std::string& folder, const char* name);
// The same without looking on disk: null when the table has no such name.
XMLRoot* findEmbeddedOnly(const char* name);
