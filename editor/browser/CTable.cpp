/*
 * Turns a flat array of text cells into a grid, draws it, and converts mouse, key and menu input
 * into selection changes, renames, drags and list commands. Callers name a cell by its list value,
 * which is the first index plus a position; the layout, drawing and selection code works on
 * positions, counted down each column in turn. A press on a selected cell is left pending: moving
 * makes it a drag, releasing makes it a timed rename. Reports leave through the listener, under
 * the list tag for a selection and the name tag for a rename, while commands and drags need that
 * listener to be a CEditor.
 */
#include "editor/browser/CTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMenu.h"
#include "editor/core/CEditor.h"
#include "framework/core/TextUtils.h"
#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cdropsource.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/cviewcontainer.h"

using namespace VSTGUI;

namespace {

// Limits what can be typed into the rename field; the cell's own byte limit comes later, when
// setEntryText() cuts the committed name.
constexpr int32_t kInlineFieldLength = 4096;

// A coordinate as a whole number of pixels that fits an int.
int32_t wholePixels(CCoord value) {
    // The negated comparison also catches NaN, which compares false with everything; converting
    // NaN or an out-of-range double to an integer is undefined. Values in range are cut towards
    // zero, so 17.9 gives 17 and -0.5 gives 0.
    if (!(value > -1e9)) return -1000000000;
    return static_cast<int32_t>(std::fmin(value, 1e9));
}

// Fills with a colour and leaves the context's fill colour as it was.
void fill(CDrawContext* context, const CRect& rect, const CColor& colour) {
    const CColor before = context->getFillColor();
    context->setFillColor(colour);
    context->drawRect(rect, kDrawFilled);
    context->setFillColor(before);
}

}  // namespace

// The order matters: menu items carry their row in this array as tag, and kSelectAllRow (7) and
// kRenameRow (8) point into it, so a row inserted above them means changing those constants. A
// title of "-" becomes a separator.
const CTable::ContextCommand CTable::kContextCommands[16] = {
    {"Open...", 8},
    {"Save as Single Programs...", 10},
    {"-", 0},
    {"Copy", 1},
    {"Paste", 2},
    {"Swap", 3},
    {"Init", 4},
    {"Select All", 0},
    {"Rename", 0},
    {"-", 0},
    {"Sort/By Name Ascending", 12},
    {"Sort/By Name Descending", 13},
    {"Sort/By Category Ascending", 14},
    {"Sort/By Category Descending", 15},
    {"Dump", 16},
    {"Request", 17},
};

CTable::CTable(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t style)
    : CMultiControl(size, listener, tag, background), style_(style), textFont_(kNormalFontSmall) {
    // The table holds a reference even to this shared font, because setTextFont() and the
    // destructor release whatever font is held.
    textFont_->remember();
}

// Members missing from this list keep their in-class defaults, so the copy starts without a timer,
// a pending click or a running drag. A new member has to be added here by hand to be copied.
CTable::CTable(const CTable& other)
    : CMultiControl(other), CControlListener(other), Listener(other), style_(other.style_), listTag_(other.listTag_),
      postfixTag_(other.postfixTag_), nameTag_(other.nameTag_), extraTag_(other.extraTag_),
      mouseDownPoint_(other.mouseDownPoint_), anchor_(other.anchor_), currentRow_(other.currentRow_),
      dragHighlight_(other.dragHighlight_), cellHeight_(other.cellHeight_), cellWidth_(other.cellWidth_),
      prefixWidth_(other.prefixWidth_), postfixWidth_(other.postfixWidth_), entryInset_(other.entryInset_),
      prefixInset_(other.prefixInset_), postfixInset_(other.postfixInset_), entryLength_(other.entryLength_),
      prefixLength_(other.prefixLength_), postfixLength_(other.postfixLength_), entryAlign_(other.entryAlign_),
      prefixAlign_(other.prefixAlign_), postfixAlign_(other.postfixAlign_),
      entryVerticalAlign_(other.entryVerticalAlign_), prefixVerticalAlign_(other.prefixVerticalAlign_),
      postfixVerticalAlign_(other.postfixVerticalAlign_), rows_(other.rows_), columns_(other.columns_),
      firstIndex_(other.firstIndex_), cellCount_(other.cellCount_), bitmapFont_(other.bitmapFont_),
      selectedBitmapFont_(other.selectedBitmapFont_), dragHighlightColour_(other.dragHighlightColour_),
      selectedFrameColour_(other.selectedFrameColour_), selectedFillColour_(other.selectedFillColour_),
      backColour_(other.backColour_), alternateBackColour_(other.alternateBackColour_),
      frameColour_(other.frameColour_), gridColour_(other.gridColour_), frameWidth_(other.frameWidth_),
      gridWidth_(other.gridWidth_), textFont_(other.textFont_), textSize_(other.textSize_),
      textStyle_(other.textStyle_), fontColour_(other.fontColour_), cells_(other.cells_),
      contentChanged_(true), matchCount_(other.matchCount_) {
    // The fonts are shared with the original, so the copy takes references of its own for its
    // destructor to give back.
    if (bitmapFont_) bitmapFont_->remember();
    if (selectedBitmapFont_) selectedBitmapFont_->remember();
    if (textFont_) textFont_->remember();
}

