// The browser's rows, drawing, mouse, selection, the mirror of the library, the type filter and
// the text search. The context menu's commands, the inline rename and drag and drop are in
// CFileBrowserCommands.cpp.
#include "editor/browser/CFileBrowserController.h"

#include <algorithm>
#include <cmath>

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/browser/CFileBrowser.h"
#include "editor/browser/CFileBrowserFilterMenu.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMenu.h"
#include "editor/core/CEditor.h"
#include "framework/core/TextUtils.h"
#include "framework/files/CFile.h"
#include "framework/system/TimeUtils.h"
#include "library/FolderScanThread.h"
#include "library/LibraryNodes.h"
#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/cmessagebox.h"
#include "plugin/PlugIn.h"

using namespace VSTGUI;

namespace {

// The kit's text drawing reads 0 as left, 2 as right and every other value as centred.
CHoriTxtAlign kitAlignment(int32_t alignment) {
    if (alignment == 0) return kLeftText;
    return alignment == 2 ? kRightText : kCenterText;
}

// Names come from the file system and may hold any bytes; the kit's text drawing takes UTF-8
// only, so every byte that is not part of a valid sequence shows as U+FFFD.
std::string displayText(const std::string& text) {
    // A replaced byte grows from one to three, so the reserved size is a start and not a bound.
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        // The lead byte gives the sequence's length: 0xC3 shifted right by five is 6, so two
        // bytes. A continuation byte such as 0x82 fits no pattern and gets 0, which marks it
        // invalid.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= size;
        // The loop stops at the first byte that is not a continuation; the bounds test above keeps
        // it from reading past the end.
        for (std::size_t k = 1; valid && k < length; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
        if (valid && length > 1) {
            // No overlong forms, surrogates or code points past U+10FFFF.
            uint32_t code = c & (0x7F >> length);
            // Six bits come from each continuation byte. For C3 A9 the lead leaves 0x03, and 0x03
            // << 6 | 0x29 is 0xE9.
            for (std::size_t k = 1; k < length; ++k) code = code << 6 | (bytes[i + k] & 0x3F);
            // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes
            // to 0, below 0x80, so it is rejected as overlong.
            const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = code >= least[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        }
        // Only single bytes can fail the control character test, since the lead byte of a longer
        // sequence is above 0x7F.
        if (valid && c >= 0x20 && c != 0x7F) {
            out.append(text, i, length);
            i += length;
        } else if (valid) {
            out += ' ';  // control characters
            ++i;
        } else {
            // Only the bad byte is skipped, so decoding picks up again at the next valid lead. A
            // name cut off after E2 82 shows two replacement characters, one for each byte.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace

// codecs_ is the scanner itself seen through its base class, so the retain here and the release in
// the destructor act on the same object. Without a scanner both pointers are null, and methods
// that use the library test for that.
CFileBrowserController::CFileBrowserController(FolderScanThread* scanner) : scanner_(scanner), codecs_(scanner) {
    if (scanner_) {
        codecs_->retain();
        scanner_->addListener(this);
    }
}

CFileBrowserController::~CFileBrowserController() {
    if (scanner_) {
        // Listening ends before the reference is released, because scanner_ may not be used once
        // the release has given up this controller's hold on it.
        scanner_->removeListener(this);
        codecs_->release();
    }
    if (contextMenu_) contextMenu_->forget();
    treeRoot_.deleteChildren();
    searchRoot_.deleteChildren();
}

uint32_t CFileBrowserController::now() const { return clock_ ? clock_() : getTickCount(); }

// Null while the browser is not set or not attached to a frame, or when the frame belongs to
// another kind of editor, so callers test the result.
PlugIn* CFileBrowserController::plugIn() const {
    CFrame* frame = browser_ ? browser_->getFrame() : nullptr;
    auto* editor = frame ? dynamic_cast<CEditor*>(frame->getEditor()) : nullptr;
    return editor ? editor->getPlugIn() : nullptr;
}

void CFileBrowserController::report(const std::string& text) {
    // The text is stored before the box opens, so getLastMessage already has it while the box
    // shows.
    lastMessage_ = text;
    CMessageBox::show(browser_ ? browser_->getFrame() : nullptr, kMessageIconWarning, kMessageButtonsOk,
                      "Zarvo Library", text);
}

void CFileBrowserController::requestLayout() {
    if (auto* browser = dynamic_cast<CFileBrowser*>(browser_)) browser->requestLayout();
}

// --- columns and colours ----------------------------------------------------------------------------

void CFileBrowserController::setColumnCount(int32_t count) {
    // A layout cannot ask for an absurd table.
    constexpr int32_t kMaxColumns = 64;
    // A negative count gives no columns. Columns that remain keep their width, insets and
    // alignment; added ones start with the defaults of Column.
    columns_.resize(std::size_t(std::clamp(count, 0, kMaxColumns)));
}

void CFileBrowserController::setColumnInsets(int32_t column, const CRect& insets) {
    // A column outside the current count is ignored, so setColumnCount has to come first or the
    // insets are lost.
    if (column >= 0 && column < int32_t(columns_.size())) columns_[std::size_t(column)].insets = insets;
}

void CFileBrowserController::setColumnAlignment(int32_t column, int32_t alignment) {
    if (column >= 0 && column < int32_t(columns_.size())) columns_[std::size_t(column)].alignment = alignment;
}

void CFileBrowserController::setRowHeight(int32_t height) { rowHeight_ = std::clamp(height, 1, 1024); }

// Hint rows are counted too, so the kit asks for their cells like those of other rows.
int32_t CFileBrowserController::dbGetNumRows(CDataBrowser*) { return int32_t(rows().size()); }

int32_t CFileBrowserController::dbGetNumColumns(CDataBrowser*) { return int32_t(columns_.size()); }

CCoord CFileBrowserController::dbGetCurrentColumnWidth(int32_t index, CDataBrowser*) {
    return index >= 0 && index < int32_t(columns_.size()) ? columns_[std::size_t(index)].width : 0;
}

void CFileBrowserController::dbSetCurrentColumnWidth(int32_t index, const CCoord& width, CDataBrowser*) {
    // std::clamp would let a NaN through, as its comparisons with NaN are false. A width that is
    // not finite leaves the column as it was.
    if (index >= 0 && index < int32_t(columns_.size()) && std::isfinite(width))
        columns_[std::size_t(index)].width = std::clamp<CCoord>(width, 0, 1e5);
}

CCoord CFileBrowserController::dbGetRowHeight(CDataBrowser*) { return rowHeight_; }

bool CFileBrowserController::dbGetLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser*) {
    width = 1;
    color = lineColor_;
    return true;
}

void CFileBrowserController::dbDrawHeader(CDrawContext*, const CRect&, int32_t, int32_t, CDataBrowser*) {}

// --- rows --------------------------------------------------------------------------------------------

const std::vector<CFileBrowserNode*>& CFileBrowserController::rows() {
    // The row list is walked once per change of the rows, not once per row drawn.
    if (rowsRoot_ != currentRoot_ || rowsVersion_ != currentRoot_->getVersion()) {
        // The pointers in the list belong to the view tree. They hold only while root and version
        // stay the same, so callers ask again after a change instead of keeping the list.
        rows_.clear();
        currentRoot_->collectVisible(rows_, false);
        if (currentRoot_ == &treeRoot_) {
            // Walking from the end keeps the rows still to be visited in place when a hint is
            // inserted. With two open, empty scan folders A and B, the hint after B goes in first,
            // then the one after A, giving A, null, B, null.
            for (std::size_t row = rows_.size(); row-- > 0;) {
                CFileBrowserNode* node = rows_[row];
                if (node->getDepth() == 1 && node->isOpen() && node->getChildCount() == 0)
                    rows_.insert(rows_.begin() + std::ptrdiff_t(row) + 1, nullptr);
            }
        }
        // The root is part of the key, because the version alone would not tell a switch between
        // the tree and the search results.
        rowsRoot_ = currentRoot_;
        rowsVersion_ = currentRoot_->getVersion();
    }
    return rows_;
}

// nodeAt returns null both for a hint row and for a row out of range; this tells the two apart.
bool CFileBrowserController::isHintRow(int32_t row) {
    const std::vector<CFileBrowserNode*>& shown = rows();
    return row >= 0 && row < int32_t(shown.size()) && !shown[std::size_t(row)];
}

CFileBrowserNode* CFileBrowserController::nodeAt(int32_t row) {
    const std::vector<CFileBrowserNode*>& shown = rows();
    return row >= 0 && row < int32_t(shown.size()) ? shown[std::size_t(row)] : nullptr;
}

// A linear search. Hint rows are null entries, so the node passed in must not be null for -1 to
// mean "not shown".
int32_t CFileBrowserController::rowOf(CFileBrowserNode* node) {
    const std::vector<CFileBrowserNode*>& shown = rows();
    auto it = std::find(shown.begin(), shown.end(), node);
    return it == shown.end() ? -1 : int32_t(it - shown.begin());
}

std::vector<CFileBrowserNode*> CFileBrowserController::selectedNodes() {
    std::vector<CFileBrowserNode*> selected;
    for (CFileBrowserNode* node : rows())
        if (node && node->isSelected()) selected.push_back(node);
    return selected;
}

int32_t CFileBrowserController::getSelectionCount() { return currentRoot_->countSelected(true); }

// Takes no lock itself although it reads the library node's attributes; dbDrawCell holds the tree
// lock around its call. Hint rows and rows out of range give empty text.
std::string CFileBrowserController::getCellText(int32_t row, int32_t column) {
    CFileBrowserNode* node = nodeAt(row);
    if (!node) return std::string();
    if (column == kNameColumn) return node->getName();
    CNode* library = node->getLibraryNode();
    if (!library) return std::string();
    if (column == kDateColumn) {
        // A container gets no date, even if its node is also a CFile.
        auto* file = dynamic_cast<CFile*>(library);
        return file && !library->isContainer() ? file->getModificationDate() : std::string();
    }
    if (column == kCategoryColumn) return library->getAttribute(kNodeAttributeCategory);
    return std::string();
}

// Depth 0 still gets one step, which leaves room for the disclosure. A node at depth 1 starts 16
// pixels in and one at depth 3 starts 48 in. Column insets are not applied here.
CRect CFileBrowserController::getTextRect(const CRect& rect, int32_t row, int32_t column) {
    CRect text(rect);
    CFileBrowserNode* node = nodeAt(row);
    if (column == treeColumn_ && node) text.left += kIndent * std::max(1, node->getDepth());
    return text;
}

// --- drawing ------------------------------------------------------------------------------------------

void CFileBrowserController::dbDrawCell(CDrawContext* context, const CRect& size, int32_t row, int32_t column,
                                        int32_t, CDataBrowser*) {
    if (!context) return;
    CFileBrowserNode* node = nodeAt(row);
    // A row past the end also has no node; nothing is drawn for it.
    if (!node) {
        if (isHintRow(row)) drawHint(context, size, row, column);
        return;
    }
    // Text and expandability are copied out under the lock, so that the slower drawing below runs
    // without holding up the scanner's thread.
    std::string text;
    bool expandable = false;
    {
        // Names and attributes of nodes in the tree never change, but the worker relinks lists.
        auto lock = scanner_->lockTree();
        text = displayText(getCellText(row, column));
        expandable = node->isExpandable();
    }
    CColor fill = (row % 2) ? alternateBackColor_ : backColor_;
    CBitmapFont* font = font_;
    // The drop target's colour wins over the selection's, so the row under a drag stands out even
    // when it is selected. Both cases use the selected font if one is set.
    if (row == dropTargetRow_ || node->isSelected()) {
        fill = row == dropTargetRow_ ? dragHighlightColor_ : selectedFillColor_;
        context->setFrameColor(row == dropTargetRow_ ? dragHighlightColor_ : selectedFrameColor_);
        if (selectedFont_) font = selectedFont_;
    }
    context->setFillColor(fill);
    context->drawRect(size, kDrawFilled);

    CRect area(size);
    if (column >= 0 && column < int32_t(columns_.size())) {
        const CRect& insets = columns_[std::size_t(column)].insets;
        area.left += insets.left;
        area.top += insets.top;
        area.right -= insets.right;
        area.bottom -= insets.bottom;
    }
    if (column == treeColumn_) {
        // The pressed image shows only from the press until dbOnMouseUp resets the row; without
        // such a bitmap the normal one stays.
        CBitmap* bitmap = row == pressedDisclosureRow_ && disclosureClicked_ ? disclosureClicked_ : disclosure_;
        if (bitmap && expandable) {
            // The bitmap holds two images stacked, closed above open. At a height of 24 each is 12
            // high, and an open node draws from offset 12. Rounding down keeps an odd height on
            // whole pixels.
            const CCoord half = std::floor(bitmap->getHeight() / 2);
            const CRect place(area.left, area.top, area.left + bitmap->getWidth(), area.top + half);
            bitmap->draw(context, place, CPoint(0, node->isOpen() ? half : 0), 1.0f);
        }
        // The same step as in getTextRect, taken after the insets; change both together or the
        // drawn text and the text rectangle drift apart.
        area.left += kIndent * std::max(1, node->getDepth());
    }
    const int32_t alignment = column >= 0 && column < int32_t(columns_.size()) ? columns_[std::size_t(column)].alignment : 0;
    if (font) {
        font->drawString(context, area, text.c_str(), alignment, 0);
    } else {
        context->setFontColor(textColor_);
        context->drawString(text.c_str(), area, kitAlignment(alignment), true);
    }
}

// One line across the row, under its folder's name: each cell draws its part of it (the kit
// clips every cell to itself).
void CFileBrowserController::drawHint(CDrawContext* context, const CRect& size, int32_t row, int32_t column) {
    context->setFillColor((row % 2) ? alternateBackColor_ : backColor_);
    context->drawRect(size, kDrawFilled);
    CCoord left = size.left;
    // Going back over the widths of the columns before this one finds the row's left edge, so
    // every cell computes the same rectangle. With widths 100, 50 and 80, the third cell starts at
    // 150, gets 0 as the left edge, and the area spans 0 to 230.
    for (int32_t c = 0; c < column && c < int32_t(columns_.size()); ++c) left -= columns_[std::size_t(c)].width;
    CRect area(left, size.top, left, size.bottom);
    for (const Column& c : columns_) area.right += c.width;
    if (treeColumn_ >= 0 && treeColumn_ < int32_t(columns_.size())) {
        const CRect& insets = columns_[std::size_t(treeColumn_)].insets;
        area.top += insets.top;
        area.bottom -= insets.bottom;
        // Two steps, 32 pixels, is where the name of a node at depth 2 starts, so the hint lines
        // up with the folder's missing contents.
        area.left += insets.left + 2 * kIndent;
    }
    if (font_) {
        font_->drawString(context, area, kEmptyFolderHint, 0, 0);
    } else {
        context->setFontColor(textColor_);
        context->drawString(kEmptyFolderHint, area, kLeftText, true);
    }
}

// --- mouse -----------------------------------------------------------------------------------------------

CMouseEventResult CFileBrowserController::dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row,
                                                        int32_t column, CDataBrowser* browser) {
    // The focus moves even for a click on a hint row. It moves before the row is looked up, since
    // leaving a text edit may end an inline rename and change the rows.
    if (browser && browser->getFrame()) browser->getFrame()->setFocusView(browser);
    CFileBrowserNode* node = nodeAt(row);
    if (!node || !browser) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // State left by an earlier press is dropped here; clearing dragDone_ is what lets this press
    // start a drag.
    pendingClick_ = false;
    dragDone_ = false;
    pressPoint_ = where;
    if (buttons & (kLButton | kRButton)) {
        const CRect cell = browser->getCellBounds(row, column);
        // The order of these tests matters. A double click is taken first, so it opens a folder or
        // loads a file instead of toggling the selection, and the disclosure comes before the
        // selection cases, so opening a folder leaves the selection alone.
        if (buttons & kDoubleClick) {
            if (node->isExpandable()) {
                pressedDisclosureRow_ = row;
                setNodeOpen(node, !node->isOpen());
                browser->recalculateLayout();
            } else {
                openNode(node, row, column, browser);
            }
        } else if (buttons & (kRButton | kApple)) {
            showContextMenu(node, where, buttons & (kLButton | kMButton | kRButton | kButton4 | kButton5),
                            row, column, browser);
            // Leaves before the redraw and the anchor update below, so a later shift-click still
            // starts from the row clicked before the menu.
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        } else if (node->isExpandable() && column == treeColumn_ && where.x - cell.left < disclosureZone_) {
            // Remembered so that the row draws its pressed image until the button is released.
            pressedDisclosureRow_ = row;
            setNodeOpen(node, !node->isOpen());
            browser->recalculateLayout();
        } else if (buttons & kShift) {
            // The anchor then moves to the clicked row, so the next range starts there. A click on
            // row 2 and a shift-click on row 5 select 2 to 5; a further shift-click on row 7
            // selects 5 to 7.
            selectRange(anchorRow_, row, (buttons & kControl) != 0);
        } else if (buttons & kControl) {
            toggleSelection(node);
        } else if (node->isSelected()) {
            // The click waits for the mouse-up: selecting this row alone now would lose the other
            // selected rows before a drag could take them along.
            pendingClick_ = true;
        } else {
            selectNode(node, false);
            // Starts the rename window: a second click on the row counts from here.
            lastClickTime_ = now();
        }
        invalidateChangedRows();
        anchorRow_ = row;
    }
    return kMouseEventHandled;
}

CMouseEventResult CFileBrowserController::dbOnMouseMoved(const CPoint& where, const CButtonState& buttons, int32_t row,
                                                         int32_t column, CDataBrowser* browser) {
    if (!(buttons & kLButton) || dragDone_ || !browser) return kMouseEventHandled;
    // Either direction is enough, but the distance must exceed the threshold: 10 pixels start
    // nothing, 11 do.
    if (std::fabs(where.x - pressPoint_.x) > kDragThreshold || std::fabs(where.y - pressPoint_.y) > kDragThreshold) {
        // The press has become a drag, so the mouse-up must not reduce the selection to one row or
        // start a rename.
        pendingClick_ = false;
        dragging_ = true;
        // A drag runs until the drop; this press starts no second one.
        dragDone_ = true;
        // The mask passes on the mouse buttons alone, without modifier keys. dragging_ is true
        // just for the length of this call.
        startDrag(where, row, column, buttons & (kLButton | kMButton | kRButton | kButton4 | kButton5), browser);
        dragging_ = false;
    }
    return kMouseEventHandled;
}

CMouseEventResult CFileBrowserController::dbOnMouseUp(const CPoint&, const CButtonState& buttons, int32_t row,
                                                      int32_t column, CDataBrowser* browser) {
    // A new layout draws the disclosure in its normal state again.
    if (pressedDisclosureRow_ != -1) {
        pressedDisclosureRow_ = -1;
        if (browser) browser->recalculateLayout();
    }
    // Only a press on an already selected row leaves work for the mouse-up; other presses were
    // dealt with in dbOnMouseDown.
    if (!pendingClick_ || (buttons & kDoubleClick)) return kMouseEventNotHandled;
    pendingClick_ = false;
    CFileBrowserNode* node = nodeAt(row);
    const uint32_t time = now();
    // A slow second click on the name renames. If the first click came at 1000 ms, a release at
    // 2500 is 1500 later and opens the edit, while one at 3500 is past the 2000 ms window and only
    // selects. When textEdited_ is set, this click starts no rename; the flag is cleared below, so
    // the next one can.
    if (getSelectionCount() == 1 && column == kNameColumn && !textEdited_ && node && node->isSelected() &&
        node->isRenamable() && elapsedTicks(time, lastClickTime_) < kRenameClickWindow) {
        beginRename(node, row, kNameColumn, browser);
    } else {
        // The click put off at the press: of several selected rows, only this one stays selected.
        if (node) selectNode(node, false);
        anchorRow_ = row;
        invalidateChangedRows();
    }
    lastClickTime_ = time;
    textEdited_ = false;
    return kMouseEventHandled;
}

// --- selection and opening ---------------------------------------------------------------------------------

void CFileBrowserController::selectNode(CFileBrowserNode* node, bool extend) {
    if (!extend) currentRoot_->deselectAll();
    if (node) node->setSelected(true);
}

void CFileBrowserController::toggleSelection(CFileBrowserNode* node) {
    if (node) node->setSelected(!node->isSelected());
}

void CFileBrowserController::selectRange(int32_t from, int32_t to, bool extend) {
    if (!extend) currentRoot_->deselectAll();
    const std::vector<CFileBrowserNode*>& shown = rows();
    const int32_t last = int32_t(shown.size()) - 1;
    // The ends may come in either order, and the anchor may lie past the end if the rows have
    // shrunk. With 4 rows, from 5 to 2 selects rows 2 and 3. With no rows, high is -1 and the loop
    // does not run.
    const int32_t low = std::clamp(std::min(from, to), 0, std::max(last, 0));
    const int32_t high = std::min(std::max(from, to), last);
    for (int32_t row = low; row <= high; ++row)
        if (shown[std::size_t(row)]) shown[std::size_t(row)]->setSelected(true);
}

void CFileBrowserController::invalidateChangedRows() {
    const std::vector<CFileBrowserNode*>& shown = rows();
    for (std::size_t row = 0; row < shown.size(); ++row) {
        // Only shown rows are looked at, so a node in a closed folder keeps its changed flag until
        // it is visible. Hint rows have nothing to select.
        if (!shown[row] || !shown[row]->isChanged()) continue;
        if (browser_) browser_->invalidateRow(int32_t(row));
        shown[row]->setChanged(false);
    }
}

void CFileBrowserController::setNodeOpen(CFileBrowserNode* node, bool open) {
    // Changes the node only; the caller asks the browser for a new layout, as the mouse handler
    // does.
    if (node) node->setOpen(open);
}

void CFileBrowserController::openNode(CFileBrowserNode* node, int32_t, int32_t, CDataBrowser*) {
    if (!node) return;
    selectNode(node, false);
    broadcast(kMsgSelectionChanged, 0, 0, 0.0f, node);
}

CFileBrowserNode* CFileBrowserController::findFolderAncestor(CFileBrowserNode* node) {
    if (!node || !node->getLibraryNode()) return node;
    // Without a folder on the way up, the topmost node is returned, for example the search root
    // for a search result. Callers must therefore not take the result for a folder.
    for (CFileBrowserNode* at = node; at; at = at->getParent()) {
        if (dynamic_cast<CFolderNode*>(at->getLibraryNode())) return at;
        if (!at->getParent()) return at;
    }
    return node;
}

// --- the library ---------------------------------------------------------------------------------------------

void CFileBrowserController::rebuildView(bool keepRows) {
    if (scanner_) {
        auto lock = scanner_->lockTree();
        treeRoot_.syncFromLibrary(scanner_, keepRows);
        // Read under the same lock as the mirroring, so the number belongs to exactly the state
        // that was copied; a later change by the worker is then noticed in notify.
        seenTreeVersion_ = scanner_->getTreeVersion();
    }
    viewStale_ = false;
    // The lock's scope has ended by now, and drawing the new layout takes the lock itself.
    requestLayout();
}

void CFileBrowserController::browserShown() {
    if (!scanner_) return;
    // A fresh home shows the User Library, with the empty folder's hint, rather than nothing.
    if (!scanner_->isRunning() && !scanner_->hasStarted() && scanner_->getChildCount() == 0)
        if (PlugIn* owner = plugIn()) owner->makeUserLibrary();
    // The scan folders show at once; their contents as the scan finds them.
    rebuildView();
    // The scan starts last, so the worker does not fill folders before their rows are mirrored.
    // hasStarted keeps later calls from starting it again.
    if (!scanner_->isRunning() && !scanner_->hasStarted()) scanner_->start();
}

void CFileBrowserController::notify(Broadcaster*, const char* message, int32_t followsChanges, int32_t, float, void*) {
    // Below, viewStale_ forces a rebuild even if the version has not moved, since rows taken away
    // for a rescan have to come back.
    if (message != kMsgExecutionFinished || !scanner_) return;
    // Most notifications tell of folders the worker fills apart from the tree: nothing to mirror.
    if (!viewStale_ && scanner_->getTreeVersion() == seenTreeVersion_) return;
    // A pass that follows changes on disk leaves the rows the user opened and chose as they were;
    // its own notification says so, as another pass may have started before it arrives.
    rebuildView(followsChanges != 0 || scanner_->passFollowsChanges());
    // The results are nodes of their own, apart from the tree root, so they are found again
    // separately, and only if the library changed since the last search.
    reapplySearch();
}

// --- search and filter -----------------------------------------------------------------------------------------

void CFileBrowserController::setSearchText(const std::string& text) {
    if (text.empty()) {
        currentRoot_ = &treeRoot_;
        searchText_.clear();
        // Results of an earlier search are not shown again; they go before the nodes they show.
        searchRoot_.deleteChildren();
    } else if (text != searchText_ || !scanner_ || searchTreeVersion_ != scanner_->getTreeVersion()) {
        // Stored first, because runSearch reads the text from searchText_.
        searchText_ = text;
        runSearch();
        currentRoot_ = &searchRoot_;
    } else {
        // Same text and same library: the result nodes stay, and with them their selection.
        currentRoot_ = &searchRoot_;
    }
    requestLayout();
}

void CFileBrowserController::reapplySearch() {
    if (searchText_.empty() || !scanner_ || searchTreeVersion_ == scanner_->getTreeVersion()) return;
    runSearch();
    requestLayout();
}

void CFileBrowserController::runSearch() {
    // The old results go first, so without a scanner the search ends with an empty list instead of
    // an outdated one.
    searchRoot_.deleteChildren();
    if (!scanner_) return;
    auto lock = scanner_->lockTree();
    // Taken under the same lock as the walk, so the version matches the nodes the results point
    // to.
    searchTreeVersion_ = scanner_->getTreeVersion();
    // One walk over the library, depth first; folders are entered, never listed.
    std::vector<CNode*> stack;
    // Pushed last to first, so that the first child is popped first: A, B, C go in as C, B, A, and
    // what lies in A is visited before B. The explicit stack keeps deep folders from using up the
    // call stack.
    for (int32_t i = scanner_->getChildCount() - 1; i >= 0; --i) stack.push_back(scanner_->getChild(i));
    while (!stack.empty()) {
        CNode* node = stack.back();
        stack.pop_back();
        if (!node) continue;
        if (node->isContainer()) {
            for (int32_t i = node->getChildCount() - 1; i >= 0; --i) stack.push_back(node->getChild(i));
            continue;
        }
        // The type filter holds for results as for the tree.
        if (!CFileBrowserNode::isShownByFilter(node)) continue;
        // findNoCase gives a position, so 0, a match at the very start, counts. One match in the
        // name or the category is enough, and each file is added once. The search root frees the
        // new nodes in deleteChildren.
        if (findNoCase(node->getName(), searchText_) >= 0 ||
            findNoCase(node->getAttribute(kNodeAttributeCategory), searchText_) >= 0)
            searchRoot_.addChild(new CFileBrowserNode(node));
    }
}

void CFileBrowserController::valueChanged(CControl* control) {
    if (!control) return;
    if (control == contextMenu_) {
        // The clicked row, column and node travel with the menu as attributes. The ids must match
        // those they were stored under; an attribute that is not found leaves its default here,
        // and a null node ends the call.
        int32_t row = -1, column = 0;
        CFileBrowserNode* node = nullptr;
        uint32_t size = 0;
        contextMenu_->getAttribute(viewAttributeId("row "), sizeof row, &row, size);
        contextMenu_->getAttribute(viewAttributeId("col "), sizeof column, &column, size);
        contextMenu_->getAttribute(viewAttributeId("node"), sizeof node, &node, size);
        // The rows may have changed while the menu was open (a scan finished): a node that no
        // longer shows in its row is not acted on.
        if (!node || nodeAt(row) != node) return;
        // The menu's value is a float; rounding gives the whole number that BrowserCommand lists,
        // where a plain cast could land one below.
        runCommand(int32_t(std::lround(contextMenu_->getIndexedValue())), node, row, column);
        return;
    }
    if (control->isTypeOf("CFileBrowserFilterMenu")) {
        applyFilter(control);
        return;
    }
    if (control->getTag() == kSearchEditTag) {
        if (auto* edit = dynamic_cast<CEdit*>(control)) setSearchText(edit->getText());
    }
}

void CFileBrowserController::applyFilter(CControl* control) {
    auto* menu = dynamic_cast<CFileBrowserFilterMenu*>(control);
    if (!menu || !scanner_) return;
    // Other choices leave the marks as the menu holds them, and the codecs below take them over as
    // they stand.
    if (std::lround(menu->getValue()) == 0) {
        // "Show All": every type marked, the entry itself never.
        menu->checkEntry(0, false);
        // Marking starts at entry 2; entry 1 is left as it is.
        for (int32_t i = 2; i < menu->getNbEntries(); ++i) menu->checkEntry(i, true);
    }
    // Entries and codecs pair up through the codecs the menu lists, in the codec list's order.
    for (const CFileBrowserFilterMenu::CodecEntry& entry : menu->getCodecEntries())
        if (CodecBase* codec = codecs_->getCodec(entry.codec)) codec->setEnabled(menu->isCheckEntry(entry.entry));
    // Comes after the codecs are switched, so that the rows are mirrored with the new filter.
    rebuildView();
    if (!searchText_.empty()) {
        // Called directly, because reapplySearch does nothing while the library's version is the
        // same, and a change of the filter does not touch the library.
        runSearch();
        requestLayout();
    }
    menu->invalid();
}
