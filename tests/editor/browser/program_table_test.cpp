// The keyboard, the tables and the tree browser as the layout builds them into an open editor
// of an in-process Zarvo, driven through the frame as a user drives them: programs chosen,
// renamed, dragged out and dropped, the list's commands, notes played.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/browser/CBrowser.h"
#include "editor/browser/CProgramTable.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CKeyboard.h"
#include "editor/controls/CMenu.h"
#include "platform/vstgui/cdropsource.h"

namespace {

using namespace VSTGUI;

// Index is the tag of the list the table shows, not the view's own tag. The 16 cells run down the
// first column and on into the second, so with 8 rows cell 14 lies right of cell 6. Size gives x,
// y, width and height, so the table covers x 10 to 410 and y 10 to 170 of the frame.
constexpr const char* kTableLayout = R"(<Layout><CFrame Size="0 0 800 600">
  <CProgramTable Size="10 10 400 160" Index="32012" Part="0" RowCount="8" ColCount="2" PrefixWidth="24"
      PostfixWidth="40" PostfixLength="4" PostfixParameter="Program Category List"/>
</CFrame></Layout>)";

// Every table the editor registered, in layout order.
std::vector<CTable*> tablesOf(CEditor* editor) {
    std::vector<CTable*> tables;
    // Tables are registered under view tag -1 whatever their Index says. Views of other kinds may
    // share that tag, so each entry is cast and those that are no CTable are passed over.
    auto range = editor->getViewsByTag().equal_range(-1);
    for (auto it = range.first; it != range.second; ++it)
        if (auto* table = dynamic_cast<CTable*>(it->second)) tables.push_back(table);
    return tables;
}

// Walks the whole registry, since the view's tag need not be known. The result is nullptr when no
// view has that type, so a caller must assert on it before use.
template <typename View>
View* firstOf(CEditor* editor) {
    for (const auto& [key, view] : editor->getViewsByTag())
        if (auto* found = dynamic_cast<View*>(view)) return found;
    return nullptr;
}

// Opens an editor without a window, builds the one-table layout into it and replaces the timer
// clock with `now`, so that time passes only when a test says so. The helpers turn cell positions
// into frame points, so a click takes the same way through the frame as a real one.
class ProgramTableFixture : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Installed before the editor opens, so that no timer starts on the real clock and is then
        // compared with `now`. The lambda holds `this`, so TearDown must remove it before the
        // fixture goes.
        CVSTGUITimer::setClock([this] { return now; });
        openHeadless();
        build(editor, kTableLayout);
        frame = editor->getFrame();
        // at(0) throws if the layout built no table at all, while the cast gives nullptr if it
        // built a plain CTable. The assert below catches the second case.
        table = dynamic_cast<CProgramTable*>(tablesOf(editor).at(0));
        ASSERT_NE(table, nullptr);
        editor->refreshAllViews();
    }
    void TearDown() override {
        CVSTGUITimer::setClock(nullptr);
        // The popup and drag handlers are static and the tests' lambdas capture locals by
        // reference. Left in place, they would point into a finished test when the next one opens
        // a menu or starts a drag.
        COptionMenu::setPopupHandler(nullptr);
        CFrame::setDragHandler(nullptr);
        EditorFixture::TearDown();
    }
    // A cell's centre in frame coordinates.
    CPoint cell(int64_t position) {
        // cellRect gets the table's own corner as origin, so the rectangle comes out in the
        // coordinates of the table's parent. That is why the parent, not the table, converts it to
        // the frame.
        CRect r = table->cellRect(position, table->getViewSize().getTopLeft());
        table->getParentView()->localToFrame(r);
        return r.getCenter();
    }
    void click(int64_t position, CButtonState buttons = kLButton) {
        press(cell(position), buttons);
        release(cell(position), buttons);
    }
    // Past the time a double click takes: a pending rename starts.
    void waitForRename() {
        // Moving the clock fires nothing by itself. The idle call is what lets the frame's timers
        // see that their time has passed, so both steps are needed, in this order.
        now += CTable::kSlowClickMs;
        frame->idle();
    }
    // Renames only if the cell was selected beforehand. On an unselected cell the click just
    // selects it, so tests click once before calling this.
    void slowClick(int64_t position) {
        click(position);
        waitForRename();
    }
    // Each character goes in as a key press with virtual key 0. Keys such as Return and Escape
    // must be sent with key() and their VKEY code instead.
    void type(const std::string& text) {
        for (const char c : text) key(0, c);
    }
    std::string programName(int32_t program) {
        char name[kVstMaxProgNameLen + 1] = {};
        zarvo->getProgramNameIndexed(0, program, name);
        return name;
    }

    // Owned by the editor's views and valid only until the next build(). A test that builds
    // another layout has to fetch its tables again through tablesOf.
    CProgramTable* table = nullptr;
    // In milliseconds, as kSlowClickMs is added to it.
    uint64_t now = 1000;
};

