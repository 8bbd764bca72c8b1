// SoundDiver librarian files (form type "SSLB"), big- or little-endian: read whole from
// memory or a file, written back in the byte order they were read with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/iff/SoundDiverChunks.h"

class CFile;

class SoundDiverFile {
public:
    SoundDiverFile() = default;
    SoundDiverFile(const SoundDiverFile&) = delete;
    SoundDiverFile& operator=(const SoundDiverFile&) = delete;
    virtual ~SoundDiverFile() = default;

    virtual void clearItems();
    // Whether the file's first 12 bytes are a form header of type "SSLB".
    virtual bool isSoundDiverFile(CFile& file);
    // Bytes taken, or 0 with nothing changed when the data is not a whole library (every
    // size is checked against the data).
    virtual int64_t readFromBuffer(const uint8_t* bytes, std::size_t length);
    virtual int64_t readFromFile(CFile& file);
    // False when the file cannot be opened or does not take every byte.
    virtual bool writeToFile(CFile& file);
    // The file image writeToFile writes; false when it cannot be formed.
    virtual bool writeToBuffer(std::vector<uint8_t>& out);

    SoundDiverFormChunk form;
    SoundDiverLHDRChunk header;
    SoundDiverWSEQChunk opaque;
    std::vector<std::unique_ptr<SoundDiverItemChunk>> items;
};
