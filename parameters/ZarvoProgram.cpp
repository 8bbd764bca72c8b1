#include "parameters/ZarvoProgram.h"

#include "framework/core/Sanitizers.h"
#include "parameters/BigEndian.h"
#include "parameters/EffectTypeTable.h"
#include "parameters/FxpHeader.h"
#include "parameters/ParameterTables.h"
#include "parameters/TempoSync.h"
#include "parameters/ValueConversion.h"
#include "parameters/ZarvoTypeSets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = kPartParameterCount;
constexpr int kOldRowsPerPart = 503;  // programs before format 2 kept two more rows per part
const std::string kCategoryKey = "Category";

// Where value i of a block lands in the current layout.
int64_t targetIndex(uint64_t i, int version) {
    if (version >= 2) return int64_t(i);
    const int64_t k = int64_t(i / kOldRowsPerPart);
    const int64_t r = int64_t(i % kOldRowsPerPart);
    if (r <= 104) return kRows * k + r;
    if (r <= 127) return kRows * k + r - 1;
    return kRows * k + r - 2;
}

// Upgrades one value of an older program in place. t is the value's global index, w its
// normalised value; rows it depends on hold what the block gave them so far (or the
// program's previous values for rows that come later).
class LegacyConverter {
public:
    LegacyConverter(ZarvoProgram& program, int version) : p_(program), v_(version) {}

    float convert(int32_t t, float w) const {
        const int g = t / kRows;
        const int a = t % kRows;
        if (t == kPartLevelIndexBase + PartLevelRow::InputLevel) return 0.0f;
        if (g >= kNumParts) return w;

        if (v_ < 2 && g >= 1 && (a == 10 || a == 27)) w = w * 6.0f / 72.0f;
        if (v_ < 2 && a >= PartRow::EqActive && a <= PartRow::EqLast) {
            p_.resetToDefault(t);
            w = p_.getNormalised(t);
        }
        if (v_ < 3 && (a == 91 || a == 113)) w = w * 6.0f / 7.0f;
        if (v_ < 3 && (a == PartRow::ArpClock || a == PartRow::ArpLength)) {
            const float c = std::min(127.0f, 128.0f * w);
            w = float(arpClockIndex(truncateToInt(c), v_)) / 128.0f;
        }
        if (v_ < 3 && (a == 180 || a == 192 || a == 204) && w > 0.0f) {
            const int32_t speed = at(g, a - 3);
            p_.setValue(speed, float(convertLegacyLfoRate(roundToInt(p_.getValue(speed)), v_)));
            w = p_.getNormalised(speed);
        }
        if (v_ < 5 && g >= 1 && a >= 159 && a <= 175 && a != PartRow::FX2Mix) w = p_.getNormalised(at(0, a));
        if (v_ < 6 && a == 211) w = 1.0f;
        if (v_ < 7 && a == 170 && plainInt(g, PartRow::FX2Type) == kEffectDelay) upgradeDelay(g, w);
        if (v_ < 8 && a == PartRow::FX1Type) w = w / 5.0f * 3.0f;
        if (v_ < 8 && (a == 18 || a == 35 || a == 52)) w = plain(g, a - 8) < 2.0f ? 0.395f : 0.0f;
        if (v_ < 8 && (a == 183 || a == 195 || a == 207) && w < 0.5f) w = 0.4921875f - w;
        if (v_ < 8 && a >= 348 && a <= 363) w = w > 0.0f ? 0.0f : 1.0f / 7.0f;
        if (v_ < 9) w = upgradeChorusSlot(g, a, w);
        if (v_ < 9 && ((a == 146 && plainInt(g, PartRow::FX1Type) == kEffectDelay) ||
                       (a == 163 && plainInt(g, PartRow::FX2Type) == kEffectDelay)))
            w = std::min(1.0f, std::sqrt(w));
        if (v_ < 9 && (a == 88 || a == 110)) w = upgradeResonance(g, a, w);
        // The version itself is forced after the whole block: later values are read by it.
        return t == PartRow::FormatVersion ? w : p_.pinnedValue(t, w);
    }

private:
    int32_t at(int g, int row) const { return p_.getGlobalIndex(g, row); }
    float plain(int g, int row) const { return p_.getValue(at(g, row)); }
    int plainInt(int g, int row) const { return roundToInt(plain(g, row)); }

