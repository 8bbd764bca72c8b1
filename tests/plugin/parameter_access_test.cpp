// Parameter addressing, conversions, the set chain, automation, properties and typed
// entry of the plug-in, driven through its own operations.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ZarvoFixture.h"
#include "parameters/Bank.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ZarvoProgram.h"

namespace {

// Rows are counted within a part. Part p adds 501 * p, so the volume of the fourth part has the
// host index 3 * 501 + 132 = 1635.
constexpr int32_t kPartVolume = 132;
constexpr int32_t kOsc1Octave = 3;   // 16..112, 9 values
constexpr int32_t kOsc1Active = 2;   // switch
// The rows of the four parts end at 2003, so this index is the same whichever part is named.
constexpr int32_t kPartSelect = 2005;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using ParameterAccess = ZarvoFixture;

// A text operation into a 64-byte buffer with a guard zone behind it.
template <typename Write>
std::string textOf(Write write, bool* stayedInBuffer = nullptr) {
    // Only the first 64 bytes belong to the text. The first byte is cleared so that an operation
    // that writes nothing yields an empty string.
    std::vector<char> buffer(64 + 64, '\x5A');
    buffer[0] = 0;
    write(buffer.data());
    bool clean = true;
    for (std::size_t i = 64; i < buffer.size(); ++i) clean = clean && buffer[i] == '\x5A';
    if (stayedInBuffer) *stayedInBuffer = clean;
    // strnlen keeps the read within 64 bytes even when the operation left no terminator.
    return std::string(buffer.data(), strnlen(buffer.data(), 64));
}

// A value is scaled over the parameter's range and then rounded to its step: a volume of 0.5 is
// 63.5 and becomes 64, and an octave of 0.5 is 16 + 48 = 64. NaN ends at the minimum.
TEST_F(ParameterAccess, NormalisedToPlainFollowsEachParameterRange) {
    const struct {
        int32_t index;
        float normalised;
        float plain;
    } cases[] = {
        {kPartVolume, 0.0f, 0.0f},   {kPartVolume, 0.5f, 64.0f},  {kPartVolume, 1.0f, 127.0f},
        {kOsc1Octave, 0.0f, 16.0f},  {kOsc1Octave, 0.5f, 64.0f},  {kOsc1Octave, 1.0f, 112.0f},
        {kOsc1Active, 0.49f, 0.0f},  {kOsc1Active, 0.5f, 1.0f},   {2006, 0.0f, 1.0f},
        // Out-of-range and NaN inputs stay inside the parameter's own range, also when
        // its minimum is above 0.
        {kOsc1Octave, -1.0f, 16.0f}, {kOsc1Octave, kNaN, 16.0f},  {kOsc1Octave, 3.0f, 112.0f},
        {kPartVolume, -0.5f, 0.0f},  {kPartVolume, 7.0f, 127.0f}, {2006, -2.0f, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zarvo->normalisedToPlain(c.index, c.normalised), c.plain) << c.index << " @ " << c.normalised;
    }
}

// The plug-in and the bank each offer these conversions. The host's 2010 parameters are compared
// exactly, since a small difference between the two paths would make values drift as they pass
// from one to the other.
TEST_F(ParameterAccess, ConversionsAgreeWithTheBankForEveryHostParameter) {
    ZarvoBank* bank = zarvo->getBank();
    for (int32_t i = 0; i < 2010; ++i) {
        for (float x : {0.0f, 0.3f, 0.5f, 0.999f, 1.0f}) {
            ASSERT_EQ(zarvo->normalisedToPlain(i, x), bank->normalisedToPlain(0, i, x)) << i << " @ " << x;
        }
        const float plain = bank->getDefault(0, i);
        ASSERT_EQ(zarvo->plainToNormalised(i, plain), bank->plainToNormalised(0, i, plain)) << i;
    }
}

TEST_F(ParameterAccess, UnboundedAndDegenerateRanges) {
    // "Program Category List" is unbounded: both forms are the same number.
    EXPECT_EQ(zarvo->normalisedToPlain(32013, 57.0f), 57.0f);
    EXPECT_EQ(zarvo->plainToNormalised(32013, 57.0f), 57.0f);
    // A range of one value ("Program Name" 0..0, "Category List" while empty) never divides by zero.
    EXPECT_EQ(zarvo->plainToNormalised(32010, 0.0f), 0.0f);
    EXPECT_EQ(zarvo->plainToNormalised(32014, 0.0f), 0.0f);
    // A step count of 1 has nothing to quantise and never divides by zero.
    ParameterHandler* internal = zarvo->getHandlerFor(0, 32032);
    // The step is a count of values, so quantising divides by the count less one, which is 0 here.
    // The value has to pass through unrounded: 0.7 stays 0.7.
    internal->setStep(32032, 1.0f);
    EXPECT_FLOAT_EQ(zarvo->normalisedToPlain(32032, 0.7f), 0.7f);
    zarvo->setParameterFromText(0, 32032, "0.25");
    EXPECT_FLOAT_EQ(zarvo->getParameterPlain(0, 32032), 0.25f);
}

// Both ids read and select the current program. Each of the 128 programs must survive being read
// as a normalised value and set again.
TEST_F(ParameterAccess, ProgramSelectionIdsRoundTrip) {
    for (int32_t id : {32011, 32012}) {
        for (int32_t program = 0; program < 128; ++program) {
            zarvo->setProgram(program);
            const float normalised = zarvo->getParameter(id);
            // Moves to another program first, so that the selection below has to do the work and
            // cannot pass because nothing changed.
            zarvo->setProgram(program == 0 ? 1 : 0);
            zarvo->setParameter(id, normalised);
            ASSERT_EQ(zarvo->getProgram(), program) << id << " read " << normalised;
        }
    }
    zarvo->setParameter(32012, 1.0f);
    EXPECT_EQ(zarvo->getProgram(), 127);
    EXPECT_EQ(zarvo->getParameter(32011), 1.0f);
    // Half of 127 is 63.5, which selects program 64. The value reads back as exactly 0.5 through
    // the other id, not as 64 / 127.
    zarvo->setParameter(32012, 0.5f);
    EXPECT_EQ(zarvo->getProgram(), 64);
    EXPECT_EQ(zarvo->getParameter(32011), 0.5f);
    // NaN selects the first program and a value above 1 the last, so no input leads outside the
    // bank.
    zarvo->setParameter(32011, kNaN);
    EXPECT_EQ(zarvo->getProgram(), 0);
    zarvo->setParameter(32011, 9.0f);
    EXPECT_EQ(zarvo->getProgram(), 127);
}

// On this path the plain value is the program number itself. The step of 128 counts the possible
// values and is not an increment.
TEST_F(ParameterAccess, EditorPathSelectsProgramsByNumber) {
    EXPECT_EQ(zarvo->getParameterMin(0, 32011), 0.0f);
    EXPECT_EQ(zarvo->getParameterMax(0, 32012), 127.0f);
    EXPECT_EQ(zarvo->getParameterStep(32011), 128.0f);
    for (int32_t program : {0, 1, 63, 64, 100, 126, 127}) {
        zarvo->setParameterPlain(0, 32012, float(program));
        EXPECT_EQ(zarvo->getProgram(), program);
        EXPECT_EQ(zarvo->getParameterPlain(0, 32011), float(program));
        EXPECT_EQ(zarvo->normalisedToPlain(32011, zarvo->getParameterNormalised(0, 32011)), float(program));
    }
    // Selecting a program from the editor therefore leaves no automation in the host.
    EXPECT_TRUE(host.callsOf(audioMasterAutomate).empty()) << "internal ids never reach the host";
}

// getGlobalIndex adds 501 for each part to a row below 501, so row 10 of part 3 is 1513. Indices
// from 501 up and negative ones are returned as they are.
TEST_F(ParameterAccess, PartRelativeAddressing) {
    EXPECT_EQ(zarvo->getGlobalIndex(3, 2005), 2005);
    EXPECT_EQ(zarvo->getGlobalIndex(3, 10), 1513);
    EXPECT_EQ(zarvo->getGlobalIndex(0, 500), 500);
    EXPECT_EQ(zarvo->getGlobalIndex(0, 501), 501);
    zarvo->setParameterPlain(0, kPartSelect, 2.0f);
    EXPECT_EQ(zarvo->getSelectedPart(), 2);
    // A part of -1 means the selected one, here 2, so row 10 becomes 2 * 501 + 10 = 1012.
    EXPECT_EQ(zarvo->getGlobalIndex(-1, 10), 1012);
    EXPECT_EQ(zarvo->getGlobalIndex(9, 10), 1012) << "a part that does not exist means the selected part";
    EXPECT_EQ(zarvo->getGlobalIndex(INT_MAX, 10), 1012);
    EXPECT_EQ(zarvo->getGlobalIndex(1, -5), -5);

    // Both arguments are read and written. The index 1635 is split into part 3 and row 132, and
    // the part passed in is overwritten.
    int32_t part = 0, index = 1635;
    EXPECT_EQ(zarvo->resolveParameter(part, index), zarvo->getCurrentProgram());
    EXPECT_EQ(part, 3);
    EXPECT_EQ(index, 132);
    // An index past the part rows still belongs to the program, but it is not split.
    part = 0, index = 2007;
    zarvo->resolveParameter(part, index);
    EXPECT_EQ(part, 0);
    EXPECT_EQ(index, 2007);
    // 2010 is the first index that the program does not hold. It is answered by the bank's global
    // handler, so it stays the same when the program changes.
    part = 0, index = 2010;
    EXPECT_EQ(zarvo->resolveParameter(part, index), &zarvo->getBank()->getGlobalHandler());
    EXPECT_EQ(zarvo->getPartMidiChannel(2), 2);
}

TEST_F(ParameterAccess, SetChainFillsThePartValues) {
    // The program keeps the plain value 64, while the engine's array holds it divided by 128, not
    // by the range of 127. Code that reads the array must scale by the same number.
    zarvo->setParameter(501 + kPartVolume, 0.5f);
    EXPECT_EQ(zarvo->getPartValueArray(1)[kPartVolume], 64.0f / 128.0f);
    EXPECT_EQ(zarvo->getCurrentProgram()->getValue(501 + kPartVolume), 64.0f);
    // The input rows keep their value in the program but reach the engine as 0.
    zarvo->setParameter(82, 1.0f);
    EXPECT_EQ(zarvo->getParameterPlain(0, 82), 3.0f);
    EXPECT_EQ(zarvo->getPartValueArray(0)[82], 0.0f);
    // There are four parts, 0 to 3, and a null pointer is returned for others, so callers have to
    // check it.
    EXPECT_EQ(zarvo->getPartValueArray(4), nullptr);
    EXPECT_EQ(zarvo->getPartValueArray(-1), nullptr);
}

TEST_F(ParameterAccess, EditorSettersAutomateOnlyWhatTheHostKnows) {
    // The host is told the global index, 1134 here, and the value after rounding. A quarter of 127
    // is 31.75, which is held as 32, so the announced value is about 0.252 and not 0.25.
    zarvo->setParameterNormalised(2, kPartVolume, 0.25f);
    auto automated = host.callsOf(audioMasterAutomate);
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0].index, 2 * 501 + kPartVolume);
    EXPECT_EQ(automated[0].opt, zarvo->getParameter(2 * 501 + kPartVolume)) << "the value held, at the volume's step";

    // Globals and preferences are set but never announced: the host knows 0..2009 only. The
    // preferences go back as they were: they are the user's, and outlive this instance.
    const float controlMode = zarvo->getParameterPlain(0, 2013), preference = zarvo->getParameterPlain(0, 32000);
    zarvo->setParameterNormalised(0, 2010, 0.25f);
    zarvo->setParameterPlain(0, 2013, 2.0f);
    zarvo->setParameterPlain(0, 32000, 3.0f);
    // Still the single call from the volume above, so none of the three settings added one.
    EXPECT_EQ(host.callsOf(audioMasterAutomate).size(), 1u);
    EXPECT_EQ(zarvo->getParameterPlain(0, 2010), 32.0f);
    EXPECT_EQ(zarvo->getParameterPlain(0, 2013), 2.0f);
    EXPECT_EQ(zarvo->getParameterPlain(0, 32000), 3.0f);

    // Never automated from applyParameterPlain, whatever the index.
    zarvo->applyParameterPlain(0, kPartVolume, 100.0f);
    EXPECT_EQ(host.callsOf(audioMasterAutomate).size(), 1u);
    EXPECT_EQ(zarvo->getParameterPlain(0, kPartVolume), 100.0f);

    // An edit gesture follows the same limit: for an index the host does not know it returns false
    // and makes no host call.
    EXPECT_TRUE(zarvo->beginEdit(kPartVolume));
    EXPECT_TRUE(zarvo->endEdit(kPartVolume));
    EXPECT_FALSE(zarvo->beginEdit(32000));
    EXPECT_FALSE(zarvo->endEdit(2013));
    EXPECT_EQ(host.callsOf(audioMasterBeginEdit).size(), 1u);
    EXPECT_EQ(host.callsOf(audioMasterEndEdit).size(), 1u);
    // The checks since these values were changed are EXPECTs, which do not leave the test, so the
    // restore is reached even when one of them fails.
    zarvo->setParameterPlain(0, 2013, controlMode);
    zarvo->setParameterPlain(0, 32000, preference);
}

