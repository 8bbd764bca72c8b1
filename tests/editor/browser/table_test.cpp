// The table control on a frame of its own: geometry of the column-major grid, the cells' texts,
// selection with the mouse and the keys, what it reports to its listener, search dimming and
// drawing. The table inside the editor, with the plug-in's programs, is in program_table_test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RecordingDrawContext.h"
#include "editor/browser/CProgramTable.h"
#include "editor/controls/CMenu.h"
#include "platform/vstgui/vstgui.h"

namespace {

using namespace VSTGUI;

// What a table tells its listener: the tag it reports under, the list value and whether the
// report is a rename.
struct ReportListener : CControlListener {
    struct Report {
        int32_t tag;
        float value;
        bool renaming;
    };
    void valueChanged(CControl* control) override {
        auto* table = dynamic_cast<CTable*>(control);
        ASSERT_NE(table, nullptr);
        reports.push_back({control->getTag(), table->getValueForTag(table->getListTag()), table->isRenaming()});
    }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
    std::vector<Report> reports;
    int begins = 0, ends = 0;
};

// Strings as well as shapes.
struct TextRecorder : RecordingDrawContext {
    using RecordingDrawContext::RecordingDrawContext;
    struct Text {
        std::string text;
        CRect rect;
        CHoriTxtAlign align;
    };
    void drawString(const char* utf8, const CRect& rect, CHoriTxtAlign align, bool antialias) override {
        texts.push_back({utf8, rect, align});
        RecordingDrawContext::drawString(utf8, rect, align, antialias);
    }
    std::vector<Text> texts;
};

// A table that notes the drags it would start.
struct DragProbe : CTable {
    using CTable::CTable;
    void beginDrag(const CPoint& where, CButtonState buttons) override { drags.push_back({where, buttons}); }
    struct Drag {
        CPoint where;
        CButtonState buttons;
    };
    std::vector<Drag> drags;
};

// 8 rows by 2 columns of 100 x 20 pixels at (10, 20); list tag 32012, first index 0.
struct TableFixture : ::testing::Test {
    static constexpr CCoord kLeft = 10, kTop = 20;

    void SetUp() override {
        frame = new CFrame(CRect(0, 0, 800, 600), nullptr, nullptr);
        table = new DragProbe(CRect(kLeft, kTop, kLeft + 201, kTop + 160), &listener, 32012, nullptr, 0);
        table->setListTag(32012);
        table->setGrid(8, 2);
        frame->addView(table);
    }
    void TearDown() override { frame->forget(); }

    // The centre of a position's cell.
    CPoint at(int64_t position) const { return table->cellRect(position, CPoint(kLeft, kTop)).getCenter(); }
    void click(int64_t position, CButtonState buttons = kLButton) {
        CPoint p = at(position);
        table->onMouseDown(p, buttons);
        table->onMouseUp(p, buttons);
    }
    int32_t key(unsigned char virt, unsigned char modifier = 0, int32_t character = 0) {
        VstKeyCode code{character, virt, modifier};
        return table->onKeyDown(code);
    }
    std::vector<int32_t> selected() const { return table->selectedPositions(); }

