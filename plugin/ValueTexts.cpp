// The texts Zarvo shows for parameter values (the rules live with the parameter model; the
// wavetable and equaliser texts come from the engine).
#include "plugin/Zarvo.h"

#include "parameters/ParameterTables.h"
#include "parameters/ProgramValueTexts.h"
#include "parameters/ValueConversion.h"
#include "parameters/ValueTexts.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/HostText.h"

namespace {
constexpr std::size_t kTextCapacity = kMaxParameterText + 1;
}  // namespace

// Takes a plain value, not a normalised one. The two internal parameters that need Zarvo's own
// data are answered here, other internal ones by the base, and the rest by formatHostValueText.
void Zarvo::getParameterDisplayText(int32_t index, float value, char* text) {
    if (!text || index < 0) return;
    if (index == InternalId::SelectedPart) {
        formatValueText(text, kTextCapacity, kKindPartNumber, roundToInt(value));
        return;
    }
    if (index == InternalId::CategoryList) {
        // A position outside the list, or a NaN, leaves the caller's text unchanged.
        if (value >= 0.0f && value < static_cast<float>(categoryList_.size()))
            copyHostText(text, categoryList_[static_cast<std::size_t>(value)], kMaxParameterText);
        return;
    }
    if (index >= kInternalIndexBase) {
        PlugIn::getParameterDisplayText(index, value, text);
        return;
    }
    formatHostValueText(index, value, text);
}

void Zarvo::formatHostValueText(int32_t index, float value, char* text) {
    const ZarvoProgram& program = *getCurrentProgram();
    const ValueTextRule rule = valueTextRule(program, index, value);
    switch (rule.source) {
    case ValueTextRule::kWavetable:
        copyHostText(text, wavetableName(rule.value), kMaxParameterText);
        return;
    case ValueTextRule::kEqualiser:
        // Emptied first, so the host gets a valid string even if nothing is written after it.
        text[0] = 0;
        eqParameterText(index / kPartParameterCount, index % kPartParameterCount, value, text, kTextCapacity);
        return;
    default:
        formatRuleText(program, rule, text, kTextCapacity);
        return;
    }
}

// A null text only asks whether typing is possible. Part 0 is harmless for the global index passed
// on, since getGlobalIndex then returns it unchanged; true comes back even when the entry changes
// nothing.
bool Zarvo::string2parameter(int32_t index, char* text) {
    if (!text) return true;  // typed entry is offered
    setParameterFromText(0, index, readHostText(text).c_str());
    return true;
}