TEST_F(ProgramTableFixture, TheLayoutsTableShowsTheProgramsWithNumbersAndCategories) {
    EXPECT_EQ(table->getListTag(), 32012);
    EXPECT_EQ(table->getPostfixTag(), 32013);
    EXPECT_EQ(table->getCellCount(), 16);
    for (int32_t p = 0; p < 16; ++p) {
        char number[12];  // room for any int, so the compiler sees no truncation
        std::snprintf(number, sizeof number, "%03d", p + 1);
        EXPECT_EQ(table->getCells()[std::size_t(p)].prefix, number);
        EXPECT_EQ(table->getEntryText(p), programName(p)) << p;
        // Four characters and the NUL, matching PostfixLength 4 in the layout. The substr below
        // keeps the comparison to what the postfix column may show.
        char category[5] = {};
        zarvo->getProgramCategory(p, category);
        EXPECT_EQ(table->getCells()[std::size_t(p)].postfix, std::string(category).substr(0, 4)) << p;
    }
    EXPECT_EQ(table->getCurrentRow(), zarvo->getProgram());
}

// Three tables over the same list differ only in prefix and index attributes. A prefix is
// FirstIndex + position + 1, padded with zeros to three digits and then cut to the prefix length,
// which is 3 unless the layout says otherwise.
TEST_F(ProgramTableFixture, PrefixesCountFromTheFirstIndexAndThePostfixNeedsALength) {
    build(editor, R"(<Layout><CFrame Size="0 0 800 600">
      <CTable Size="0 0 100 160" Index="32012" Part="0" RowCount="16" ColCount="1"
          PostfixParameter="Program Category List"/>
      <CTable Size="100 0 100 160" Index="32012" Part="0" RowCount="16" ColCount="1" FirstIndex="999"/>
      <CTable Size="200 0 100 160" Index="32012" Part="0" RowCount="1" ColCount="1" PrefixLength="5" FirstIndex="-4"/>
    </CFrame></Layout>)");
    const std::vector<CTable*> tables = tablesOf(editor);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_FALSE(tables[0]->isTypeOf("CProgramTable"));
    EXPECT_EQ(tables[0]->getCells()[0].prefix, "001");
    EXPECT_EQ(tables[0]->getCells()[15].prefix, "016");
    for (const CTableEntry& c : tables[0]->getCells()) EXPECT_EQ(c.postfix, "") << "no PostfixLength";
    // Numbers 1000 to 1015 are cut to three characters: position 0 gives 1000 and "100", position
    // 9 gives 1009 and still "100", position 10 gives 1010 and "101".
    for (int32_t p = 0; p < 16; ++p) EXPECT_EQ(tables[1]->getCells()[std::size_t(p)].prefix, p < 10 ? "100" : "101");
    // getEntryText takes the index in the list, not the position in the grid. With FirstIndex 999,
    // index 1000 is position 1, the second cell.
    EXPECT_EQ(tables[1]->getEntryText(1000), "Entry 2") << "no program there: the cell keeps its name";
    // -4 + 0 + 1 is -3. The sign counts towards the three padded places, so it prints as "-03",
    // and the length of 5 has nothing to cut.
    EXPECT_EQ(tables[2]->getCells()[0].prefix, "-03");
}

