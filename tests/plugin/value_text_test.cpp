// What the host and the editor read of parameter values: texts by kind, texts that depend on
// other values, effect slot parameters named by their effect, and the menu parameters.
#include "ZarvoFixture.h"

#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

#include <string>

namespace {

// Checks the names and texts the plug-in gives for parameter values, and that typed texts are read
// back. display asks for the text of a plain value handed in, without storing it, and so reaches
// the menus and Master Tune as well. hostDisplay goes through the dispatcher and shows the stored
// value, so setPlain has to come first. Where a text or name depends on another row, such as an
// effect type or a clock switch, that row is set beforehand too.
class ValueTexts : public ZarvoFixture {
protected:
    std::string display(int32_t index, float plain) {
        // The zeroed buffer makes a call that writes nothing read as an empty text.
        char text[80] = {};
        zarvo->getParameterDisplayText(index, plain, text);
        return text;
    }
    std::string hostDisplay(int32_t index) {
        char text[80] = {};
        zarvo->dispatcher(effGetParamDisplay, index, 0, text, 0.0f);
        return text;
    }
    std::string hostName(int32_t index) {
        char text[80] = {};
        zarvo->dispatcher(effGetParamName, index, 0, text, 0.0f);
        return text;
    }
    // setParameter takes normalised values, so the plain one is converted by the range of its own
    // index first.
    void setPlain(int32_t index, float plain) { zarvo->setParameter(index, zarvo->plainToNormalised(index, plain)); }
};

TEST_F(ValueTexts, HostTextsByKind) {
    const struct {
        int32_t index;
        float plain;
        const char* text;
    } cases[] = {
        {2, 1.0f, "on"},                      // switch
        {10, 1.0f, "Saw"},                    // oscillator shape
        {3, 64.0f, "8'"},                     // octave in feet
        {4, 76.0f, "+12"},                    // semitone
        {63, 1.0f, "mono"},
        {85, 8.0f, "Comb+"},
        {501 + 107, 2.0f, "24dB BP"},         // part 2's filter 2
        {132, 64.0f, "064"},
        {kPartLevelIndexBase, 1.0f, "on"},    // "Part": all-parts MIDI
        {kPartLevelIndexBase + 1, 1.0f, "002"},
    };
    for (const auto& c : cases) {
        setPlain(c.index, c.plain);
        EXPECT_EQ(hostDisplay(c.index), c.text) << c.index;
    }
    // Parts count from 0 in the value and from 1 in the text.
    EXPECT_EQ(display(InternalId::SelectedPart, 1.0f), "002");
    EXPECT_EQ(display(kGlobalIndexBase, 64.0f), "440") << "Master Tune, which hosts do not see";
    EXPECT_EQ(display(kControlModeIndex, 2.0f), "Linear");
}

TEST_F(ValueTexts, TextsThatDependOnOtherValues) {
    EXPECT_EQ(display(10, 3.0f), "Sine");
    EXPECT_EQ(display(10, 4.0f), "Alt 1") << "the engine's first wavetable";
    EXPECT_EQ(display(27, 71.0f), "Upper Waves");

    // The same plain 0 of row 177 reads as a bare number or as a length in bars, depending on row
    // 180.
    setPlain(180, 0.0f);
    EXPECT_EQ(display(177, 0.0f), "000");
    setPlain(180, 1.0f);  // LFO 1 follows the clock
    EXPECT_EQ(display(177, 0.0f), "1280 bars");

    // The slot lies in the third part, so its type and the switch at + 9 must be looked up in that
    // part's rows. With the switch on, 105 reads as a note length; with it off, as the bare
    // number.
    const int32_t slot2 = 2 * kPartParameterCount + PartRow::FX2Type;
    setPlain(slot2, 4.0f);
    setPlain(slot2 + 9, 1.0f);
    EXPECT_EQ(display(slot2 + 5, 105.0f), "1 bar 1/2");
    setPlain(slot2 + 9, 0.0f);
    EXPECT_EQ(display(slot2 + 5, 105.0f), "105");

    setPlain(PartRow::FX1Type, 0.0f);
    EXPECT_EQ(display(PartRow::FX1Type + 10, 1.0f), "Negative");
    EXPECT_EQ(display(PartRow::FX1Type + 10, 77.0f), "Negative");
    EXPECT_EQ(display(PartRow::FX1Type + 11, 1.0f), "4") << "chorus stages";

    // The three letters are stored as four characters with a blank at the end, and the first
    // category row shows the whole text.
    zarvo->setProgramCategory(zarvo->getProgram(), "Pad");
    EXPECT_EQ(hostDisplay(PartRow::Category), "Pad ");
    EXPECT_EQ(hostDisplay(PartRow::Category + 1), "") << "the other category characters show nothing";
    // Equaliser texts come from the engine's bands: the low band spans 10 Hz to 1 kHz.
    EXPECT_EQ(display(446, 0.0f), "10.00 Hz");
    EXPECT_EQ(display(446, 127.0f), "1000.00 Hz");
    // 64 / 128 is 0.5, the middle at 0 dB, but 127 / 128 is only 0.992, so without the top byte
    // read as 1.0 the full 20 dB would be out of reach.
    EXPECT_EQ(display(448, 127.0f), "20.00 dB") << "the top byte reads as 1.0";
    EXPECT_EQ(display(448, 64.0f), " 0.00 dB");
}

TEST_F(ValueTexts, EffectSlotParametersAreNamedByTheirEffect) {
    setPlain(PartRow::FX1Type, 0.0f);  // chorus
    EXPECT_EQ(hostName(145), "Speed");
    EXPECT_EQ(hostName(146), "Depth");
    setPlain(PartRow::FX1Type, 3.0f);  // overdrive
    // A row the chosen effect does not use gets an empty name, not the one left from the chorus.
    EXPECT_EQ(hostName(145), "");
    EXPECT_EQ(hostName(146), "Drive");
    setPlain(kPartParameterCount + PartRow::FX2Type, 5.0f);  // part 2, slot 2: reverb
    EXPECT_EQ(hostName(kPartParameterCount + 162), "Size");
    EXPECT_EQ(hostName(kPartParameterCount + 164), "Decay");
    EXPECT_EQ(hostName(143), "FX1 Type") << "type and mix keep their own names";

    VstParameterProperties properties{};
    ASSERT_TRUE(zarvo->getParameterProperties(kPartParameterCount + 162, &properties));
    EXPECT_STREQ(properties.label, "Size");
    EXPECT_STREQ(properties.categoryLabel, "Part 2");
}

TEST_F(ValueTexts, MenuParametersRangeOverTheirRowsAndShowThem) {
    const struct {
        int32_t id;
        float max;
        const char* first;
    } menus[] = {{32004, 7.0f, "Load Bank..."},
                 {32005, 13.0f, "Copy Program"},
                 {32006, 1.0f, "Load Bank..."},
                 {32007, 1.0f, "Load Program..."},
                 {32008, 24.0f, "Load Bank..."}};
    for (const auto& m : menus) {
        EXPECT_EQ(zarvo->getParameterMin(0, m.id), 0.0f) << m.id;
        // The maximum is the number of the last row, so 7 means eight rows; separator rows count
        // too.
        EXPECT_EQ(zarvo->getParameterMax(0, m.id), m.max) << m.id;
        EXPECT_EQ(display(m.id, 0.0f), m.first) << m.id;
    }
    EXPECT_EQ(display(32008, 10.0f), "Randomize Program");
    // The fraction is cut off, not rounded: 7.9 is still row 7.
    EXPECT_EQ(display(32004, 7.9f), "Save All Programs up to this Program...");
    EXPECT_EQ(display(32004, 2.0f), "----");
    EXPECT_EQ(display(32004, 8.0f), "") << "past the last row";
    EXPECT_EQ(display(32017, 0.0f), "Zarvo 1.8.0 by Vardeko");
}

TEST_F(ValueTexts, TypedValueTextsComeBack) {
    // Every parameter takes the text it shows; "random" is an arpeggiator step here, not a
    // request for a random value.
    setPlain(348, 7.0f);
    EXPECT_EQ(hostDisplay(348), "random");
    setPlain(348, 0.0f);
    char typed[] = "random";
    EXPECT_EQ(zarvo->dispatcher(effString2Parameter, 348, 0, typed, 0.0f), 1);
    EXPECT_EQ(hostDisplay(348), "random");
    char ask[] = "";
    // A null text only asks whether typing is possible and leaves the stored value alone.
    EXPECT_EQ(zarvo->dispatcher(effString2Parameter, 348, 0, nullptr, 0.0f), 1) << "typed entry is offered";
    EXPECT_EQ(zarvo->dispatcher(effString2Parameter, 348, 0, ask, 0.0f), 1);
    EXPECT_EQ(hostDisplay(348), "random") << "an empty text changes nothing";
    // Names match whatever their case. The typed texts are char arrays because the dispatcher
    // takes a void pointer, to which a string literal does not convert.
    char saw[] = "SAW";
    zarvo->dispatcher(effString2Parameter, 10, 0, saw, 0.0f);
    EXPECT_EQ(hostDisplay(10), "Saw");
}

}  // namespace
