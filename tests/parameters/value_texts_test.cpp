// Value texts by display kind, the value-name list, the display converters, and the rules
// that make a program's value texts depend on its other values.
#include "parameters/DisplayConverter.h"
#include "parameters/ParameterTables.h"
#include "parameters/ProgramValueTexts.h"
#include "parameters/ValueTexts.h"
#include "parameters/ZarvoProgram.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Returns the text as a string of its own, so that cases compare by content. The string is built
// up to the terminating zero, which formatValueText has to write.
std::string text(int32_t kind, int32_t v) {
    char buffer[64];
    formatValueText(buffer, sizeof buffer, kind, v);
    return buffer;
}

TEST(ValueNames, ListHoldsEveryGroupAtItsPosition) {
    // The positions index one flat list in which names repeat, such as "S&H" at 33 and 44, so a
    // name does not identify a position. An entry added or dropped in the middle would shift the
    // groups behind it and show up here.
    const struct {
        int position;
        const char* name;
    } cases[] = {{0, "Load Bank"},  {7, "File Menu"},  {8, "off"},          {9, "on"},        {12, "Pulse"},
                 {23, "24dB LP"},   {33, "S&H"},       {44, "S&H"},         {58, "All"},      {75, "15"},
                 {83, "random"},    {117, "Volume"},   {131, "Pressure"},   {132, "Pitch"},   {163, "LFO1 Speed"},
                 {189, "O2SubVol"}, {200, "left + right"}, {240, "U. De-Oct"}, {241, "Constant"},
                 {280, "U. De-Oct"}, {288, "Min"},     {300, "Env4"},       {311, "Step"},    {316, "Loop All"},
                 {320, "Single"},   {322, "Negative"}};
    for (const auto& c : cases) EXPECT_STREQ(valueName(c.position), c.name) << c.position;
    // 322 is the last position. Callers get a null pointer on both sides of the list, not an empty
    // string.
    EXPECT_EQ(valueName(323), nullptr);
    EXPECT_EQ(valueName(-1), nullptr);
}

TEST(FormatValueText, EveryKind) {
    // Small kinds are a start position in the name list: kind 12 with value 1 reads position 13,
    // "Saw". The kinds from 4097 up have formats of their own. Some centre on 64, so 4109 with 66
    // gives "right 02"; 4115 counts octaves from -2, so 60 / 12 - 2 gives "C3 ". A value past a
    // kind's names, like 9 for 4098, and the unknown kind 4999 both come out as three digits.
    const struct {
        int32_t kind;
        int32_t v;
        const char* expected;
    } cases[] = {
        {-1, 5, ""},
        {12, 1, "Saw"},                // value names from the kind's position
        {321, 1, "Negative"},
        {322, 1, ""},                  // past the list
        {4097, 5, "Reverb"},
        {4098, 0, "Chorus"},
        {4098, 9, "009"},
        {4100, 64, "+00"},
        {4100, 0, "-64"},
        {4110, 70, "+06"},
        {4101, 16, "128'"},
        {4101, 28, "64'"},
        {4101, 64, "8'"},
        {4101, 100, "1'"},
        {4101, 112, "1/2'"},
        {4102, 0, "001"},
        {4103, 7, "007"},
        {4104, 0, "off"},
        {4104, 1, "User"},
        {4104, 5, "4"},
        {4105, 31, "1 bar"},
        {4106, 127, "legato"},
        {4106, 13, "1/4"},
        {4107, 64, "+000%"},
        {4107, 127, "+196%"},
        {4107, 0, "-200%"},
        {4108, 0, "F1 64"},
        {4108, 64, "mid"},
        {4108, 127, "F2 63"},
        {4109, 60, "left 04"},
        {4109, 64, "center"},
        {4109, 66, "right 02"},
        {4111, 0, "omni"},
        {4111, 3, "03"},
        {4112, 0, "global"},
        {4112, 1, "omni"},
        {4112, 5, "04"},
        {4113, 0, "off"},
        {4113, 12, "12"},
        {4114, 26, "026 (1A)"},
        {4115, 60, "C3 "},
        {4115, 61, "C#3"},
        {4115, 0, "C-2 "},
        {4116, 0, "off"},
        {4116, 9, "009"},
        {4117, 96, "1 bar"},             // the tempo-sync text of 127 - v
        {4118, 64, "440"},
        {4119, 0, "off"},
        {4119, 1, "Dual"},
        {4119, 3, "4"},
        {4120, 0, "off"},
        {4120, 127, "on"},
        {4121, 50, "050%"},
        {4122, 64, "+00%"},
        {4123, 3, "003"},
        {4124, 105, "1 bar 1/2"},
        {4125, 0, "free"},
        {4125, 64, "180\xC2\xB0"},
        {4126, 3, "n.a."},
        {4127, 26, "026 (1A)"},
        {4127, 121, "global"},
        {4128, 64, "Ctr"},
        {4128, 70, "R06"},
        {4128, 60, "L04"},
        {4129, 0, "2"},
        {4129, 1, "4"},
        {4129, 2, "6"},
        {4130, 0, "Auto"},
        {4130, 1, "Circular"},
        {4130, 2, "Linear"},
        {4099, 64, "064"},
        {4099, -128, "127"},
        {4999, 5, "005"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.kind, c.v), c.expected) << c.kind << " " << c.v;
}

TEST(FormatValueText, CutsToTheBuffer) {
    // Four bytes hold three characters and the terminator, so "right 02" is cut to "rig". The
    // buffer starts full of x, so the terminating zero has to come from the function.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    formatValueText(buffer, sizeof buffer, 4109, 66);
    EXPECT_STREQ(buffer, "rig");
    formatValueText(buffer, 0, 4109, 66);  // nothing written, no crash
}