    ReportListener listener;
    CFrame* frame = nullptr;
    DragProbe* table = nullptr;
};

TEST_F(TableFixture, PositionsFillTheGridColumnByColumnAndPointsAreClampedIntoIt) {
    EXPECT_EQ(table->getCellWidth(), 100) << "201 / 2: the remainder is lost";
    EXPECT_EQ(table->getCellHeight(), 20);
    EXPECT_EQ(table->cellRect(0, CPoint(kLeft, kTop)), CRect(10, 20, 110, 40));
    EXPECT_EQ(table->cellRect(9, CPoint(kLeft, kTop)), CRect(110, 40, 210, 60)) << "column 1, row 1";
    struct Case {
        CPoint where;
        int64_t position;
    };
    const Case cases[] = {{{15, 25}, 0},      {{150, 70}, 10},   {{109, 39}, 0},     {{110, 40}, 9},
                          {{-50, -50}, 0},    {{1000, 1000}, 15}, {{15, 179}, 7},     {{1e300, -1e300}, 8},
                          {{std::nan(""), 25}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(table->cellAt(c.where, CPoint(kLeft, kTop)), c.position) << c.where.x << ", " << c.where.y;
    EXPECT_EQ(table->positionOf(3, 1), 11);
    EXPECT_EQ(table->rowOf(11), 3);
    EXPECT_EQ(table->columnOf(11), 1);
}

TEST_F(TableFixture, SeparatorStylesNarrowTheCellsAndDrawTheirLines) {
    struct Case {
        int32_t style;
        CRect cell;  // position 0
        std::vector<std::pair<CPoint, CPoint>> lines;
    };
    const Case cases[] = {
        {CTable::kColumnLinesStyle, CRect(10, 20, 109, 40), {{{108.5, 20}, {108.5, 40}}}},
        {CTable::kRowLinesStyle, CRect(10, 20, 110, 39), {{{10, 40.5}, {110, 40.5}}}},
        {CTable::kShiftedStyle, CRect(11, 21, 111, 41), {}},
    };
    for (const Case& c : cases) {
        auto* styled = new CTable(CRect(kLeft, kTop, kLeft + 201, kTop + 160), nullptr, 1, nullptr, c.style);
        styled->setGrid(8, 2);
        frame->addView(styled);
        EXPECT_EQ(styled->cellRect(0, CPoint(kLeft, kTop)), c.cell) << c.style;
        RecordingDrawContext context(800, 600);
        styled->drawRect(&context, c.cell);  // only the first cell meets it
        std::vector<std::pair<CPoint, CPoint>> lines;
        for (const DrawnShape& line : context.of(DrawnShape::kLine)) lines.emplace_back(line.points[0], line.points[1]);
        EXPECT_EQ(lines, c.lines) << c.style;
        frame->removeView(styled);
    }
}

TEST_F(TableFixture, NewCellsAreNamedByPositionAndAGridWithoutRowsOrColumnsHasNoCells) {
    table->setGrid(8, 1);
    table->setEntryText(2, "Kept");
    table->setGrid(12, 1);
    std::vector<std::string> names;
    for (const CTableEntry& cell : table->getCells()) names.push_back(cell.entry);
    EXPECT_EQ(names, (std::vector<std::string>{"Entry 1", "Entry 2", "Kept", "Entry 4", "Entry 5", "Entry 6",
                                               "Entry 7", "Entry 8", "Entry 9", "Entry 10", "Entry 11", "Entry 12"}));

    // No rows, no columns, negative counts, or a view too small for its cells: nothing
    // divides by zero, nothing is selected or reported.
    const std::pair<int32_t, int32_t> grids[] = {{0, 2}, {8, 0}, {-3, 4}, {0, 0}};
    for (const auto& [rows, columns] : grids) {
        table->setGrid(rows, columns);
        EXPECT_EQ(table->getCellCount(), 0) << rows << " x " << columns;
        EXPECT_EQ(table->cellAt(CPoint(50, 50), CPoint(kLeft, kTop)), -1);
        click(0);
        click(0, kLButton | kDoubleClick);
        EXPECT_EQ(key(VKEY_DOWN), 1);
        RecordingDrawContext context(800, 600);
        table->draw(&context);
        EXPECT_TRUE(context.of(DrawnShape::kLine).empty());
    }
    EXPECT_TRUE(listener.reports.empty());
    auto* tiny = new CTable(CRect(0, 0, 3, 3), &listener, 1, nullptr, 0);
    frame->addView(tiny);
    tiny->setGrid(8, 8);
    EXPECT_EQ(tiny->getCellWidth(), 0);
    EXPECT_EQ(tiny->cellAt(CPoint(2, 2), CPoint()), 0);

    // A grid too large to hold keeps its rows and loses columns.
    table->setGrid(100000, 100000);
    EXPECT_LE(table->getCellCount(), CTable::kMaxCells);
    EXPECT_EQ(table->getRows(), 65536);
}

TEST_F(TableFixture, TextsGoByListValueAndAreCutToTheirColumnsLength) {
    table->setFirstIndex(999);
    table->setPrefixLength(3);
    table->setPostfixLength(0);
    table->setEntryLength(5);
    table->setPrefixText(1000, "1000");
    table->setPostfixText(1000, "Pad");
    table->setEntryText(1001, "Long Name");
    table->setEntryText(998, "Before");  // outside the table's values
    table->setEntryText(999 + 16, "After");
    EXPECT_EQ(table->getCells()[1].prefix, "100");
    EXPECT_EQ(table->getCells()[1].postfix, "");
    EXPECT_EQ(table->getEntryText(1001), "Long ");
    EXPECT_EQ(table->getEntryText(998), "");
    EXPECT_EQ(table->getEntryText(999 + 16), "");
    table->clearCells();
    EXPECT_EQ(table->getEntryText(1001), "");
}

TEST_F(TableFixture, MouseSelectsReportsOnlyADoubleClickAndDragsAfterMoreThanTwoPixels) {
    click(3);
    EXPECT_EQ(selected(), std::vector<int32_t>{3});
    click(5, kLButton | kShift);
    EXPECT_EQ(selected(), (std::vector<int32_t>{3, 4, 5}));
    click(9, kLButton | kControl);
    click(4, kLButton | kControl);
    EXPECT_EQ(selected(), (std::vector<int32_t>{3, 5, 9}));
    EXPECT_EQ(table->getAnchor(), 4);
    EXPECT_TRUE(listener.reports.empty()) << "a click only selects";
    click(12);
    EXPECT_EQ(selected(), std::vector<int32_t>{12});
    click(6, kLButton | kDoubleClick);
    EXPECT_EQ(selected(), std::vector<int32_t>{6});
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(listener.reports[0].tag, 32012);
    EXPECT_EQ(listener.reports[0].value, 6.0f);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);

    // Pressing a selected cell of a multiple selection and letting go selects it alone.
    click(7, kLButton | kShift);
    click(7);
    EXPECT_EQ(selected(), std::vector<int32_t>{7});

    CPoint down = at(1);
    table->onMouseDown(down, kLButton);
    CPoint two(down.x + 2, down.y - 2);
    table->onMouseMoved(two, kLButton);
    EXPECT_TRUE(table->drags.empty()) << "exactly two pixels is no drag";
    CPoint three(down.x, down.y + 3);
    table->onMouseMoved(three, kLButton | kShift);
    table->onMouseMoved(three, kLButton);
    ASSERT_EQ(table->drags.size(), 1u) << "one drag per press";
    EXPECT_EQ(table->drags[0].buttons, kLButton) << "the mouse buttons alone";
    CPoint moved(down.x + 30, down.y);
    table->onMouseMoved(moved, 0);
    CPoint again = at(2);
    table->onMouseDown(again, kLButton);
    table->onMouseMoved(moved, kLButton);
    EXPECT_EQ(table->drags.size(), 2u);
}

TEST_F(TableFixture, ArrowKeysWalkTheGridAndOtherKeysSelectNothing) {
    struct Case {
        int64_t anchor;
        unsigned char virt;
        unsigned char modifier;
        int32_t result;
        std::vector<int32_t> selected;
        int64_t anchorAfter;
        bool reports;
    };
    const Case cases[] = {
        {0, VKEY_UP, 0, 1, {0}, 0, true},
        {3, VKEY_DOWN, 0, 1, {4}, 4, true},
        {-1, VKEY_LEFT, 0, 1, {0}, 0, true},
        {9, VKEY_RIGHT, 0, 1, {15}, 15, true},  // the last column: the last position
        {2, VKEY_RIGHT, 0, 1, {10}, 10, true},
        {10, VKEY_LEFT, 0, 1, {2}, 2, true},
        {3, VKEY_END, 0, 1, {15}, 15, true},
        {7, VKEY_HOME, 0, 1, {0}, 0, true},
        {3, VKEY_DOWN, MODIFIER_SHIFT, 1, {3, 4}, 4, false},
        {-1, VKEY_DOWN, MODIFIER_SHIFT, 1, {3}, 0, false},  // no anchor yet: only placed
        {3, VKEY_DOWN, MODIFIER_CONTROL, 1, {3, 4}, 4, false},
        {3, VKEY_RETURN, 0, -1, {3}, 3, false},
        {3, 0, 0, -1, {3}, 3, false},  // a typed character
        {3, VKEY_SHIFT, 0, -1, {3}, 3, false},
        {3, VKEY_PAGEDOWN, MODIFIER_SHIFT, -1, {3}, 3, false},
    };
    for (const Case& c : cases) {
        table->clearSelection();
        table->selectCell(3, false);
        // The anchor as the case needs it (a fresh table has none).
        table->setValueForTag(32012, float(c.anchor));
        listener.reports.clear();
        EXPECT_EQ(key(c.virt, c.modifier, c.virt ? 0 : 'x'), c.result) << int(c.virt) << " from " << c.anchor;
        EXPECT_EQ(selected(), c.selected) << int(c.virt) << " from " << c.anchor;
        EXPECT_EQ(table->getAnchor(), c.anchorAfter) << int(c.virt) << " from " << c.anchor;
        EXPECT_EQ(listener.reports.size(), c.reports ? 1u : 0u) << int(c.virt) << " from " << c.anchor;
        if (c.reports && !listener.reports.empty()) {
            EXPECT_EQ(listener.reports[0].value, float(c.anchorAfter));
        }
    }
}

TEST_F(TableFixture, TheListValueFramesItsCellAndIsTheTablesValue) {
    table->setFirstIndex(2);
    struct Case {
        int32_t tag;
        float value;
        int64_t row;
    };
    const Case cases[] = {{32012, 5.4f, 3}, {32012, 5.5f, 4}, {7, 9.0f, 4}, {32012, std::nanf(""), 4},
                          {32012, std::numeric_limits<float>::infinity(), 4}, {32012, 1.0f, -1}};
    for (const Case& c : cases) {
        table->setValueForTag(c.tag, c.value);
        EXPECT_EQ(table->getCurrentRow(), c.row) << c.tag << " " << c.value;
        EXPECT_EQ(table->getAnchor(), c.row);
    }
    table->setValueForTag(32012, 7.0f);
    EXPECT_EQ(table->getValue(), 7.0f);
    EXPECT_EQ(table->getValueForTag(32012), 7.0f);
    EXPECT_EQ(table->getValueForTag(0), 0.0f);
    table->setValue(3.0f);
    EXPECT_EQ(table->getValue(), 7.0f) << "the kit's value setter is ignored";

    table->setPostfixTag(32013);
    std::vector<int32_t> tags{99};
    table->getTags(tags);
    EXPECT_EQ(tags, (std::vector<int32_t>{32012, 32013, 0, 0}));
    EXPECT_TRUE(table->hasTag(32013));
    EXPECT_FALSE(table->hasTag(5));
}

TEST_F(TableFixture, ASearchDimsTheCellsThatDoNotContainItWhateverTheCase) {
    table->setGrid(4, 1);
    table->setEntryText(0, "Soft PAD");
    table->setEntryText(1, "Bass");
    table->setEntryText(2, "Lead");
    table->setPostfixLength(8);
    table->setPostfixText(2, "Pad");
    char text[] = "pad";
    table->notify(nullptr, kMsgExecuteSearch, 0, 0, 0, text);
    EXPECT_EQ(table->getMatchCount(), 2);
    std::vector<bool> matched;
    for (const CTableEntry& cell : table->getCells()) matched.push_back(cell.matched);
    EXPECT_EQ(matched, (std::vector<bool>{true, false, true, false}));

    auto dimmed = [&] {
        RecordingDrawContext context(800, 600);
        table->draw(&context);
        std::vector<CRect> found;
        for (const DrawnShape& s : context.of(DrawnShape::kRect))
            if (s.style == kDrawFilled && s.fill == CColor(0, 0, 0, 128)) found.push_back(s.rect);
        return found;
    };
    EXPECT_EQ(dimmed(), (std::vector<CRect>{table->cellRect(1, CPoint(kLeft, kTop)), table->cellRect(3, CPoint(kLeft, kTop))}));
    char other[] = "zzz";
    table->notify(nullptr, kMsgSelectionChanged, 0, 0, 0, other);  // another message: ignored
    EXPECT_EQ(table->getMatchCount(), 2);
    char empty[] = "";
    table->notify(nullptr, kMsgExecuteSearch, 0, 0, 0, empty);
    EXPECT_EQ(table->getMatchCount(), 0);
    EXPECT_TRUE(dimmed().empty());
    table->notify(nullptr, kMsgExecuteSearch, 0, 0, 0, nullptr);
    EXPECT_EQ(table->getMatchCount(), 0);
}

TEST_F(TableFixture, CellsShowSelectionCurrentRowHighlightAndTheirThreeTexts) {
    table->setTransparency(false);
    table->setPrefixWidth(20);
    table->setPostfixWidth(30);
    table->setPostfixLength(4);
    table->setPrefixText(0, "001");
    table->setEntryText(0, "Piano");
    table->setPostfixText(0, "Keys");
    table->selectCell(1, false);
    table->setValueForTag(32012, 2);
    table->setDragHighlight(3);
    table->setSelectedFillColor(kBlueCColor);
    table->setDragHighlightColor(kGreenCColor);
    table->setSelectedFrameColor(kRedCColor);
    TextRecorder context(800, 600);
    table->draw(&context);
    auto fillOf = [&](int64_t p) {
        const CRect cell = table->cellRect(p, CPoint(kLeft, kTop));
        for (const DrawnShape& s : context.of(DrawnShape::kRect))
            if (s.style == kDrawFilled && s.rect == cell) return s.fill;
        return CColor(1, 2, 3, 4);
    };
    EXPECT_EQ(fillOf(0), kWhiteCColor);
    EXPECT_EQ(fillOf(1), kBlueCColor);
    EXPECT_EQ(fillOf(2), kWhiteCColor);
    EXPECT_EQ(fillOf(3), kGreenCColor);
    EXPECT_EQ(fillOf(5), kGreyCColor) << "odd rows take the alternate colour";
    bool framed = false;
    for (const DrawnShape& s : context.of(DrawnShape::kRect))
        framed = framed || (s.style == kDrawStroked && s.rect == table->cellRect(2, CPoint(kLeft, kTop)) && s.frame == kRedCColor);
    EXPECT_TRUE(framed) << "the current row";

    ASSERT_GE(context.texts.size(), 3u);
    const std::vector<std::tuple<std::string, CRect, CHoriTxtAlign>> expected = {
        {"001", CRect(10, 20, 30, 40), kRightText},
        {"Keys", CRect(80, 20, 110, 40), kLeftText},
        {"Piano", CRect(30, 20, 80, 40), kLeftText},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(context.texts[i].text, std::get<0>(expected[i]));
        EXPECT_EQ(context.texts[i].rect, std::get<1>(expected[i])) << context.texts[i].text;
        EXPECT_EQ(context.texts[i].align, std::get<2>(expected[i])) << context.texts[i].text;
    }
    EXPECT_FALSE(table->isDirty());
}

TEST_F(TableFixture, WithoutAnEditorTheContextMenuListsEveryCommandAndSelectAllWorks) {
    table->setGrid(4, 1);
    COptionMenu* shown = nullptr;
    int32_t entries = 0, subEntries = 0;
    COptionMenu::setPopupHandler([&](COptionMenu* menu, COptionMenu*& used, int32_t& index) {
        shown = menu;
        entries = menu->getNbEntries();
        for (int32_t i = 0; i < entries; ++i)
            if (COptionMenu* sub = menu->getEntry(i)->getSubmenu()) subEntries += sub->getNbEntries();
        // "Select All"
        for (int32_t i = 0; i < entries; ++i)
            if (std::string(menu->getEntry(i)->getTitle()) == "Select All") index = i;
        used = menu;
        return true;
    });
    CPoint p = at(2);
    table->onMouseDown(p, kRButton);
    COptionMenu::setPopupHandler(nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, reinterpret_cast<COptionMenu*>(table->getContextMenu()));
    EXPECT_EQ(entries, 12) << "14 rows, the four sort entries in one sub-menu";
    EXPECT_EQ(subEntries, 4);
    EXPECT_EQ(selected(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(listener.reports.empty());
    // The next press takes the menu away.
    CPoint q = at(0);
    table->onMouseDown(q, kLButton);
    EXPECT_EQ(table->getContextMenu(), nullptr);
}

TEST_F(TableFixture, ACopyHasTheCellsButNoInlineViews) {
    table->setEntryText(4, "Four");
    table->selectCell(4, false);
    auto* copy = static_cast<CTable*>(table->CTable::newCopy());
    EXPECT_TRUE(copy->isTypeOf("CTable"));
    EXPECT_TRUE(copy->isTypeOf("CMultiControl"));
    EXPECT_FALSE(copy->isTypeOf("CProgramTable"));
    EXPECT_EQ(copy->getEntryText(4), "Four");
    EXPECT_EQ(copy->selectedPositions(), std::vector<int32_t>{4});
    EXPECT_EQ(copy->getInlineField(), nullptr);
    copy->forget();
    CProgramTable programs(CRect(0, 0, 10, 10), nullptr, 1, nullptr, 0);
    auto* programCopy = programs.newCopy();
    EXPECT_TRUE(programCopy->isTypeOf("CProgramTable"));
    EXPECT_TRUE(programCopy->isTypeOf("CTable"));
    programCopy->forget();
}

}  // namespace
