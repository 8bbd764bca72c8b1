/*
 * Converts the chunks of a library between bytes and fields. Parsing fills a separate object that
 * replaces the current one at the end, so malformed input changes nothing. The form finds its byte
 * order from its own id; the other chunks must be told theirs before they parse. For an entry,
 * parse sorts tagged records into fields and keeps aside what does not fit, and recordsToWrite
 * turns both back into one list. getDataSize and serialize both work from that list, which keeps
 * the announced size and the written bytes in step.
 */
#include "framework/iff/SoundDiverChunks.h"

#include <algorithm>
#include <cstring>

#include "framework/iff/VarLen.h"

// ---- form ----

SoundDiverFormChunk::SoundDiverFormChunk() {
    setId("FORM");
}

bool SoundDiverFormChunk::isLittleEndianId(const uint8_t* id, std::size_t size) const {
    return size >= 4 && compareIds(id, "MROF") == 0;
}

int64_t SoundDiverFormChunk::parse(const uint8_t* p, std::size_t size) {
    if (p == nullptr || size < kFormHeaderSize) return -1;
    // A fresh object and not a copy: readHeader never lowers the little-endian flag, so a copy of
    // a little-endian form would misread a big-endian one.
    SoundDiverFormChunk read;
    read.readHeader(p, size);
    // Uses the order readHeader has just found: after "MROF" the stored type "BLSS" is read as
    // "SSLB".
    read.readId(p + 8, read.formType);
    *this = read;
    return kFormHeaderSize;
}

int64_t SoundDiverFormChunk::serialize(uint8_t* out, std::size_t size) const {
    if (out == nullptr || size < kFormHeaderSize) return -1;
    writeHeader(out, size);
    writeId(formType, out + 8);
    return kFormHeaderSize;
}

// ---- library header ----

SoundDiverLHDRChunk::SoundDiverLHDRChunk() {
    setId("LHDR");
}

int64_t SoundDiverLHDRChunk::parse(const uint8_t* p, std::size_t size) {
    // Copied from this chunk to carry over the byte order, which the id "LHDR" does not reveal.
    SoundDiverLHDRChunk read(*this);
    if (read.readHeader(p, size) < 0 || !read.hasId("LHDR")) return -1;
    if (read.length_ != 54 && read.length_ != 58) return -1;
    if (uint64_t(read.length_) > size - kHeaderSize) return -1;
    for (int i = 0; i < 3; ++i) read.read32(p + kHeaderSize + 4 * i, read.numbers[i]);
    read.rest = ByteVector(p + kHeaderSize + 12, read.length_ - 12);
    read.present = true;
    *this = read;
    return int64_t(length_) + kHeaderSize;
}

int64_t SoundDiverLHDRChunk::serialize(uint8_t* out, std::size_t size) const {
    // 0 is not an error here: a caller that adds up the results simply moves on by nothing.
    if (!present) return 0;
    const uint64_t total = getDataSize() + kHeaderSize;
    if (out == nullptr || size < total) return -1;
    SoundDiverLHDRChunk written(*this);
    // The length is taken from rest as it is now, not from the last parse; 42 bytes in rest give
    // 54. The copy is needed because this method is const.
    written.length_ = static_cast<uint32_t>(getDataSize());
    written.writeHeader(out, size);
    for (int i = 0; i < 3; ++i) written.write32(numbers[i], out + kHeaderSize + 4 * i);
    rest.copyTo(out + kHeaderSize + 12);
    return int64_t(total);
}

// ---- opaque chunk ----

int64_t SoundDiverWSEQChunk::parse(const uint8_t* p, std::size_t size) {
    const int64_t taken = IFFUnknownChunk::parse(p, size);
    // The base parse assigns only its own part of the object, so present has to be set here. The
    // id is not checked: any chunk that fits is accepted.
    if (taken >= 0) present = true;
    return taken;
}

// ---- entries ----

