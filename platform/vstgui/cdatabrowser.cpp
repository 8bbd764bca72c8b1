/*
 * Draws a table from a data source and passes mouse, key and text-edit events between the user and
 * that source. One helper view draws the rows inside the scrolled container; another, present when
 * the style asks for it, draws a header that follows horizontal scrolling. recalculateLayout sizes
 * both from the source's counts and must run again when those change. getCellBounds and cellAt
 * convert between cells and points in the browser's own coordinates, taking the scrolled position
 * from the container. The selected row and the open edit are kept here, while cell contents stay
 * with the source.
 */
#include "platform/vstgui/cdatabrowser.h"

#include <algorithm>
#include <cstring>

#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/ctextedit.h"

namespace VSTGUI {

// The rows, inside the scrolled container: asks the source to draw each visible cell and
// passes the mouse on with the cell under it.
class CDataBrowser::RowView : public CView {
public:
    explicit RowView(CDataBrowser* browser) : CView(CRect()), browser_(browser) {}

    void draw(CDrawContext* context) override { drawRect(context, size_); }

    // Visits just the rows that meet updateRect, and narrows the clip for each cell so the source
    // cannot paint outside it.
    void drawRect(CDrawContext* context, const CRect& updateRect) override {
        IDataBrowser* db = browser_->db_;
        const int32_t rows = db->dbGetNumRows(browser_), columns = db->dbGetNumColumns(browser_);
        const CCoord height = db->dbGetRowHeight(browser_);
        CCoord lineWidth = 0;
        CColor lineColor = kBlackCColor;
        const bool lines = db->dbGetLineWidthAndColor(lineWidth, lineColor, browser_);
        CRect oldClip;
        context->getClipRect(oldClip);
        if (height > 0) {
            // With updateRect.top 130, size_.top 24 and rows 20 high, 106 / 20 gives 5, the row
            // partly cut by the upper edge. The clamp to 0 covers an update area that starts above
            // the rows.
            const auto first = static_cast<int32_t>(std::max<CCoord>(0, (updateRect.top - size_.top) / height));
            for (int32_t row = first; row < rows; ++row) {
                const CCoord top = size_.top + row * height;
                if (top >= updateRect.bottom) break;
                CCoord left = size_.left;
                for (int32_t column = 0; column < columns; ++column) {
                    const CCoord width = db->dbGetCurrentColumnWidth(column, browser_);
                    CRect cell(left, top, left + width, top + height);
                    CRect clip(cell);
                    clip.bound(updateRect).bound(oldClip);
                    // A cell with nothing left after clipping is skipped, but left still advances
                    // so the next column lands in its place.
                    if (!clip.isEmpty()) {
                        context->setClipRect(clip);
                        db->dbDrawCell(context, cell, row, column,
                                       row == browser_->selectedRow_ ? IDataBrowser::kRowSelected : 0, browser_);
                    }
                    left += width;
                }
                if (lines && (browser_->getStyle() & kDrawRowLines)) {
                    // The clip still belongs to the last cell drawn, which would cut the line to
                    // that column. The line lies on the bottom pixel row of the table row, over
                    // the cells.
                    context->setClipRect(oldClip);
                    context->setFrameColor(lineColor);
                    context->setLineWidth(lineWidth);
                    context->drawLine(CPoint(size_.left, top + height - 1), CPoint(size_.right, top + height - 1));
                }
            }
        }
        context->setClipRect(oldClip);
        setDirty(false);
    }

