// Scrolling: a view that shows part of a larger container and moves it with scrollbars and
// the wheel; and the scrollbar control itself, whose value 0..1 is the scroll position.
#pragma once

#include "platform/vstgui/ccontrol.h"
#include "platform/vstgui/cviewcontainer.h"

namespace VSTGUI {

class CScrollbar : public CControl {
public:
    enum ScrollbarDirection : int32_t { kHorizontal = 0, kVertical };

    // scrollSize: the size of what is scrolled (its width or height counts).
    CScrollbar(const CRect& size, CControlListener* listener, int32_t tag, ScrollbarDirection direction,
               const CRect& scrollSize);

    void setScrollSize(const CRect& scrollSize);
    const CRect& getScrollSize() const { return scrollSize_; }
    // The visible length, which sets the scroller's length.
    void setVisibleLength(CCoord length);
    ScrollbarDirection getDirection() const { return direction_; }
    void setFrameColor(const CColor& color) { frameColor_ = color; setDirty(); }
    const CColor& getFrameColor() const { return frameColor_; }
    void setScrollerColor(const CColor& color) { scrollerColor_ = color; setDirty(); }
    const CColor& getScrollerColor() const { return scrollerColor_; }
    void setBackgroundColor(const CColor& color) { backgroundColor_ = color; setDirty(); }
    const CColor& getBackgroundColor() const { return backgroundColor_; }
    // The scroller's rectangle in the parent's coordinates (empty when nothing scrolls).
    CRect getScrollerRect() const;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CScrollbar(*this); }

private:
    CCoord trackLength() const;
    CCoord scrollerLength() const;
    void setPosition(float value);

    ScrollbarDirection direction_;
    CRect scrollSize_;
    CCoord visibleLength_ = 0;
    CColor frameColor_ = kBlackCColor;
    CColor scrollerColor_ = kGreyCColor;
    CColor backgroundColor_ = kBlackCColor;
    CCoord grabOffset_ = -1;  // where the scroller was grabbed, or -1
};

class CScrollView : public CViewContainer, public CControlListener {
public:
    enum Style : int32_t {
        kHorizontalScrollbar = 1 << 0,
        kVerticalScrollbar = 1 << 1,
        kDontDrawFrame = 1 << 2,
    };

    CScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
                CCoord scrollbarWidth = 16, CBitmap* background = nullptr);
    CScrollView(const CScrollView&) = delete;
    ~CScrollView() override;

    // Views go into the scrolled container (its coordinates start at the content's top-left).
    bool addView(CView* view) override;
    bool removeView(CView* view, bool withForget = true) override;
    bool removeAll(bool withForget = true) override;
    CViewContainer* getContainer() const { return content_; }

    virtual void setContainerSize(const CRect& containerSize, bool keepVisibleArea = false);
    const CRect& getContainerSize() const { return containerSize_; }
    CScrollbar* getVerticalScrollbar() const { return vertical_; }
    CScrollbar* getHorizontalScrollbar() const { return horizontal_; }
    // How far the content is scrolled (0, 0 at its top-left corner).
    virtual void setScrollOffset(const CPoint& offset, bool withRedraw = true);
    CPoint getScrollOffset() const { return offset_; }
    void resetScrollOffset() { setScrollOffset(CPoint()); }
    // Scrolls the least so that the rectangle (content coordinates) shows.
    virtual void makeRectVisible(const CRect& rect);
    // The part of the scroll view that shows content, in its own coordinates.
    CRect getVisibleArea() const;
    int32_t getStyle() const { return style_; }

    void valueChanged(CControl* control) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return nullptr; }

protected:
    void layoutScrollbars();
    CPoint maxOffset() const;

    CViewContainer* content_ = nullptr;
    CScrollbar* vertical_ = nullptr;
    CScrollbar* horizontal_ = nullptr;
    CRect containerSize_;
    CPoint offset_;
    int32_t style_;
    CCoord scrollbarWidth_;
};

}  // namespace VSTGUI
