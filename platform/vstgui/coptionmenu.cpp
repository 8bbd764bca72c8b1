/*
 * Keeps a menu's items and current choice, and shows them as a popup list drawn inside the frame.
 * COptionMenu::popup begins an edit and either asks the installed handler, which answers at once,
 * or adds a CMenuPopupView as the frame's modal view. That view keeps a stack of open panels, one
 * for each menu level, and turns mouse and key events into a choice. Both routes end in
 * popupClosed, which stores the result, tells the listener and ends the edit. Items and sub-menus
 * are reference counted, and a sub-menu can be shared by several items.
 */
#include "platform/vstgui/coptionmenu.h"

#include <algorithm>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/coverlaylook.h"

namespace VSTGUI {

// --- CMenuItem -------------------------------------------------------------------------------------

CMenuItem::CMenuItem(const char* title, int32_t flags) : title_(title ? title : ""), flags_(flags) {}

// Goes through setSubmenu so that the item takes its own reference; the caller keeps the one it
// has.
CMenuItem::CMenuItem(const char* title, COptionMenu* submenu) : title_(title ? title : "") { setSubmenu(submenu); }

// The copy shares the sub-menu with the original and adds a reference; the sub-menu's own items
// are not copied. CBaseObject starts afresh, so the count of references is not copied either.
CMenuItem::CMenuItem(const CMenuItem& other)
    : CBaseObject(), title_(other.title_), flags_(other.flags_), tag_(other.tag_) {
    setSubmenu(other.submenu_);
}

CMenuItem::~CMenuItem() {
    if (submenu_) submenu_->forget();
}

void CMenuItem::setSubmenu(COptionMenu* submenu) {
    // The new sub-menu is retained before the old one is released, so setting the same one again
    // can't destroy it in between. Null just removes the sub-menu.
    if (submenu) submenu->remember();
    if (submenu_) submenu_->forget();
    submenu_ = submenu;
}

// --- the popup list, drawn inside the frame -----------------------------------------------------------

namespace {

constexpr CCoord kRowHeight = 18;
constexpr CCoord kSeparatorHeight = 9;
constexpr CCoord kCheckWidth = 22;
constexpr CCoord kArrowWidth = 18;
constexpr CCoord kTextRightMargin = 10;
constexpr CCoord kPanelPadding = 3;

COptionMenu::PopupHandler& popupHandler() {
    // One handler serves all menus; while it is empty, popup uses the list drawn below.
    static COptionMenu::PopupHandler handler;
    return handler;
}

// An item that opens a sub-menu counts as selectable too.
bool selectable(const CMenuItem* item) { return item && item->isEnabled() && !item->isSeparator() && !item->isTitle(); }

// Covers the whole frame so that a click beside the panels reaches it and closes the list. It
// holds a reference to the root menu and reports to it exactly once, from finish or else from the
// destructor.
class CMenuPopupView : public CView {
public:
    CMenuPopupView(COptionMenu* root, const CRect& frameRect, const CRect& anchor)
        : CView(frameRect), root_(root), measure_(nullptr, 1, 1) {
        root_->remember();
        // The font has to be set before openPanel, which measures the titles with it; drawPanel
        // uses the same font.
        measure_.setFont(kNormalFontSmall);
        openPanel(root_, anchor, true);
    }

    ~CMenuPopupView() override {
        // The view went without a choice, for instance together with its frame. The menu still has
        // to hear of it, or it would count its popup as open and its edit would never end.
        if (!finished_) {
            finished_ = true;
            root_->popupClosed(nullptr, -1);
        }
        root_->forget();
    }

    void draw(CDrawContext* context) override {
        context->setFont(kNormalFontSmall);
        for (const Panel& panel : panels_) drawPanel(context, panel);
        setDirty(false);
    }

    bool hitTest(const CPoint&, const CButtonState&) override { return true; }

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override {
        // finish takes the view out of the frame, which may drop the last other reference; this
        // one lasts until the handler is done.
        remember();
        int32_t panel, item;
        if (!itemAt(where, panel, item)) {
            finish(nullptr, -1);
        } else {
            armed_ = true;
            activate(panel, item);
        }
        forget();
        return kMouseEventHandled;
    }

    CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override {
        remember();
        int32_t panel, item;
        // The release of the click that opened the popup must not choose an item. armed_ is set by
        // a press inside a panel or by moving over one with a button held, so press, drag and
        // release works as well as two clicks.
        if (armed_ && itemAt(where, panel, item)) activate(panel, item);
        forget();
        return kMouseEventHandled;
    }

    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override {
        int32_t panel, item;
        if (!itemAt(where, panel, item)) return kMouseEventHandled;
        if (buttons & (kLButton | kRButton)) armed_ = true;
        hover(panel, item);
        return kMouseEventHandled;
    }

    int32_t onKeyDown(VstKeyCode& key) override {
        remember();
        // Keys act on the innermost open panel. The reference must not be used after activate or
        // pop_back, which change the vector.
        Panel& panel = panels_.back();
        const int32_t count = panel.menu->getNbEntries();
        switch (key.virt) {
        case VKEY_ESCAPE: finish(nullptr, -1); break;
        case VKEY_UP:
        case VKEY_DOWN: {
            const int32_t step = key.virt == VKEY_UP ? -1 : 1;
            int32_t index = panel.hover;
            for (int32_t tries = 0; tries < count; ++tries) {
                // Without a highlight, Down starts at the first item and Up at the last. Otherwise
                // the step wraps: with 5 items, Up from 0 gives (0 - 1 + 5) % 5 = 4. At most count
                // steps are tried, so a menu with nothing selectable can't loop for ever.
                index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
                if (selectable(panel.menu->getEntry(index))) break;
            }
            panel.hover = index;
            invalid();
            break;
        }
        case VKEY_RIGHT:
            // Passes fromKeys, so that a sub-menu opened here starts with a highlight and the
            // arrow keys can go on from it.
            if (panel.hover >= 0) activate(int32_t(panels_.size()) - 1, panel.hover, true);
            break;
        case VKEY_LEFT:
            // The root panel stays; only sub-menus are closed this way.
            if (panels_.size() > 1) {
                panels_.pop_back();
                invalid();
            }
            break;
        case VKEY_RETURN:
        case VKEY_ENTER:
        case VKEY_SPACE:
            if (panel.hover >= 0) activate(int32_t(panels_.size()) - 1, panel.hover);
            break;
        default: break;
        }
        forget();
        return 1;
    }

    bool onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) override { return true; }

private:
    struct Row {
        CRect rect;  // frame coordinates
    };
    // rows has one entry for each menu item, in menu order whatever column it lands in, so a row's
    // index is also the item's index. The menu pointer is borrowed: root_ and the items that own
    // the sub-menus keep it alive.
    struct Panel {
        COptionMenu* menu;
        CRect rect;
        std::vector<Row> rows;
        int32_t hover = -1;
    };

    // Lays the items out in columns no taller than the frame and puts the panel beside the
    // anchor: below it for the menu itself, to the right of the item for a sub-menu.
    void openPanel(COptionMenu* menu, const CRect& anchor, bool below) {
        // At least one row high, even in a frame lower than that.
        const CCoord maxHeight = std::max<CCoord>(kRowHeight, size_.getHeight() - 2 * kPanelPadding);
        const int32_t perColumnLimit = menu->getNbItemsPerColumn();
        std::vector<std::vector<int32_t>> columns(1);
        std::vector<CCoord> columnHeights(1, 0);
        for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
            const CCoord h = menu->getEntry(i)->isSeparator() ? kSeparatorHeight : kRowHeight;
            // A column is full at the menu's own limit, if that is above 0, or when the next item
            // would pass the frame's height. In a frame 600 high, 594 remain, which is 33 rows of
            // 18; the 34th starts a new column.
            const bool full = (perColumnLimit > 0 && int32_t(columns.back().size()) >= perColumnLimit) ||
                              columnHeights.back() + h > maxHeight;
            if (full && !columns.back().empty()) {
                columns.emplace_back();
                columnHeights.push_back(0);
            }
            columns.back().push_back(i);
            columnHeights.back() += h;
        }
        std::vector<CCoord> widths;
        for (const auto& column : columns) {
            CCoord width = 0;
            for (int32_t i : column) width = std::max(width, measure_.getStringWidth(menu->getEntry(i)->getTitle()));
            // The check mark, arrow and margin add 50 to the widest title, so a title 60.2 wide
            // makes a column of 111.
            widths.push_back(std::ceil(width) + kCheckWidth + kArrowWidth + kTextRightMargin);
        }
        if (below && !widths.empty()) {
            // The first column is at least as wide as the menu itself.
            const CCoord total = [&] {
                CCoord sum = 0;
                for (CCoord w : widths) sum += w;
                return sum;
            }();
            // The last column takes up the whole shortfall: with an anchor 150 wide and columns of
            // 60 and 70, the second grows to 90.
            if (total < anchor.getWidth()) widths.back() += anchor.getWidth() - total;
        }
        CCoord width = 2 * kPanelPadding, height = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            width += widths[c];
            height = std::max(height, columnHeights[c]);
        }
        height += 2 * kPanelPadding;
        CRect rect;
        if (below) {
            rect = CRect(anchor.left, anchor.bottom, anchor.left + width, anchor.bottom + height);
            // No room below, so the panel goes above the anchor, though not past the frame's top.
            // With an anchor from 560 to 580 in a frame 600 high, a panel of 106 moves to 454 and
            // ends at 560.
            if (rect.bottom > size_.bottom) rect.offset(0, std::max(size_.top, anchor.top - height) - rect.top);
        } else {
            // Raised by the padding, so that the first row of the sub-menu lines up with the item
            // that opened it.
            rect = CRect(anchor.right, anchor.top - kPanelPadding, anchor.right + width, anchor.top - kPanelPadding + height);
            if (rect.right > size_.right) rect.offset(anchor.left - width - rect.left, 0);
        }
        // Pushes the panel back into the frame. Left is corrected after right and top after
        // bottom, so a panel too large for the frame shows its top-left part.
        if (rect.right > size_.right) rect.offset(size_.right - rect.right, 0);
        if (rect.left < size_.left) rect.offset(size_.left - rect.left, 0);
        if (rect.bottom > size_.bottom) rect.offset(0, size_.bottom - rect.bottom);
        if (rect.top < size_.top) rect.offset(0, size_.top - rect.top);