TEST_F(ProgramTableFixture, ClicksSelectADoubleClickOrAnArrowKeyChoosesTheProgramOtherKeysDoNothing) {
    click(5);
    EXPECT_EQ(zarvo->getProgram(), 0) << "a click only selects";
    EXPECT_EQ(table->selectedPositions(), std::vector<int32_t>{5});
    click(5, kLButton | kDoubleClick);
    EXPECT_EQ(zarvo->getProgram(), 5);
    EXPECT_EQ(table->getCurrentRow(), 5);
    EXPECT_EQ(key(VKEY_DOWN), 1);
    EXPECT_EQ(zarvo->getProgram(), 6);
    // One column to the right is 8 positions on, the number of rows: 6 + 8 = 14.
    EXPECT_EQ(key(VKEY_RIGHT), 1);
    EXPECT_EQ(zarvo->getProgram(), 14);
    // A program changed elsewhere frames its cell.
    zarvo->setProgram(3);
    // The table learns of a program changed behind its back only when the editor idles. The frame
    // around the current cell moves to 3, but the selection stays on 14, which the checks below
    // rely on.
    editor->idle();
    EXPECT_EQ(table->getCurrentRow(), 3);

    // Typing into the table neither moves the selection nor reloads the program.
    zarvo->setParameterPlain(0, 10, 99);  // an edit of the current program
    // Read back instead of assumed to be 99, so the later comparison does not depend on how the
    // plug-in stores the value. Had a key reloaded the program, the edit would be lost and the two
    // values would differ.
    const float edited = zarvo->getParameterPlain(0, 10);
    host.clear();
    EXPECT_EQ(key(0, 'a'), -1);
    // Cell 14 is selected while program 3 is current, so a Return that chose the selected cell
    // would show up as a change of program.
    EXPECT_EQ(key(VKEY_RETURN), -1);
    EXPECT_EQ(zarvo->getProgram(), 3);
    EXPECT_EQ(zarvo->getParameterPlain(0, 10), edited);
    EXPECT_EQ(table->selectedPositions(), std::vector<int32_t>{14});
}

// The first click selects and the second, on a cell already selected, starts the wait for a
// rename. A double click is told by its kDoubleClick flag, so two plain clicks at the same clock
// time still count as slow ones.
TEST_F(ProgramTableFixture, ASlowSecondClickOnTheSelectedCellRenamesTheProgram) {
    const std::string before = programName(4);
    click(4);
    click(4);
    EXPECT_EQ(table->getInlineField(), nullptr) << "not before the time of a double click has passed";
    waitForRename();
    CEdit* field = table->getInlineField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isEditBoxOpen());
    EXPECT_EQ(std::string(field->getText()), before);
    EXPECT_EQ(frame->getFocusView(), static_cast<CView*>(field));
    host.clear();
    // The typed text replaces the old name instead of adding to it, so the field must open with
    // its whole text selected.
    type("Glass Bell");
    key(VKEY_RETURN);
    EXPECT_EQ(programName(4), "Glass Bell");
    EXPECT_EQ(table->getEntryText(4), "Glass Bell");
    EXPECT_THAT(zarvo->logged("text"), ::testing::ElementsAre("text 0 32012 Glass Bell"));
    EXPECT_EQ(zarvo->getProgram(), 0) << "renaming chooses no program";
    EXPECT_TRUE(host.callsOf(audioMasterBeginEdit).empty()) << "a rename is no edit of a host parameter";
    EXPECT_FALSE(field->isAttached()) << "the field is gone once its name is taken";

    // Escape keeps the old name; the next press puts the field away.
    click(4);
    slowClick(4);
    ASSERT_NE(table->getInlineField(), nullptr);
    type("Other");
    key(VKEY_ESCAPE);
    click(7);
    EXPECT_EQ(programName(4), "Glass Bell");
    EXPECT_EQ(table->getInlineField(), nullptr);

    // A press elsewhere while typing takes the typed name.
    slowClick(7);
    type("Pressed Away");
    // This point is inside the 800 by 600 frame but well outside the table, so the press reaches
    // the field only as a loss of its focus.
    press(CPoint(700, 500));
    EXPECT_EQ(programName(7), "Pressed Away");
}

TEST_F(ProgramTableFixture, ADoubleClickOnTheSelectedCellLoadsItsProgramAndRenamesNothing) {
    click(4);
    waitForRename();
    click(4);  // the double click's first press, on the selected cell
    click(4, kLButton | kDoubleClick);
    // Passes the rename's time once more. Without this wait the test would also pass if the rename
    // were still pending and opened a moment later.
    waitForRename();
    EXPECT_EQ(zarvo->getProgram(), 4);
    EXPECT_EQ(table->getInlineField(), nullptr);
    EXPECT_TRUE(zarvo->logged("text").empty());
}