TEST_F(ParameterAccess, RangesStepsDefaultsAndControllers) {
    // The forms without At take a part and a row, or a row alone, while those ending in At take a
    // global index such as 1503 + 3.
    EXPECT_EQ(zarvo->getParameterMin(3, kOsc1Octave), 16.0f);
    EXPECT_EQ(zarvo->getParameterMaxAt(1503 + kOsc1Octave), 112.0f);
    EXPECT_EQ(zarvo->getParameterMinAt(1503 + kOsc1Octave), 16.0f);
    // Nine values from 16 to 112 lie 12 apart.
    EXPECT_EQ(zarvo->getParameterStep(kOsc1Octave), 9.0f);
    EXPECT_EQ(zarvo->getParameterDefault(1, kPartVolume), 110.0f);
    EXPECT_FLOAT_EQ(zarvo->getParameterDefaultNormalised(kPartVolume), 110.0f / 127.0f);
    // The controller belongs to the row, so a global index is reduced to it first: 1635 is the
    // volume of part 3 and answers 7. A row without a controller is shown as a dash.
    EXPECT_EQ(zarvo->getParameterController(1635), 7);
    EXPECT_EQ(zarvo->getParameterController(1503 + kOsc1Octave), 27);
    EXPECT_EQ(textOf([&](char* t) { zarvo->getParameterControllerText(1635, t); }), "7");
    EXPECT_EQ(textOf([&](char* t) { zarvo->getParameterControllerText(2006, t); }), "-");

    zarvo->setParameterPlain(0, kPartVolume, 12.0f);
    zarvo->resetParameterToDefault(0, kPartVolume);
    EXPECT_EQ(zarvo->getParameterPlain(0, kPartVolume), 110.0f);

    zarvo->setParameterPlain(0, 2010, 0.0f);
    // Resending also puts the globals back to their defaults, so the 0 set just before is lost and
    // 64 returns.
    zarvo->resendGlobalParameters();
    EXPECT_EQ(zarvo->getParameterPlain(0, 2010), 64.0f);
    EXPECT_EQ(zarvo->getNumGlobalParameters(), 3);
}