CTable::~CTable() {
    // The timer reports to this table, so it is stopped before the reference to it is dropped.
    if (renameTimer_) {
        renameTimer_->stop();
        renameTimer_->forget();
    }
    // The tree may still hold them (closing editor): they must not call back into this table.
    if (field_) {
        field_->setListener(nullptr);
        field_->forget();
    }
    if (menu_) {
        menu_->setListener(nullptr);
        menu_->forget();
    }
    if (bitmapFont_) bitmapFont_->forget();
    if (selectedBitmapFont_) selectedBitmapFont_->forget();
    if (textFont_) textFont_->forget();
}

bool CTable::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CTable") == 0) || CMultiControl::isTypeOf(name);
}

CEditor* CTable::editor() const { return dynamic_cast<CEditor*>(listener_); }

// contentChanged_ stays set until draw() has painted the whole table; a partial drawRect() clears
// only the dirty flag.
void CTable::changed() {
    contentChanged_ = true;
    setDirty(true);
}

// Counts bytes, not characters. A limit of 4 turns "Piano" into "Pian", 0 gives an empty text and
// a negative limit leaves the text whole.
std::string CTable::cut(const std::string& text, int32_t bytes) {
    return bytes >= 0 && text.size() > std::size_t(bytes) ? text.substr(0, std::size_t(bytes)) : text;
}

// --- the per-tag interface --------------------------------------------------------------------------

bool CTable::hasTag(int32_t tag) const {
    return tag == listTag_ || tag == postfixTag_ || tag == nameTag_ || tag == extraTag_;
}

void CTable::getTags(std::vector<int32_t>& tags) const {
    tags.clear();
    tags.insert(tags.end(), {listTag_, postfixTag_, nameTag_, extraTag_});
}

// Rounds to the nearest whole list value and moves both the frame and the anchor there, leaving
// the selection flags alone. With a first index of 10, 12.4 becomes 12 and so position 2. A value
// outside the grid is kept as well; no cell is framed then, since drawing and redrawing work only
// on existing positions.
void CTable::setValueForTag(int32_t tag, float value) {
    if (tag != listTag_ || !std::isfinite(value)) return;
    const double whole = std::floor(double(value) + 0.5);
    // Must come before the cast below, as converting a double beyond the int64 range is undefined.
    // Doubles of this size still hold whole numbers exactly.
    if (std::fabs(whole) > 1e15) return;
    redrawCell(currentRow_);
    currentRow_ = anchor_ = static_cast<int64_t>(whole) - firstIndex_;
    redrawCell(currentRow_);
}

float CTable::getValueForTag(int32_t tag) const { return tag == listTag_ ? getValue() : 0.0f; }

// While nothing is anchored the anchor is -1, so the result is one below the first index.
float CTable::getValue() const { return static_cast<float>(firstIndex_ + anchor_); }

// --- settings -----------------------------------------------------------------------------------------

void CTable::setGrid(int32_t rows, int32_t columns) {
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    // Multiplied in 64 bits so that the check itself cannot overflow. 1000 rows by 100 columns
    // would be 100000 cells, so the columns drop to 65536 / 1000 = 65. A product above the limit
    // implies at least one row, so the division is never by zero.
    if (int64_t(rows) * columns > kMaxCells) {
        rows = int32_t(std::min<int64_t>(rows, kMaxCells));
        columns = int32_t(kMaxCells / rows);
    }
    rows_ = rows;
    columns_ = columns;
    // Existing cells keep their texts and flags by position, not by row and column: after a change
    // from 10 to 8 rows, position 9 moves from the foot of the first column to the second row of
    // the next.
    const int64_t oldCount = int64_t(cells_.size());
    cellCount_ = int64_t(rows) * columns;
    cells_.resize(std::size_t(cellCount_));
    for (int64_t p = oldCount; p < cellCount_; ++p) cells_[std::size_t(p)].entry = "Entry " + std::to_string(p + 1);
    // An anchor past the end falls back to the last cell, while -1 (no anchor) stays -1, also when
    // the grid becomes empty.
    if (!isPosition(anchor_)) anchor_ = std::min(anchor_, cellCount_ - 1);
    if (!isPosition(dragHighlight_)) dragHighlight_ = -1;
    layoutCells(size_);
}

void CTable::layoutCells(const CRect& rect) {
    // The base version is named explicitly, because this class's setViewSize() calls layoutCells()
    // and the two would recurse without end.
    CMultiControl::setViewSize(rect, false);
    // A grid without rows or columns has no cells to divide the view into.
    cellHeight_ = rows_ > 0 ? wholePixels(rect.getHeight()) / rows_ : 0;
    // Integer division: 305 pixels over 3 columns give cells 101 wide and leave 2 pixels unused at
    // the right.
    cellWidth_ = columns_ > 0 ? wholePixels(rect.getWidth()) / columns_ : 0;
    changed();
}

void CTable::setViewSize(const CRect& rect, bool invalidate) {
    // Carries out the caller's wish about invalidating; layoutCells() then sets the same size
    // again without it and works out the cells.
    CMultiControl::setViewSize(rect, invalidate);
    layoutCells(rect);
}

void CTable::setBitmapFont(CBitmapFont* font) {
    // The new font is referenced before the old one is released, so setting the font already held
    // cannot destroy it in between. The other font setters keep the same order. With null here,
    // cells that have no selected bitmap font to use are drawn in the text font.
    if (font) font->remember();
    if (bitmapFont_) bitmapFont_->forget();
    bitmapFont_ = font;
    changed();
}

