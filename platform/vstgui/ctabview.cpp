/*
 * Shows one of several views at a time, with a strip of buttons along one edge to choose between
 * them. tabs_ holds every view, its button and its title, but only the view at current_ is also a
 * child of the container. A click travels from the button through its own listener callback to
 * selectTab, which swaps the child view and updates the button values that drawing reads. A
 * button's tag is its index in tabs_, so changes to the list must keep tags, current_ and layout
 * in step.
 */
#include "platform/vstgui/ctabview.h"

#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/ccontrol.h"
#include "platform/vstgui/cdrawcontext.h"

namespace VSTGUI {

namespace {

constexpr CCoord kPlainTabWidth = 80;
constexpr CCoord kPlainTabHeight = 20;

}  // namespace

class CTabView::TabButton : public CControl, public CControlListener {
public:
    TabButton(const CRect& size, CTabView* owner, int32_t index, CBitmap* bitmap, const std::string& name)
        : CControl(size, nullptr, index, bitmap), owner_(owner), name_(name) {
        // The button listens to itself, so the notification sent by a click arrives in
        // valueChanged(CControl*) below.
        listener_ = this;
        wantsFocus_ = false;
    }
    void draw(CDrawContext* context) override {
        const bool selected = value_ >= 0.5f;
        if (background_) {
            // The bitmap stacks two pictures: the upper half for an unselected tab, the lower half
            // for the selected one.
            background_->draw(context, size_, CPoint(0, selected ? background_->getHeight() / 2 : 0));
        } else {
            context->setFillColor(selected ? CColor(70, 76, 88) : CColor(40, 44, 52));
            context->drawRect(size_, kDrawFilled);
            context->setFrameColor(CColor(96, 102, 116));
            context->drawRect(size_, kDrawStroked);
        }
        context->setFont(kNormalFontSmall);
        context->setFontColor(selected ? kWhiteCColor : CColor(180, 184, 192));
        context->drawString(name_.c_str(), size_, kCenterText, true);
        setDirty(false);
    }
    CMouseEventResult onMouseDown(CPoint&, const CButtonState& buttons) override {
        if (!(buttons & kLButton)) return kMouseEventNotHandled;
        // The click leaves value_ alone; selectTab sets it on all buttons, so exactly one appears
        // selected.
        CControl::valueChanged();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    using CControl::valueChanged;
    void valueChanged(CControl*) override { owner_->selectTab(tag_); }
    CView* newCopy() const override { return nullptr; }

private:
    CTabView* owner_;
    std::string name_;
};

CTabView::CTabView(const CRect& size, CFrame* frame, CBitmap* tabBitmap, CBitmap* background,
                   TabPosition tabPosition, int32_t /*style: no tab style changes the drawing here*/)
    : CViewContainer(size, frame, background), position_(tabPosition) {
    if (tabBitmap) {
        tabBitmap->remember();
        tabBitmap_ = tabBitmap;
        // One tab is half the bitmap's height: an 80 by 40 bitmap gives tabs of 80 by 20.
        tabSize_ = CPoint(tabBitmap->getWidth(), tabBitmap->getHeight() / 2);
    } else {
        tabSize_ = CPoint(kPlainTabWidth, kPlainTabHeight);
    }
}

CTabView::~CTabView() {
    // Gives back the list's references to the views, which the base container knows nothing about,
    // while the container can still remove children.
    removeAllTabs();
    if (tabBitmap_) tabBitmap_->forget();
}

CRect& CTabView::getTabViewSize(CRect& rect) const {
    // Coordinates start at the view's own corner. A 300 by 200 view with 20-pixel tabs on top and
    // insets of 5 yields left 5, top 25, right 295, bottom 195.
    rect = CRect(0, 0, size_.getWidth(), size_.getHeight());
    switch (position_) {
    case kPositionLeft: rect.left += tabSize_.x; break;
    case kPositionRight: rect.right -= tabSize_.x; break;
    case kPositionBottom: rect.bottom -= tabSize_.y; break;
    default: rect.top += tabSize_.y; break;
    }
    rect.inset(inset_.x, inset_.y);
    return rect;
}

bool CTabView::addTab(CView* view, const char* name, CBitmap* tabBitmap) {
    if (!view) return false;
    const std::string title = name ? name : std::to_string(tabs_.size() + 1);
    // A bitmap given for one tab changes only its picture; the size stays tabSize_ so that the
    // strip remains even.
    auto* button = new TabButton(CRect(0, 0, tabSize_.x, tabSize_.y), this, int32_t(tabs_.size()),
                                 tabBitmap ? tabBitmap : tabBitmap_, title);
    CViewContainer::addView(button, nullptr);
    // The list takes over the caller's reference to the view without adding one; removeTab
    // releases it.
    tabs_.push_back({view, button, title});
    layout();
    // The first tab added is shown at once.
    if (current_ < 0) selectTab(0);
    return true;
}

bool CTabView::removeTab(CView* view) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].view != view) continue;
        // A shown view has to leave the container before the list's reference goes, because
        // view->forget() below may destroy it.
        if (int32_t(i) == current_) CViewContainer::removeView(view, true);
        CViewContainer::removeView(tabs_[i].button, true);
        view->forget();
        tabs_.erase(tabs_.begin() + std::ptrdiff_t(i));
        // Indices above the removed one shift down: with tab 2 shown, removing tab 0 makes
        // current_ 1, still the same view.
        if (current_ == int32_t(i))
            current_ = -1;
        else if (current_ > int32_t(i))
            --current_;
        // Buttons pass their tag to selectTab, so a stale tag would open the wrong tab.
        for (std::size_t k = 0; k < tabs_.size(); ++k) tabs_[k].button->setTag(int32_t(k));
        layout();
        if (current_ < 0 && !tabs_.empty()) selectTab(0);
        return true;
    }
    return false;
}

