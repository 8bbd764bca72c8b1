// How a program's value of a host parameter is shown: by the parameter's display kind, or by
// a rule that depends on other values of the program (tempo-synced speeds and delays, the
// effect type's own texts). One source for the plug-in's value texts and the tools that read
// value texts back.
#pragma once

#include <cstddef>
#include <cstdint>

class ZarvoProgram;

struct ValueTextRule {
    enum Source : int32_t {
        kKind,       // formatValueText(kind, value)
        kWavetable,  // the name of wavetable value - 4
        kEqualiser,  // the engine's text of an equaliser value
        kCategory,   // the program's four category characters
    };
    Source source = kKind;
    int32_t kind = 0;
    int32_t value = 0;  // the integer value to format (limited where the rule says so)
};

// The rule for the plain value of a global index 0..2012 (index 2013 is "Control Mode").
ValueTextRule valueTextRule(const ZarvoProgram& program, int32_t index, float value);

// The text of a rule of source kKind or kCategory into text (capacity bytes).
void formatRuleText(const ZarvoProgram& program, const ValueTextRule& rule, char* text, std::size_t capacity);