    // Format 6 and older delays (slot 2) kept their time differently.
    void upgradeDelay(int g, float w) const {
        p_.setNormalised(at(g, 162), 0.0f);
        p_.setNormalised(at(g, 163), 0.0f);
        p_.setNormalised(at(g, 164), 0.5f);
        if (!(w > 0.0f)) return;
        p_.setNormalised(at(g, 164), 0.75f);
        const int32_t time = at(g, 165);
        if (plain(g, 169) == 0.0f) {
            const float f = p_.getNormalised(time);
            p_.setNormalised(time, std::min(1.0f, std::sqrt(2.0f * f * f)));
        } else {
            p_.setValue(time, float(findDoubleSyncIndex(roundToInt(p_.getValue(time)))));
        }
    }

    // Chorus slots of format 8 and older: fixed depth, no drive, cutoff or resonance.
    float upgradeChorusSlot(int g, int a, float w) const {
        for (int base : {PartRow::FX1Type, PartRow::FX2Type}) {
            const int k = a - base;
            if (k < 0 || k >= kEffectSlotParameters || plainInt(g, base) != kEffectChorus) continue;
            if (k == 4) return 0.5f;
            if (k == 6 || k == 10 || k == 11) return 0.0f;
        }
        return w;
    }

    float upgradeResonance(int g, int a, float w) const {
        const int filterType = plainInt(g, a - 3);
        if (filterType == 8 || filterType == 9) return std::max(0.182f, w);  // the comb filters
        if (plain(g, a + 12) > 0.0f && plain(g, a + 13) > 0.0f)
            return w < 0.182f ? 0.182f : std::min(1.0f, (w - 0.182f) * 1.5f + 0.182f);
        return w;
    }

    ZarvoProgram& p_;
    int v_;
};

}  // namespace

ZarvoProgram::ZarvoProgram() : NewParameterGraph(&zarvoPTypeSet(), -1, 0, "", "") {}

ZarvoProgram::ZarvoProgram(const ZarvoProgram& other) : NewParameterGraph() { assign(other); }

float ZarvoProgram::pinnedValue(int32_t index, float w) const {
    if (index == PartRow::FormatVersion) return plainToNormalised(index, float(kCurrentProgramFormat));
    if (index == kPartLevelIndexBase + PartLevelRow::InputLevel) return 0.0f;
    if (index < 0 || index >= kPartLevelIndexBase) return w;
    const int32_t partStart = index / kRows * kRows;
    return pinnedRowValue(index % kRows, w, [&](int32_t typeRow) { return getValue(partStart + typeRow); });
}

template <class SlotType>
float ZarvoProgram::pinnedRowValue(int32_t row, float w, SlotType slotType) {
    if (row == 139 || row == 140) return 0.0f;
    int32_t base;
    if (row >= PartRow::FX1Mix && row <= PartRow::FX1Type + 15)
        base = PartRow::FX1Type;
    else if (row >= PartRow::FX2Mix && row <= PartRow::FX2Type + 15)
        base = PartRow::FX2Type;
    else
        return w;
    return pinnedSlotValue(roundToInt(slotType(base)), row - base, w);
}

// Where the processor has SSE4.1 its floor is one instruction rather than a sequence of them,
// with the same bits (a floor is exact either way, and nothing else of the arithmetic changes).
// Not under ThreadSanitizer: the loader runs the clones' chooser before the sanitizer is set up,
// and its instrumented entry crashes the process.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32) && !defined(ZARVO_THREAD_SANITIZED)
#define ZARVO_FLOOR_CLONES [[gnu::target_clones("sse4.1", "default")]]
#else
#define ZARVO_FLOOR_CLONES
#endif

