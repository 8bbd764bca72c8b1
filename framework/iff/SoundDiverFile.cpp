/*
 * Splits a library image into form, library header, opaque chunk and entries, in that order, and
 * joins them again. The file methods open and close the CFile themselves and leave the conversion
 * to the buffer methods. The form's byte order is handed to the other chunks in both directions,
 * because they cannot detect it. A read replaces the members only after the whole image has
 * parsed, so a failed one keeps the library held before.
 */
#include "framework/iff/SoundDiverFile.h"

#include "framework/files/CFile.h"

void SoundDiverFile::clearItems() {
    items.clear();
}

bool SoundDiverFile::isSoundDiverFile(CFile& file) {
    if (file.open(CFile::kAccessRead) != CFile::kStatusOk) return false;
    uint8_t bytes[SoundDiverFormChunk::kFormHeaderSize];
    const uint32_t got = file.read(bytes, sizeof bytes);
    file.close();
    SoundDiverFormChunk probe;
    // The bytes are parsed only after a full read, since a short one leaves part of the array
    // unset.
    return got == sizeof bytes && probe.parse(bytes, sizeof bytes) > 0 && probe.isLibrary();
}

int64_t SoundDiverFile::readFromBuffer(const uint8_t* bytes, std::size_t length) {
    SoundDiverFormChunk readForm;
    if (bytes == nullptr || readForm.parse(bytes, length) < 0 || !readForm.isLibrary()) return 0;
    // The form's length does not count its first 8 bytes: a length of 100 ends at 108. Bytes
    // beyond that are ignored.
    const uint64_t end = uint64_t(readForm.getLength()) + IFFChunk::kHeaderSize;
    // The form must at least hold its type and lie within the data.
    if (end < SoundDiverFormChunk::kFormHeaderSize || end > length) return 0;
    const int order = readForm.isLittleEndian();

    std::size_t pos = SoundDiverFormChunk::kFormHeaderSize;
    // A malformed library header stays empty and takes no bytes.
    SoundDiverLHDRChunk readHeader;
    readHeader.setLittleEndian(order);
    const int64_t headerBytes = readHeader.parse(bytes + pos, end - pos);
    if (headerBytes > 0) pos += static_cast<std::size_t>(headerBytes);

    SoundDiverWSEQChunk readOpaque;
    readOpaque.setLittleEndian(order);
    if (pos < end) {
        // When the library header was refused, pos has not moved and its bytes are offered here
        // instead, since this parse checks no id.
        const int64_t taken = readOpaque.parse(bytes + pos, end - pos);
        if (taken < 0) return 0;
        pos += static_cast<std::size_t>(taken);
    }

    std::vector<std::unique_ptr<SoundDiverItemChunk>> readItems;
    // The loop must end: an accepted entry takes at least 20 bytes, 8 of header and 12 fixed.
    while (pos < end) {
        auto item = std::make_unique<SoundDiverItemChunk>();
        item->setLittleEndian(order);
        const int64_t taken = item->parse(bytes + pos, end - pos);
        if (taken < 0) return 0;
        pos += static_cast<std::size_t>(taken);
        readItems.push_back(std::move(item));
    }

    form = readForm;
    header = readHeader;
    opaque = readOpaque;
    items = std::move(readItems);
    return static_cast<int64_t>(pos);
}

int64_t SoundDiverFile::readFromFile(CFile& file) {
    if (file.open(CFile::kAccessRead) != CFile::kStatusOk) return 0;
    uint64_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = file.readAll(size);
    file.close();
    if (!bytes) return 0;
    return readFromBuffer(bytes.get(), static_cast<std::size_t>(size));
}

bool SoundDiverFile::writeToBuffer(std::vector<uint8_t>& out) {
    // Every chunk follows the form's byte order, whatever it was made with.
    const int order = form.isLittleEndian();
    header.setLittleEndian(order);
    opaque.setLittleEndian(order);
    for (const auto& item : items) item->setLittleEndian(order);
    // The stored entry count is refreshed from the list, so callers may add or remove items
    // without touching it.
    header.numbers[1] = static_cast<uint32_t>(items.size());
    std::size_t total = SoundDiverFormChunk::kFormHeaderSize + header.getDataSize() +
                        (header.present ? IFFChunk::kHeaderSize : 0);
    if (opaque.present) total += opaque.getDataSize() + IFFChunk::kHeaderSize;
    for (const auto& item : items) total += item->getDataSize() + IFFChunk::kHeaderSize;
    // Sizes in the file are 32 bits wide; this limit also makes the casts of pos here and of the
    // image size in writeToFile lossless.
    if (total > UINT32_MAX) return false;

    out.assign(total, 0);
    // Room for the form is skipped and filled last, once the end of the other chunks is known.
    std::size_t pos = SoundDiverFormChunk::kFormHeaderSize;
    auto put = [&](const IFFChunk& chunk) {
        const int64_t written = chunk.serialize(out.data() + pos, total - pos);
        if (written < 0) return false;
        pos += static_cast<std::size_t>(written);
        return true;
    };
    if (!put(header)) return false;
    if (opaque.present && !put(opaque)) return false;
    for (const auto& item : items) {
        if (!put(*item)) return false;
    }
    // An image of 112 bytes gets the form length 104.
    form.setLength(static_cast<uint32_t>(pos - IFFChunk::kHeaderSize));
    form.serialize(out.data(), total);
    out.resize(pos);
    return true;
}

bool SoundDiverFile::writeToFile(CFile& file) {
    std::vector<uint8_t> image;
    // The image is complete before the file is opened and truncated, so a library that cannot be
    // serialised leaves the old file as it was.
    if (!writeToBuffer(image)) return false;
    if (file.open(CFile::kAccessWrite) != CFile::kStatusOk) return false;
    file.truncate();
    file.seek(0, 0);
    const bool written = file.write(image.data(), static_cast<uint32_t>(image.size())) == image.size();
    file.close();
    return written;
}
