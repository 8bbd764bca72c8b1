/*
 * Moves chunks between memory or a file and their fields. readFrom and writeTo handle a whole
 * chunk as one buffer and leave its meaning to the virtual parse and serialize, so a derived chunk
 * overrides those two and keeps the file handling. The id and number helpers pick their byte order
 * from littleEndian_, which the caller sets or readHeader raises when isLittleEndianId accepts the
 * id. That flag must therefore be right before any number is read or written.
 */
#include "framework/iff/IFFChunk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "framework/files/CFile.h"

// ---- static helpers ----

void IFFChunk::copyId(const void* src, void* dst) {
    // memmove allows the two places to overlap, as in setId(getId()).
    std::memmove(dst, src, 4);
}

// Goes through a local copy, so src and dst may be the same place; "FORM" becomes "MROF".
void IFFChunk::copyIdReversed(const void* src, void* dst) {
    uint8_t bytes[4];
    std::memcpy(bytes, src, 4);
    auto* out = static_cast<uint8_t*>(dst);
    for (int i = 0; i < 4; ++i) out[i] = bytes[3 - i];
}

uint16_t IFFChunk::readBigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t IFFChunk::readBigEndian32(const uint8_t* p) {
    // Each byte is widened to unsigned first: as an int, a p[0] of 0x80 or more shifted by 24
    // would reach the sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void IFFChunk::writeBigEndian16(uint16_t value, uint8_t* p) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

void IFFChunk::writeBigEndian32(uint32_t value, uint8_t* p) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

uint16_t IFFChunk::readNative16(const uint8_t* p) {
    // memcpy because p may have any alignment inside a file image.
    uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

uint32_t IFFChunk::readNative32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

void IFFChunk::writeNative16(uint16_t value, uint8_t* p) {
    std::memcpy(p, &value, 2);
}

void IFFChunk::writeNative32(uint32_t value, uint8_t* p) {
    std::memcpy(p, &value, 4);
}

int IFFChunk::compareIds(const void* a, const void* b) {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    for (int i = 0; i < 4; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

void IFFChunk::setId(const char* id) {
    copyId(id, id_);
}

// ---- byte order ----

int IFFChunk::readId(const uint8_t* src, char* dst) const {
    littleEndian_ ? copyIdReversed(src, dst) : copyId(src, dst);
    return 4;
}

int IFFChunk::writeId(const char* src, uint8_t* dst) const {
    littleEndian_ ? copyIdReversed(src, dst) : copyId(src, dst);
    return 4;
}

// Little-endian means the machine's own order here (x86_64).
int IFFChunk::read16(const uint8_t* src, uint16_t& dst) const {
    dst = littleEndian_ ? readNative16(src) : readBigEndian16(src);
    return 2;
}

int IFFChunk::read32(const uint8_t* src, uint32_t& dst) const {
    dst = littleEndian_ ? readNative32(src) : readBigEndian32(src);
    return 4;
}

int IFFChunk::write16(uint16_t value, uint8_t* dst) const {
    littleEndian_ ? writeNative16(value, dst) : writeBigEndian16(value, dst);
    return 2;
}

int IFFChunk::write32(uint32_t value, uint8_t* dst) const {
    littleEndian_ ? writeNative32(value, dst) : writeBigEndian32(value, dst);
    return 4;
}

bool IFFChunk::isLittleEndianId(const uint8_t*, std::size_t) const {
    return false;
}

// ---- header ----

int64_t IFFChunk::readHeader(const uint8_t* p, std::size_t size) {
    if (p == nullptr || size < kHeaderSize) return -1;
    copyId(p, id_);
    // The flag is raised here but not lowered, so an order set by the caller survives an id that
    // says nothing about it. It has to be settled before read32 takes the length.
    if (isLittleEndianId(p, 4)) {
        littleEndian_ = 1;
        if (reversesId()) copyIdReversed(p, id_);
    }
    read32(p + 4, length_);
    return kHeaderSize;
}

int64_t IFFChunk::peekHeader(CFile& file) {
    uint8_t header[kHeaderSize];
    const uint32_t got = file.read(header, kHeaderSize);
    // Steps back by the bytes really read, so that a short read near the end of the file is undone
    // as well.
    if (got > 0) file.seek(1, -static_cast<int32_t>(got));
    if (got != kHeaderSize) return -1;
    return readHeader(header, kHeaderSize);
}

int64_t IFFChunk::writeHeader(uint8_t* out, std::size_t size) const {
    if (out == nullptr || size < kHeaderSize) return -1;
    if (littleEndian_ && reversesId()) {
        copyIdReversed(id_, out);
    } else {
        copyId(id_, out);
    }
    write32(length_, out + 4);
    return kHeaderSize;
}

int64_t IFFChunk::writeHeaderTo(CFile& file) const {
    uint8_t header[kHeaderSize];
    writeHeader(header, kHeaderSize);
    return file.write(header, kHeaderSize) == kHeaderSize ? int64_t(kHeaderSize) : -1;
}

// ---- whole chunks ----

int64_t IFFChunk::parse(const uint8_t* p, std::size_t size) {
    return readHeader(p, size);
}

int64_t IFFChunk::serialize(uint8_t* out, std::size_t size) const {
    return writeHeader(out, size);
}

// Reads length + 8 bytes as the header states them (not getDataSize, which is what a
// chunk would write), and only when the file holds that many.
int64_t IFFChunk::readFrom(CFile& file) {
    // peekHeader overwrites the id, the length and perhaps the byte order of this chunk, so all
    // three are saved for fail to put back.
    const uint8_t savedOrder = littleEndian_;
    const uint32_t savedLength = length_;
    char savedId[4];
    copyId(id_, savedId);
    auto fail = [&] {
        littleEndian_ = savedOrder;
        length_ = savedLength;
        copyId(savedId, id_);
        return int64_t(-1);
    };
    if (peekHeader(file) < 0) return fail();
    // The sum needs 64 bits: a length of 0xFFFFFFFF gives 4294967303, where 32 bits would wrap to
    // 7.
    const uint64_t total = uint64_t(length_) + kHeaderSize;
    const int64_t position = file.tell();
    const uint64_t fileSize = file.getSize();
    // The position is compared with the file size first, so the subtraction cannot wrap. At
    // position 90 of a 100-byte file, a length of 4 is refused: 12 bytes are needed and 10 are
    // left.
    if (position < 0 || uint64_t(position) > fileSize || total > fileSize - uint64_t(position)) return fail();
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[total]);
    if (!buffer) return fail();
    uint64_t done = 0;
    while (done < total) {
        // CFile counts in 32 bits while total can exceed that, so large chunks go in steps of at
        // most 1 GiB.
        const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(total - done, 0x40000000u));
        const uint32_t got = file.read(buffer.get() + done, step);
        if (got == 0) return fail();
        done += got;
    }
    // parse reads the header again from the buffer, in the byte order the chunk had.
    littleEndian_ = savedOrder;
    const int64_t result = parse(buffer.get(), total);
    // A failed parse leaves the chunk as parse found it, which is with the peeked id and length;
    // fail brings back the values from before the call.
    if (result < 0) fail();
    return result;
}

int64_t IFFChunk::writeTo(CFile& file) const {
    // Sized by the virtual getDataSize, not length_, because a derived chunk may compute its size
    // from its present contents.
    const uint64_t total = getDataSize() + kHeaderSize;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[total]);
    if (!buffer) return 0;
    // serialize must fill the buffer exactly. A base chunk of length 4 stops here, since its
    // serialize returns 8 and total is 12.
    if (serialize(buffer.get(), total) != int64_t(total)) return 0;
    uint64_t done = 0;
    while (done < total) {
        const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(total - done, 0x40000000u));
        const uint32_t put = file.write(buffer.get() + done, step);
        // Bytes from earlier steps stay in the file when a later one falls short.
        if (put != step) return -1;
        done += put;
    }
    return int64_t(total);
}

