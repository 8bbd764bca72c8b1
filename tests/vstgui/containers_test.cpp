// Tab views, scroll views with their scrollbars, the data browser over a data source, and
// file dialogs (through an injected runner and the dialog programs' argument vectors).
#include "KitTestSupport.h"

namespace {

using namespace kittest;

// Only the selected tab's view is a child of the tab view. Switching swaps the children, and
// removing the selected tab falls back to the remaining one.
TEST(TabView, ShowsOneTabAtATimeAndTheTabButtonsSwitch) {
    HeadlessFrame f(200, 120);
    auto* tabs = new CTabView(CRect(0, 0, 200, 120), f.frame, nullptr);
    auto* first = new CViewContainer(CRect(0, 0, 200, 100));
    auto* second = new CViewContainer(CRect(0, 0, 200, 100));
    tabs->addView(first);  // layout children become tabs
    tabs->addTab(second, "Two");
    f.frame->addView(tabs);
    EXPECT_EQ(tabs->getNbTabs(), 2);
    EXPECT_EQ(tabs->getCurrentSelectedTab(), 0);
    EXPECT_TRUE(tabs->isChild(first));
    EXPECT_FALSE(tabs->isChild(second));
    CRect area;
    // The row of tab buttons takes the top 20 pixels. The second view was made with its top at 0
    // and is moved down to 20 when shown.
    EXPECT_EQ(tabs->getTabViewSize(area).top, 20);
    // The two 80-pixel tabs are centred: the second starts at 100.
    f.down(120, 10);
    EXPECT_EQ(tabs->getCurrentSelectedTab(), 1);
    EXPECT_TRUE(tabs->isChild(second));
    EXPECT_FALSE(tabs->isChild(first));
    EXPECT_EQ(second->getViewSize().top, 20);
    EXPECT_TRUE(tabs->removeTab(second));
    EXPECT_EQ(tabs->getCurrentSelectedTab(), 0);
}

// The 16-pixel scrollbar leaves a visible area of 100 x 100 over content 400 high, so the offset
// can run from 0 to 300.
TEST(ScrollView, TheWheelAndTheScrollbarMoveTheContent) {
    HeadlessFrame f(200, 200);
    auto* scroll = new CScrollView(CRect(0, 0, 116, 100), CRect(0, 0, 100, 400), f.frame,
                                   CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame, 16);
    auto* child = new CView(CRect(0, 300, 100, 320));
    scroll->addView(child);
    f.frame->addView(scroll);
    // Views added to the scroll view go into its inner container, which is what scrolls.
    EXPECT_EQ(scroll->getContainer()->getChildren().size(), 1u);
    ASSERT_NE(scroll->getVerticalScrollbar(), nullptr);
    EXPECT_EQ(scroll->getHorizontalScrollbar(), nullptr);
    CPoint where(50, 50);
    f.frame->onWheel(where, -1.0f, 0);
    // One wheel step towards the user moves the content by 24 pixels.
    EXPECT_EQ(scroll->getScrollOffset(), CPoint(0, 24));
    // The rectangle is in content coordinates. The view scrolls just far enough for the child's
    // bottom edge: 320 - 100 = 220.
    scroll->makeRectVisible(child->getViewSize());
    EXPECT_EQ(scroll->getScrollOffset(), CPoint(0, 220));
    // The child is now at 300 - 220 = 80 in the frame.
    EXPECT_EQ(f.frame->getViewAt(CPoint(50, 85), true), child);
    scroll->setScrollOffset(CPoint(0, 5000));
    EXPECT_EQ(scroll->getScrollOffset(), CPoint(0, 300)) << "no further than the content's end";
    EXPECT_FLOAT_EQ(scroll->getVerticalScrollbar()->getValue(), 1.0f);
    // Dragging the scroller back to the top.
    const CRect scroller = scroll->getVerticalScrollbar()->getScrollerRect();
    // x = 108 lies in the bar, which spans 100 to 116. The drag then goes far above it, and the
    // offset must stop at 0.
    f.down(108, scroller.top + 2);
    f.move(108, -500);
    f.up(108, -500);
    EXPECT_EQ(scroll->getScrollOffset(), CPoint(0, 0));
}

// A data source of 20 rows, 10 pixels high, with columns 60 and 40 wide. It records what the
// browser tells it and paints the row number into the cell colour, so tests can read rows from
// pixels.
struct Rows : IDataBrowser {
    int32_t dbGetNumRows(CDataBrowser*) override { return rows; }
    int32_t dbGetNumColumns(CDataBrowser*) override { return 2; }
    CCoord dbGetCurrentColumnWidth(int32_t index, CDataBrowser*) override { return index == 0 ? 60 : 40; }
    CCoord dbGetRowHeight(CDataBrowser*) override { return 10; }
    void dbDrawHeader(CDrawContext*, const CRect&, int32_t, int32_t, CDataBrowser*) override {}
    void dbDrawCell(CDrawContext* context, const CRect& size, int32_t row, int32_t, int32_t flags,
                    CDataBrowser*) override {
        // The blue level is ten times the row, at most 190 for 20 rows, so it fits a byte.
        context->setFillColor((flags & kRowSelected) ? CColor(200, 0, 0) : CColor(0, 0, uint8_t(row * 10)));
        context->drawRect(size, kDrawFilled);
    }
    CMouseEventResult dbOnMouseDown(const CPoint&, const CButtonState&, int32_t row, int32_t column,
                                    CDataBrowser* browser) override {
        clicks.push_back(std::to_string(row) + ":" + std::to_string(column));
        // The source itself selects the clicked row, which in turn calls dbSelectionChanged.
        browser->setSelectedRow(row);
        // Tells the caller that no move or release is needed, so the test sends a press alone.
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    void dbSelectionChanged(CDataBrowser*) override { ++selections; }
    void dbCellTextChanged(int32_t row, int32_t column, const char* text, CDataBrowser*) override {
        renamed = std::to_string(row) + ":" + std::to_string(column) + " " + text;
    }
    int32_t rows = 20;
    std::vector<std::string> clicks;
    int selections = 0;
    std::string renamed;
};

TEST(DataBrowser, DrawsCellsPassesClicksAndMovesTheSelectionWithKeys) {
    Rows source;  // outlives the browser, as a data source must
    HeadlessFrame f(200, 200);
    auto* browser = new CDataBrowser(CRect(0, 0, 116, 60), f.frame, &source,
                                     CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame);
    f.frame->addView(browser);
    EXPECT_EQ(f.pixel(10, 25), CColor(0, 0, 20));  // row 2
    // x = 70 is past the first column's 60 pixels and y = 35 is in the fourth row, hence row 3,
    // column 1.
    f.down(70, 35);
    EXPECT_EQ(source.clicks, std::vector<std::string>{"3:1"});
    EXPECT_EQ(browser->getSelectedRow(), 3);
    EXPECT_EQ(f.pixel(10, 35), CColor(200, 0, 0));
    f.frame->setFocusView(browser);
    f.key(VKEY_DOWN);
    f.key(VKEY_DOWN);
    EXPECT_EQ(browser->getSelectedRow(), 5);
    // One change for the click and one for each of the two key presses.
    EXPECT_EQ(source.selections, 3);
    browser->setSelectedRow(19, true);
    // Row 19 ends at 200 and the view is 60 high, so showing it takes an offset of 140. On screen
    // the row then spans 50 to 60, and a point at y = 55 maps back to 195, in row 19.
    EXPECT_EQ(browser->getScrollOffset().y, 140);
    EXPECT_EQ(browser->getCellBounds(19, 1), CRect(60, 50, 100, 60));
    int32_t row, column;
    EXPECT_TRUE(browser->cellAt(CPoint(10, 55), row, column));
    EXPECT_EQ(row, 19);

    // The typed letter replaces the whole initial text, and Return hands the result to
    // dbCellTextChanged.
    browser->beginTextEdit(19, 0, "name");
    f.key(0, 'x');
    f.key(VKEY_RETURN);
    EXPECT_EQ(source.renamed, "19:0 x");
    // The source changes without telling the browser. recalculateLayout() makes it catch up and
    // drop a selection whose row is gone.
    source.rows = 0;
    browser->recalculateLayout();
    EXPECT_EQ(browser->getSelectedRow(), -1);
}

}  // namespace
