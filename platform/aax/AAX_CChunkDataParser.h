// The data of the controls chunk: named normalised values. Entries are written in the order
// they were added, each as a type byte ('D'), the identifier's length (1 to 255), the
// identifier, and the value as a little-endian IEEE double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/aax/AAX.h"

class AAX_CChunkDataParser {
public:
    static constexpr int32_t kChunkVersion = 1;

    // Main thread.
    void Clear();
    // Room for the data to come, so that adding values does not move it again and again.
    void Reserve(std::size_t bytes);
    // Identifiers longer than 255 bytes, or empty, are not added (answers false).
    bool AddDouble(const char* id, double value);

    int32_t GetChunkDataSize() const { return int32_t(used_); }
    int32_t GetChunkVersion() const { return kChunkVersion; }
    // Writes fSize and the data; the caller made room for GetChunkDataSize() bytes.
    AAX_Result WriteChunk(AAX_SPlugInChunk* chunk) const;

    // Reads a whole chunk, or nothing: a chunk cut short, of a newer version, with a value
    // outside 0 to 1 or with a repeated identifier is refused and leaves the parser empty.
    bool LoadChunk(const AAX_SPlugInChunk* chunk);
    // A value of the loaded chunk. Values added for writing are not looked up: a host asks for
    // the controls chunk of every parameter at each save, and keying them all cost more than
    // writing them.
    bool FindDouble(const char* id, double* value) const;

private:
    std::vector<uint8_t> data_;  // the first used_ bytes are the chunk's
    std::size_t used_ = 0;
    std::map<std::string, double, std::less<>> values_;  // the loaded chunk's
};