// ---- IFFUnknownChunk ----

int64_t IFFUnknownChunk::parse(const uint8_t* p, std::size_t size) {
    // Works on a copy, so a failure leaves this chunk alone and the byte order set by the caller
    // still applies.
    IFFUnknownChunk read(*this);
    if (read.readHeader(p, size) < 0) return -1;
    // The subtraction cannot wrap, as readHeader has already refused a size below 8.
    if (uint64_t(read.length_) > size - kHeaderSize) return -1;
    read.data_.assign(p + kHeaderSize, p + kHeaderSize + read.length_);
    *this = std::move(read);
    return int64_t(length_) + kHeaderSize;
}

int64_t IFFUnknownChunk::serialize(uint8_t* out, std::size_t size) const {
    const uint64_t total = getDataSize() + kHeaderSize;
    if (out == nullptr || size < total) return -1;
    writeHeader(out, size);
    // setLength can make length_ differ from the stored data, and length_ wins: 3 stored bytes
    // with length 5 are written with 2 zeros after them, with length 2 only the first 2 are.
    const std::size_t present = std::min<std::size_t>(data_.size(), length_);
    // An empty vector may return a null pointer, which memcpy must not be given even for 0 bytes.
    if (present != 0) std::memcpy(out + kHeaderSize, data_.data(), present);
    std::memset(out + kHeaderSize + present, 0, length_ - present);
    return int64_t(total);
}

void IFFUnknownChunk::setData(const uint8_t* bytes, uint32_t count) {
    data_.assign(bytes, bytes + count);
    length_ = count;
}
