/*
 * Treats a menu and its sub-menus as one tree whose leaves are numbered depth first. A root's
 * value is such a leaf number, while a sub-menu's value is an index into its own entries;
 * getCurrentPath turns that index into a leaf number, and selectLeafEntry turns a leaf number back
 * into a path and check marks. When a list closes, the menu used is kept in lastMenu_, and a
 * hierarchical root answers from it until setValue or the wheel clears it. The indexed variant at
 * the end ties a number to each position and selects by that number.
 */
#include "editor/controls/CMenu.h"

#include <cmath>
#include <cstring>

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/layout/TypeNames.h"
#include "framework/core/TextUtils.h"
#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

namespace {

CMenu* subMenuOf(const CMenuItem* item) { return item ? dynamic_cast<CMenu*>(item->getSubmenu()) : nullptr; }

// A whole number for a leaf or an index, whatever the float holds.
int32_t wholeNumber(double value) {
    // NaN fails this comparison too and gives 0. Without the two limits the cast of a huge float
    // would be undefined; between them the fraction is cut off, so 2.7 gives 2.
    if (!(value > -1e9)) return 0;
    return static_cast<int32_t>(std::fmin(value, 1e9));
}

}  // namespace

CMenu::CMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* bgWhenClick,
             int32_t style)
    : COptionMenu(size, listener, tag, background, bgWhenClick, style) {}

CMenu::CMenu(const CMenu& other)
    : COptionMenu(other),
      textInset_(other.textInset_),
      bitmapFont_(other.bitmapFont_),
      vertAlign_(other.vertAlign_),
      parentMenu_(other.parentMenu_),
      hierarchical_(other.hierarchical_) {}

bool CMenu::isTypeOf(const char* name) const { return named(name, "CMenu") || COptionMenu::isTypeOf(name); }

void CMenu::setTextInset(const CRect& margins) {
    textInset_ = margins;
    setDirty();
}

void CMenu::setBitmapFont(CBitmapFont* font) {
    bitmapFont_ = font;
    setDirty();
}

CMenu* CMenu::getRootMenu() {
    CMenu* menu = this;
    // The depth limit ends the walk even if the parent links form a loop.
    for (int32_t depth = 0; menu->parentMenu_ && depth < 64; ++depth) menu = menu->parentMenu_;
    return menu;
}

// A leaf "A", a sub-menu holding "B" and "C", and a leaf "D" count 1 + 2 + 1 = 4. An empty
// sub-menu adds nothing, and an entry whose sub-menu is not a CMenu, or is this menu itself,
// counts as one leaf.
int32_t CMenu::getLeafCount() const {
    int32_t count = 0;
    for (int32_t i = 0; i < getNbEntries(); ++i) {
        const CMenu* sub = subMenuOf(getEntry(i));
        count += sub && sub != this ? sub->getLeafCount() : 1;
    }
    return count;
}

// Adds up the leaves before the entry: in a menu of "A", a sub-menu with two leaves and "D", entry
// 2 is leaf 3. An index past the end gives the full leaf count.
int32_t CMenu::leafNumberOfEntry(int32_t index) const {
    int32_t number = 0;
    for (int32_t i = 0; i < index && i < getNbEntries(); ++i) {
        const CMenu* sub = subMenuOf(getEntry(i));
        number += sub && sub != this ? sub->getLeafCount() : 1;
    }
    return number;
}

// --- numbering and selection -----------------------------------------------------------------

int32_t CMenu::getPath(std::string& text, int32_t& number) const {
    // The number comes in as the position within this menu and grows by the leaves that stand
    // before it in each parent. For entry 1 of a sub-menu "Sub" that follows one leaf, it becomes
    // 2 and the text gains "Sub/" in front.
    if (!parentMenu_) return number;
    for (int32_t i = 0; i < parentMenu_->getNbEntries(); ++i) {
        const CMenuItem* item = parentMenu_->getEntry(i);
        if (item->getSubmenu() == this) {
            text = std::string(item->getTitle()) + "/" + text;
            return parentMenu_->getPath(text, number);
        }
        const CMenu* sub = subMenuOf(item);
        number += sub ? sub->getLeafCount() : 1;
    }
    return number;
}