        Panel panel{menu, rect, std::vector<Row>(std::size_t(menu->getNbEntries())), -1};
        CCoord x = rect.left + kPanelPadding;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            CCoord y = rect.top + kPanelPadding;
            for (int32_t i : columns[c]) {
                const CCoord h = menu->getEntry(i)->isSeparator() ? kSeparatorHeight : kRowHeight;
                panel.rows[std::size_t(i)].rect = CRect(x, y, x + widths[c], y + h);
                y += h;
            }
            x += widths[c];
        }
        // anchor may refer to a row inside panels_, so it must not be read after this line: the
        // vector may move its panels.
        panels_.push_back(std::move(panel));
        invalid();
    }

    bool itemAt(const CPoint& where, int32_t& panelIndex, int32_t& item) const {
        // Searches from the innermost panel outwards, because a sub-menu is drawn over its parent.
        // A point in a panel but on no row returns true with item -1, so clicking the border
        // doesn't close the list.
        for (int32_t p = int32_t(panels_.size()) - 1; p >= 0; --p) {
            const Panel& panel = panels_[std::size_t(p)];
            if (!panel.rect.pointInside(where)) continue;
            panelIndex = p;
            item = -1;
            for (std::size_t i = 0; i < panel.rows.size(); ++i)
                if (panel.rows[i].rect.pointInside(where)) item = int32_t(i);
            return true;
        }
        return false;
    }

    void hover(int32_t panelIndex, int32_t item) {
        Panel& panel = panels_[std::size_t(panelIndex)];
        // The highlighted item already has its sub-menu open; rebuilding it would lose the
        // highlight in there.
        if (panel.hover == item && int32_t(panels_.size()) > panelIndex + 1) return;
        panel.hover = selectable(panel.menu->getEntry(item)) ? item : -1;
        CMenuItem* entry = panel.menu->getEntry(item);
        const bool opensSubmenu = entry && entry->getSubmenu() && entry->isEnabled();
        // Moving within a panel closes the sub-menus opened from it, unless the item opens one.
        if (!opensSubmenu || int32_t(panels_.size()) <= panelIndex + 1 ||
            panels_[std::size_t(panelIndex) + 1].menu != entry->getSubmenu()) {
            // Drops every deeper panel. The panel is looked up again below rather than through the
            // reference, and entry stays valid because it belongs to the menu, not to the panel.
            panels_.resize(std::size_t(panelIndex) + 1);
            if (opensSubmenu && entry->getSubmenu()->getNbEntries() > 0)
                openPanel(entry->getSubmenu(), panels_[std::size_t(panelIndex)].rows[std::size_t(item)].rect, false);
        }
        invalid();
    }

    // A leaf chooses; a sub-menu opens (with the keyboard, its first item gets the highlight).
    void activate(int32_t panelIndex, int32_t item, bool fromKeys = false) {
        Panel& panel = panels_[std::size_t(panelIndex)];
        CMenuItem* entry = panel.menu->getEntry(item);
        // getEntry gives null for item -1, so a click on a panel's border ends here.
        if (!entry || !entry->isEnabled() || entry->isSeparator() || entry->isTitle()) return;
        if (entry->getSubmenu()) {
            hover(panelIndex, item);
            // openPanel leaves a new panel without a highlight, and hover opens none for an empty
            // sub-menu, hence the size check.
            if (fromKeys && int32_t(panels_.size()) > panelIndex + 1) panels_.back().hover = 0;
            return;
        }
        // Reports the menu that holds the item, which may be a sub-menu, with the index inside
        // that menu.
        finish(panel.menu, item);
    }

    // The view leaves the frame before the menu hears the result, so that the result may open
    // another popup. The caller holds a reference until it returns.
    void finish(COptionMenu* used, int32_t index) {
        if (finished_) return;
        // Set before the view is removed, so that the destructor doesn't report a second time.
        finished_ = true;
        if (CFrame* frame = getFrame()) {
            frame->setModalView(nullptr);
            frame->removeView(this, true);
        }
        root_->popupClosed(used, index);
    }

    void drawPanel(CDrawContext* context, const Panel& panel) {
        context->setFillColor(overlay::kPanelColor);
        context->drawRect(panel.rect, kDrawFilled);
        context->setFrameColor(overlay::kPanelBorderColor);
        context->setLineWidth(1);
        context->drawRect(panel.rect, kDrawStroked);
        COptionMenu* menu = panel.menu;
        const int32_t style = menu->getStyle();
        for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
            const CMenuItem* item = menu->getEntry(i);
            // The rectangles come from openPanel and are not computed again, so the menu's items
            // must not change while its panel is open.
            const CRect& r = panel.rows[std::size_t(i)].rect;
            if (item->isSeparator()) {
                context->setFrameColor(overlay::kSeparatorColor);
                const CCoord y = std::floor(r.top + r.getHeight() / 2);
                context->drawLine(CPoint(r.left + 6, y), CPoint(r.right - 6, y));
                continue;
            }
            const bool hovered = i == panel.hover;
            if (hovered) {
                context->setFillColor(overlay::kHighlightColor);
                context->drawRect(r, kDrawFilled);
            }
            // With kMultipleCheckStyle only the item's own mark counts; with kCheckStyle the
            // current item is marked as well. The index is asked for with separators counted,
            // because i counts them too.
            const bool checked = (style & kMultipleCheckStyle) ? item->isChecked()
                                                               : item->isChecked() || ((style & kCheckStyle) && i == menu->getCurrentIndex(true));
            const CColor text = !item->isEnabled() ? overlay::kDisabledTextColor : hovered ? kWhiteCColor : overlay::kTextColor;
            if (checked) {
                context->setDrawMode(kAntiAliasing);
                context->setLineWidth(2);
                context->setFrameColor(text);
                const CCoord cx = r.left + 7, cy = r.top + r.getHeight() / 2;
                context->moveTo(CPoint(cx, cy));
                context->lineTo(CPoint(cx + 3, cy + 3));
                context->lineTo(CPoint(cx + 9, cy - 4));
                context->setLineWidth(1);
                context->setDrawMode(kAliasing);
            }
            context->setFontColor(text);
            context->setFont(kNormalFontSmall, 0, item->isTitle() ? kBoldFace : kNormalFace);
            // Leaves the check column free on the left and the arrow column on the right, so
            // titles line up whether or not an item has either.
            CRect textRect(r.left + kCheckWidth, r.top, r.right - kArrowWidth, r.bottom);
            context->drawString(item->getTitle(), textRect, kLeftText, true);
            if (item->getSubmenu()) {
                context->setDrawMode(kAntiAliasing);
                context->setFillColor(text);
                const CCoord ax = r.right - 12, ay = r.top + r.getHeight() / 2;
                context->drawPolygon({CPoint(ax, ay - 4), CPoint(ax + 5, ay), CPoint(ax, ay + 4)}, kDrawFilled);
                context->setDrawMode(kAliasing);
            }
        }
    }

    COptionMenu* root_;
    COffscreenContext measure_;
    std::vector<Panel> panels_;
    bool armed_ = false;
    bool finished_ = false;
};

}  // namespace