// Reads of an unknown index give fixed answers, a range of 0 to 1, step 0 and default 1, so
// callers need no check of their own. Writes are dropped without a word to the host.
TEST_F(ParameterAccess, IndicesNobodyHoldsChangeNothing) {
    const float before = zarvo->getParameterPlain(0, 5000);
    zarvo->setParameter(5000, 0.3f);
    zarvo->setParameterNormalised(0, -7, 0.3f);
    EXPECT_EQ(zarvo->getParameterPlain(0, 5000), before);
    EXPECT_EQ(zarvo->getParameterMin(0, 5000), 0.0f);
    EXPECT_EQ(zarvo->getParameterMax(0, 5000), 1.0f);
    EXPECT_EQ(zarvo->getParameterStep(5000), 0.0f);
    EXPECT_EQ(zarvo->getParameterDefaultAt(5000), 1.0f);
    EXPECT_EQ(textOf([&](char* t) { zarvo->getParameterName(5000, t); }), "");
    EXPECT_TRUE(host.callsOf(audioMasterAutomate).empty());

    // Null texts are refused everywhere.
    zarvo->getParameterName(kPartVolume, nullptr);
    // These calls have no result to compare; the check is that they return.
    zarvo->getParameterDisplay(kPartVolume, nullptr);
    zarvo->getParameterDisplayText(kPartVolume, 1.0f, nullptr);
    zarvo->getParameterControllerText(kPartVolume, nullptr);
    zarvo->setParameterText(0, 32010, 0.0f, nullptr);
    zarvo->setParameterFromText(0, kPartVolume, nullptr);
    zarvo->getProgramName(nullptr);
    zarvo->setProgramName(nullptr);
    EXPECT_FALSE(zarvo->getParameterProperties(kPartVolume, nullptr));
    EXPECT_FALSE(zarvo->getOutputProperties(0, nullptr));
    EXPECT_EQ(zarvo->canDo(nullptr), 0);
}