int32_t CMenu::getCurrentPath(std::string& text) const {
    const int32_t index = wholeNumber(value_);
    const CMenuItem* item = getEntry(index);
    text = item ? item->getTitle() : "";
    // Entries of a root that mixes leaves and sub-menus count in the tree's depth-first order.
    int32_t number = parentMenu_ ? index : leafNumberOfEntry(index);
    return getPath(text, number);
}

bool CMenu::selectLeafEntry(std::string& text, int32_t leaf, bool check) {
    text.clear();
    CMenu* root = getRootMenu();
    // Old marks go first, so a root without multiple checks shows one choice at a time. With
    // multiple checks the other marks must stay, and findLeafEntry flips just the chosen one.
    if (check && !(root->getStyle() & kMultipleCheckStyle)) root->uncheckAll();
    int32_t counter = 0;
    return root->findLeafEntry(text, leaf, check, counter);
}

// The counter is shared by reference through the whole recursion and advances only on leaves
// passed. The path is put together on the way back up, each level adding its own title in front.
// Only the menu that holds the leaf gets a new currentIndex_.
bool CMenu::findLeafEntry(std::string& text, int32_t leaf, bool check, int32_t& counter) {
    for (int32_t i = 0; i < getNbEntries(); ++i) {
        CMenuItem* item = getEntry(i);
        if (CMenu* sub = subMenuOf(item); sub && sub != this) {
            if (sub->findLeafEntry(text, leaf, check, counter)) {
                text = std::string(item->getTitle()) + "/" + text;
                return true;
            }
            continue;
        }
        if (counter == leaf) {
            text = item->getTitle();
            currentIndex_ = i;
            if (check) {
                if (style_ & kMultipleCheckStyle)
                    item->setChecked(!item->isChecked());
                else if (style_ & kCheckStyle)
                    item->setChecked(true);
            }
            return true;
        }
        ++counter;
    }
    return false;
}

void CMenu::uncheckAll() {
    setCurrent(-1);
    for (int32_t i = 0; i < getNbEntries(); ++i) {
        CMenuItem* item = getEntry(i);
        item->setChecked(false);
        if (CMenu* sub = subMenuOf(item); sub && sub != this) sub->uncheckAll();
    }
}

// --- entries ---------------------------------------------------------------------------------------

CMenuItem* CMenu::addEntryItem(CMenuItem* item, int32_t index) {
    if (!item) return nullptr;
    if (!hierarchical_) return addEntry(item, index);
    const std::string title = item->getTitle();
    // A title with none of these characters needs no splitting, so the item itself is added, at
    // the end whatever the index.
    if (title.find('/') == std::string::npos && title.find('"') == std::string::npos &&
        title.find('\\') == std::string::npos)
        return addEntry(item, -1);
    // The item is replaced by a new one that takes over only its title and flags, so callers must
    // go on with the returned pointer, which is null if the title has no parts.
    CMenuItem* added = addEntryText(title.c_str(), index, item->getFlags());
    item->forget();
    return added;
}

CMenuItem* CMenu::addEntryText(const char* title, int32_t index, int32_t flags) {
    if (!hierarchical_) return addEntry(title, index, flags);
    std::vector<std::string> parts;
    tokenize(title ? title : "", parts, "/", "", "\"", "\\");
    if (parts.empty()) return nullptr;
    if (parts.size() == 1) return addEntry(new CMenuItem(parts[0].c_str(), flags), -1);
    CMenu* sub = nullptr;
    for (int32_t i = 0; i < getNbEntries(); ++i) {
        CMenuItem* item = getEntry(i);
        // Entries with the same first part share a sub-menu: "Filter/Low" creates "Filter" and
        // "Filter/High" finds it again. The first entry with that title decides; if it is a plain
        // leaf, a new sub-menu is made.
        if (parts[0] != item->getTitle()) continue;
        sub = subMenuOf(item);
        break;
    }
    if (!sub) {
        sub = new CMenu(size_, listener_, tag_, background_, bgWhenClick_, style_);
        sub->setParentMenu(this);
        addEntry(sub, parts[0].c_str());
        sub->forget();  // the entry keeps it
    }
    // The remaining parts become one title again, so "A/B/C" puts "B/C" into the sub-menu "A". The
    // index applies inside that sub-menu.
    std::string rest = parts[1];
    for (std::size_t i = 2; i < parts.size(); ++i) rest += "/" + parts[i];
    return sub->addEntry(new CMenuItem(rest.c_str(), flags), index);
}

