// Option menus: a control showing its current item that pops up its list of items (with
// sub-menus) on a press of the left or right button. The list is drawn by the kit inside the
// frame, above every other view; it takes the mouse and the keys (arrows, Return, Escape)
// until an item is chosen or the list is dismissed. The menu is the frame's focus view while
// it pops up; the edit gesture (beginEdit ... endEdit) spans the whole popup.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vstgui/cparamdisplay.h"

namespace VSTGUI {

class COptionMenu;

class CMenuItem : public CBaseObject {
public:
    enum Flags : int32_t { kNoFlags = 0, kDisabled = 1 << 0, kTitle = 1 << 1, kChecked = 1 << 2, kSeparator = 1 << 3 };

    explicit CMenuItem(const char* title, int32_t flags = kNoFlags);
    // An item that opens a sub-menu (a reference to it is taken).
    CMenuItem(const char* title, COptionMenu* submenu);
    CMenuItem(const CMenuItem& other);
    ~CMenuItem() override;

    void setTitle(const char* title) { title_ = title ? title : ""; }
    const char* getTitle() const { return title_.c_str(); }
    void setSubmenu(COptionMenu* submenu);
    COptionMenu* getSubmenu() const { return submenu_; }
    void setChecked(bool state) { setFlag(kChecked, state); }
    bool isChecked() const { return flags_ & kChecked; }
    void setEnabled(bool state) { setFlag(kDisabled, !state); }
    bool isEnabled() const { return !(flags_ & kDisabled); }
    void setIsTitle(bool state) { setFlag(kTitle, state); }
    bool isTitle() const { return flags_ & kTitle; }
    void setIsSeparator(bool state) { setFlag(kSeparator, state); }
    bool isSeparator() const { return flags_ & kSeparator; }
    void setTag(int32_t tag) { tag_ = tag; }
    int32_t getTag() const { return tag_; }
    int32_t getFlags() const { return flags_; }

private:
    void setFlag(int32_t flag, bool state) { flags_ = state ? (flags_ | flag) : (flags_ & ~flag); }

    std::string title_;
    COptionMenu* submenu_ = nullptr;
    int32_t flags_ = kNoFlags;
    int32_t tag_ = -1;
};

class COptionMenu : public CParamDisplay {
public:
    // bgWhenClick: drawn instead of the background while the menu has the focus.
    COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
                CBitmap* bgWhenClick = nullptr, int32_t style = 0);
    COptionMenu();
    // Copies the items; sub-menus are shared.
    COptionMenu(const COptionMenu& other);
    ~COptionMenu() override;

    // --- items -------------------------------------------------------------------------------
    // Takes the caller's reference; index -1 (or beyond the end) appends.
    virtual CMenuItem* addEntry(CMenuItem* item, int32_t index = -1);
    // A sub-menu entry (the menu takes its own reference to the sub-menu).
    virtual CMenuItem* addEntry(COptionMenu* submenu, const char* title);
    // A title "-" makes a separator.
    virtual CMenuItem* addEntry(const char* title, int32_t index = -1, int32_t itemFlags = CMenuItem::kNoFlags);
    virtual CMenuItem* addSeparator(int32_t index = -1);
    virtual bool removeEntry(int32_t index);
    virtual bool removeAllEntry();
    virtual int32_t getNbEntries() const { return static_cast<int32_t>(items_.size()); }
    virtual CMenuItem* getEntry(int32_t index) const;
    virtual int32_t getIndex(CMenuItem* item) const;
    // The current item: -1 makes none current.
    virtual bool setCurrent(int32_t index, bool countSeparator = true);
    virtual int32_t getCurrentIndex(bool countSeparator = false) const;
    virtual CMenuItem* getCurrent() const { return getEntry(currentIndex_); }
    virtual bool checkEntry(int32_t index, bool state);
    virtual bool checkEntryAlone(int32_t index);
    virtual bool isCheckEntry(int32_t index) const;
    // Items per column of the popup (0: as many as the frame's height allows).
    void setNbItemsPerColumn(int32_t count) { itemsPerColumn_ = count; }
    int32_t getNbItemsPerColumn() const { return itemsPerColumn_; }
    // The menu in which the last choice was made (this one or a sub-menu) and the index there.
    virtual COptionMenu* getLastItemMenu(int32_t& index) const;
    int32_t getLastResult() const { return lastResult_; }

    // --- the popup ------------------------------------------------------------------------------
    // Shows the list below the menu; false when it cannot (no frame, no items).
    virtual bool popup();
    bool isPopupOpen() const { return popupOpen_; }
    // Called when the list closes: the menu and index chosen, or null and -1.
    virtual void popupClosed(COptionMenu* usedMenu, int32_t index);
    // Tests answer popups at once: the handler names the chosen menu and index and returns true,
    // or returns false for a dismissed list. Null restores the kit's list.
    using PopupHandler = std::function<bool(COptionMenu* menu, COptionMenu*& usedMenu, int32_t& index)>;
    static void setPopupHandler(PopupHandler handler);

    // --- CControl / CView -------------------------------------------------------------------------
    // A whole number from 0 to the item count - 1 also makes that item current.
    void setValue(float value) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    void takeFocus() override;
    void looseFocus() override;
    CBitmap* getBackgroundWhenClick() const { return bgWhenClick_; }
    virtual void setBackgroundWhenClick(CBitmap* bitmap);

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new COptionMenu(*this); }

protected:
    std::vector<CMenuItem*> items_;
    CBitmap* bgWhenClick_ = nullptr;
    int32_t currentIndex_ = -1;
    int32_t itemsPerColumn_ = 0;
    COptionMenu* lastMenu_ = nullptr;
    int32_t lastResult_ = -1;
    bool popupOpen_ = false;
    bool hasFocus_ = false;
};

}  // namespace VSTGUI
