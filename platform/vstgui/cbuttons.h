// Buttons drawn from film strips (images stacked vertically, each as high as the view unless
// given otherwise): a two-state button that toggles between its minimum and maximum, a
// momentary button that holds its maximum while pressed, and a three-position rocker.
#pragma once

#include "platform/vstgui/ccontrol.h"

namespace VSTGUI {

// Toggles between min and max on a release inside the view; dragging out restores the value.
class CMovieButton : public CControl, public IMultiBitmapControl {
public:
    CMovieButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                 const CPoint& offset = CPoint());
    CMovieButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                 CBitmap* background, const CPoint& offset = CPoint());

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CMovieButton(*this); }

protected:
    CPoint offset_;
    float entryState_ = 0;
};

// The same two images, switched by a plain click (no drag tracking).
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t style = 0);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new COnOffButton(*this); }

protected:
    int32_t style_;
};

// Max while held inside the view, min otherwise; the listener hears each change.
class CKickButton : public CControl, public IMultiBitmapControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                const CPoint& offset = CPoint());
    CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                CBitmap* background, const CPoint& offset = CPoint());

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CKickButton(*this); }

protected:
    CPoint offset_;
    float fEntryState_ = 0;
};

// Three images: min (left or top half pressed), the rest position and max. The value goes
// back to the middle of the range on release.
class CRockerSwitch : public CControl, public IMultiBitmapControl {
public:
    CRockerSwitch(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                  const CPoint& offset = CPoint(), int32_t style = kHorizontal);
    CRockerSwitch(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                  CBitmap* background, const CPoint& offset = CPoint(), int32_t style = kHorizontal);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CRockerSwitch(*this); }

protected:
    float middle() const { return (min_ + max_) / 2; }

    CPoint offset_;
    int32_t style_;
};

}  // namespace VSTGUI