// --- value --------------------------------------------------------------------------------------------

void CMenu::setValue(float value) {
    value_ = value;
    if (parentMenu_) {
        const int32_t index = wholeNumber(value);
        if (value >= 0 && index < getNbEntries()) currentIndex_ = index;
        return;
    }
    // A value from outside replaces the last choice as the menu's answer.
    lastMenu_ = nullptr;
    std::string text;
    // The root rounds to the nearest leaf, so 2.6 selects leaf 3, whereas a sub-menu above cuts
    // the fraction off.
    selectLeafEntry(text, wholeNumber(double(value) + 0.5), true);
}

float CMenu::getValue() const {
    if (!hierarchical_) return value_;
    if (parentMenu_) return parentMenu_->getValue();
    // The last menu used knows only its own entry index, so the leaf number is worked out anew on
    // each call.
    if (auto* last = dynamic_cast<const CMenu*>(lastMenu_); last && last != this) {
        std::string text;
        return float(last->getCurrentPath(text));
    }
    return value_;
}

void CMenu::popupClosed(COptionMenu* usedMenu, int32_t index) {
    // A second close without an open list does nothing. The menu holds a reference to itself from
    // here to the end, because the listener called below may release it; a list closed without a
    // choice still ends the edit.
    if (!popupOpen_) return;
    popupOpen_ = false;
    remember();
    CMenuItem* item = usedMenu ? usedMenu->getEntry(index) : nullptr;
    if (item) {
        auto* used = dynamic_cast<CMenu*>(usedMenu);
        // The platform list flips the mark of a multiple-check entry; our own entries flip it
        // when they are chosen below, once.
        if (!used && (usedMenu->getStyle() & kMultipleCheckStyle)) item->setChecked(!item->isChecked());
        if (usedMenu == this) {
            setValue(float(parentMenu_ ? index : leafNumberOfEntry(index)));
        } else {
            // The sub-menu must take the index before getCurrentPath reads it. Choosing entry 1 of
            // a sub-menu that follows one leaf gives leaf 2, which becomes this menu's value.
            usedMenu->setValue(float(index));
            if (used) {
                std::string text;
                const int32_t leaf = used->getCurrentPath(text);
                value_ = float(leaf);
                selectLeafEntry(text, leaf, true);
            }
        }
        // Set after the branches above, since setValue on a root clears it.
        lastMenu_ = usedMenu;
        lastResult_ = index;
        valueChanged();
        invalid();
    }
    endEdit();
    forget();
}

void CMenu::takeFocus() {
    COptionMenu::takeFocus();
    if (auto* last = dynamic_cast<CMenu*>(lastMenu_)) {
        std::string text;
        value_ = float(last->getCurrentPath(text));
    }
}

// --- wheel and drawing -------------------------------------------------------------------------------

bool CMenu::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
    if (!getMouseEnabled()) return false;
    float value = value_ + distance * wheelInc_ * ((buttons & kShift) ? 0.1f : 1.0f);
    // A hierarchical root steps through every leaf of its tree, not only its own entries.
    const int32_t count = hierarchical_ && !parentMenu_ ? getLeafCount() : getNbEntries();
    // The upper limit must come first: an empty menu gives -1 here, which the next line lifts to
    // 0. The fraction is kept, so small steps with Shift add up until they reach the next entry.
    if (value >= float(count)) value = float(count - 1);
    if (value < 0 || std::isnan(value)) value = 0;
    value_ = value;
    lastMenu_ = nullptr;
    if (isDirty() && listener_) {
        invalid();
        beginEdit();
        listener_->valueChanged(this);
        endEdit();
        if (CFrame* frame = getFrame()) frame->setFocusView(nullptr);
    }
    return true;
}

