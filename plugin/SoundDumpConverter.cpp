/*
 * Turns system-exclusive sound dumps into records of floats and packs those records into banks.
 * convertData chooses a walker by the first four bytes of the data; both walkers hand candidate
 * messages to convertDump, which checks and maps the bytes and appends the result through
 * addToBank. After each accepted dump the walker calls dumpConverted, which closes the bank at the
 * hundredth. records_ and names_ grow in step and are moved into a Bank when it closes.
 * soundDumpBankFile is a separate last step that makes a bank file from a closed bank.
 */
#include "plugin/SoundDumpConverter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "framework/files/PathUtils.h"
#include "parameters/Bank.h"
#include "parameters/BankChunk.h"
#include "parameters/FxbHeader.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/PresetFiles.h"

namespace {

constexpr uint8_t kEffectTypes[16] = {0, 0, 1, 2, 3, 0, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kModulationSources[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 16, 15, 13, 0, 0};
// The name takes d[369] to d[384], which the minimum dump length of 389 already covers.
constexpr std::size_t kNameOffset = 369;

uint8_t effectType(uint8_t byte) { return byte < 16 ? kEffectTypes[byte] : 0; }
uint8_t modulationSource(uint8_t byte) { return byte < 16 ? kModulationSources[byte] : 0; }

// 1 for values up to 2, else the smallest n with 2^n >= x.
int octaveOf(int x) {
    // A byte of 5 gives 3, since 4 < 5 <= 8; the largest byte, 255, gives 8, so the shift stays
    // small.
    if (x <= 2) return 1;
    int n = 0;
    while ((1 << n) < x) ++n;
    return n;
}

void writeLittle32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Each byte is widened before its shift: a plain uint8_t would promote to int, and 0x80 << 24 does
// not fit there.
uint32_t readBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

SoundDumpConverter::Record SoundDumpConverter::makeInitRecord() {
    // The braces zero the whole array, which gives the five values at the end their zeros.
    Record record{};
    // The modulo repeats the part table's defaults for every part, because the global indexes run
    // part after part.
    for (int g = 0; g < kPartLevelIndexBase; ++g)
        record[std::size_t(g)] = PartParameterTable[std::size_t(g % kPartParameterCount)].defaultValue / 128.0f;
    for (int k = 0; k < kPartLevelParameterCount; ++k)
        record[std::size_t(kPartLevelIndexBase + k)] = PartLevelParameterTable[std::size_t(k)].defaultValue / 128.0f;
    return record;
}

void SoundDumpConverter::writeRecord(const Record& record, uint8_t* out) {
    // The leading size does not count its own four bytes: 8064 - 4 = 8060.
    writeLittle32(out, uint32_t(kRecordSize - 4));
    // A bank writes 128 of these: on a little-endian machine the floats are already the bytes.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out + 4, record.data(), 4 * kValueCount);
    } else {
        for (std::size_t i = 0; i < kValueCount; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &record[i], sizeof bits);
            writeLittle32(out + 4 + 4 * i, bits);
        }
    }
}

