// A container that shows one of its tabs at a time, with a row (or column) of tab buttons
// along one side. Views added with addView become tabs, named after their order.
#pragma once

#include <string>
#include <vector>

#include "platform/vstgui/cviewcontainer.h"

namespace VSTGUI {

class CTabView : public CViewContainer {
public:
    enum TabPosition : int32_t { kPositionLeft = 0, kPositionRight, kPositionTop, kPositionBottom };
    enum TabAlignment : int32_t { kAlignCenter = 0, kAlignLeft, kAlignRight, kAlignTop = kAlignLeft, kAlignBottom = kAlignRight };

    // tabBitmap holds the tab twice, unselected above selected; without one tabs are drawn.
    CTabView(const CRect& size, CFrame* frame, CBitmap* tabBitmap, CBitmap* background = nullptr,
             TabPosition tabPosition = kPositionTop, int32_t style = 0);
    CTabView(const CTabView&) = delete;
    ~CTabView() override;

    virtual bool addTab(CView* view, const char* name = nullptr, CBitmap* tabBitmap = nullptr);
    virtual bool removeTab(CView* view);
    virtual bool removeAllTabs();
    virtual bool selectTab(int32_t index);
    int32_t getCurrentSelectedTab() const { return current_; }
    int32_t getNbTabs() const { return static_cast<int32_t>(tabs_.size()); }
    virtual void alignTabs(TabAlignment alignment = kAlignCenter);
    virtual void setTabViewInsets(const CPoint& inset);
    // The area the tabs' views fill, in the tab view's own coordinates.
    CRect& getTabViewSize(CRect& rect) const;
    TabPosition getTabPosition() const { return position_; }

    // Children of a layout become tabs.
    bool addView(CView* view) override { return addTab(view); }
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return nullptr; }

private:
    class TabButton;
    struct Tab {
        CView* view;
        TabButton* button;
        std::string name;
    };
    void layout();

    std::vector<Tab> tabs_;
    CBitmap* tabBitmap_ = nullptr;
    TabPosition position_;
    TabAlignment alignment_ = kAlignCenter;
    CPoint tabSize_;
    CPoint inset_;
    int32_t current_ = -1;
};

}  // namespace VSTGUI
