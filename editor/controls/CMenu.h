// The editor's option menus. CMenu shows the text of its choice (with a bitmap font when one is
// set, inside an inset), turns with the wheel and, in hierarchical mode, makes one level of
// sub-menus from titles written as "group/entry"; its value then numbers the leaves of the
// whole tree depth first. CIndexedMenu gives its rows arbitrary parameter values.
#pragma once

#include <string>
#include <vector>

#include "editor/controls/CaptionDrawing.h"
#include "platform/vstgui/coptionmenu.h"

class CBitmapFont;

class CMenu : public VSTGUI::COptionMenu {
public:
    // UI thread. The kit menu's arguments.
    CMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag, VSTGUI::CBitmap* background,
          VSTGUI::CBitmap* bgWhenClick, int32_t style);
    CMenu(const CMenu& other);

    bool isTypeOf(const char* name) const override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;
    void takeFocus() override;
    // A root menu also makes the leaf of that number its current entry.
    void setValue(float value) override;
    float getValue() const override;
    // Records the choice; a root's value becomes the chosen leaf's number.
    void popupClosed(VSTGUI::COptionMenu* usedMenu, int32_t index) override;
    VSTGUI::CView* newCopy() const override { return new CMenu(*this); }

    virtual void setHierarchical(bool state) { hierarchical_ = state; }
    virtual bool getHierarchical() const { return hierarchical_; }
    // The title of the entry at the value, with its group in front; the leaf number.
    virtual int32_t getCurrentPath(std::string& text) const;
    // Puts this sub-menu's title in front of text and adds the leaves before it to number.
    virtual int32_t getPath(std::string& text, int32_t& number) const;
    // The leaf of that number in the whole tree: its path into text, current in its menu.
    virtual bool selectLeafEntry(std::string& text, int32_t leaf, bool check);
    virtual bool findLeafEntry(std::string& text, int32_t leaf, bool check, int32_t& counter);
    // No entry of the tree shows as chosen.
    virtual void uncheckAll();
    virtual VSTGUI::CMenuItem* addEntryItem(VSTGUI::CMenuItem* item, int32_t index = -1);
    // Hierarchical: "group/entry" goes into the sub-menu group (made when missing).
    virtual VSTGUI::CMenuItem* addEntryText(const char* title, int32_t index = -1,
                                            int32_t flags = VSTGUI::CMenuItem::kNoFlags);
    virtual void setParentMenu(CMenu* menu) { parentMenu_ = menu; }
    virtual CMenu* getParentMenu() const { return parentMenu_; }
    virtual CMenu* getRootMenu();
    virtual void setTextInset(const VSTGUI::CRect& margins);
    using VSTGUI::COptionMenu::setTextInset;  // the kit's inset by a point stays callable
    const VSTGUI::CRect& getTextInset() const { return textInset_; }
    virtual void setBitmapFont(CBitmapFont* font);
    CBitmapFont* getBitmapFont() const { return bitmapFont_; }
    virtual void setVertAlign(int32_t align) { vertAlign_ = align; }
    int32_t getVertAlign() const { return vertAlign_; }
    virtual void drawMenuText(VSTGUI::CDrawContext* context, const char* text, VSTGUI::CBitmap* bitmap);

    // Leaves below this menu (an entry with a CMenu sub-menu counts its leaves).
    int32_t getLeafCount() const;
    // The leaf number of this menu's own entry at index.
    int32_t leafNumberOfEntry(int32_t index) const;

protected:
    CaptionLook look() const;

    VSTGUI::CRect textInset_;
    CBitmapFont* bitmapFont_ = nullptr;
    int32_t vertAlign_ = 0;
    CMenu* parentMenu_ = nullptr;
    bool hierarchical_ = false;
};

struct IndexedMenuEntry {
    std::string name;
    float value = 0;
};

class CIndexedMenu : public CMenu {
public:
    using CMenu::CMenu;

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CIndexedMenu(*this); }

    // One item per entry: "----" a separator, an empty name none.
    virtual void buildMenuFromEntries();
    // index < 0 appends; beyond the end the list grows with empty entries first.
    virtual void setIndexedItem(int32_t index, float value, const char* name);
    virtual float getValueAt(int32_t index) const;
    virtual std::string getNameAt(int32_t index) const;
    virtual int32_t getEntryCount() const { return static_cast<int32_t>(entries_.size()); }
    // Chooses the first entry whose value is at least x; nothing changes without one.
    virtual void setIndexedValue(float x);
    // The chosen entry's value (0 outside the list).
    virtual float getIndexedValue() const;

private:
    std::vector<IndexedMenuEntry> entries_;
};