    // The source is called even when no cell is hit, so it must accept -1 for row or column. Its
    // result goes back to the caller unchanged.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
        int32_t row, column;
        CPoint local = toBrowser(where);
        browser_->cellAt(local, row, column);
        return browser_->db_->dbOnMouseDown(local, buttons, row, column, browser_);
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override {
        int32_t row, column;
        CPoint local = toBrowser(where);
        browser_->cellAt(local, row, column);
        return browser_->db_->dbOnMouseMoved(local, buttons, row, column, browser_);
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override {
        int32_t row, column;
        CPoint local = toBrowser(where);
        browser_->cellAt(local, row, column);
        return browser_->db_->dbOnMouseUp(local, buttons, row, column, browser_);
    }
    bool onDrop(CDragContainer* drag, const CPoint& where) override {
        int32_t row, column;
        const CPoint local = toBrowser(where);
        browser_->cellAt(local, row, column);
        return browser_->db_->dbOnDrop(drag, local, row, column, browser_);
    }
    CView* newCopy() const override { return nullptr; }

private:
    // From the scrolled container's coordinates to the browser's own.
    CPoint toBrowser(const CPoint& where) const {
        // The container's rectangle moves as the table scrolls, so adding its corner gives the
        // position as seen now.
        const CRect& content = browser_->getContainer()->getViewSize();
        return CPoint(where.x + content.left, where.y + content.top);
    }

    CDataBrowser* browser_;
};

class CDataBrowser::HeaderView : public CView {
public:
    HeaderView(const CRect& size, CDataBrowser* browser) : CView(size), browser_(browser) {}
    void draw(CDrawContext* context) override {
        IDataBrowser* db = browser_->db_;
        // Subtracting the horizontal scroll offset keeps headings above their columns: at an
        // offset of 30 the first heading starts 30 to the left of this view's edge.
        CCoord left = size_.left - browser_->getScrollOffset().x;
        for (int32_t column = 0; column < db->dbGetNumColumns(browser_); ++column) {
            const CCoord width = db->dbGetCurrentColumnWidth(column, browser_);
            db->dbDrawHeader(context, CRect(left, size_.top, left + width, size_.bottom), column, 0, browser_);
            left += width;
        }
        setDirty(false);
    }
    CView* newCopy() const override { return nullptr; }

private:
    CDataBrowser* browser_;
};

CDataBrowser::CDataBrowser(const CRect& size, CFrame* frame, IDataBrowser* dataSource, int32_t style,
                           CCoord scrollbarWidth, CBitmap* background)
    : CScrollView(size, CRect(0, 0, 0, 0), frame, style, scrollbarWidth, background), db_(dataSource) {
    rows_ = new RowView(this);
    content_->addView(rows_);
    if (style & kDrawHeader) {
        header_ = new HeaderView(CRect(), this);
        // Adding through CViewContainer makes the header a child of the browser itself rather than
        // of the scrolled content_.
        CViewContainer::addView(header_, nullptr);
    }
    // This asks the source for counts and sizes while the browser is still being constructed, so
    // the source must be ready to answer by then.
    recalculateLayout();
}

CDataBrowser::~CDataBrowser() {
    if (textEdit_) {
        // Clearing the listener keeps an edit that someone else still holds from calling back into
        // a destroyed browser.
        textEdit_->setListener(nullptr);
        textEdit_->forget();
    }
}

// Gives 0 without a header or a source, so callers can add it to row positions unconditionally.
CCoord CDataBrowser::headerHeight() const { return header_ && db_ ? db_->dbGetHeaderHeight(const_cast<CDataBrowser*>(this)) : 0; }

// Three columns of 50, ten rows of 20 and a header of 24 give a container of 150 by 224, with the
// row view from 24 to 224. The header's height is part of the scrolled area, so row 0 starts below
// it.
void CDataBrowser::recalculateLayout(bool rememberSelection) {
    if (!db_) return;
    const int32_t rows = db_->dbGetNumRows(this), columns = db_->dbGetNumColumns(this);
    CCoord width = 0;
    for (int32_t c = 0; c < columns; ++c) width += db_->dbGetCurrentColumnWidth(c, this);
    const CCoord height = std::max<int32_t>(0, rows) * db_->dbGetRowHeight(this);
    if (header_) {
        const CRect area = getVisibleArea();
        header_->setViewSize(CRect(area.left, area.top, area.right, area.top + headerHeight()), false);
    }
    // The offset is copied before the container is resized and handed back afterwards, so a
    // refresh keeps the scroll position where it can.
    const CPoint offset = offset_;
    setContainerSize(CRect(0, 0, width, height + headerHeight()), true);
    rows_->setViewSize(CRect(0, headerHeight(), width, headerHeight() + height), false);
    rows_->setMouseableArea(rows_->getViewSize());
    setScrollOffset(offset, false);
    // A remembered selection is dropped when its row is gone, as with row 7 in a table now five
    // rows long. The source is not told of this change.
    if (!rememberSelection || selectedRow_ >= rows) selectedRow_ = IDataBrowser::kNoSelection;
    invalid();
}

void CDataBrowser::invalidate(int32_t row, int32_t column) {
    CRect cell = getCellBounds(row, column);
    // The bounds are relative to the browser; adding its own corner turns them into the
    // coordinates invalidRect is given.
    cell.offset(size_.left, size_.top);
    invalidRect(cell);
}

void CDataBrowser::invalidateRow(int32_t row) { invalidate(row, -1); }

// A negative column means the whole row. With columns 40, 60 and 50, column 1 starts at 40 and is
// 60 wide. Row 2 at height 20 below a header of 24 spans 64 to 84 before the scroll position is
// added. The row is not range-checked.
CRect CDataBrowser::getCellBounds(int32_t row, int32_t column) {
    if (!db_) return CRect();
    const CCoord height = db_->dbGetRowHeight(this);
    CCoord left = 0, width = 0;
    const int32_t columns = db_->dbGetNumColumns(this);
    for (int32_t c = 0; c < columns; ++c) {
        const CCoord w = db_->dbGetCurrentColumnWidth(c, this);
        if (column < 0) {
            width += w;
        } else if (c < column) {
            left += w;
        } else if (c == column) {
            width = w;
            break;
        }
    }
    const CRect& content = content_->getViewSize();
    CRect cell(left, headerHeight() + row * height, left + width, headerHeight() + (row + 1) * height);
    cell.offset(content.left, content.top);
    return cell;
}

bool CDataBrowser::cellAt(const CPoint& where, int32_t& row, int32_t& column) const {
    row = column = -1;
    if (!db_) return false;
    auto* self = const_cast<CDataBrowser*>(this);
    const CRect& content = content_->getViewSize();
    const CCoord height = db_->dbGetRowHeight(self);
    const CCoord y = where.y - content.top - headerHeight();
    // A negative y must be refused here, because the cast below truncates towards zero and would
    // report row 0 for points just above it.
    if (height <= 0 || y < 0) return false;
    const auto r = static_cast<int32_t>(y / height);
    if (r >= db_->dbGetNumRows(self)) return false;
    CCoord left = content.left;
    for (int32_t c = 0; c < db_->dbGetNumColumns(self); ++c) {
        const CCoord w = db_->dbGetCurrentColumnWidth(c, self);
        // The left edge belongs to the column and the right edge to the next one, so a shared
        // border hits one column.
        if (where.x >= left && where.x < left + w) {
            row = r;
            column = c;
            return true;
        }
        left += w;
    }
    // Beside the columns the row is still reported, with column -1, although the result is false.
    row = r;
    return false;
}

void CDataBrowser::makeRowVisible(int32_t row) {
    if (!db_ || row < 0) return;
    const CCoord height = db_->dbGetRowHeight(this);
    // The strip is one unit wide at the present horizontal offset, so the request concerns
    // vertical scrolling.
    makeRectVisible(CRect(offset_.x, headerHeight() + row * height, offset_.x + 1, headerHeight() + (row + 1) * height));
}

void CDataBrowser::setSelectedRow(int32_t row, bool makeVisible) {
    if (!db_) return;
    // Anything outside the table, such as row 5 of five, clears the selection instead of being
    // refused.
    if (row < IDataBrowser::kNoSelection || row >= db_->dbGetNumRows(this)) row = IDataBrowser::kNoSelection;
    if (row == selectedRow_) return;
    selectedRow_ = row;
    if (makeVisible) makeRowVisible(row);
    invalid();
    // The source is called last and only on a real change, so it reads the new row from
    // getSelectedRow.
    db_->dbSelectionChanged(this);
}

void CDataBrowser::beginTextEdit(int32_t row, int32_t column, const char* initialText) {
    if (!db_ || row < 0 || column < 0) return;
    // Scrolling comes first because the cell's bounds depend on the scroll position.
    makeRowVisible(row);
    CRect cell = getCellBounds(row, column);
    if (textEdit_) {
        // An edit that is still open is discarded: without a listener its text does not reach the
        // source.
        textEdit_->setListener(nullptr);
        CViewContainer::removeView(textEdit_, true);
        textEdit_->forget();
    }
    textEdit_ = new CTextEdit(cell, this, -1, initialText);
    textEdit_->setBackColor(kWhiteCColor);
    textEdit_->setFontColor(kBlackCColor);
    textEdit_->setHoriAlign(kLeftText);
    editRow_ = row;
    editColumn_ = column;
    db_->dbCellSetupTextEdit(row, column, textEdit_, this);
    // This extra reference is the browser's own, beside the one the container holds; valueChanged,
    // the destructor or the next beginTextEdit releases it.
    textEdit_->remember();
    CViewContainer::addView(textEdit_, nullptr);
    if (CFrame* frame = getFrame()) frame->setFocusView(textEdit_);
}

void CDataBrowser::valueChanged(CControl* control) {
    if (control && control == textEdit_) {
        CTextEdit* edit = textEdit_;
        // Cleared before the view is removed, so a nested call for the same control no longer
        // matches and the text is reported once. It also lets the source open another edit from
        // dbCellTextChanged.
        textEdit_ = nullptr;
        const std::string text = edit->getText();
        edit->setListener(nullptr);
        CViewContainer::removeView(edit, true);
        if (db_) db_->dbCellTextChanged(editRow_, editColumn_, text.c_str(), this);
        edit->forget();
        return;
    }
    CScrollView::valueChanged(control);
    // The header places its columns from the scroll offset, so it must be redrawn when a scrollbar
    // moves.
    if (header_) header_->invalid();
}

// The source has first refusal. With no selection, Down selects row 0, since -1 + 1 is 0; Up at
// row 0 is returned as unused.
int32_t CDataBrowser::onKeyDown(VstKeyCode& key) {
    if (!db_) return -1;
    const int32_t used = db_->dbOnKeyDown(key, this);
    if (used != -1) return used;
    const int32_t rows = db_->dbGetNumRows(this);
    if (key.virt == VKEY_UP && selectedRow_ > 0) {
        setSelectedRow(selectedRow_ - 1, true);
        return 1;
    }
    if (key.virt == VKEY_DOWN && selectedRow_ + 1 < rows) {
        setSelectedRow(selectedRow_ + 1, true);
        return 1;
    }
    return -1;
}

bool CDataBrowser::attached(CView* parent) {
    if (!CScrollView::attached(parent)) return false;
    if (db_) db_->dbAttached(this);
    return true;
}

bool CDataBrowser::removed(CView* parent) {
    // The source is told before the base class detaches the view, so it can still use the
    // browser's place in the frame.
    if (db_ && isAttached()) db_->dbRemoved(this);
    return CScrollView::removed(parent);
}

bool CDataBrowser::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CDataBrowser") == 0) || CScrollView::isTypeOf(name);
}

}  // namespace VSTGUI