// Works on a local record, so a rejected dump leaves the current bank untouched. The steps overlay
// one another: defaults, then the plain copy, then the indexes that need another coding; moving
// the copy later would undo the recoded ones.
bool SoundDumpConverter::convertDump(const uint8_t* data, std::size_t length) {
    if (!data) return false;
    if (length > 0 && data[0] == 0xF0) {
        ++data;
        --length;
    }
    // Tested after a leading 0xF0 is dropped, so 389 counts the message bytes alone. The highest
    // read is d[6 + 382] = d[388].
    if (length < kMinimumDumpLength) return false;
    const uint8_t* d = data;
    if (d[0] != manufacturer_ || d[1] != 0x10 || d[3] != 0x10) return false;

    Record v = makeInitRecord();
    auto set = [&v](int index, float value) { v[std::size_t(index)] = value; };
    auto at = [&v](int index) { return v[std::size_t(index)]; };
    for (int k = 0; k <= 382; ++k) set(k, d[6 + k] / 128.0f);
    set(76, 0.5f);
    // Each row holds a dump byte, a switch index and a type index. The byte is 0 for off, else the
    // type plus one: d[14] = 3 sets value 2 to 1.0 and value 10 to 2/128. A zero leaves both as
    // the plain copy set them.
    const int oscillators[3][3] = {{14, 2, 10}, {30, 19, 27}, {46, 36, 44}};
    for (const auto& o : oscillators) {
        if (d[o[0]] == 0) continue;
        set(o[1], 1.0f);
        set(o[2], (d[o[0]] - 1) / 128.0f);
    }
    const int filters[2][3] = {{83, 84, 85}, {103, 106, 107}};
    for (const auto& f : filters) {
        if (d[f[0]] == 0) continue;
        set(f[1], 1.0f);
        set(f[2], (d[f[0]] - 1) / 128.0f);
    }
    // Here a zero byte also clears the switch, unlike in the two loops above.
    const int effects[2][3] = {{134, 142, 143}, {150, 159, 160}};
    for (const auto& e : effects) {
        if (d[e[0]] != 0) {
            set(e[1], 1.0f);
            set(e[2], effectType(d[e[0]]) / 128.0f);
        } else {
            set(e[1], 0.0f);
        }
    }
    // A byte of 24 gives 0.625; from 39 up the quotient passes 1 and is capped.
    if (d[150] == 7 && d[159] != 0) set(165, std::min(1.0f, float(d[162] / 38.4)));
    // Bit 0x20 is the switch and the low five bits are the value, so 0x25 sets the switch and
    // stores 5/128.
    const int envelopes[4][3] = {{202, 241, 229}, {214, 254, 242}, {226, 267, 255}, {238, 280, 268}};
    for (const auto& e : envelopes) {
        if (!(d[e[0]] & 0x20)) continue;
        set(e[1], 1.0f);
        set(e[2], (d[e[0]] & 0x1F) / 128.0f);
    }
    set(14, octaveOf(d[18]) / 128.0f);
    set(31, octaveOf(d[34]) / 128.0f);
    set(63, (d[64] & 7) / 128.0f);
    set(64, (d[64] >> 4) / 128.0f);
    // The byte is one-based and wraps after four: 1 gives 0, 4 gives 3 and 5 gives 0 again.
    if (d[317] != 0) {
        set(428, 1.0f / 128.0f);
        set(429, ((d[317] - 1) & 3) / 128.0f);
    }
    // Two packed bytes per step spread over indexes 348 to 427. With a = 0x1A the values are 0, 1
    // and 62; with b = 0x34 they are 64 and 3. The plain copy ran across the name bytes and left
    // them in indexes 363 to 378, all of which are overwritten here.
    for (int s = 0; s < 16; ++s) {
        const uint8_t a = d[333 + s];
        const uint8_t b = d[349 + s];
        set(348 + s, (a >> 4) == 1 ? 0.0f : 1.0f / 128.0f);
        set(364 + s, ((a >> 3) & 1) / 128.0f);
        set(412 + s, ((a & 7) + 60) / 128.0f);
        set(380 + 2 * s, ((b & 7) + 60) / 128.0f);
        set(381 + 2 * s, (b >> 4) / 128.0f);
    }
    set(60, at(60) / 2.0f);
    set(91, 3.0f / 128.0f);
    set(113, 3.0f / 128.0f);
    const int extra[2][3] = {{48, 49, 9}, {56, 57, 0}};
    for (const auto& x : extra) {
        if (d[x[0]] == 0 || d[x[1]] == 0x40) continue;
        // A slot is free when its source is 0 or its amount is 0.5. The first free one of 8 to 15
        // is taken; with none free the extra routing is dropped. A filled slot fails the test, so
        // the second routing lands elsewhere.
        for (int slot = 8; slot < 16; ++slot) {
            const int source = 298 + 3 * slot;
            if (at(source) != 0.0f && at(source + 2) != 0.5f) continue;
            set(source, d[x[0]] / 128.0f);
            set(source + 1, x[2] / 128.0f);
            set(source + 2, d[x[1]] / 128.0f);
            break;
        }
    }
    set(438, 0.0f);
    for (int j = 0; j < 8; ++j) set(298 + 3 * j, modulationSource(d[267 + 3 * j]) / 128.0f);

    std::string name(reinterpret_cast<const char*>(d + kNameOffset), kNameSize);
    for (char& c : name)
        if (uint8_t(c) < 0x20) c = ' ';
    addToBank(&v, name);
    return true;
}

