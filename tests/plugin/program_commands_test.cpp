// The program commands of the menus and the program list: sorting, enabling rules, init,
// recall, and the part commands.
#include "ZarvoFixture.h"

#include "framework/clipboard/Clipboard.h"
#include "framework/clipboard/ClipboardData.h"
#ifndef _WIN32
#include "framework/posix/ProcessClipboard.h"
#endif
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

#include <string>
#include <vector>

namespace {

// Runs the plug-in's program commands and checks what they leave in the bank, in the engine's
// value arrays and in the calls the test host records. Programs are prepared and read back
// straight from the bank, while setParameter acts on the current one. Commands enter as method
// calls or through menu, where writing a row number to a menu parameter runs that row. Several
// commands take the current program as their range or target, so the tests select one beforehand.
// SetUp builds the plug-in first, and TearDown empties the clipboard for the next test.
class ProgramCommands : public ZarvoFixture {
protected:
    void name(int32_t program, const std::string& text) { zarvo->getProgram(program)->setName(text); }
    std::string nameOf(int32_t program) { return zarvo->getProgram(program)->getName(); }
    float value(int32_t program, int32_t index) { return zarvo->getProgram(program)->getValue(index); }
    void menu(int32_t id, int32_t row) { zarvo->setParameterPlain(0, id, float(row)); }
    void SetUp() override {
        ZarvoFixture::SetUp();
#ifndef _WIN32
        SystemClipboard::keepInProcess(true);  // other test processes copy at the same time
#endif
    }
    void TearDown() override {
        // Outside Windows this has to come before keepInProcess(false), so that the in-process
        // clipboard is emptied and not the one other processes share.
        SystemClipboard::clear();
#ifndef _WIN32
        SystemClipboard::keepInProcess(false);
#endif
        ZarvoFixture::TearDown();
    }
};

TEST_F(ProgramCommands, SortByNameDescendingUpToTheCurrentProgram) {
    // Ignoring case, the stable ascending order is A (slot 1), a (slot 3), b, c, and reading it
    // backwards gives c, b, a, A. A stable descending sort would leave A ahead of a instead.
    const char* names[] = {"b", "A", "c", "a"};
    for (int32_t p = 0; p < 4; ++p) name(p, names[p]);
    name(4, "untouched");
    zarvo->setProgram(3);
    menu(InternalId::FirstMenu + 1, 11);  // "Sort by Name Descending up to this Program"
    EXPECT_EQ(nameOf(0), "c");
    EXPECT_EQ(nameOf(1), "b");
    EXPECT_EQ(nameOf(2), "a") << "the stable ascending order A, a reversed";
    EXPECT_EQ(nameOf(3), "A");
    EXPECT_EQ(nameOf(4), "untouched");
}

TEST_F(ProgramCommands, SortByCategoryPutsTheTableCategoriesFirst) {
    // Each program is named after its category so that nameOf shows where it went. The table is
    // not alphabetical: Lead, Pad and Bass come in that order, and zzzz, which is not in it, goes
    // last.
    const char* categories[] = {"zzzz", "Bass", "Lead", "Pad "};
    for (int32_t p = 0; p < 4; ++p) {
        zarvo->setProgramCategory(p, categories[p]);
        zarvo->addProgramCategory(p, nullptr);
        name(p, categories[p]);
    }
    std::vector<int32_t> list = {0, 1, 2, 3};
    zarvo->sortPrograms(14, list);
    EXPECT_EQ(nameOf(0), "Lead");
    EXPECT_EQ(nameOf(1), "Pad ");
    EXPECT_EQ(nameOf(2), "Bass");
    EXPECT_EQ(nameOf(3), "zzzz");

    // A list of one has nothing to reorder, but the host must still be told to refresh; its log is
    // cleared first so that only this sort counts.
    std::vector<int32_t> one = {2};
    host.clear();
    zarvo->sortPrograms(12, one);
    EXPECT_EQ(nameOf(2), "Bass");
    EXPECT_FALSE(host.callsOf(audioMasterUpdateDisplay).empty()) << "the current program is selected again";
    std::vector<int32_t> empty;
    zarvo->setProgram(1);
    zarvo->sortPrograms(12, empty);
    EXPECT_EQ(empty, (std::vector<int32_t>{0, 1})) << "an empty list stands for 0 to the current program";
}

TEST_F(ProgramCommands, EnablingRules) {
    EXPECT_FALSE(zarvo->isProgramListActionEnabled(0, 32011, 1));
    EXPECT_TRUE(zarvo->isProgramListActionEnabled(0, 32012, 1));
    EXPECT_FALSE(zarvo->isProgramListActionEnabled(0, 32012, 3));
    EXPECT_FALSE(zarvo->isProgramListActionEnabled(0, 32012, 6));
    EXPECT_TRUE(zarvo->isProgramListActionEnabled(0, 32012, 13));
    EXPECT_FALSE(zarvo->isProgramListActionEnabled(0, 32012, 16));

    SystemClipboard::clear();
    EXPECT_FALSE(zarvo->canPasteProgramData(0, 32012, {}, 2));
    Clipboard text("com.vardeko.zarvo.test");
    text.addText(0, "only text");
    text.copyToClipboard();
    EXPECT_FALSE(zarvo->canPasteProgramData(0, 32012, {}, 2)) << "text alone cannot be pasted";
    auto hex = std::make_shared<ClipboardData>();
    // Two bytes are far too few for a program, so a yes from canPasteProgramData does not promise
    // that the data can be read as one.
    hex->add("HEX", {1, 2});
    SystemClipboard::set(hex);
    EXPECT_TRUE(zarvo->canPasteProgramData(0, 32012, {}, 2));
    EXPECT_TRUE(zarvo->canPasteProgramData(0, 32012, {}, 9));
    EXPECT_FALSE(zarvo->canPasteProgramData(0, 32012, {}, 3));
    EXPECT_FALSE(zarvo->canPasteProgramData(0, 32007, {}, 1));
}

TEST_F(ProgramCommands, InitProgramThatIsNotCurrent) {
    zarvo->setProgram(0);
    zarvo->setParameter(PartRow::PartActive, 0.0f);
    zarvo->getProgram(6)->setNormalised(PartRow::PartActive, 0.0f);
    host.clear();
    zarvo->initProgram(6);
    EXPECT_EQ(nameOf(6), "Init Program");
    EXPECT_FLOAT_EQ(value(6, PartRow::PartActive), 1.0f);
    EXPECT_FLOAT_EQ(zarvo->getParameter(PartRow::PartActive), 0.0f) << "the current program stays as it is";
    EXPECT_TRUE(host.callsOf(audioMasterAutomate).empty());

    zarvo->initProgram(0);  // the current one: the host hears part 1 come on
    // The log still runs from before initProgram(6), which added no such call, so this single one
    // comes from initProgram(0).
    ASSERT_EQ(host.callsOf(audioMasterAutomate).size(), 1u);
    EXPECT_EQ(host.callsOf(audioMasterAutomate)[0].index, PartRow::PartActive);
}

TEST_F(ProgramCommands, RecallProgramAndPart) {
    zarvo->setProgram(2);
    name(2, "Kept");
    zarvo->setProgram(2);  // the recall copy is taken when a program is selected
    zarvo->setParameter(86, 0.1f);
    zarvo->setParameter(501 + 86, 0.2f);
    name(2, "Edited");
    // The part goes first: recalling the whole program would restore both cutoffs and hide whether
    // the part command kept to its part.
    menu(InternalId::FirstMenu + 1, 7);  // "Recall Part" of the selected part (part 1)
    EXPECT_FLOAT_EQ(value(2, 86), 127.0f) << "the default cutoff comes back";
    EXPECT_NE(value(2, 501 + 86), 127.0f) << "part 2 is another part";
    menu(InternalId::FirstMenu + 1, 2);  // "Recall Program"
    EXPECT_EQ(nameOf(2), "Kept");
    EXPECT_FLOAT_EQ(value(2, 501 + 86), 127.0f);
}

TEST_F(ProgramCommands, PartCommands) {
    zarvo->setParameter(86, 0.3f);
    zarvo->setParameter(10, 0.5f);
    zarvo->copyPart(0);
    zarvo->pastePart(2);
    const int32_t part2 = 2 * kPartParameterCount;
    for (int32_t i = 0; i < kPartParameterCount; ++i) ASSERT_FLOAT_EQ(value(0, part2 + i), value(0, i)) << i;
    // The engine's array holds plain values divided by 128, so a plain 64 is 0.5 there and 127
    // stays just below 1.
    EXPECT_FLOAT_EQ(zarvo->getPartValueArray(2)[86], value(0, 86) / 128.0f) << "the engine hears the pasted part";

    // "Init Part" with part -1 works on the selected part and switches it on.
    zarvo->setParameter(kPartLevelIndexBase + 1, zarvo->plainToNormalised(kPartLevelIndexBase + 1, 2.0f));
    zarvo->initPart(-1);
    EXPECT_FLOAT_EQ(value(0, part2 + 86), 127.0f);
    EXPECT_FLOAT_EQ(value(0, part2 + PartRow::PartActive), 1.0f);

    // "Randomize Part" of the menus sets the (selected) part to its defaults, "Part Active" included.
    zarvo->setParameter(part2 + 86, 0.0f);
    zarvo->setParameterPlain(-1, InternalId::FirstMenu + 4, 16.0f);
    EXPECT_FLOAT_EQ(value(0, part2 + 86), 127.0f);
    // Init Part left this row at 1, so the 0 shows that the part's default is off and that Init
    // Part switches it on in addition.
    EXPECT_FLOAT_EQ(value(0, part2 + PartRow::PartActive), 0.0f);
}

TEST_F(ProgramCommands, ProgramListCommandsIgnoreNumbersOutsideTheBank) {
    name(5, "Five");
    zarvo->performProgramListAction(0, 32012, {-4, 5, 300}, 4);
    EXPECT_EQ(nameOf(5), "Init Program");
    zarvo->performProgramListAction(0, 32011, {5}, 4);  // only the program list takes commands
    zarvo->performProgramListAction(0, 32012, {}, 4);   // an empty list inits nothing
    // An empty list is taken literally here, unlike in sortPrograms, where it stands for 0 to the
    // current program; otherwise program 0 would now be called Init Program.
    EXPECT_EQ(nameOf(0), "");
}

TEST_F(ProgramCommands, RandomizeANotCurrentProgramLeavesTheEngineAlone) {
    zarvo->setProgram(0);
    const float before = zarvo->getPartValueArray(0)[86];
    zarvo->randomizeProgram(9);
    EXPECT_EQ(nameOf(9), "Randomized");
    EXPECT_FLOAT_EQ(zarvo->getPartValueArray(0)[86], before);
    EXPECT_FLOAT_EQ(value(9, kPartLevelIndexBase + 2), 16.0f) << "part-level values keep their defaults";
    EXPECT_FLOAT_EQ(value(9, 1), 9.0f) << "never randomised: the format version";
}

}  // namespace