// --- COptionMenu ----------------------------------------------------------------------------------------

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap* bgWhenClick, int32_t style)
    : CParamDisplay(size, background, style) {
    listener_ = listener;
    tag_ = tag;
    wantsFocus_ = true;
    setBackgroundWhenClick(bgWhenClick);
}

COptionMenu::COptionMenu() : COptionMenu(CRect(0, 0, 0, 0), nullptr, -1) {}

COptionMenu::COptionMenu(const COptionMenu& other)
    : CParamDisplay(other), currentIndex_(other.currentIndex_), itemsPerColumn_(other.itemsPerColumn_) {
    // The bitmap is shared, with a reference of its own, while each item is duplicated, so
    // checking an item in the copy leaves the original alone. Their sub-menus stay shared.
    setBackgroundWhenClick(other.bgWhenClick_);
    for (CMenuItem* item : other.items_) items_.push_back(new CMenuItem(*item));
}

COptionMenu::~COptionMenu() {
    removeAllEntry();
    if (bgWhenClick_) bgWhenClick_->forget();
}

void COptionMenu::setBackgroundWhenClick(CBitmap* bitmap) {
    // Retained before the old one is released, so passing the bitmap already set does no harm.
    if (bitmap) bitmap->remember();
    if (bgWhenClick_) bgWhenClick_->forget();
    bgWhenClick_ = bitmap;
}