void SoundDumpConverter::addToBank(const Record* record, const std::string& name) {
    if (!record) {
        closeBankIfStarted();
        return;
    }
    if (records_.empty()) records_.reserve(kBankSize);  // a megabyte: grown once, not copied at each doubling
    records_.push_back(*record);
    // The cut to 16 characters keeps the copy in closeBankIfStarted inside its 17-byte field with
    // room for the NUL.
    names_.push_back(name.substr(0, kNameSize));
    // Reached by callers that use convertDump or addToBank directly, since those do not count
    // towards the 100 dumps.
    if (int(records_.size()) >= kBankSize) closeBankIfStarted();
}

void SoundDumpConverter::closeBankIfStarted() {
    if (records_.empty()) return;
    records_.resize(kBankSize, makeInitRecord());
    names_.resize(kBankSize, "unused");
    Bank bank;
    // Records come first, 128 * 8064 bytes, then 128 names of 17 bytes. The zero fill supplies
    // each name's NUL and the rest of a short name such as "unused".
    bank.block.assign(kBankSize * (kRecordSize + kNameSize + 1), 0);
    for (int i = 0; i < kBankSize; ++i) writeRecord(records_[std::size_t(i)], bank.block.data() + i * kRecordSize);
    uint8_t* names = bank.block.data() + kBankSize * kRecordSize;
    for (int i = 0; i < kBankSize; ++i)
        std::memcpy(names + i * (kNameSize + 1), names_[std::size_t(i)].data(), names_[std::size_t(i)].size());
    // The index is the number of banks closed so far, so it must be read before this bank is
    // pushed.
    bank.fileName = bankFileName(int(banks_.size()));
    bank.records = std::move(records_);
    bank.names = std::move(names_);
    bank.converted = convertedInBank_;
    banks_.push_back(std::move(bank));
    // A moved-from vector has no promised content; clearing makes it surely empty, which addToBank
    // and the test at the top rely on.
    records_.clear();
    names_.clear();
    convertedInBank_ = 0;
}