TEST_F(ParameterAccess, TextsAreCutToTheirBuffers) {
    bool clean = false;
    const std::string longName(100, 'n');
    // The name is kept at its full 100 characters by the handler and cut only when it is copied
    // out: 63 characters and the terminator fill the 64 bytes.
    zarvo->getHandlerFor(0, 32033)->setParameterName(32033, longName);
    EXPECT_EQ(textOf([&](char* t) { zarvo->getParameterName(32033, t); }, &clean), std::string(63, 'n'));
    EXPECT_TRUE(clean);

    zarvo->getProgram(3)->setName(std::string(40, 'p'));
    // Program names have a tighter limit of 23 characters and the terminator, also when they are
    // shown as the text of a parameter.
    EXPECT_EQ(textOf([&](char* t) { zarvo->getParameterDisplayText(32012, 3.0f, t); }, &clean), std::string(23, 'p'));
    EXPECT_TRUE(clean);
    zarvo->setProgram(3);
    EXPECT_EQ(textOf([&](char* t) { zarvo->getProgramName(t); }, &clean), std::string(23, 'p'));
    EXPECT_EQ(textOf([&](char* t) { zarvo->getParameterDisplayText(32010, 0.0f, t); }), std::string(23, 'p'));

    // Huge values format within the buffer too.
    for (int32_t index : {kPartVolume, 2010, 32000, 32011, 32013, 32049, 5000}) {
        // Written out in full, 1e30 has 31 digits before the decimal point. The texts themselves
        // are not compared, only the guard zone behind the buffer.
        for (float value : {1e30f, -1e30f, kNaN}) {
            textOf([&](char* t) { zarvo->getParameterDisplayText(index, value, t); }, &clean);
            EXPECT_TRUE(clean) << index << " " << value;
        }
    }
}

