// Chunk-structured files: a 4-character id, a 32-bit data length in the file's byte order
// (big-endian unless marked little-endian) and the data; no fill byte after odd lengths.
// Chunks read themselves from memory or through a CFile and write themselves back.
//
// Results are byte counts; -1 means the output buffer is too small or the input does not
// hold what its lengths claim. Every length is checked against the bytes at hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFile;

class IFFChunk {
public:
    static constexpr std::size_t kHeaderSize = 8;

    IFFChunk() = default;
    IFFChunk(const IFFChunk&) = default;
    IFFChunk& operator=(const IFFChunk&) = default;
    virtual ~IFFChunk() = default;

    virtual const char* getId() const { return id_; }
    virtual uint32_t getLength() const { return length_; }
    virtual void setLength(uint32_t length) { length_ = length; }
    // Id, byte order (through isLittleEndianId) and length from 8 bytes: 8, or -1 when size < 8.
    virtual int64_t readHeader(const uint8_t* p, std::size_t size);
    // readHeader of the next 8 bytes of the file, leaving its position where it was.
    virtual int64_t peekHeader(CFile& file);
    virtual int64_t writeHeader(uint8_t* out, std::size_t size) const;
    // 8, or -1 when the file took fewer bytes.
    virtual int64_t writeHeaderTo(CFile& file) const;
    // Data bytes serialize writes.
    virtual uint64_t getDataSize() const { return length_; }
    // Reads the whole chunk at the file's position and parses it; the chunk as stated by
    // its header must lie within the file.
    virtual int64_t readFrom(CFile& file);
    // Reads the chunk from size bytes at p. The base reads the header only. A failed parse
    // leaves the chunk as it was.
    virtual int64_t parse(const uint8_t* p, std::size_t size);
    // Header and data: getDataSize() + 8, or 0 (nothing written) when serialising fails;
    // -1 when the file did not take every byte.
    virtual int64_t writeTo(CFile& file) const;
    // The base writes the header only.
    virtual int64_t serialize(uint8_t* out, std::size_t size) const;
    virtual void setLittleEndian(int littleEndian) { littleEndian_ = littleEndian != 0; }
    virtual int isLittleEndian() const { return littleEndian_; }
    // Ids reversed and numbers little-endian when the chunk is little-endian.
    virtual int readId(const uint8_t* src, char* dst) const;
    virtual int read16(const uint8_t* src, uint16_t& dst) const;
    virtual int read32(const uint8_t* src, uint32_t& dst) const;
    virtual int writeId(const char* src, uint8_t* dst) const;
    virtual int write16(uint16_t value, uint8_t* dst) const;
    virtual int write32(uint32_t value, uint8_t* dst) const;
    // Whether an id read from a file marks a little-endian file; false in the base.
    virtual bool isLittleEndianId(const uint8_t* id, std::size_t size) const;
    // Whether the header's own id is stored reversed in a little-endian file; false in the base.
    virtual bool reversesId() const { return false; }

    void setId(const char* id);
    bool hasId(const char* id) const { return compareIds(id_, id) == 0; }

    static void copyId(const void* src, void* dst);
    static void copyIdReversed(const void* src, void* dst);
    static uint16_t readBigEndian16(const uint8_t* p);
    static uint32_t readBigEndian32(const uint8_t* p);
    static void writeBigEndian16(uint16_t value, uint8_t* p);
    static void writeBigEndian32(uint32_t value, uint8_t* p);
    static uint16_t readNative16(const uint8_t* p);
    static uint32_t readNative32(const uint8_t* p);
    static void writeNative16(uint16_t value, uint8_t* p);
    static void writeNative32(uint32_t value, uint8_t* p);
    // -1, 0 or 1 by the first differing unsigned byte.
    static int compareIds(const void* a, const void* b);

protected:
    uint8_t littleEndian_ = 0;
    char id_[4] = {0, 0, 0, 0};
    uint32_t length_ = 0;
};

// A chunk whose data is kept as opaque bytes, so that it survives a read-write cycle.
class IFFUnknownChunk : public IFFChunk {
public:
    int64_t parse(const uint8_t* p, std::size_t size) override;
    // Header and data; data missing from a chunk that was never read is written as zeros.
    int64_t serialize(uint8_t* out, std::size_t size) const override;

    const std::vector<uint8_t>& data() const { return data_; }
    // Replaces the data; the length follows.
    void setData(const uint8_t* bytes, uint32_t count);

private:
    std::vector<uint8_t> data_;
};