// With null, selected and drag-highlighted cells use the ordinary bitmap font, if there is one.
void CTable::setSelectedBitmapFont(CBitmapFont* font) {
    if (font) font->remember();
    if (selectedBitmapFont_) selectedBitmapFont_->forget();
    selectedBitmapFont_ = font;
    changed();
}

void CTable::setTextFont(CFontRef font, int32_t size, int32_t style, const CColor& colour) {
    if (font) font->remember();
    if (textFont_) textFont_->forget();
    textFont_ = font;
    textSize_ = size;
    textStyle_ = style;
    fontColour_ = colour;
    changed();
}

void CTable::setBackColor(const CColor& colour) {
    backColour_ = colour;
    changed();
}
void CTable::setAlternateBackColor(const CColor& colour) {
    alternateBackColour_ = colour;
    changed();
}
void CTable::setSelectedFrameColor(const CColor& colour) {
    selectedFrameColour_ = colour;
    changed();
}
void CTable::setSelectedFillColor(const CColor& colour) {
    selectedFillColour_ = colour;
    changed();
}
void CTable::setDragHighlightColor(const CColor& colour) {
    dragHighlightColour_ = colour;
    changed();
}
void CTable::setFrameColor(const CColor& colour) {
    frameColour_ = colour;
    changed();
}
// Moves the cells right and down by this much when kShiftedStyle is set.
void CTable::setFrameWidth(double width) {
    frameWidth_ = width;
    changed();
}
void CTable::setGridColor(const CColor& colour) {
    gridColour_ = colour;
    changed();
}
// Serves twice: cellRect() takes it off the cell for each line style that is set, and drawRect()
// uses it as the thickness of the lines.
void CTable::setGridWidth(double width) {
    gridWidth_ = width;
    changed();
}

// The four sides are distances taken off the entry's text rectangle, not a rectangle inside the
// cell; the prefix and postfix insets work the same way.
void CTable::setEntryInset(const CRect& inset) {
    entryInset_ = inset;
    layoutCells(size_);
}
void CTable::setPrefixInset(const CRect& inset) {
    prefixInset_ = inset;
    layoutCells(size_);
}
void CTable::setPostfixInset(const CRect& inset) {
    postfixInset_ = inset;
    layoutCells(size_);
}

void CTable::setEntryAlign(int32_t horizontal, int32_t vertical) {
    entryAlign_ = horizontal;
    entryVerticalAlign_ = vertical;
    changed();
}
void CTable::setPrefixAlign(int32_t horizontal, int32_t vertical) {
    prefixAlign_ = horizontal;
    prefixVerticalAlign_ = vertical;
    changed();
}
void CTable::setPostfixAlign(int32_t horizontal, int32_t vertical) {
    postfixAlign_ = horizontal;
    postfixVerticalAlign_ = vertical;
    changed();
}

// The entry text starts where this width ends, so a wider prefix narrows the entry, not the
// postfix.
void CTable::setPrefixWidth(int32_t width) {
    prefixWidth_ = width;
    layoutCells(size_);
}
void CTable::setPostfixWidth(int32_t width) {
    postfixWidth_ = width;
    layoutCells(size_);
}

// --- cells ----------------------------------------------------------------------------------------------

void CTable::setEntryText(int64_t value, const std::string& text) {
    // Turns the list value into a position. The byte limit is applied as the text arrives, so
    // changing the limit later does not shorten texts already stored.
    const int64_t p = value - firstIndex_;
    if (!isPosition(p)) return;
    cells_[std::size_t(p)].entry = cut(text, entryLength_);
    redrawCell(p);
}

void CTable::setPrefixText(int64_t value, const std::string& text) {
    const int64_t p = value - firstIndex_;
    if (!isPosition(p)) return;
    cells_[std::size_t(p)].prefix = cut(text, prefixLength_);
    redrawCell(p);
}

void CTable::setPostfixText(int64_t value, const std::string& text) {
    const int64_t p = value - firstIndex_;
    if (!isPosition(p)) return;
    cells_[std::size_t(p)].postfix = cut(text, postfixLength_);
    redrawCell(p);
}

// A value outside the grid gives an empty text, which the caller cannot tell from a cell without a
// name.
std::string CTable::getEntryText(int64_t value) const {
    const int64_t p = value - firstIndex_;
    return isPosition(p) ? cells_[std::size_t(p)].entry : std::string();
}

// Prefixes and postfixes stay, and so does the anchor.
void CTable::clearCells() {
    for (CTableEntry& cell : cells_) {
        cell.entry.clear();
        cell.selected = false;
    }
    changed();
}

// Looks in the entry and postfix texts, not the prefix, ignoring case. An empty or null text
// matches nothing, which leaves the count at 0; drawCell() dims cells only above 0, so an empty
// search and one without hits both show the table undimmed.
void CTable::setSearchText(const char* text) {
    matchCount_ = 0;
    const std::string pattern = text ? text : "";
    for (CTableEntry& cell : cells_) {
        cell.matched = !pattern.empty() && (findNoCase(cell.entry, pattern) >= 0 || findNoCase(cell.postfix, pattern) >= 0);
        if (cell.matched) ++matchCount_;
    }
    changed();
    invalid();
}