// Takes over the caller's reference to the item, which removeEntry, removeAllEntry or the
// destructor later releases. An index outside the list appends.
CMenuItem* COptionMenu::addEntry(CMenuItem* item, int32_t index) {
    if (!item) return nullptr;
    if (index < 0 || index >= getNbEntries())
        items_.push_back(item);
    else
        items_.insert(items_.begin() + index, item);
    return item;
}

CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const char* title) {
    if (!submenu) return nullptr;
    // The new item adds its own reference to the sub-menu, so the caller still has to release the
    // one it holds.
    return addEntry(new CMenuItem(title, submenu), -1);
}

CMenuItem* COptionMenu::addEntry(const char* title, int32_t index, int32_t itemFlags) {
    // A title of exactly "-" makes a separator, and itemFlags is then ignored.
    if (title && std::strcmp(title, "-") == 0) return addSeparator(index);
    return addEntry(new CMenuItem(title, itemFlags), index);
}

CMenuItem* COptionMenu::addSeparator(int32_t index) {
    return addEntry(new CMenuItem("", CMenuItem::kSeparator), index);
}

bool COptionMenu::removeEntry(int32_t index) {
    if (index < 0 || index >= getNbEntries()) return false;
    CMenuItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    item->forget();
    // Keeps the current index inside the list: if the last of 5 items was current (4), only 0 to 3
    // remain and nothing is current.
    if (currentIndex_ >= getNbEntries()) currentIndex_ = -1;
    return true;
}