ZARVO_FLOOR_CLONES
void ZarvoProgram::readCurrentValues(const uint8_t* values, int32_t count, std::atomic<float>* stored,
                                     ParameterType* const* types, const PlainConversion* conversions) {
    // What LegacyConverter::convert leaves of a current-format value: the pins of pinnedValue,
    // with the version itself taken as it comes (it is forced once the block is in).
    for (int32_t i = 0, row = 0, partStart = 0; i < count; ++i) {
        float w = readBigEndianFloat(values + 4 * i);
        if (i >= kPartLevelIndexBase) {
            if (i == kPartLevelIndexBase + PartLevelRow::InputLevel) w = 0.0f;
        } else {
            w = pinnedRowValue(row, w, [&](int32_t typeRow) {
                return stored[partStart + typeRow].load(std::memory_order_relaxed);
            });
            if (++row == kRows) {
                row = 0;
                partStart += kRows;
            }
        }
        const PlainConversion convert = conversions ? conversions[i] : PlainConversion(*types[i]);
        stored[i].store(convert.clamped(convert(w)), std::memory_order_relaxed);
    }
}

std::size_t ZarvoProgram::readProgramChunk(const uint8_t* data, std::size_t dataSize) {
    CurrentValues current;
    const std::size_t end = readProgramChunk(data, dataSize, current);
    if (current.values) {
        readCurrentValues(current.values, current.count, current.stored, current.types,
                          plainConversions(current.types, std::size_t(size())).get());
        setValue(PartRow::FormatVersion, float(kCurrentProgramFormat));
    }
    noteValuesChanged();  // the block's values went into the array past the setters
    return end;
}

std::size_t ZarvoProgram::readProgramChunk(const uint8_t* data, std::size_t dataSize, CurrentValues& current) {
    current = CurrentValues();
    if (!data) return 0;
    FxpHeader header;
    const std::size_t headerLength = readProgramHeader(data, dataSize, header);
    if (headerLength == 0 && programHeaderLength(data, dataSize) != 0) return dataSize;  // header cut short

    uint64_t count = uint64_t(size());
    if (headerLength != 0) {
        if (header.fxID != kProgramFxID) return std::size_t(std::min<uint64_t>(dataSize, uint64_t(header.byteSize) + 8));
        setName(header.prgName);
        count = header.numParams;
    }
    const uint64_t blockEnd = std::min<uint64_t>(dataSize, headerLength + 4 * count);
    const uint8_t* values = data + headerLength;
    const uint64_t available = (blockEnd - headerLength) / 4;

    int version = available >= 2 ? roundToInt(normalisedToPlain(PartRow::FormatVersion, readBigEndianFloat(values + 4)))
                                 : getPartIntValue(0, PartRow::FormatVersion);
    const int32_t programSize = size();
    std::atomic<float>* stored = nullptr;
    ParameterType* const* types = nullptr;
    // A bank of 128 programs is loaded while the host waits: a block of the current format
    // needs no upgrade, so it goes straight into the array without a call per value (left to
    // the caller).
    if (version >= kCurrentProgramFormat && arrayRun(0, programSize, stored, types)) {
        current.values = values;
        current.count = int32_t(std::min<uint64_t>(available, uint64_t(programSize)));
        current.stored = stored;
        current.types = types;
        return std::size_t(blockEnd);
    }
    // Each value stored as setNormalised stores it, with the conversions made once.
    const std::shared_ptr<const PlainConversion> table =
        arrayRun(0, programSize, stored, types) ? plainConversions(types, std::size_t(programSize)) : nullptr;
    const PlainConversion* conversions = table.get();
    for (uint64_t i = 0; i < available; ++i) {
        const int64_t t = targetIndex(i, version);
        if (t < programSize) {  // values beyond the program are ignored
            const auto index = int32_t(t);
            const float w = LegacyConverter(*this, version).convert(index, readBigEndianFloat(values + 4 * i));
            if (conversions) {
                const PlainConversion& convert = conversions[index];
                stored[index].store(convert.clamped(convert(w)), std::memory_order_relaxed);
            } else {
                setNormalised(index, w);
            }
        }
        if (i == PartRow::FormatVersion) version = getPartIntValue(0, PartRow::FormatVersion);
    }
    setValue(PartRow::FormatVersion, float(kCurrentProgramFormat));
    return std::size_t(blockEnd);
}