// The data pointer is read as a C string for this one message; other messages have no effect here.
void CTable::notify(Broadcaster*, const char* message, int32_t, int32_t, float, void* data) {
    if (message == kMsgExecuteSearch) setSearchText(static_cast<const char*>(data));
}

// --- geometry -----------------------------------------------------------------------------------------------

int32_t CTable::columnAt(const CPoint& where, const CPoint& origin) const {
    // Leaves early because clamping to an upper bound of -1 would be undefined. With 3 columns of
    // 100 pixels, an offset of 250 is column 2; 320 works out as 3 and is clamped to 2, and -40 is
    // clamped to 0.
    if (columns_ <= 0) return 0;
    const int32_t column = cellWidth_ > 0 ? wholePixels(where.x - origin.x) / cellWidth_ : 0;
    return std::clamp(column, 0, columns_ - 1);
}

int32_t CTable::rowAt(const CPoint& where, const CPoint& origin) const {
    // Same rule as columnAt(): without rows there is no valid range to clamp into.
    if (rows_ <= 0) return 0;
    const int32_t row = cellHeight_ > 0 ? wholePixels(where.y - origin.y) / cellHeight_ : 0;
    return std::clamp(row, 0, rows_ - 1);
}

int64_t CTable::cellAt(const CPoint& where, const CPoint& origin) const {
    if (cellCount_ <= 0) return -1;
    // With 10 rows, row 3 of column 2 is position 3 + 2 * 10 = 23. A point beside the grid yields
    // the nearest edge cell, so callers cannot use the result to tell whether the point was
    // inside.
    return positionOf(rowAt(where, origin), columnAt(where, origin));
}

// The origin is the grid's top left in the target's coordinates: the view's corner on screen, zero
// for a picture of its own. With 100 by 20 cells, 10 rows, both line styles and a grid width of 1,
// position 23 at origin zero spans 200 to 299 across and 60 to 79 down.
CRect CTable::cellRect(int64_t position, const CPoint& origin) const {
    CRect r(0, 0, cellWidth_, cellHeight_);
    if (style_ & kRowLinesStyle) r.bottom -= gridWidth_;
    if (style_ & kColumnLinesStyle) r.right -= gridWidth_;
    r.offset(origin.x + CCoord(columnOf(position)) * cellWidth_, origin.y + CCoord(rowOf(position)) * cellHeight_);
    // Both edges move by the same amount, so the cell is shifted and keeps its size.
    if (style_ & kShiftedStyle) {
        r.left += frameWidth_;
        r.top += frameWidth_;
        r.right += frameWidth_;
        r.bottom += frameWidth_;
    }
    return r;
}

// The prefix is measured from the left edge, the postfix from the right, and the entry gets what
// remains. A cell from 0 to 200 with a prefix width of 30, a postfix width of 50 and no insets
// gives 0 to 30, 30 to 150 and 150 to 200. Widths that leave no room produce an empty rectangle,
// which drawCell() skips.
void CTable::textRects(const CRect& c, CRect& prefix, CRect& entry, CRect& postfix) const {
    prefix = CRect(c.left + prefixInset_.left, c.top + prefixInset_.top, c.left + prefixWidth_ - prefixInset_.right,
                   c.bottom - prefixInset_.bottom);
    entry = CRect(c.left + prefixWidth_ + entryInset_.left, c.top + entryInset_.top,
                  c.right - postfixWidth_ - entryInset_.right, c.bottom - entryInset_.bottom);
    postfix = CRect(c.right - postfixWidth_ + postfixInset_.left, c.top + postfixInset_.top,
                    c.right - postfixInset_.right, c.bottom - postfixInset_.bottom);
}

// --- drawing --------------------------------------------------------------------------------------------------

void CTable::draw(CDrawContext* context) {
    drawRect(context, size_);
    contentChanged_ = false;
    setDirty(false);
}

void CTable::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (background_) {
        CRect oldClip;
        context->getClipRect(oldClip);
        CRect clip(updateRect);
        // Narrowed to the clip already in force, so the background cannot paint outside what the
        // caller allowed; the old clip is put back before the cells are drawn.
        clip.bound(oldClip);
        context->setClipRect(clip);
        background_->draw(context, size_, backOffset_, 1.0f);
        context->setClipRect(oldClip);
    } else if (!(getTransparency() && backColour_.alpha == 255)) {
        // Left out only when the table is transparent and the back colour fully opaque; a
        // translucent back colour is laid over the view behind even in a transparent table.
        fill(context, size_, backColour_);
    }
    // Set once for the whole pass, which is why drawCell() is told below not to set the font
    // again.
    context->setFont(textFont_, textSize_, textStyle_);
    context->setFontColor(fontColour_);
    const CPoint origin = size_.getTopLeft();
    for (int64_t p = 0; p < cellCount_; ++p) {
        const CRect r = cellRect(p, origin);
        if (!r.rectOverlap(updateRect)) continue;
        drawCell(context, p, r, false);
        // Set anew for each cell, because drawCell() changes the line width and frame colour when
        // it frames the current cell.
        context->setLineWidth(gridWidth_);
        context->setFrameColor(gridColour_);
        if (style_ & kColumnLinesStyle) {
            const CCoord x = r.right + gridWidth_ * 0.5 - 1;
            context->drawLine(CPoint(x, r.top), CPoint(x, r.bottom));
        }
        if (style_ & kRowLinesStyle) {
            const CCoord y = r.bottom + gridWidth_ * 0.5 + 1;
            context->drawLine(CPoint(r.left, y), CPoint(r.right, y));
        }
    }
    setDirty(false);
}