namespace {

enum : uint8_t { kText1 = 1, kText2 = 2, kData = 3, kNumbers = 4, kText5 = 5, kText6 = 6 };

ByteVector bytesOf(const std::string& text) {
    return ByteVector(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

int64_t SoundDiverItemChunk::parse(const uint8_t* p, std::size_t size) {
    // Starts empty so that records of an earlier parse cannot mix with the new ones; only the byte
    // order is carried over.
    SoundDiverItemChunk read;
    read.littleEndian_ = littleEndian_;
    if (read.readHeader(p, size) < 0) return -1;
    const uint32_t length = read.length_;
    if (uint64_t(length) > size - kHeaderSize || length < 12) return -1;
    const uint8_t* body = p + kHeaderSize;
    std::memcpy(read.head, body, 4);
    read.read32(body + 4, read.number);
    std::memcpy(read.tail, body + 8, 4);

    std::size_t pos = 12;
    // The first byte that is not a tag from 1 to 6 ends the records, be it zero fill or something
    // unknown, and what follows is judged after the loop.
    while (pos < length && body[pos] >= kText1 && body[pos] <= kText6) {
        const uint8_t tag = body[pos];
        uint32_t recordLength = 0;
        const int lengthBytes = readVarLen(body + pos + 1, length - pos - 1, recordLength);
        if (lengthBytes < 0) return -1;
        const std::size_t start = pos + 1 + static_cast<std::size_t>(lengthBytes);
        // In a body of 20 bytes, a record at 12 with a one-byte length starts its data at 14, so
        // at most 6 bytes are accepted.
        if (recordLength > length - start) return -1;
        const uint8_t* bytes = body + start;
        pos = start + recordLength;

        // The first record of a tag with something in it fills the field; any other is kept aside.
        bool taken = false;
        // An empty record would leave its field looking unfilled, so it goes to furtherRecords and
        // is still written back.
        if (recordLength != 0) {
            std::string* text = tag == kText1 ? &read.text1
                              : tag == kText2 ? &read.text2
                              : tag == kText5 ? &read.text5
                              : tag == kText6 ? &read.text6
                                              : nullptr;
            if (text != nullptr && text->empty()) {
                text->assign(reinterpret_cast<const char*>(bytes), recordLength);
                taken = true;
            } else if (tag == kData && read.leadingText.empty() && read.dataBlock.empty()) {
                std::size_t dataStart = 0;
                // head must be read before this point, since head[1] decides how the block is
                // split. With 0xFF there, the bytes 41 42 00 07 give the leading text "AB" and a
                // data block of 07.
                if (read.hasLeadingText()) {
                    const auto* nul = static_cast<const uint8_t*>(std::memchr(bytes, 0, recordLength));
                    const std::size_t textLength = nul != nullptr ? std::size_t(nul - bytes) : recordLength;
                    read.leadingText.assign(reinterpret_cast<const char*>(bytes), textLength);
                    // Without a NUL the whole record is text, and the limit keeps the start from
                    // passing the end by one.
                    dataStart = std::min<std::size_t>(textLength + 1, recordLength);
                }
                read.dataBlock = ByteVector(bytes + dataStart, recordLength - dataStart);
                taken = !(read.leadingText.empty() && read.dataBlock.empty());  // else a lone NUL, kept aside
            } else if (tag == kNumbers && read.numbers.empty() && read.numbersRest.empty()) {
                std::size_t at = 0;
                // An item is 2 prefix bytes and a 4-byte number. A record of 14 bytes gives two
                // numbers and leaves 2 bytes for numbersRest.
                for (; recordLength - at >= 6; at += 6) {
                    read.numberPrefixes.push_back({bytes[at], bytes[at + 1]});
                    uint32_t value = 0;
                    read.read32(bytes + at + 2, value);
                    read.numbers.push_back(value);
                }
                read.numbersRest = ByteVector(bytes + at, recordLength - at);
                taken = true;
            }
        }
        if (!taken) read.furtherRecords.push_back({tag, ByteVector(bytes, recordLength)});
    }
    // Zero fill after the records is padding; anything else is kept as it was.
    if (std::any_of(body + pos, body + length, [](uint8_t b) { return b != 0; })) {
        // Zeros among these bytes are kept too, because a single non-zero byte makes the whole
        // remainder content.
        read.trailing = ByteVector(body + pos, length - pos);
    }
    *this = std::move(read);
    return int64_t(length) + kHeaderSize;
}

std::vector<SoundDiverItemChunk::Record> SoundDiverItemChunk::recordsToWrite() const {
    std::vector<Record> records;
    auto addText = [&records](uint8_t tag, const std::string& text) {
        if (!text.empty()) records.push_back({tag, bytesOf(text)});
    };
    addText(kText1, text1);
    // leadingText counts only while head[1] is 0xFF; otherwise it is left out even if it holds
    // something.
    if (hasLeadingText() ? !(leadingText.empty() && dataBlock.empty()) : !dataBlock.empty()) {
        Record data{kData, {}};
        if (hasLeadingText()) {
            data.bytes = bytesOf(leadingText);
            // The NUL is written even after an empty text, because parse looks for it to find the
            // data: a block of 07 alone is stored as 00 07.
            data.bytes.pushBack(0);
        }
        data.bytes.appendRange(dataBlock, 0, 0);
        records.push_back(std::move(data));
    }
    addText(kText2, text2);
    addText(kText6, text6);
    if (!numbers.empty() || !numbersRest.empty()) {
        Record list{kNumbers, {}};
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            uint8_t item[6] = {0, 0, 0, 0, 0, 0};
            // Numbers added without a prefix of their own get two zero bytes.
            if (i < numberPrefixes.size()) std::memcpy(item, numberPrefixes[i].data(), 2);
            write32(numbers[i], item + 2);
            list.bytes.appendBytes(item, 6);
        }
        list.bytes.appendRange(numbersRest, 0, 0);
        records.push_back(std::move(list));
    }
    addText(kText5, text5);
    // These must follow the fields: parse gives a field to the first non-empty record of its tag,
    // so a further record placed earlier would take that field on the next read.
    records.insert(records.end(), furtherRecords.begin(), furtherRecords.end());
    return records;
}

std::size_t SoundDiverItemChunk::bodySize(const std::vector<Record>& records) const {
    std::size_t size = 12 + trailing.size();
    for (const Record& record : records) {
        size += 1 + static_cast<std::size_t>(varLenSize(static_cast<uint32_t>(record.bytes.size()))) +
                record.bytes.size();
    }
    // Rounds up to an even size: 12 fixed bytes and one record of tag, one length byte and 3 data
    // bytes make 17, stored as 18.
    return size + (size & 1);
}

uint64_t SoundDiverItemChunk::getDataSize() const {
    // Rebuilds the record list on each call and ignores length_, which edits to the fields do not
    // update.
    return bodySize(recordsToWrite());
}

int64_t SoundDiverItemChunk::serialize(uint8_t* out, std::size_t size) const {
    const std::vector<Record> records = recordsToWrite();
    const std::size_t body = bodySize(records);
    if (body > UINT32_MAX || out == nullptr || size < body + kHeaderSize) return -1;
    for (const Record& record : records) {
        if (record.bytes.size() > UINT32_MAX) return -1;
    }
    // Carries the new length into writeHeader, as this const method cannot change length_ itself.
    SoundDiverItemChunk header;
    header.littleEndian_ = littleEndian_;
    header.copyId(id_, header.id_);
    header.length_ = static_cast<uint32_t>(body);
    header.writeHeader(out, size);
    uint8_t* p = out + kHeaderSize;
    // head and tail are copied as they are in either byte order; of the fixed bytes only number
    // follows it.
    std::memcpy(p, head, 4);
    write32(number, p + 4);
    std::memcpy(p + 8, tail, 4);
    p += 12;
    for (const Record& record : records) {
        *p++ = record.tag;
        p += writeVarLen(static_cast<uint32_t>(record.bytes.size()), p);
        p += record.bytes.copyTo(p);
    }
    p += trailing.copyTo(p);
    // The bytes written fall short of body only when bodySize rounded up, and then by exactly one.
    if (static_cast<std::size_t>(p - out - kHeaderSize) < body) *p++ = 0;
    return static_cast<int64_t>(body + kHeaderSize);
}