// The types' ranges come from one table (plainConversions) that each block's pass reads in
// order, rather than from 2010 types spread over the heap for each of 128 programs.
void ZarvoProgram::readProgramChunks(const ProgramBlock* blocks, int32_t count) {
    for (int32_t p = 0; p < count; ++p) {
        ZarvoProgram* program = blocks[p].program;
        if (!program) continue;
        CurrentValues current;
        program->readProgramChunk(blocks[p].data, blocks[p].size, current);
        if (current.values) {
            readCurrentValues(current.values, current.count, current.stored, current.types,
                              plainConversions(current.types, std::size_t(program->size())).get());
            program->setValue(PartRow::FormatVersion, float(kCurrentProgramFormat));
        }
        program->noteValuesChanged();  // the block's values went into the array past the setters
    }
}

void ZarvoProgram::setName(const std::string& name) {
    std::string text = name;
    for (char& c : text)
        if (uint8_t(c) < 32 || uint8_t(c) == 127) c = ' ';
    NewParameterGraph::setName(text);
}

std::string ZarvoProgram::getProperty(const std::string& key) const {
    if (key != kCategoryKey) return NewParameterGraph::getProperty(key);
    std::string category;
    for (int i = 0; i < 4; ++i) {
        const int code = truncateToInt(getValue(PartRow::Category + i));
        if (code == 0) break;
        category.push_back(char(code));
    }
    return category;
}

void ZarvoProgram::setProperty(const std::string& key, const std::string& value) {
    if (key != kCategoryKey) {
        NewParameterGraph::setProperty(key, value);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        int code = std::size_t(i) < value.size() ? int(uint8_t(value[std::size_t(i)])) : ' ';
        if (code < 32 || code >= 128) code = ' ';
        setValue(PartRow::Category + i, float(code));
    }
}

float ZarvoProgram::pinnedSlotValue(int type, int32_t position, float w) {
    if (type < 0 || type >= kNumEffectTypes) return w;
    const int32_t kind = EffectTypeTable[std::size_t(type)].parameters[std::size_t(position)].kind;
    if (kind == kKindOnOff || kind == kKindPolarity) return std::min(1.0f / 128.0f, w);
    return w;
}

bool ZarvoProgram::setSlotFromPlain(int32_t typeIndex, const float* plain, float* held) {
    if (typeIndex < 0 || typeIndex >= kPartLevelIndexBase) return false;
    const int32_t row = typeIndex % kRows;
    if (row != PartRow::FX1Type && row != PartRow::FX2Type) return false;
    std::atomic<float>* values = nullptr;
    ParameterType* const* types = nullptr;
    if (!arrayRun(typeIndex, kEffectSlotParameters, values, types)) return false;
    const int type = roundToInt(values[0].load(std::memory_order_relaxed));
    for (int32_t k = 1; k < kEffectSlotParameters; ++k) {
        const ParameterType& t = *types[k];
        const float w = pinnedSlotValue(type, k, ::plainToNormalised(t, plain[k]));
        const float value = clampToRange(t, ::normalisedToPlain(t, w));
        values[k].store(value, std::memory_order_relaxed);
        held[k] = value;
    }
    noteValuesChanged();
    return true;
}

int32_t ZarvoProgram::getPartIntValue(int32_t, int32_t) const { return getIntValue(PartRow::FormatVersion); }

int32_t ZarvoProgram::getGlobalIndex(int32_t part, int32_t index) const {
    if (uint32_t(index) > uint32_t(kPartParameterCount - 1)) return index;
    if (part < 0) part = getIntValue(kInternalIndexBase);  // the selected part, which no program holds
    const int64_t global = int64_t(part) * kPartParameterCount + index;
    return int32_t(std::clamp<int64_t>(global, INT_MIN, INT_MAX));
}

ZarvoProgram* createZarvoProgram() {
    auto* program = new ZarvoProgram();
    program->setNormalised(PartRow::PartActive, 1.0f);
    return program;
}