// Draws the cells alone, without background or separator lines, and leaves the dirty flags
// untouched.
void CTable::drawAllCells(CDrawContext* context, const CPoint& origin) {
    context->setFont(textFont_, textSize_, textStyle_);
    context->setFontColor(fontColour_);
    for (int64_t p = 0; p < cellCount_; ++p) drawCell(context, p, cellRect(p, origin), false);
}

void CTable::drawCell(CDrawContext* context, int64_t position, const CRect& rect, bool setFont) {
    if (!isPosition(position)) return;
    const CTableEntry& cell = cells_[std::size_t(position)];
    if (setFont) {
        context->setFont(textFont_, textSize_, textStyle_);
        context->setFontColor(fontColour_);
    }
    CBitmapFont* font = bitmapFont_;
    // The drag highlight wins over the selection, and the selection over the plain fill. A plain
    // cell in a transparent table gets no fill, so the background shows through.
    if (position == dragHighlight_) {
        fill(context, rect, dragHighlightColour_);
        if (selectedBitmapFont_) font = selectedBitmapFont_;
    } else if (cell.selected) {
        fill(context, rect, selectedFillColour_);
        if (selectedBitmapFont_) font = selectedBitmapFont_;
    } else if (!getTransparency()) {
        // Rows count from 0, so the second, fourth and further even-numbered rows take the
        // alternate colour. Using the row rather than the position keeps the stripes level across
        // columns.
        fill(context, rect, rowOf(position) % 2 ? alternateBackColour_ : backColour_);
    }
    // Independent of the fill above: the current cell can be framed whether or not it is selected.
    if (position == currentRow_) {
        context->setFrameColor(selectedFrameColour_);
        context->setLineWidth(1);
        context->drawRect(rect, kDrawStroked);
    }
    CRect prefix, entry, postfix;
    textRects(rect, prefix, entry, postfix);
    // Holds references, so no text is copied per cell. The entry comes last and therefore lies on
    // top wherever the rectangles overlap.
    const struct {
        const std::string& text;
        const CRect& rect;
        int32_t horizontal, vertical;
    } columns[] = {{cell.prefix, prefix, prefixAlign_, prefixVerticalAlign_},
                   {cell.postfix, postfix, postfixAlign_, postfixVerticalAlign_},
                   {cell.entry, entry, entryAlign_, entryVerticalAlign_}};
    for (const auto& column : columns) {
        if (column.text.empty() || column.rect.isEmpty()) continue;
        if (font)
            font->drawString(context, column.rect, column.text.c_str(), column.horizontal, column.vertical);
        else
            context->drawString(column.text.c_str(), column.rect, CHoriTxtAlign(std::clamp(column.horizontal, 0, 2)), true);
    }
    // Drawn after the text so that half-transparent black darkens the finished cell, its frame
    // included.
    if (!cell.matched && matchCount_ > 0) fill(context, rect, CColor(0, 0, 0, 128));
}

// --- selection ---------------------------------------------------------------------------------------------------

void CTable::redrawCell(int64_t position) {
    // Lets callers pass -1 or a stale position without a check of their own.
    if (!isPosition(position)) return;
    CRect r = cellRect(position, size_.getTopLeft());
    // The separator lines lie just outside the cell.
    r.extend(gridWidth_ + 1, gridWidth_ + 1);
    r.bound(size_);
    invalidRect(r);
}

// A position of -1 takes the highlight away. Both the old and the new cell have to be redrawn,
// since each changes its look.
void CTable::setDragHighlight(int64_t position) {
    if (position == dragHighlight_) return;
    redrawCell(dragHighlight_);
    dragHighlight_ = position;
    redrawCell(dragHighlight_);
}

// The anchor stays, so a range can still be extended from it afterwards. Only cells that were
// selected are redrawn.
void CTable::clearSelection() {
    for (int64_t p = 0; p < cellCount_; ++p) {
        if (!cells_[std::size_t(p)].selected) continue;
        cells_[std::size_t(p)].selected = false;
        redrawCell(p);
    }
}

// A position outside the grid still clears the selection unless adding, but leaves the anchor
// where it was.
void CTable::selectCell(int64_t position, bool add) {
    if (!add) clearSelection();
    if (!isPosition(position)) return;
    anchor_ = position;
    cells_[std::size_t(position)].selected = true;
    redrawCell(position);
}

bool CTable::hasMultipleSelection() const {
    int count = 0;
    for (const CTableEntry& cell : cells_)
        if (cell.selected && ++count > 1) return true;
    return false;
}

void CTable::toggleCell(int64_t position) {
    if (!isPosition(position)) return;
    cells_[std::size_t(position)].selected = !cells_[std::size_t(position)].selected;
    // The anchor moves here even when the cell has just been deselected, so the next range or
    // arrow key starts from it.
    anchor_ = position;
    redrawCell(position);
}