TEST(DisplayConverters, IntegerAndList) {
    DisplayConverterInt integer("Int");
    EXPECT_EQ(integer.valueToText(2.4f), "2");
    // The offset is added before rounding, 2.6 + 10 = 12.6 giving "13", and taken off again when
    // text is read, 15 - 10 = 5. Text without a number returns the first argument unchanged.
    integer.setOffset(10.0f);
    EXPECT_EQ(integer.valueToText(2.6f), "13");
    EXPECT_FLOAT_EQ(integer.textToValue(0.0f, "15"), 5.0f);
    EXPECT_FLOAT_EQ(integer.textToValue(7.0f, "none"), 7.0f);
    EXPECT_EQ(integer.getMaxValue(), 1e20f);

    DisplayConverterList list("Shapes");
    list.setEntry(0, "Pulse", -1);
    list.setEntry(1, "Saw", -1);
    list.setEntry(2, "Sine", 7);
    // The value is rounded to the nearest position: 3.4 becomes 3, one past the last entry, and
    // 1.6 becomes 2.
    EXPECT_EQ(list.valueToText(3.4f), "") << "past the list";
    EXPECT_EQ(list.valueToText(1.6f), "Sine");
    // Must not be cut to position 0, which would read "Pulse".
    EXPECT_EQ(list.valueToText(-0.7f), "");
    EXPECT_EQ(list.entry(0).value, 0) << "-1 stands for the position";
    EXPECT_EQ(list.entry(2).value, 7);
    // With entries at 0, 1 and 2 the maximum is 3, one above the last position.
    EXPECT_FLOAT_EQ(list.getMaxValue(), 3.0f);
    // Names are matched without regard to case, and the result is the entry's position.
    EXPECT_FLOAT_EQ(list.textToValue(0.0f, "SAW"), 1.0f);

    list.setEntry(5, "Far", -1);  // the list grows with empty entries between
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(list.valueToText(4.0f), "");
    // Growing the list to reach this position would take over a million million entries, so the
    // size has to stay at 6 after both of these calls.
    list.setEntry(int64_t(1) << 40, "Huge", -1);  // a wild position is ignored
    list.setEntry(-3, "Negative", -1);
    EXPECT_EQ(list.size(), 6u);
    list.clear();
    EXPECT_EQ(list.size(), 0u);
}

// Each test gets a program of its own, so values set in one do not reach the next. The shown
// helper runs both stages: valueTextRule chooses a source from the program's other values, then
// formatRuleText writes the text. The value to show is passed in and not stored in the program.
class ProgramValueTexts : public ::testing::Test {
protected:
    std::string shown(int32_t index, float value) {
        const ValueTextRule rule = valueTextRule(*program, index, value);
        char buffer[64] = {};
        formatRuleText(*program, rule, buffer, sizeof buffer);
        return buffer;
    }
    std::unique_ptr<ZarvoProgram> program{createZarvoProgram()};
};

TEST_F(ProgramValueTexts, TextsDependOnOtherValues) {
    // An oscillator shape beyond the classic waves names a wavetable.
    EXPECT_EQ(shown(PartRow::Osc1Shape, 3.0f), "Sine");
    ValueTextRule rule = valueTextRule(*program, PartRow::Osc1Shape, 4.0f);
    // Shape 4 is the first wavetable, so the rule carries 0, counted from the start of the
    // wavetables. Source and value are checked here instead of the wavetable's name.
    EXPECT_EQ(rule.source, ValueTextRule::kWavetable);
    EXPECT_EQ(rule.value, 0);

    // "LFO1 Speed" follows its clock.
    program->setValue(180, 0.0f);
    // Index 180 is the clock and 177 the speed. The same speed value 0 reads as a number or as a
    // length depending on what the program holds at 180.
    EXPECT_EQ(shown(177, 0.0f), "000");
    program->setValue(180, 1.0f);
    EXPECT_EQ(shown(177, 0.0f), "1280 bars");

    // Slot 2 holds a delay: its "Delay" shows the 768-tick length while its clock is on.
    const int32_t part = 1;
    // The slot's values are addressed from its type: the clock is 9 further on and the delay time
    // 5. Part 1 is the second part, so this also checks that the rules look inside the right part.
    const int32_t base = part * kPartParameterCount + PartRow::FX2Type;
    program->setValue(base, 4.0f);
    program->setValue(base + 9, 1.0f);
    EXPECT_EQ(shown(base + 5, 105.0f), "1 bar 1/2");
    program->setValue(base + 9, 0.0f);
    EXPECT_EQ(shown(base + 5, 105.0f), "105");

    // A chorus's polarity: 1 and anything above read "Negative".
    program->setValue(PartRow::FX1Type, 0.0f);
    EXPECT_EQ(shown(PartRow::FX1Type + 10, 1.0f), "Negative");
    EXPECT_EQ(shown(PartRow::FX1Type + 10, 90.0f), "Negative");
    EXPECT_EQ(shown(PartRow::FX1Type + 10, 0.0f), "Positive");

    EXPECT_EQ(valueTextRule(*program, 446, 10.0f).source, ValueTextRule::kEqualiser);
    program->setProperty("Category", "Pad");
    // The value passed in is 0 and plays no role: the text comes from the category, padded with a
    // blank to four characters.
    EXPECT_EQ(shown(PartRow::Category + 2 * kPartParameterCount, 0.0f), "Pad ") << "every part shows part 1's category";
    // The stored number counts from 0 and the text from 1, so 2 reads "003".
    EXPECT_EQ(shown(kPartLevelIndexBase + 1, 2.0f), "003");
    EXPECT_EQ(shown(kGlobalIndexBase, 64.0f), "440");
    EXPECT_EQ(shown(kControlModeIndex, 1.0f), "Circular");
}

}  // namespace