CaptionLook CMenu::look() const {
    CaptionLook look;
    look.inset = textInset_;
    look.bitmapFont = bitmapFont_;
    look.horizontal = horiTxtAlign_;
    look.vertical = vertAlign_;
    look.style = style_;
    look.font = font_;
    look.fontColour = fontColor_;
    look.shadowColour = shadowColor_;
    look.backColour = backColor_;
    look.frameColour = frameColor_;
    look.transparent = transparent_;
    return look;
}

void CMenu::draw(CDrawContext* context) {
    std::string text;
    // Looks up the caption without touching the check marks. A sub-menu draws no text.
    if (!parentMenu_) selectLeafEntry(text, wholeNumber(value_), false);
    // Pressed only while its list is open: the focus stays after the list closes.
    drawMenuText(context, text.c_str(), popupOpen_ ? bgWhenClick_ : nullptr);
}

void CMenu::drawMenuText(CDrawContext* context, const char* text, CBitmap* bitmap) {
    CPoint offset = backOffset_;
    if (!bitmap) {
        // The pressed half of a two-state background while the menu is open.
        if (popupOpen_ && offset == CPoint()) offset.y = size_.getHeight();
        bitmap = background_;
    }
    // Cleared before the early return, so a menu that draws nothing does not stay dirty.
    setDirty(false);
    if (style_ & kNoDrawStyle) return;
    const CaptionLook caption = look();
    drawCaptionBack(context, size_, bitmap, offset, caption);
    drawCaptionText(context, size_, text, caption);
}

// --- CIndexedMenu ----------------------------------------------------------------------------------------

bool CIndexedMenu::isTypeOf(const char* name) const { return named(name, "CIndexedMenu") || CMenu::isTypeOf(name); }

// A separator takes up a position in the menu as it does in entries_, which getIndexedValue relies
// on; an empty name adds nothing. Entries are appended, so call this once on an empty menu.
void CIndexedMenu::buildMenuFromEntries() {
    for (const IndexedMenuEntry& entry : entries_) {
        if (entry.name == "----")
            addSeparator();
        else if (!entry.name.empty())
            addEntry(new CMenuItem(entry.name.c_str()));
    }
}

void CIndexedMenu::setIndexedItem(int32_t index, float value, const char* name) {
    IndexedMenuEntry entry{name ? name : "", value};
    if (index < 0) {
        entries_.push_back(entry);
        return;
    }
    // A layout cannot make the list grow without end.
    constexpr int32_t kMaxEntries = 65536;
    if (index >= kMaxEntries) return;
    // An index past the end fills the gap with default entries, so items may be set in any order.
    if (std::size_t(index) >= entries_.size()) entries_.resize(std::size_t(index) + 1);
    entries_[std::size_t(index)] = entry;
}

float CIndexedMenu::getValueAt(int32_t index) const {
    return index >= 0 && index < getEntryCount() ? entries_[std::size_t(index)].value : 0.0f;
}

std::string CIndexedMenu::getNameAt(int32_t index) const {
    return index >= 0 && index < getEntryCount() ? entries_[std::size_t(index)].name : std::string();
}

void CIndexedMenu::setIndexedValue(float x) {
    for (int32_t i = 0; i < getEntryCount(); ++i) {
        // Picks the first entry that reaches x, so the values should ascend: with 10, 20 and 50,
        // 15 selects entry 1. If x is above them all, the selection stays as it was.
        if (entries_[std::size_t(i)].value >= x) {
            CMenu::setValue(float(i));
            return;
        }
    }
}

float CIndexedMenu::getIndexedValue() const {
    // Rounds to the nearest position and checks the range before the cast, so NaN, a negative or a
    // too large position gives 0.
    const double position = double(CMenu::getValue()) + 0.5;
    if (!(position >= 0) || position >= double(getEntryCount())) return 0.0f;
    return getValueAt(static_cast<int32_t>(position));
}
