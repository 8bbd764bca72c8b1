// Sliders: a handle moved along a line between two pixel positions. Style bits choose the
// direction (kHorizontal, kVertical) and which end is the minimum (kLeft or kRight, kTop or
// kBottom). A press on the handle drags it; a press beside it moves it there first. Shift
// makes the drag finer by the zoom factor.
#pragma once

#include "platform/vstgui/ccontrol.h"

namespace VSTGUI {

class CSlider : public CControl {
public:
    // minPos and maxPos: where the handle's leading edge may go, in the parent's coordinates.
    CSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
            CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(), int32_t style = kLeft | kHorizontal);
    // offsetHandle: the handle zone's origin inside the view; rangeHandle: its travel in pixels.
    CSlider(const CRect& size, CControlListener* listener, int32_t tag, const CPoint& offsetHandle,
            int32_t rangeHandle, CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(),
            int32_t style = kLeft | kHorizontal);
    CSlider(const CSlider& other);
    ~CSlider() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;

    virtual void setOffsetHandle(const CPoint& offset);
    const CPoint& getOffsetHandle() const { return offsetHandle_; }
    virtual void setHandle(CBitmap* handle);
    CBitmap* getHandle() const { return handle_; }
    virtual void setZoomFactor(float factor) { zoomFactor_ = factor; }
    float getZoomFactor() const { return zoomFactor_; }
    virtual void setStyle(int32_t style) { style_ = style; }
    int32_t getStyle() const { return style_; }
    virtual void setOffset(const CPoint& offset) { offset_ = offset; }
    const CPoint& getOffset() const { return offset_; }
    CCoord getRangeHandle() const { return rangeHandle_; }
    // Without a handle bitmap the handle is a bar of this colour.
    void setHandleColor(const CColor& color) { handleColor_ = color; }

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CSlider(*this); }

protected:
    bool isHorizontal() const { return (style_ & kHorizontal) != 0; }
    bool isInverse() const { return (style_ & (kRight | kBottom)) != 0; }
    // The handle's rectangle for the current value, in the view's own coordinates.
    CRect handleRect() const;
    float valueAtPosition(CCoord position) const;

    CPoint offset_;         // into the background bitmap
    CPoint offsetHandle_;   // the handle zone's origin inside the view
    CBitmap* handle_ = nullptr;
    int32_t style_;
    CCoord widthOfSlider_ = 1;   // the handle's size
    CCoord heightOfSlider_ = 1;
    CCoord rangeHandle_ = 0;     // travel of the handle in pixels
    CCoord minPos_ = 0;
    float zoomFactor_ = 10.0f;
    CColor handleColor_ = kWhiteCColor;

    // Drag state.
    CCoord delta_ = 0;
    CCoord lastPosition_ = 0;
    CButtonState oldButton_ = 0;
};

class CHorizontalSlider : public CSlider {
public:
    CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                      CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(), int32_t style = kLeft);
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CHorizontalSlider(*this); }
};

class CVerticalSlider : public CSlider {
public:
    CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                    CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(), int32_t style = kBottom);
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CVerticalSlider(*this); }
};

}  // namespace VSTGUI