TEST_F(ParameterAccess, InternalValueTexts) {
    const auto display = [&](int32_t index, float value) {
        return textOf([&](char* t) { zarvo->getParameterDisplayText(index, value, t); });
    };
    // The text counts from 1 and is padded to three digits, so the plain value 1 reads as 002.
    EXPECT_EQ(display(32000, 1.0f), "002");
    EXPECT_EQ(display(32001, 5.0f), "");
    EXPECT_EQ(display(32015, 0.0f), "1.8.0");
    zarvo->setProgram(6);
    // The number comes from the current program, counted from 1, and the value passed in is not
    // used.
    EXPECT_EQ(display(32011, 0.0f), "7");
    zarvo->getProgram(8)->setName("Eighth");
    // The value is rounded to the nearest program, so 7.6 names program 8. A number beyond the
    // bank gives an empty text.
    EXPECT_EQ(display(32012, 7.6f), "Eighth");
    EXPECT_EQ(display(32012, 500.0f), "");
    EXPECT_EQ(display(32013, 8.0f), "Init");
    EXPECT_EQ(display(-1, 1.0f), "") << "a negative index writes nothing";
    EXPECT_EQ(display(kPartVolume, 64.0f), "064");
    EXPECT_EQ(display(497, 0.0f), "Init");
    EXPECT_EQ(display(481, 73.0f), "") << "character rows show no text";
}