// Works from the back. Removing the shown tab makes removeTab select tab 0, so a hidden first view
// can become a child before its own turn comes.
bool CTabView::removeAllTabs() {
    while (!tabs_.empty()) removeTab(tabs_.back().view);
    return true;
}

bool CTabView::selectTab(int32_t index) {
    // Nothing changes for an index that is out of range or already current, and only the latter
    // returns true.
    if (index < 0 || index >= getNbTabs() || index == current_) return index == current_;
    // The tab list keeps one reference to every view; the shown one has a second as a child.
    if (current_ >= 0) CViewContainer::removeView(tabs_[std::size_t(current_)].view, true);
    current_ = index;
    CView* view = tabs_[std::size_t(index)].view;
    CRect area;
    getTabViewSize(area);
    // The view keeps its own size and is only moved to the area's top-left corner.
    CRect placed(view->getViewSize());
    placed.moveTo(area.left, area.top);
    view->setViewSize(placed, false);
    view->setMouseableArea(placed);
    view->remember();
    CViewContainer::addView(view, nullptr);
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        tabs_[i].button->setValue(int32_t(i) == index ? 1.0f : 0.0f);
        tabs_[i].button->invalid();
    }
    invalid();
    return true;
}

void CTabView::alignTabs(TabAlignment alignment) {
    alignment_ = alignment;
    layout();
}

// Only stored here; selectTab reads the insets when it next places a view.
void CTabView::setTabViewInsets(const CPoint& inset) { inset_ = inset; }

void CTabView::layout() {
    const bool vertical = position_ == kPositionLeft || position_ == kPositionRight;
    const CCoord total = (vertical ? tabSize_.y : tabSize_.x) * CCoord(tabs_.size());
    const CCoord room = vertical ? size_.getHeight() : size_.getWidth();
    // Three 80-pixel tabs in 300 pixels start at 0, 60 or 30 for left, right or centre. On
    // vertical strips left means top. If the tabs need more than the room, right and centre start
    // below zero.
    CCoord start = alignment_ == kAlignLeft ? 0 : alignment_ == kAlignRight ? room - total : (room - total) / 2;
    for (Tab& tab : tabs_) {
        CRect r(0, 0, tabSize_.x, tabSize_.y);
        switch (position_) {
        case kPositionLeft: r.moveTo(0, start); break;
        case kPositionRight: r.moveTo(size_.getWidth() - tabSize_.x, start); break;
        case kPositionBottom: r.moveTo(start, size_.getHeight() - tabSize_.y); break;
        default: r.moveTo(start, 0); break;
        }
        tab.button->setViewSize(r, false);
        // The mouseable area has to follow the button, or clicks would still be taken at its old
        // place.
        tab.button->setMouseableArea(r);
        start += vertical ? tabSize_.y : tabSize_.x;
    }
}

bool CTabView::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CTabView") == 0) || CViewContainer::isTypeOf(name);
}

}  // namespace VSTGUI