TEST_F(ProgramTableFixture, TheContextMenusRenameEditsTheSelectedCell) {
    // Plays the user's part: it names the menu and the entry chosen and returns true, or returns
    // false for a dismissed menu. A disabled Rename is not picked, so the second half of the test
    // ends in a dismissal if the table greys the entry.
    COptionMenu::setPopupHandler([](COptionMenu* menu, COptionMenu*& used, int32_t& index) {
        for (int32_t i = 0; i < menu->getNbEntries(); ++i)
            if (std::string(menu->getEntry(i)->getTitle()) == "Rename" && menu->getEntry(i)->isEnabled()) {
                used = menu;
                index = i;
                return true;
            }
        return false;
    });
    press(cell(6), kRButton);
    waitForRename();
    ASSERT_NE(table->getInlineField(), nullptr);
    EXPECT_TRUE(table->getInlineField()->isEditBoxOpen());
    // End drops the selection and puts the caret behind the name, so " 2" is appended. Typing
    // straight away would replace the name.
    key(VKEY_END);
    type(" 2");
    key(VKEY_RETURN);
    // The expected text is read back from the plug-in, so this only shows that the log and the
    // stored name agree. The next check shows that the name really got the typed ending.
    EXPECT_THAT(zarvo->logged("text"), ::testing::ElementsAre("text 0 32012 " + programName(6)));
    EXPECT_EQ(programName(6).substr(programName(6).size() - 2), " 2");
    // With several cells selected there is no one name to edit.
    click(2);
    // Shift extends the selection from 2 to 5. The right press on cell 3 falls inside it and so
    // keeps all four cells selected.
    click(5, kLButton | kShift);
    press(cell(3), kRButton);
    waitForRename();
    EXPECT_EQ(table->getInlineField(), nullptr);
}

TEST_F(ProgramTableFixture, TheContextMenuShowsThePlugInsCommandsAndRunsThemOnTheSelection) {
    std::vector<std::string> titles;
    // Starts as true, so that false at the end proves the handler met a Paste entry and found it
    // disabled.
    bool pasteEnabled = true;
    std::string choose = "Init";
    // Writes down each menu as flat titles, with submenu entries as "Sort/By Name Ascending", and
    // picks the one equal to `choose`. For a submenu entry, `used` must be the submenu, because
    // `index` counts within it. If no title matches, `used` stays nullptr and the menu counts as
    // dismissed.
    COptionMenu::setPopupHandler([&](COptionMenu* menu, COptionMenu*& used, int32_t& index) {
        titles.clear();
        used = nullptr;
        for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
            CMenuItem* item = menu->getEntry(i);
            if (COptionMenu* sub = item->getSubmenu()) {
                for (int32_t j = 0; j < sub->getNbEntries(); ++j) {
                    titles.push_back(std::string(item->getTitle()) + "/" + sub->getEntry(j)->getTitle());
                    if (titles.back() == choose) {
                        used = sub;
                        index = j;
                    }
                }
                continue;
            }
            titles.push_back(item->isSeparator() ? "-" : item->getTitle());
            if (titles.back() == "Paste") pasteEnabled = item->isEnabled();
            if (titles.back() == choose) {
                used = menu;
                index = i;
            }
        }
        return used != nullptr;
    });
    click(2);
    click(4, kLButton | kShift);
    press(cell(3), kRButton);
    EXPECT_EQ(titles, (std::vector<std::string>{"Open...", "Save as Single Programs...", "-", "Copy", "Paste", "Swap",
                                                "Init", "Select All", "Rename", "-", "Sort/By Name Ascending",
                                                "Sort/By Name Descending", "Sort/By Category Ascending",
                                                "Sort/By Category Descending", "Dump", "Request"}))
        << "this plug-in enables every command it is asked about";
    EXPECT_FALSE(pasteEnabled) << "nothing to paste yet";
    EXPECT_THAT(zarvo->logged("perform"), ::testing::ElementsAre("perform 0 32012 3 4"));

    choose = "Sort/By Name Descending";
    press(cell(9), kRButton);  // not selected: selected alone first
    EXPECT_EQ(table->selectedPositions(), std::vector<int32_t>{9});
    // The log is not cleared between the menus, so the entry from Init is still first.
    EXPECT_THAT(zarvo->logged("perform"), ::testing::ElementsAre("perform 0 32012 3 4", "perform 0 32012 1 13"));

    choose = "Select All";
    press(cell(9), kRButton);
    EXPECT_EQ(table->selectedPositions().size(), 16u);
    choose = "nothing";  // dismissed
    press(cell(9), kRButton);
    // Still two entries: Select All is done by the table without asking the plug-in to perform
    // anything, and a dismissed menu performs nothing.
    EXPECT_EQ(zarvo->logged("perform").size(), 2u);
}