TEST_F(ParameterAccess, ProgramNamesFromTextFields) {
    // Renaming rounds the same way as the display, so the text lands on the program whose name was
    // shown. Numbers outside the bank are ignored.
    zarvo->setParameterText(0, 32012, 7.6f, "Renamed");
    EXPECT_EQ(zarvo->getProgram(8)->getName(), "Renamed");
    zarvo->setParameterText(0, 32012, 900.0f, "Nowhere");
    zarvo->setParameterText(0, 32012, -3.0f, "Nowhere");
    // This id means the current program, whatever the value.
    zarvo->setParameterText(0, 32010, 0.0f, "Current");
    EXPECT_EQ(zarvo->getCurrentProgram()->getName(), "Current");
}

TEST_F(ParameterAccess, TypedEntry) {
    // The octave texts fall as the values rise, from 128' at 16 over 64' at 28 to 1/2' at 112.
    // Typing 70 therefore lies between the first two and gives 28. Results beyond a range are
    // limited to it, and nan ends at the minimum.
    const struct {
        int32_t index;
        const char* text;
        float plain;
    } cases[] = {
        {kPartVolume, "064", 64.0f},  // the value text itself
        {kPartVolume, "64", 64.0f},   // found between two value texts
        {kPartVolume, "63.5", 64.0f},
        {kPartVolume, "500", 127.0f},
        {kPartVolume, "-5", 0.0f},
        {kPartVolume, "loud", 0.0f},  // no number: read as 0, then limited
        {kOsc1Octave, "64'", 28.0f},  // an octave's value text
        {kOsc1Octave, "1/2'", 112.0f},
        {kOsc1Octave, "70", 28.0f},   // between 128' and 64': falling texts take the lower one
        {kOsc1Octave, "abc", 16.0f},
        {kOsc1Octave, "nan", 16.0f},
        {kOsc1Octave, "1e300", 112.0f},
        {kOsc1Active, "on", 1.0f},
        {kOsc1Active, "OFF", 0.0f},
        {2006, "200", 200.0f},
    };
    for (const auto& c : cases) {
        zarvo->setParameterFromText(0, c.index, c.text);
        EXPECT_EQ(zarvo->getParameterPlain(0, c.index), c.plain) << c.index << " \"" << c.text << "\"";
    }
    zarvo->setParameterPlain(0, kPartVolume, 50.0f);
    // An empty text is no entry at all. It must not be read as 0 in the way that text without a
    // number is.
    zarvo->setParameterFromText(0, kPartVolume, "");
    EXPECT_EQ(zarvo->getParameterPlain(0, kPartVolume), 50.0f);

    // Typed entry is an edit: host parameters are automated.
    host.clear();
    zarvo->setParameterFromText(1, kPartVolume, "99");
    ASSERT_EQ(host.callsOf(audioMasterAutomate).size(), 1u);
    EXPECT_EQ(host.callsOf(audioMasterAutomate)[0].index, 501 + kPartVolume);
}

TEST_F(ParameterAccess, TypedRandomValues) {
    // Upper and lower case do not matter, and text after the keyword is ignored.
    for (const char* text : {"rand", "RND", "Random", "rNd please"}) {
        zarvo->setParameterPlain(0, 2006, 1.0f);
        bool changed = false;
        // A draw may happen to give the starting value 1, so up to eight attempts are made before
        // the value counts as unchanged. Each draw still has to lie within 1 to 256.
        for (int attempt = 0; attempt < 8 && !changed; ++attempt) {
            zarvo->setParameterFromText(0, 2006, text);
            const float plain = zarvo->getParameterPlain(0, 2006);
            ASSERT_TRUE(plain >= 1.0f && plain <= 256.0f) << text;
            changed = plain != 1.0f;
        }
        EXPECT_TRUE(changed) << text;
    }
}