// Either end may come first: 7 to 3 selects 3 to 7, and the part outside the grid is dropped.
void CTable::selectRange(int64_t from, int64_t to, bool add) {
    if (!add) clearSelection();
    if (from >= 0) {
        const int64_t first = std::max<int64_t>(0, std::min(from, to));
        const int64_t last = std::min(cellCount_ - 1, std::max(from, to));
        for (int64_t p = first; p <= last; ++p) {
            cells_[std::size_t(p)].selected = true;
            redrawCell(p);
        }
    }
    // The end becomes the next start. Adding 5 to 9 and then going back to 7 selects 7 to 9 again,
    // so the selection does not shrink.
    anchor_ = to;
}

// The narrowing to 32 bits loses nothing, as setGrid() holds the cell count to 65536.
std::vector<int32_t> CTable::selectedPositions() const {
    std::vector<int32_t> positions;
    for (int64_t p = 0; p < cellCount_; ++p)
        if (cells_[std::size_t(p)].selected) positions.push_back(int32_t(p));
    return positions;
}

// The tag is switched before the gesture opens, so the begin, the value and the end all belong to
// the list parameter. The value reported is that of the anchor, not of the whole selection.
void CTable::reportValue() {
    setCurrentTag(listTag_);
    beginEdit();
    if (listener_) listener_->valueChanged(this);
    endEdit();
}

// --- mouse and keys ------------------------------------------------------------------------------------------

// The container takes a reference of its own; the table keeps the one it made the view with.
void CTable::addToParent(CView* view) {
    CViewContainer* parent = dynamic_cast<CViewContainer*>(getParentView());
    if (!parent) parent = getFrame();
    view->remember();
    // When the view could not be added, nothing else will release the extra reference, so it is
    // given back at once.
    if (!parent || !parent->addView(view)) view->forget();
}

void CTable::removeFromParent(CView* view) {
    // The field may have left the tree already, as valueChanged() removes it on a commit and keeps
    // only the pointer.
    if (!view || !view->isAttached()) return;
    // The second argument makes the container give up its reference, the counterpart of the
    // remember() in addToParent().
    if (auto* parent = dynamic_cast<CViewContainer*>(view->getParentView())) parent->removeView(view, true);
}

void CTable::closeInlineViews() {
    if (field_) {
        // field_ must still be set while the focus is lost, because valueChanged() recognises the
        // commit by comparing the sender with it. The listener is cut before the last step, so a
        // field that something else keeps alive no longer reports here.
        CEdit* field = field_;
        field->looseFocus();  // commits a typed name
        removeFromParent(field);
        field_ = nullptr;
        field->setListener(nullptr);
        field->forget();
    }
    if (menu_) {
        CIndexedMenu* menu = menu_;
        menu->looseFocus();
        removeFromParent(menu);
        menu_ = nullptr;
        menu->setListener(nullptr);
        menu->forget();
    }
}

void CTable::looseFocus() {
    // The focus going to the table's own field is no reason to commit it.
    CFrame* frame = getFrame();
    if (field_ && !(frame && frame->getFocusView() == field_)) field_->looseFocus();
    CMultiControl::looseFocus();
}

CMouseEventResult CTable::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (renameTimer_) renameTimer_->stop();  // a double click's second press loads instead
    // Has to run before the selection changes: a name still being typed is committed to the anchor
    // cell, and the code below moves the anchor.
    closeInlineViews();
    if (CFrame* frame = getFrame()) frame->setFocusView(this);
    pendingClick_ = false;
    dragStarted_ = false;
    mouseDownPoint_ = where;
    if (!(buttons & (kLButton | kRButton))) return kMouseEventHandled;
    const int64_t p = cellAt(where, size_.getTopLeft());
    // The order of these tests decides. A double click is taken before the pending-click case, or
    // its second press, which lands on a selected cell, would count as a slow click.
    if (buttons & kDoubleClick) {
        selectCell(p, false);
        if (isPosition(p)) reportValue();
    } else if ((buttons & kRButton) || (buttons & kApple)) {
        showContextMenu(where, buttons);
    } else if (isPosition(p) && cells_[std::size_t(p)].selected && buttons == kLButton) {
        // The selection is kept for now, since this press may start a drag of several selected
        // cells; onMouseUp() settles it if no drag follows. The exact comparison lets presses with
        // a modifier fall through to the cases below.
        pendingClick_ = true;
    } else if (buttons & kShift) {
        selectRange(anchor_, p, true);
    } else if (buttons & kControl) {
        toggleCell(p);
    } else {
        selectCell(p, false);
    }
    return kMouseEventHandled;
}

CMouseEventResult CTable::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton) || dragStarted_) return kMouseEventHandled;
    // A hand's tremor must not start a drag: 2 pixels in either direction still count as a click,
    // anything more as a drag.
    if (std::fabs(where.x - mouseDownPoint_.x) > 2 || std::fabs(where.y - mouseDownPoint_.y) > 2) {
        pendingClick_ = false;
        dragStarted_ = true;
        // Both flags are set beforehand because the drag runs inside this call. The table may be
        // gone when it returns, so no member is touched afterwards.
        beginDrag(where, buttons & kMouseButtonBits);
    }
    return kMouseEventHandled;
}

CMouseEventResult CTable::onMouseUp(CPoint& where, const CButtonState&) {
    if (!pendingClick_) return kMouseEventHandled;
    pendingClick_ = false;
    // A click without a drag on one of several selected cells reduces the selection to the pressed
    // cell; on the only selected cell it arms the rename.
    if (hasMultipleSelection()) {
        selectCell(cellAt(mouseDownPoint_, size_.getTopLeft()), false);
    } else if (canRename()) {
        armRename(where, kSlowClickMs);
    }
    return kMouseEventHandled;
}

