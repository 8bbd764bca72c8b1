// The move from an earlier edition of the instrument: its bank resource, its modulation
// routings, and an export of the program names and categories.
#include "plugin/Zarvo.h"

#include <cstdio>
#include <cstring>

#include "framework/files/FileSystemOps.h"
#include "framework/files/NativeFile.h"
#include "framework/system/Resources.h"
#include "parameters/ParameterTables.h"
#include "parameters/ValueConversion.h"
#include "parameters/ZarvoProgram.h"

namespace {

constexpr const char* kLegacyBankName = "default.qvb";
constexpr const char* kBankResourceType = "BANK";
// Skipped by length alone; its text is not compared.
constexpr std::size_t kLegacyMarkerLength = 17;  // "gulbrino_imp_tr_" and its zero byte
constexpr std::size_t kLegacyUserDataSize = 16416;

constexpr int32_t kMatrixSlots = 16;
constexpr int32_t kMatrixSource = 298;  // slot s: source 298 + 3s, destination 299 + 3s, amount 300 + 3s
// An amount of exactly 64 counts as no modulation.
constexpr float kNeutralAmount = 64.0f;
constexpr int32_t kModifierAmountDestination = 50;  // "M1 Amount" to "M4 Amount": 50..53

// One fixed routing: the parameter indices of its source and amount, and the matrix destination it
// corresponds to.
struct LegacyRouting {
    int32_t source;
    int32_t amount;
    int32_t destination;
};
constexpr LegacyRouting kLegacyRoutings[] = {
    {54, 55, 0},    {12, 13, 3},    {29, 30, 6},    {46, 47, 9},   {98, 99, 20},
    {120, 121, 25}, {103, 104, 24}, {125, 126, 29}, {134, 135, 30},
};

// Assembled byte by byte, so neither the machine's byte order nor the alignment of p matters; four
// bytes must be readable.
uint32_t readLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float readLittleFloat(const uint8_t* p) {
    const uint32_t bits = readLittle32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

bool Zarvo::mapLegacyValue(int32_t position, float value, int32_t& index, float& plain) {
    if (position < 0) return false;
    index = position;
    plain = value * 128.0f;
    if (position >= 214 && position <= 229) plain = value * 128.0f * 127.0f;
    // Four neighbouring positions spread out to indices one part's parameter count apart, with
    // factors 79 to 82.
    if (position >= 2091 && position <= 2094) index = (position - 2012) * kPartParameterCount - 39448;
    // Tested after the remapping, because the mapped index is the one that gets stored.
    return index < kProgramParameterCount;
}

bool Zarvo::loadLegacyBank() {
    std::size_t size = 0;
    std::unique_ptr<uint8_t[]> image = loadResource(kLegacyBankName, kBankResourceType, size);
    if (!image) return false;
    if (size < kLegacyMarkerLength) return false;
    // The import reads straight from image, which keeps the bytes alive until the call returns.
    importLegacyBank(image.get() + kLegacyMarkerLength, size - kLegacyMarkerLength, false);
    return true;
}

// Reads three sections in turn: a byte count and values for each program, then zero-terminated
// names, then up to two user data blocks. A section cut short clears complete and skips what
// follows, while values already stored stay. With currentOnly the data is taken to hold a single
// program.
void Zarvo::importLegacyBank(const uint8_t* data, std::size_t size, bool currentOnly) {
    if (!data) return;
    const int32_t current = curProgram;
    const int32_t first = currentOnly ? current : 0;
    const int32_t last = currentOnly ? current : kZarvoNumPrograms - 1;
    std::size_t position = 0;
    bool complete = true;
    for (int32_t p = first; p <= last && complete; ++p) {
        if (size - position < 4) {
            complete = false;
            break;
        }
        const auto count = int32_t(readLittle32(data + position));
        position += 4;
        // A count with its top bit set turns negative and is refused. The doubling is done in 64
        // bits so that it cannot overflow: a count of 400 needs 800 more bytes.
        if (count < 0 || uint64_t(count) * 2 > size - position) {
            complete = false;
            break;
        }
        ZarvoProgram* program = getProgram(p);
        // The count is in bytes, four to a value.
        for (int32_t j = 0; j < count / 4; ++j) {
            int32_t index = 0;
            float plain = 0.0f;
            if (mapLegacyValue(j, readLittleFloat(data + position + 4 * std::size_t(j)), index, plain))
                program->setValue(index, plain);
        }
        position += 2 * std::size_t(count);  // the values, then as many bytes not read
    }
    // All names come after the last program's values, hence a second pass.
    for (int32_t p = first; p <= last && complete; ++p) {
        const auto* name = data + position;
        const auto* end = static_cast<const uint8_t*>(std::memchr(name, 0, size - position));
        if (!end) {
            complete = false;
            break;
        }
        getProgram(p)->setName(std::string(reinterpret_cast<const char*>(name), std::size_t(end - name)));
        position += std::size_t(end - name) + 1;
    }
    if (complete && size - position > kLegacyUserDataSize) {
        importLegacyUserData(0, data + position);
        position += kLegacyUserDataSize;
        if (size - position > kLegacyUserDataSize) importLegacyUserData(1, data + position);
    }
    // Selected again although the number is the same, because the contents of the program may have
    // been replaced.
    setProgram(curProgram);
}

// Moves matrix slots into the fixed routings. Parameters are read and written through the selected
// program, so it is selected first and stays selected. Each unused routing takes over the first
// active slot with its destination.
void Zarvo::convertLegacyModulation(int32_t program) {
    if (!programAt(program)) return;
    setProgram(program);
    for (int32_t part = 0; part < kNumParts; ++part) {
        // A slot among the first four whose amount is itself modulated must stay where it is:
        // destination 52 reserves slot 2.
        bool reserved[4] = {};
        for (int32_t s = 0; s < kMatrixSlots; ++s) {
            const int32_t destination = roundToInt(getParameterPlain(part, kMatrixSource + 3 * s + 1));
            if (destination >= kModifierAmountDestination && destination < kModifierAmountDestination + 4)
                reserved[destination - kModifierAmountDestination] = true;
        }
        for (const LegacyRouting& routing : kLegacyRoutings) {
            if (getParameterPlain(part, routing.source) != 0.0f &&
                getParameterPlain(part, routing.amount) != kNeutralAmount)
                continue;  // in use
            for (int32_t s = 0; s < kMatrixSlots; ++s) {
                if (s < 4 && reserved[s]) continue;
                const int32_t source = kMatrixSource + 3 * s;
                if (roundToInt(getParameterPlain(part, source + 1)) != routing.destination) continue;
                // A slot without a source or with a neutral amount has no effect to move; the
                // negated comparison also skips NaN.
                if (!(getParameterPlain(part, source) > 0.0f) || getParameterPlain(part, source + 2) == kNeutralAmount)
                    continue;
                setParameterPlain(part, routing.source, getParameterPlain(part, source));
                setParameterPlain(part, routing.amount, getParameterPlain(part, source + 2));
                // Emptied only after both values were copied. The zero source marks the slot as
                // free, since destination 0 is also a real target in the table.
                setParameterPlain(part, source, 0.0f);
                setParameterPlain(part, source + 2, kNeutralAmount);
                setParameterPlain(part, source + 1, 0.0f);
                break;
            }
        }
    }
}

bool Zarvo::exportProgramNames() {
    const std::string folder = fsops::joinPath(getExportFolder(), "nkfs_names");
    if (getExportFolder().empty() || !fsops::makeFolders(folder)) return false;
    // Appended to, so each export adds to the earlier ones, while names.txt starts afresh.
    std::FILE* all = nativefile::openStream(fsops::joinPath(folder, "allnames.txt"), "ab");
    if (!all) return false;
    std::FILE* names = nativefile::openStream(fsops::joinPath(folder, "names.txt"), "wb");
    if (!names) {
        std::fclose(all);
        return false;
    }
    // The bank ends at program 127, or at the first program nobody has designed yet.
    for (int32_t i = 0; i < kZarvoNumPrograms; ++i) {
        setParameter(kPartLevelIndexBase + PartLevelRow::PartSelect, 0.0f);
        setProgram(i);
        const std::string name = getProgram(i)->getName();
        char category[8] = {};
        getProgramCategory(i, category);
        if (name == "Init Program") break;
        std::fprintf(names, "%s\t%s\r\n", name.c_str(), category);
        std::fprintf(all, "%s\t%s*\r\n", name.c_str(), category);
    }
    // Buffered text may fail to reach the disk only at closing, so the results count. Two separate
    // statements make sure that both files are closed.
    const bool closedNames = std::fclose(names) == 0;
    const bool closedAll = std::fclose(all) == 0;
    return closedNames && closedAll;
}