TEST_F(ProgramTableFixture, ProgramsDraggedOutAreFilesAndTextAndLandOnTheCellTheyAreDroppedOn) {
    zarvo->realDrops = true;
    const std::string moved = programName(2);
    click(2);
    std::vector<std::string> files;
    std::string text;
    bool dropped = false;
    // Takes the place of the platform's drag loop. It runs inside the drag() call that starts the
    // drag, so everything it collects is there when that call returns.
    CFrame::setDragHandler([&](CFrame& target, CDropSource* source) {
        for (int32_t i = 0; i < source->getCount(); ++i) {
            int32_t size = 0, type = 0;
            const auto* bytes = static_cast<const char*>(source->getItem(i, size, type));
            // Reads up to the first NUL, so a file item has to be a terminated path.
            if (type == CDragContainer::kFile) files.emplace_back(bytes);
            if (type == CDragContainer::kText) {
                EXPECT_EQ(bytes[size - 1], 0) << "the text carries its NUL";
                text = bytes;
            }
        }
        // The user lets go over cell 9 of the same table.
        target.dragTo(source, cell(8));
        target.dragTo(source, cell(9));
        EXPECT_EQ(table->getDragHighlight(), 9);
        dropped = target.dropAt(source, cell(9));
        return dropped ? kDragMoved : kDragRefused;
    });
    press(cell(2));
    drag(CPoint(cell(2).x + 1, cell(2).y + 2));
    EXPECT_TRUE(files.empty()) << "not yet: two pixels";
    // Ten pixels are beyond the distance that turns a press into a drag, so the handler runs here.
    // The two pixel move before it had to leave the press a mere click.
    drag(CPoint(cell(2).x + 10, cell(2).y));
    release(CPoint(cell(2).x + 10, cell(2).y));
    ASSERT_EQ(files.size(), 1u);
    // Checked after the drop is over: the file has to outlast the drag, as a target may read it
    // only later.
    EXPECT_TRUE(std::filesystem::exists(files[0])) << files[0];
    EXPECT_NE(text.find(moved), std::string::npos) << text;
    EXPECT_TRUE(dropped);
    EXPECT_EQ(programName(9), moved);
    EXPECT_EQ(table->getEntryText(9), moved) << "the table shows the new list";
    EXPECT_EQ(table->getDragHighlight(), -1);
    EXPECT_EQ(table->selectedPositions(), std::vector<int32_t>{9});
}