void CTable::armRename(const CPoint& where, int32_t delayMs) {
    // Kept for the timer, which later works out the cell from this point. The timer is created
    // once and reused, with the delay set each time because the mouse and the menu ask for
    // different ones.
    renamePoint_ = where;
    if (!renameTimer_) renameTimer_ = new CVSTGUITimer(this, delayMs);
    renameTimer_->setFireTime(delayMs);
    renameTimer_->start();
}

CMessageResult CTable::notify(CBaseObject* sender, IdStringPtr message) {
    if (message != kMsgTimerFired || sender != renameTimer_) return CMultiControl::notify(sender, message);
    // The timer would go on firing, so it is stopped before the rename starts.
    renameTimer_->stop();
    // The table may have left its frame during the delay, and the field would have nowhere to go.
    if (isAttached()) beginRename(renamePoint_, kLButton);
    return kMessageNotified;
}

int32_t CTable::onKeyDown(VstKeyCode& keyCode) {
    // Positions run down the columns, so up and down step by 1 and left and right by a whole
    // column of rows_. With 100 cells in 10 rows, right from 23 goes to 33, while right from 95
    // gives 105 and is clamped to 99. Without an anchor, down starts at position 0.
    int64_t target = anchor_;
    switch (keyCode.virt) {
    case VKEY_END: target = cellCount_ - 1; break;
    case VKEY_HOME: target = 0; break;
    case VKEY_LEFT: target = anchor_ - rows_; break;
    case VKEY_UP: target = anchor_ - 1; break;
    case VKEY_RIGHT: target = anchor_ + rows_; break;
    case VKEY_DOWN: target = anchor_ + 1; break;
    default:
        // Typing into the table selects nothing: the current program stays as it is.
        return -1;
    }
    // The key counts as handled although nothing moves; clamping below needs at least one cell.
    if (cellCount_ <= 0) return 1;
    target = std::clamp<int64_t>(target, 0, cellCount_ - 1);
    // With Shift or Control only the selection changes. A plain move also reports the value to the
    // listener.
    if (keyCode.modifier & MODIFIER_SHIFT)
        selectRange(anchor_, target, true);
    else if (keyCode.modifier & MODIFIER_CONTROL)
        selectCell(target, true);
    else {
        selectCell(target, false);
        reportValue();
    }
    return 1;
}

// --- the inline field and the context menu ----------------------------------------------------------------------

void CTable::valueChanged(CControl* control) {
    if (!control) return;
    if (control == field_) {
        // beginRename() anchored the cell being renamed, so the anchor says where the name
        // belongs.
        if (!isPosition(anchor_)) return;
        // The typed name is the cell's now; the field leaves the tree (it is released at the
        // next press) so the cell shows through again.
        setEntryText(firstIndex_ + anchor_, field_->getText());
        removeFromParent(field_);
        // Held for the length of the report, so that the listener can ask isRenaming() and tell a
        // new name from a chosen value.
        renaming_ = true;
        setCurrentTag(nameTag_);
        // A rename is no edit of a host parameter: only the listener hears of it.
        if (listener_) {
            listener_->controlBeginEdit(this);
            listener_->valueChanged(this);
            listener_->controlEndEdit(this);
        }
        renaming_ = false;
        setCurrentTag(listTag_);
        return;
    }
    if (control == menu_) {
        int32_t index = -1;
        // The item may sit in a submenu, so the menu that was used is fetched together with the
        // index inside it. Without a chosen item the row becomes -1 and is rejected below.
        COptionMenu* used = menu_->getLastItemMenu(index);
        CMenuItem* item = used ? used->getEntry(index) : nullptr;
        const int32_t row = item ? item->getTag() : -1;
        if (row < 0 || row >= int32_t(std::size(kContextCommands))) return;
        if (row == kSelectAllRow) {
            // Leaves the anchor on the last cell. In an empty grid the range is 0 to -1 and
            // selects nothing.
            selectRange(0, cellCount_ - 1, true);
            return;
        }
        if (row == kRenameRow) {
            // At the next idle: the menu that reports this goes when the rename starts.
            if (isPosition(anchor_)) armRename(cellRect(anchor_, size_.getTopLeft()).getCenter(), 1);
            return;
        }
        const int32_t command = kContextCommands[row].command;
        CEditor* owner = editor();
        if (command == 0 || !owner) return;
        std::vector<int32_t> positions = selectedPositions();
        owner->executeListCommand(this, listTag_, positions, command);
    }
}

