// The data of the controls chunk: named normalised values. Entries are written in the order
// they were added, each as a type byte ('D'), the identifier's length (1 to 255), the
// identifier, and the value as a little-endian IEEE double.
#pragma once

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
    // Identifiers longer than 255 bytes, or empty, are not added (answers false).
    bool AddDouble(const char* id, double value);

    int32_t GetChunkDataSize() const { return int32_t(data_.size()); }
    int32_t GetChunkVersion() const { return kChunkVersion; }
    // Writes fSize and the data; the caller made room for GetChunkDataSize() bytes.
    AAX_Result WriteChunk(AAX_SPlugInChunk* chunk) const;

    // Reads a whole chunk, or nothing: a chunk cut short, of a newer version, with a value
    // outside 0 to 1 or with a repeated identifier is refused and leaves the parser empty.
    bool LoadChunk(const AAX_SPlugInChunk* chunk);
    bool FindDouble(const char* id, double* value) const;

private:
    std::vector<uint8_t> data_;
    std::map<std::string, double, std::less<>> values_;
};
