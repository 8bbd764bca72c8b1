// The search field of the preset browser: a container holding a text edit (tag 32030), a menu of
// recent searches (32031) and a clear button (32032). It keeps the recent searches, shows the
// clear button while there is text, and tells the listening views beside it (the file browser,
// tables) "Execute Search" with the text. The three children only carry their names; the
// container does all the work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/controls/CContainer.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMenu.h"
#include "framework/core/Broadcaster.h"
#include "platform/vstgui/cbuttons.h"

class CSearchFieldContainer : public CContainer, public VSTGUI::CControlListener, public Broadcaster {
public:
    static constexpr int32_t kEditTag = 32030;
    static constexpr int32_t kRecentTag = 32031;
    static constexpr int32_t kClearTag = 32032;
    static constexpr const char* kRecentTitle = "Recent Searches";

    // UI thread. The container's arguments.
    CSearchFieldContainer(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, VSTGUI::CBitmap* background = nullptr);
    // Copies the settings and the listeners, not the remembered children.
    CSearchFieldContainer(const CSearchFieldContainer& other);

    // UI thread: every way a child joins ends here; the child is then registered.
    bool addView(VSTGUI::CView* view, VSTGUI::CView* before) override;
    using CContainer::addView;
    // UI thread: a control child reports to the container; by its tag it becomes the edit, the
    // recent menu (emptied, with its disabled title) or the clear button (hidden).
    virtual void registerChild(VSTGUI::CView* view);
    // UI thread: the views of the container that are Listeners, searched through its containers.
    virtual void registerListeners(VSTGUI::CViewContainer* container);
    // UI thread: a child changed (see the .cpp); then the text goes out as "Execute Search".
    void valueChanged(VSTGUI::CControl* control) override;
    // UI thread: the edit's text as the user types it (or as it is again after Escape) goes
    // out as "Execute Search"; the recent searches keep only the texts the user commits.
    void searchAsTyped(const std::string& text);

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CSearchFieldContainer(*this); }

    void setRecentLimit(int32_t limit) { recentLimit_ = limit < 0 ? 0 : limit; }
    int32_t getRecentLimit() const { return recentLimit_; }
    CEdit* getEdit() const { return edit_; }
    VSTGUI::COptionMenu* getRecentMenu() const { return recentMenu_; }
    VSTGUI::CKickButton* getClearButton() const { return clearButton_; }

private:
    void listenersBeside();
    void updateRecent(const std::string& text);
    void showClearButton(bool show);

    VSTGUI::COptionMenu* recentMenu_ = nullptr;
    CEdit* edit_ = nullptr;
    VSTGUI::CKickButton* clearButton_ = nullptr;
    int32_t recentLimit_ = 10;
    std::vector<Listener*> registered_;
};

class CSearchEdit : public CEdit {
public:
    using CEdit::CEdit;
    // UI thread: every key that changes the text searches at once.
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CSearchEdit(*this); }
};

class CSearchRecentMenu : public CMenu {
public:
    using CMenu::CMenu;
    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CSearchRecentMenu(*this); }
};

class CSearchClearButton : public VSTGUI::CKickButton {
public:
    using VSTGUI::CKickButton::CKickButton;
    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CSearchClearButton(*this); }
};