void CTable::beginRename(const CPoint& where, CButtonState) {
    if (!canRename()) return;
    const int64_t p = cellAt(where, size_.getTopLeft());
    if (!isPosition(p)) return;
    clearSelection();
    selectCell(p, true);
    closeInlineViews();
    const CRect r = cellRect(p, size_.getTopLeft());
    // The table keeps the reference from new until closeInlineViews(), even while the field is out
    // of the tree. Reports are recognised by pointer, so the tag of -1 is never looked at here.
    field_ = new CEdit(r, this, -1, "", nullptr, 0);
    field_->setMaxLength(kInlineFieldLength);
    field_->setMouseableArea(r);
    field_->setFont(kNormalFont);
    field_->setText(cells_[std::size_t(p)].entry.c_str());
    field_->setHoriAlign(kLeftText);
    field_->setFontColor(kBlackCColor);
    field_->setBackColor(kWhiteCColor);
    // Opaque, so the old name in the cell does not show through behind the typed one.
    field_->setTransparency(false);
    addToParent(field_);
    // A local copy, since onMouseDown() takes its point by non-const reference.
    CPoint click(where);
    field_->onMouseDown(click, kLButton);
    if (CFrame* frame = getFrame(); frame && field_) frame->setFocusView(field_);
}

void CTable::showContextMenu(const CPoint& where, CButtonState) {
    const int64_t p = cellAt(where, size_.getTopLeft());
    // Commands act on the selection, so an unselected cell under the pointer is selected first; on
    // a selected cell a multiple selection stays whole.
    if (isPosition(p) && !cells_[std::size_t(p)].selected) selectCell(p, false);
    if (!menu_) {
        menu_ = new CIndexedMenu(CRect(), this, -1, nullptr, nullptr, 0);
        menu_->setHierarchical(true);
    }
    // The rows are rebuilt at each opening, because which ones appear and which are disabled
    // depends on the selection and on the editor's answers.
    menu_->removeAllEntry();
    CEditor* owner = editor();
    std::vector<int32_t> positions = selectedPositions();
    for (int32_t row = 0; row < int32_t(std::size(kContextCommands)); ++row) {
        const ContextCommand& entry = kContextCommands[row];
        CMenuItem* item = nullptr;
        if (std::strcmp(entry.title, "-") == 0) {
            item = menu_->addSeparator();
        } else {
            int32_t flags = CMenuItem::kNoFlags;
            if (row == kRenameRow) {
                // A table that cannot rename has no such row at all; one that can shows it
                // disabled unless exactly one cell is selected.
                if (!canRename()) continue;
                if (positions.size() != 1) flags = CMenuItem::kDisabled;
            }
            if (entry.command != 0 && owner) {
                // Two questions with different effects: a command not enabled for this list is
                // left out, and one that does not suit the selected positions is shown disabled.
                if (!owner->isListCommandEnabled(this, listTag_, entry.command)) continue;
                if (!owner->queryListCommand(this, listTag_, positions, entry.command)) flags = CMenuItem::kDisabled;
            }
            item = menu_->addEntryText(entry.title, -1, flags);
        }
        // Rows may have been skipped, so an item's place in the menu does not tell its row; the
        // tag does.
        if (item) item->setTag(row);
    }
    // An empty rectangle at the pointer, so the menu opens where the press was.
    const CRect at(where.x, where.y, where.x, where.y);
    menu_->setViewSize(at, false);
    menu_->setMouseableArea(at);
    if (!menu_->isAttached()) addToParent(menu_);
    CPoint click(where);
    menu_->onMouseDown(click, kLButton);
}

// --- drag out ----------------------------------------------------------------------------------------------------

void CTable::beginDrag(const CPoint& where, CButtonState) {
    if (!canDrag()) return;
    const std::vector<int32_t> positions = selectedPositions();
    CEditor* owner = editor();
    CFrame* frame = getFrame();
    if (positions.empty() || !owner || !frame) return;
    std::vector<char> paths;
    std::string text;
    // Nothing has been allocated yet, so a failed export simply ends the attempt.
    if (!owner->exportListItems(this, listTag_, positions, paths, text)) return;
    auto* source = new CDropSource;
    // The length includes the terminating zero, as it does for the file paths below.
    if (!text.empty()) source->add(text.c_str(), int32_t(text.size() + 1), CDragContainer::kText);
    owner->setPendingFilePaths(nullptr, true);
    // The buffer holds paths one after another, each ended by a zero byte. For "a.x" and "bc.x"
    // the ends lie at 3 and 8, so the reads start at 0 and 4 and the loop stops at 9. A last path
    // without its zero is still read, and empty ones are skipped.
    for (std::size_t at = 0; at < paths.size();) {
        const auto end = std::find(paths.begin() + std::ptrdiff_t(at), paths.end(), '\0');
        const std::string path(paths.begin() + std::ptrdiff_t(at), end);
        at = std::size_t(end - paths.begin()) + 1;
        if (path.empty()) continue;
        source->add(path.c_str(), int32_t(path.size() + 1), CDragContainer::kFile);
        owner->setPendingFilePaths(path.c_str(), false);
    }
    // The selected cells, where they sit in the table, as the drag's picture.
    COffscreenContext* image = COffscreenContext::create(frame, getWidth(), getHeight());
    image->setFont(textFont_, textSize_, textStyle_);
    image->setFontColor(fontColour_);
    // The picture has coordinates of its own, so the cells are placed from zero instead of the
    // table's corner.
    for (const int32_t p : positions) drawCell(image, p, cellRect(p, CPoint()), false);
    remember();  // the drag may end with this table's removal
    // The offset puts the picture exactly over the table: with its corner at (100, 50) and the
    // pointer at (130, 70) it is (-30, -20).
    frame->doDrag(source, size_.getTopLeft() - where, image->getBitmap());
    setDragHighlight(-1);
    image->forget();
    source->forget();
    // Has to stay the last statement, as it may delete the table.
    forget();
}