bool COptionMenu::removeAllEntry() {
    for (CMenuItem* item : items_) item->forget();
    items_.clear();
    currentIndex_ = -1;
    // The stored result pointed at an item that is now gone.
    if (lastMenu_ == this) lastResult_ = -1;
    return true;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const {
    // Returns null for any index out of range; checkEntry, popupClosed and the popup view rely on
    // this instead of testing the index themselves.
    return index >= 0 && index < getNbEntries() ? items_[std::size_t(index)] : nullptr;
}

int32_t COptionMenu::getIndex(CMenuItem* item) const {
    auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : int32_t(found - items_.begin());
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparator) {
    // Clears the choice but leaves value_ as it was.
    if (index == -1) {
        currentIndex_ = -1;
        setDirty();
        return true;
    }
    if (!countSeparator) {
        // index counts the items that are no separators
        int32_t seen = -1, found = -1;
        // Turns an index without separators into a position in items_. For A, separator, B, index
        // 1 becomes 2: seen rises only on A and B.
        for (int32_t i = 0; i < getNbEntries() && found < 0; ++i)
            if (!items_[std::size_t(i)]->isSeparator() && ++seen == index) found = i;
        if (found < 0) return false;
        index = found;
    }
    if (index < 0 || index >= getNbEntries()) return false;
    currentIndex_ = index;
    // Set directly, so the listener is not told; value_ is the position with separators counted.
    value_ = float(index);
    setDirty();
    return true;
}

int32_t COptionMenu::getCurrentIndex(bool countSeparator) const {
    if (countSeparator || currentIndex_ < 0) return currentIndex_;
    int32_t index = 0;
    // The reverse of the search in setCurrent: for A, separator, B with B current at 2, one
    // non-separator lies before it and the result is 1.
    for (int32_t i = 0; i < currentIndex_; ++i)
        if (!items_[std::size_t(i)]->isSeparator()) ++index;
    return index;
}

bool COptionMenu::checkEntry(int32_t index, bool state) {
    CMenuItem* item = getEntry(index);
    if (!item || item->isSeparator()) return false;
    item->setChecked(state);
    return true;
}

bool COptionMenu::checkEntryAlone(int32_t index) {
    // Checked first, so that a wrong index leaves the existing marks alone.
    if (!getEntry(index)) return false;
    for (int32_t i = 0; i < getNbEntries(); ++i) items_[std::size_t(i)]->setChecked(i == index);
    return true;
}

bool COptionMenu::isCheckEntry(int32_t index) const {
    const CMenuItem* item = getEntry(index);
    return item && item->isChecked();
}

COptionMenu* COptionMenu::getLastItemMenu(int32_t& index) const {
    // After a choice in a sub-menu this is that sub-menu and the index within it, which is how a
    // listener of the root menu can tell what was chosen.
    index = lastMenu_ ? lastResult_ : -1;
    return lastMenu_;
}

void COptionMenu::setPopupHandler(PopupHandler handler) { popupHandler() = std::move(handler); }

bool COptionMenu::popup() {
    CFrame* frame = getFrame();
    // A true result means that the popup opened, not that something was chosen: the drawn list
    // reports later, through popupClosed.
    if (!frame || items_.empty() || popupOpen_) return false;
    // Matched by endEdit in popupClosed, which therefore has to run once for each popup opened.
    beginEdit();
    popupOpen_ = true;
    if (popupHandler()) {
        COptionMenu* used = nullptr;
        int32_t index = -1;
        const bool chosen = popupHandler()(this, used, index);
        popupClosed(chosen ? used : nullptr, chosen ? index : -1);
        return true;
    }
    CRect anchor(size_);
    // The list covers the frame and works in its coordinates, so the menu's rectangle is converted
    // first.
    localToFrame(anchor);
    auto* list = new CMenuPopupView(this, frame->getViewSize(), anchor);
    frame->addView(list);
    frame->setModalView(list);
    return true;
}

void COptionMenu::popupClosed(COptionMenu* usedMenu, int32_t index) {
    if (!popupOpen_) return;
    // Cleared before the listener is called, so that it may open the popup again.
    popupOpen_ = false;
    // The listener may release this menu from valueChanged; the reference keeps it alive until
    // endEdit is done.
    remember();
    if (usedMenu && usedMenu->getEntry(index)) {
        lastMenu_ = usedMenu;
        lastResult_ = index;
        CMenuItem* item = usedMenu->getEntry(index);
        if (usedMenu->getStyle() & kMultipleCheckStyle) item->setChecked(!item->isChecked());
        // The menu that holds the item gets the value, but the root tells its listener. Choosing
        // item 2 of a sub-menu sets the sub-menu to 2 and leaves the root's own value unchanged.
        usedMenu->setValue(float(index));
        valueChanged();
    }
    invalid();  // drawn unpressed again, chosen or not
    endEdit();
    forget();
}

void COptionMenu::setValue(float value) {
    CParamDisplay::setValue(value);
    const auto index = static_cast<int32_t>(value);
    // The fraction is cut off, so 2.7 selects item 2. A negative value, or one past the last item,
    // leaves the current index as it was.
    if (value >= 0 && index < getNbEntries()) currentIndex_ = index;
}

void COptionMenu::draw(CDrawContext* context) {
    // The pressed look follows the focus, which onMouseDown takes before it opens the popup.
    drawBack(context, hasFocus_ ? bgWhenClick_ : nullptr);
    const CMenuItem* item = getCurrent();
    drawText(context, item && !item->isSeparator() ? item->getTitle() : "");
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
    if (CFrame* frame = getFrame()) frame->setFocusView(this);
    popup();
    // The popup view is modal by now and gets the events that follow, so the menu needs no move or
    // release of its own.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::takeFocus() {
    hasFocus_ = true;
    invalid();
}

void COptionMenu::looseFocus() {
    hasFocus_ = false;
    invalid();
}

bool COptionMenu::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "COptionMenu") == 0) || CParamDisplay::isTypeOf(name);
}

}  // namespace VSTGUI
