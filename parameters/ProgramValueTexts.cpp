/*
 * Decides how one value of a program is shown and turns that decision into text. valueTextRule
 * takes a display kind from the definition table the index falls in, then overrides it where other
 * values of the same program matter, and returns a small rule. formatRuleText prints such a rule,
 * going back to the program for category characters. It does not look at the wavetable and
 * equaliser sources, so a caller has to handle those rules itself.
 */
#include "parameters/ProgramValueTexts.h"

#include <algorithm>
#include <cstdio>

#include "parameters/EffectTypeTable.h"
#include "parameters/ParameterTables.h"
#include "parameters/ValueConversion.h"
#include "parameters/ValueTexts.h"
#include "parameters/ZarvoProgram.h"

namespace {

constexpr int32_t kFirstWavetableShape = 4;  // shapes 0..3 are the classic waves
constexpr int32_t kCategoryLength = 4;
constexpr int32_t kDelayTimeRecord = 5;
constexpr int32_t kDelayClockRecord = 9;

bool isLfoSpeed(int32_t row) { return row == 177 || row == 189 || row == 201; }
bool isEqualiserValue(int32_t row) { return row > PartRow::EqActive && row <= PartRow::EqLast; }

}  // namespace

ValueTextRule valueTextRule(const ZarvoProgram& program, int32_t index, float value) {
    ValueTextRule rule;
    rule.kind = kKindPlainNumber;
    if (index < 0) {
        rule.kind = -1;
    } else if (index < kPartLevelIndexBase) {
        const int32_t part = index / kPartParameterCount;
        const int32_t row = index % kPartParameterCount;
        const auto plainAt = [&](int32_t r) { return program.getValue(part * kPartParameterCount + r); };
        rule.kind = PartParameterTable[std::size_t(row)].kind;
        // Shapes from 4 up are wavetables counted from 0, so 6 gives wavetable 2. Returning here
        // keeps the final rounding from overwriting that number.
        if ((row == PartRow::Osc1Shape || row == PartRow::Osc2Shape) && value >= float(kFirstWavetableShape)) {
            rule.source = ValueTextRule::kWavetable;
            rule.value = truncateToInt(value) - kFirstWavetableShape;
            return rule;
        }
        // A value above 0 three rows after the speed turns on tempo sync, and the speed then reads
        // as a length that shrinks as the value grows.
        if (isLfoSpeed(row) && plainAt(row + 3) > 0.0f) rule.kind = kKindSyncInverse;
        const bool slot1 = row > PartRow::FX1Mix && row <= PartRow::FX1Type + 15;
        const bool slot2 = row > PartRow::FX2Mix && row <= PartRow::FX2Type + 15;
        if (slot1 || slot2) {
            const int32_t base = slot1 ? PartRow::FX1Type : PartRow::FX2Type;
            // The slot's current type selects the table row; clamping keeps a stray type value
            // from indexing past the table.
            const int32_t type = std::clamp(roundToInt(plainAt(base)), 0, kNumEffectTypes - 1);
            rule.kind = EffectTypeTable[std::size_t(type)].parameters[std::size_t(row - base)].kind;
            // A delay synced to the clock shows its time as a length at 768 ticks per bar.
            if (type == kEffectDelay && row - base == kDelayTimeRecord && plainAt(base + kDelayClockRecord) > 0.0f)
                rule.kind = kKindSyncFine;
            // The effect types share the slot's rows, so a row may hold a number left from a wider
            // range; 5 is shown like 1.
            if (rule.kind == kKindOnOff || rule.kind == kKindPolarity) value = std::min(value, 1.0f);
        }
        if (isEqualiserValue(row)) rule.source = ValueTextRule::kEqualiser;
        if (row == PartRow::Category) rule.source = ValueTextRule::kCategory;
    } else if (index < kGlobalIndexBase) {
        rule.kind = PartLevelParameterTable[std::size_t(index - kPartLevelIndexBase)].kind;
    } else if (index < kControlModeIndex) {
        rule.kind = GlobalParameterTable[std::size_t(index - kGlobalIndexBase)].kind;
    } else if (index == kControlModeIndex) {
        rule.kind = ControlModeParameterTable[0].kind;
    }
    rule.value = roundToInt(value);
    return rule;
}

void formatRuleText(const ZarvoProgram& program, const ValueTextRule& rule, char* text, std::size_t capacity) {
    if (!text || capacity == 0) return;
    if (rule.source == ValueTextRule::kCategory) {
        // The fifth byte stays zero and ends the string.
        char category[kCategoryLength + 1] = {};
        for (int32_t k = 0; k < kCategoryLength; ++k)
            category[k] = static_cast<char>(truncateToInt(program.getValue(PartRow::Category + k)));
        std::snprintf(text, capacity, "%s", category);
        return;
    }
    formatValueText(text, capacity, rule.kind, rule.value);
}