// First hovers with each answer the plug-in can give and checks cursor and highlight, then drops
// twice, once refused and once accepted. The log at the end shows who was asked, and in which
// order.
TEST_F(ProgramTableFixture, DropsShowWhetherAndHowTheyWouldBeTakenAndARefusedDropChangesNothing) {
    zarvo->keepDragMode = true;
    // Program text: the frame beneath takes only files, so the table alone decides here.
    auto* data = new CDropSource;
    const char programs[] = "ZRV0 tag 32012\n4\tBell";
    // sizeof counts the terminating NUL, which text items carry.
    data->add(programs, sizeof programs, CDragContainer::kText);

    struct Case {
        bool parses;
        CButtonState buttons;
        CCursorType cursor;
        int64_t highlight;
    };
    const Case cases[] = {
        {true, kAlt, kCursorCopy, 6},
        {true, 0, kCursorDefault, 6},
        {false, 0, kCursorNotAllowed, -1},
    };
    for (const Case& c : cases) {
        zarvo->dragParses = c.parses;
        // The drag takes its modifier keys from this state, so it has to be set before dragTo.
        // With Alt a parsed drag shows the copy cursor, without it the default one.
        frame->setCurrentMouseState(cell(6), c.buttons);
        frame->dragTo(data, cell(5));  // enters the table
        EXPECT_EQ(frame->getCurrentCursor(), c.cursor);
        frame->dragTo(data, cell(6));
        EXPECT_EQ(frame->getCurrentCursor(), c.cursor);
        EXPECT_EQ(table->getDragHighlight(), c.highlight) << c.parses;
        frame->endDrag(data);
        EXPECT_EQ(table->getDragHighlight(), -1) << "leaving takes the highlight away";
        EXPECT_EQ(frame->getCurrentCursor(), kCursorNotAllowed);
    }

    click(3);
    zarvo->dragParses = true;
    zarvo->dropAccepted = false;
    // The modifiers are still those of the last case, none, and the drop is logged with 3. The
    // later drop with Alt is logged with 1.
    EXPECT_FALSE(frame->dropAt(data, cell(12)));
    EXPECT_EQ(table->selectedPositions(), std::vector<int32_t>{3}) << "a refused drop leaves the selection";
    zarvo->dropAccepted = true;
    frame->setCurrentMouseState(cell(12), kAlt);
    // An accepted drop stops at the table, so this one adds a single log entry where the refused
    // one added two.
    EXPECT_TRUE(frame->dropAt(data, cell(12)));
    EXPECT_EQ(table->selectedPositions(), std::vector<int32_t>{12});
    // The refused drop went on to the frame, which offered it to the current program and was
    // refused as well.
    EXPECT_THAT(zarvo->logged("drop"),
                ::testing::ElementsAre("drop 0 32012 3 text:ZRV0 tag 32012\n4\tBell;",
                                       "drop -1 32012 1 text:ZRV0 tag 32012\n4\tBell;",
                                       "drop 0 32012 1 text:ZRV0 tag 32012\n4\tBell;"));
    data->forget();
}

TEST_F(ProgramTableFixture, DropsOfAnyKindAndSizeAreRefusedCleanly) {
    zarvo->realDrops = true;
    const std::string before = programName(6);
    std::vector<CDropSource*> drags;
    drags.push_back(new CDropSource);  // empty
    // One mebibyte of text, handed over without its NUL, so a reader that looks for the end of the
    // string instead of using the size would run past the data.
    const std::string big(1 << 20, 'x');
    drags.push_back(new CDropSource(big.data(), int32_t(big.size()), CDragContainer::kText));
    const unsigned char junk[] = {0, 1, 2, 0xFF, 0xFE, 0, 0x80};
    drags.push_back(new CDropSource(junk, sizeof junk, CDragContainer::kUnknown));
    // As a path these bytes are empty, since the first one is already the NUL.
    drags.push_back(new CDropSource(junk, sizeof junk, CDragContainer::kFile));
    drags.push_back(new CDropSource(junk, 0, CDragContainer::kText));
    const char folder[] = "/";
    drags.push_back(new CDropSource(folder, sizeof folder, CDragContainer::kFile));
    // Begins like real program text, then goes wrong line by line: a negative index, one too large
    // for 32 bits (99999999999 against 2147483647) and a line with no index at all.
    const std::string lines = "ZRV0 1234 32012\n0\tA\n-7\tB\n99999999999\tC\n\t\n";
    drags.push_back(new CDropSource(lines.c_str(), int32_t(lines.size() + 1), CDragContainer::kText));
    for (CDropSource* d : drags) {
        frame->dragTo(d, cell(6));
        frame->dropAt(d, cell(6));
        EXPECT_EQ(programName(6), before);
        // Gives up the reference taken with new. Neither dragTo nor dropAt takes it over, so each
        // source is released here.
        d->forget();
    }
    EXPECT_EQ(table->getDragHighlight(), -1);
}

TEST_F(ProgramTableFixture, AProgramTableOutsideAnOpenEditorTakesNoDrop) {
    // The first nullptr leaves the table without an editor, which is the only thing it lacks: it
    // has a grid and a frame and gets real data.
    auto* loose = new CProgramTable(CRect(0, 0, 100, 100), nullptr, 32012, nullptr, 0);
    loose->setGrid(4, 1);
    CFrame bare(CRect(0, 0, 200, 200), nullptr, nullptr);
    bare.addView(loose);
    auto* data = new CDropSource("x", 2, CDragContainer::kText);
    bare.dragTo(data, CPoint(10, 10));
    EXPECT_EQ(bare.getCurrentCursor(), kCursorNotAllowed);
    EXPECT_FALSE(bare.dropAt(data, CPoint(10, 10)));
    data->forget();
    // Nor does it drag or show commands without an editor to ask.
    loose->selectCell(1, false);
    bool dragged = false;
    CFrame::setDragHandler([&](CFrame&, CDropSource*) {
        dragged = true;
        return kDragRefused;
    });
    loose->beginDrag(CPoint(10, 30), kLButton);
    EXPECT_FALSE(dragged);
}