TEST_F(ParameterAccess, TypedCategory) {
    // The category belongs to the whole program, although a part is named here. It is padded with
    // a space to four characters, so the buffer below needs five bytes.
    zarvo->setParameterFromText(2, 497, "Pad");
    char category[5] = {};
    ASSERT_EQ(zarvo->getProgramCategory(zarvo->getProgram(), category), 1);
    EXPECT_STREQ(category, "Pad ");
    // The list holds the categories found in the bank, each once, and grows when a new one is
    // typed.
    EXPECT_EQ(zarvo->getCategoryList(), (std::vector<std::string>{"Init", "Pad "}));
    EXPECT_EQ(zarvo->getCurrentProgram()->getUserData(), 5) << "sorts with the table's \"Pad \"";
    // The plain value of 32014 is a position in that list, so its maximum moves with the number of
    // entries: two entries give 0 to 1.
    EXPECT_EQ(zarvo->getParameterPlain(0, 32014), 1.0f) << "the category choice follows";
    EXPECT_EQ(zarvo->getParameterMax(0, 32014), 1.0f);
    EXPECT_EQ(textOf([&](char* t) { zarvo->getParameterDisplayText(32014, 1.0f, t); }), "Pad ");

    // Choosing an entry of the list assigns it to the current program.
    zarvo->setProgram(4);
    // The same parameter also writes: position 1 is "Pad ", which becomes the category of program
    // 4 together with its sort key.
    zarvo->setParameterPlain(0, 32014, 1.0f);
    ASSERT_EQ(zarvo->getProgramCategory(4, category), 1);
    EXPECT_STREQ(category, "Pad ");
    EXPECT_EQ(zarvo->getProgram(4)->getUserData(), 5);
    EXPECT_FALSE(std::isnan(zarvo->getParameter(32014)));
}

TEST_F(ParameterAccess, CategoryKeys) {
    // A name in the table gets its position there as the key, so the known categories sort first
    // and in table order. Short names are padded with spaces before the comparison.
    EXPECT_EQ(Zarvo::categoryKey("Lead"), 0);
    EXPECT_EQ(Zarvo::categoryKey("FX  "), 12);
    EXPECT_EQ(Zarvo::categoryKey("FX"), 12);
    // The table is compared with case, so this is not "Lead". Other names get a key made of their
    // four character codes, the first in the highest byte, here 0x6C656164.
    EXPECT_EQ(Zarvo::categoryKey("lead"), ('l' << 24) | ('e' << 16) | ('a' << 8) | 'd');
    // Case is ignored for names outside the table, so both spellings sort together.
    EXPECT_EQ(Zarvo::categoryKey("ZOOM"), Zarvo::categoryKey("zoom"));
    EXPECT_EQ(Zarvo::categoryKey(nullptr), (' ' << 24) | (' ' << 16) | (' ' << 8) | ' ');
    // Bytes above 0x7F must not turn the key negative, or such a name would sort before the table.
    EXPECT_GT(Zarvo::categoryKey("\xff\xff\xff\xff"), 12) << "keys compare unsigned";
}

TEST_F(ParameterAccess, HostPropertiesOfPartLevelAndGlobalRows) {
    for (int32_t index = 2004; index <= 2009; ++index) {
        VstParameterProperties p{};
        ASSERT_TRUE(zarvo->getParameterProperties(index, &p));
        // Only rows with a label are put into a category, and those rows are listed under the
        // first part.
        if (p.label[0]) {
            EXPECT_EQ(p.category, 1) << index;
            EXPECT_STREQ(p.categoryLabel, "Part 1");
        }
    }
    VstParameterProperties unnamed{};
    // A marker value that shows whether the call wrote to the field.
    unnamed.category = 77;
    ASSERT_TRUE(zarvo->getParameterProperties(0, &unnamed));
    EXPECT_EQ(unnamed.category, 77) << "an unnamed parameter gets no category";
    EXPECT_EQ(unnamed.label[0], 0);
    EXPECT_FLOAT_EQ(unnamed.stepFloat, 1.0f / 127.0f);

    VstParameterProperties voices{};
    ASSERT_TRUE(zarvo->getParameterProperties(2006, &voices));
    // 256 possible voice counts are 255 steps apart, so one step is 1 / 255 of the normalised
    // range.
    EXPECT_FLOAT_EQ(voices.smallStepFloat, 1.0f / 255.0f);
}

}  // namespace