std::string SoundDumpConverter::bankFileName(int index) const {
    std::string letters;
    // Counts in letters without a zero digit: index 0 gives A, 25 gives Z, 26 gives AA and 27
    // gives AB.
    for (int n = index + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return baseName_ + " converted Bank " + letters + ".fxb";
}

void SoundDumpConverter::dumpConverted() {
    if (++convertedInBank_ < kDumpsPerBank) return;
    // Copied because closing the bank resets the counter.
    const int converted = convertedInBank_;
    closeBankIfStarted();  // pads the bank with "unused" init records
    if (!banks_.empty()) banks_.back().converted = converted;
    convertedInBank_ = 0;
}

bool SoundDumpConverter::readVariableLength(const uint8_t* data, std::size_t size, std::size_t& position,
                                            uint32_t& value) {
    uint32_t result = 0;
    // Seven bits per byte, high bit meaning more follows: 0x81 0x48 is 1 * 128 + 72 = 200. The
    // scan runs on its own index, so position moves only on success.
    for (std::size_t p = position, used = 0; p < size && used < 4; ++p, ++used) {
        result = (result << 7) | (data[p] & 0x7F);
        if (!(data[p] & 0x80)) {
            position = p + 1;
            value = result;
            return true;
        }
    }
    return false;
}

int SoundDumpConverter::variableLengthSize(uint32_t value) {
    int bytes = 1;
    // 0x7F takes one byte, 0x80 two; zero still takes one.
    while (value > 0x7F) {
        value >>= 7;
        ++bytes;
    }
    return bytes;
}

void SoundDumpConverter::walkMidiFile(const uint8_t* data, std::size_t size) {
    if (size < 8) return;
    // Summed in 64 bits, so a huge stated length cannot wrap round and pass the check.
    const uint64_t headerEnd = 8 + uint64_t(readBig32(data + 4));
    if (headerEnd + 8 > size || std::memcmp(data + headerEnd, "MTrk", 4) != 0) return;
    std::size_t p = std::size_t(headerEnd) + 8;
    uint8_t status = 0;
    while (p < size) {
        uint32_t delta = 0;
        if (!readVariableLength(data, size, p, delta) || p >= size) return;
        // A byte without the high bit is already data: it is not consumed, and the previous status
        // applies again.
        if (data[p] & 0x80) {
            status = data[p++];
        } else if (status == 0) {
            return;  // running status with no status before it
        }
        const uint8_t kind = status & 0xF0;
        if (kind >= 0x80 && kind <= 0xE0) {
            const std::size_t bytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (size - p < bytes) return;
            p += bytes;
            continue;
        }
        if (status == 0xFF) {
            if (p >= size) return;
            const uint8_t type = data[p++];
            uint32_t length = 0;
            if (!readVariableLength(data, size, p, length) || length > size - p) return;
            p += length;
            // The track's stated length is not used; the end-of-track event leads to the next
            // header, and running status does not carry across.
            if (type == 0x2F) {
                if (size - p < 8 || std::memcmp(data + p, "MTrk", 4) != 0) return;
                p += 8;
                status = 0;
            }
            continue;
        }
        uint32_t length = 0;
        if (!readVariableLength(data, size, p, length) || length > size - p) return;
        if (status == 0xF0 && convertDump(data + p, length)) dumpConverted();
        p += length;
    }
}

void SoundDumpConverter::walkRawFile(const uint8_t* data, std::size_t size) {
    // Every 0xF0 is tried, also one inside a message just converted; convertDump decides by the
    // bytes after it.
    for (std::size_t p = 0; p < size; ++p) {
        if (data[p] != 0xF0) continue;
        const std::size_t length = std::min(kRawDumpLimit, size - p - 1);
        if (convertDump(data + p + 1, length)) dumpConverted();
    }
}

void SoundDumpConverter::convertData(const uint8_t* data, std::size_t size, const std::string& baseName) {
    baseName_ = baseName;
    if (!data || size == 0) return;
    if (size >= 4 && std::memcmp(data, "MThd", 4) == 0)
        walkMidiFile(data, size);
    else
        walkRawFile(data, size);
    // Closes a partly filled bank at the end of the data. banks_ is kept between calls, so the
    // letters of a later call go on from here.
    if (convertedInBank_ > 0) {
        const int converted = convertedInBank_;
        closeBankIfStarted();
        banks_.back().converted = converted;
    }
}

bool SoundDumpConverter::convertFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    // True means only that the file was read; banks() shows whether it held a dump.
    if (!readWholeFile(path, bytes, kMaxPresetFileSize)) return false;
    std::string extension;
    convertData(bytes.data(), bytes.size(), splitExtension(path, extension));
    return true;
}

std::vector<uint8_t> soundDumpBankFile(const SoundDumpConverter::Bank& bank) {
    ZarvoBank programs(kBankPrograms);
    for (std::size_t i = 0; i < bank.records.size() && i < std::size_t(kBankPrograms); ++i) {
        ZarvoProgram* program = programs.getProgram(int32_t(i));
        // Undoes the record's division: 0.5 becomes the plain value 64.
        for (int g = 0; g < kProgramParameterCount; ++g) program->setValue(g, bank.records[i][std::size_t(g)] * 128.0f);
        std::string name = i < bank.names.size() ? bank.names[i] : std::string();
        while (!name.empty() && name.back() == ' ') name.pop_back();
        program->setName(name);
    }
    const std::vector<uint8_t> chunk = buildBankChunk(programs, 0);
    std::vector<uint8_t> file(kFxBankChunkHeaderSize + chunk.size());
    writeBankHeader(file.data(), kBankPrograms, 0);
    std::copy(chunk.begin(), chunk.end(), file.begin() + kFxBankChunkHeaderSize);
    // Comes last because it needs the length of the finished file.
    patchBankSizes(file.data(), file.size());
    return file;
}