TEST_F(EditorFixture, KeyboardTableAndTreeBrowserComeFromTheLayoutAndHostileAttributesLeaveUsableViews) {
    openHeadless();
    // The first keyboard mixes good and incomplete keys. The rest carry extremes: 1e6 by 1e6 cells
    // pass any 32-bit count, FirstIndex 2147483647 has no successor in an int, and octave
    // 200000000 times 12 notes is 2400000000, again too large.
    build(editor, R"(<Layout><CFrame Size="0 0 800 600">
      <CKeyboard Size="0 400 800 100" Start="C2" End="B2" OctaveWidth="70" Index="5">
        <Key Name="C" Background="KeyWhite" Size="0 0 10 100"/>
        <Key Name="D" Size="10 0 10 100"/>
        <Key Name="E"/>
        <Key Name="Q" Background="KeyWhite" Size="0 0 10 100"/>
        <Other Name="F"/>
      </CKeyboard>
      <CBrowser Size="0 0 100 100" Index="7"/>
      <CTable Size="0 0 100 100" RowCount="-5" ColCount="100000000" Index="32012" Part="0"/>
      <CProgramTable Size="0 0 0 0" RowCount="1e6" ColCount="1e6" FirstIndex="2147483647" Index="32012" Part="0"/>
      <CKeyboard Size="0 0 0 0" Start="C200000000" End="G9" OctaveWidth="-2147483648" Style="Vertical">
        <Key Name="C#-99999" Size="0 0 -5 -5"/>
      </CKeyboard>
    </CFrame></Layout>)");
    frame = editor->getFrame();
    auto* keyboard = firstOf<CKeyboard>(editor);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getTag(), -98);
    // Twelve notes to the octave with C-2 as 0, so C2 is (2 + 2) * 12 = 48 and B2 is eleven
    // higher, 59.
    EXPECT_EQ(keyboard->getStartNote(), 48);
    EXPECT_EQ(keyboard->getEndNote(), 59);
    EXPECT_EQ(keyboard->getOctaveWidth(), 70);
    // An assert, as the next checks index into the list and would read past its end if keys were
    // missing.
    ASSERT_EQ(keyboard->getKeyTemplates().size(), 3u) << "a Key named Q is refused, other elements skipped";
    EXPECT_EQ(keyboard->getKeyTemplates()[1].bitmap, keyboard->getKeyTemplates()[0].bitmap) << "taken from the Key before";
    // E has no Size and takes that of D: x 10 and width 10 give the edges 10 and 20.
    EXPECT_EQ(keyboard->getKeyTemplates()[2].rect, CRect(10, 0, 20, 100));
    EXPECT_EQ(editor->getMidiViews().size(), 2u);

    auto* browser = firstOf<CBrowser>(editor);
    ASSERT_NE(browser, nullptr);
    std::vector<int32_t> tags;
    browser->getTags(tags);
    EXPECT_EQ(tags, (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(browser->getRoot(), nullptr);

    // Everything draws, takes clicks, keys and drags without harm.
    frame->redrawAll();
    for (const CPoint p : {CPoint(0, 0), CPoint(50, 50), CPoint(5, 450), CPoint(799, 599)}) {
        press(p);
        drag(CPoint(p.x + 20, p.y + 20));
        release(p);
        // This press is never released, so the next round begins with a button still down. No host
        // gesture may be left open by that, which the last check counts.
        press(p, kRButton | kDoubleClick);
        key(VKEY_END);
        key(VKEY_LEFT);
    }
    frame->redrawAll();
    EXPECT_EQ(editor->getOpenGestureCount(), 0u);
}

// A click sends a note to the engine and lights nothing itself. The key lights when renderBlock
// has played the note and editor->idle() has brought it back to the views, so each check needs
// both calls in that order.
TEST_F(EditorFixture, KeysClickedAtTheTopAndTheBottomPlayTheSelectedPartAndLightWhenTheNoteComesBack) {
    openHeadless();
    build(editor, R"(<Layout><CFrame Size="0 0 800 600">
      <CKeyboard Size="100 400 600 100" Start="C1" End="C3" OctaveWidth="70">
        <Key Name="C" Background="KeyWhite" Size="0 0 10 100"/>
        <Key Name="D" Size="10 0 10 100"/>
      </CKeyboard>
      <CKeyboard Size="100 100 600 100" Start="C1" End="C3" OctaveWidth="70" Part="2">
        <Key Name="C" Background="KeyWhite" Size="0 0 10 100"/>
      </CKeyboard>
    </CFrame></Layout>)");
    frame = editor->getFrame();
    std::vector<CKeyboard*> keyboards;
    for (IMIDIControl* view : editor->getMidiViews()) keyboards.push_back(dynamic_cast<CKeyboard*>(view));
    ASSERT_EQ(keyboards.size(), 2u);
    zarvo->setParameterPlain(0, 2005, 1);  // part 2 selected
    editor->idle();

    // Velocity grows from the top of a key to its bottom: row 0 gives 1, and row 99 of 100 gives
    // 125 for the press on D1 below.
    press(CPoint(102, 400));  // C1's top edge: velocity 1
    renderBlock();
    editor->idle();
    EXPECT_EQ(keyboards[0]->keyForNote(36)->heldCount, 1);
    EXPECT_EQ(keyboards[0]->keyForNote(36)->velocity, 1);
    EXPECT_EQ(keyboards[1]->keyForNote(36)->heldCount, 0) << "part 3's keyboard";
    release(CPoint(102, 400));
    press(CPoint(112, 499));  // D1's last row of pixels
    renderBlock();
    editor->idle();
    EXPECT_EQ(keyboards[0]->keyForNote(36)->heldCount, 0);
    EXPECT_EQ(keyboards[0]->keyForNote(38)->heldCount, 1);
    EXPECT_EQ(keyboards[0]->keyForNote(38)->velocity, 125);
    // The keyboard starts at x 100 and an octave is 70 wide, so x 174 is 4 pixels into C2. Moving
    // there with the button down ends D1 and starts C2.
    drag(CPoint(72 + 100 + 2, 450));  // glides onto C2
    release(CPoint(72 + 100 + 2, 450));
    renderBlock();
    editor->idle();
    EXPECT_EQ(keyboards[0]->keyForNote(38)->heldCount, 0);
    EXPECT_EQ(keyboards[0]->keyForNote(48)->heldCount, 0) << "played and released within the block";
    EXPECT_EQ(keyboards[0]->keyForNote(48)->velocity, 0);

    // What reached the engine: the selected part's channel (2) for the keyboard without a part,
    // and channel 3 for the keyboard of part 3; the lit frames show in the image.
    std::vector<int> statuses;
    VstMidiEvent event;
    press(CPoint(102, 150));
    release(CPoint(102, 150));
    press(CPoint(102, 450), kLButton | kShift);
    // No editor->idle() follows here, unlike above, since that would take the events from the
    // queue the loop below wants to read.
    renderBlock();
    while (zarvo->popMidiEvent(event)) statuses.push_back(static_cast<unsigned char>(event.midiData[0]));
    // The low half of a status byte is the channel counted from 0: 0x92 and 0x82 are note on and
    // off on channel 3, 0x91 is a note on for channel 2. The last press has no release, so no 0x81
    // appears.
    EXPECT_EQ(statuses, (std::vector<int>{0x92, 0x82, 0x91}));
    for (const int status : statuses) {
        event.midiData[0] = char(status);
        event.midiData[1] = 36;
        event.midiData[2] = 100;
        // The same three events go to the views by hand, all as note 36. Only the one on channel 2
        // concerns the first keyboard, so its key ends up held once.
        editor->routeMidiToViews(&event);
    }
    EXPECT_EQ(keyboards[0]->keyForNote(36)->heldCount, 1);
    frame->redrawAll();
    CColor unlit, lit;
    ASSERT_TRUE(frame->getPixel(105, 480, lit));
    // 140 pixels are two octaves, so this is the same spot on C3, drawn from the same template as
    // C1 but not held.
    ASSERT_TRUE(frame->getPixel(105 + 140, 480, unlit));
    EXPECT_NE(lit, unlit) << "the lit frame of the key";
}

}  // namespace
