// Knobs: a value turned by circling the pointer around the knob or by dragging it in a line,
// as the frame's knob mode says (Alt swaps the two). Angles are in radians on the screen:
// 0 points right and angles grow clockwise; the default knob runs from the lower left (3/4 pi)
// over the top to the lower right (a range of 3/2 pi).
#pragma once

#include "platform/vstgui/ccontrol.h"

namespace VSTGUI {

class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset = CPoint(), int32_t drawStyle = 0);
    CKnob(const CKnob& other);
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;

    // The value at a point in the knob's own coordinates (0, 0 at its top-left corner).
    virtual float valueFromPoint(CPoint& point) const;
    // The point on the knob's circle that shows the current value (own coordinates).
    virtual void valueToPoint(CPoint& point) const;

    virtual void setStartAngle(float angle) { startAngle_ = angle; }
    float getStartAngle() const { return startAngle_; }
    virtual void setRangeAngle(float angle) { rangeAngle_ = angle; }
    float getRangeAngle() const { return rangeAngle_; }
    // Shift slows a linear drag down by this factor.
    virtual void setZoomFactor(float factor) { zoomFactor_ = factor; }
    float getZoomFactor() const { return zoomFactor_; }
    virtual void setInsetValue(CCoord inset) { inset_ = inset; }
    virtual void setHandleBitmap(CBitmap* handle);
    virtual void setColorHandle(const CColor& color) { colorHandle_ = color; }
    virtual void setColorShadowHandle(const CColor& color) { colorShadowHandle_ = color; }
    // This kit's knobs may spring back to a rest value; the stock knob does not.
    virtual void setHasSpring(bool /*state*/) {}

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CKnob(*this); }

protected:
    // Applies one wheel notch or key step in normalised units, as one edit.
    void stepNormalized(float step);

    CPoint offset_;
    CBitmap* handle_ = nullptr;
    int32_t drawStyle_ = 0;
    float startAngle_;
    float rangeAngle_;
    float zoomFactor_ = 1.5f;
    CCoord inset_ = 3;
    CColor colorHandle_ = kWhiteCColor;
    CColor colorShadowHandle_ = kGreyCColor;

    // Drag state.
    CPoint firstPoint_;
    CPoint lastPoint_;
    float startValue_ = 0;
    float entryState_ = 0;
    float range_ = 200;
    float coef_ = 0;
    CButtonState oldButton_ = 0;
    bool modeLinear_ = false;
};

// A knob drawn from a film strip: one image per step, stacked vertically.
class CAnimKnob : public CKnob, public IMultiBitmapControl {
public:
    // The images are as high as the view; their number follows from the strip's height.
    CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
              const CPoint& offset = CPoint());
    CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
              CCoord heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint());
    CAnimKnob(const CAnimKnob& other);

    void draw(CDrawContext* context) override;
    void setBackground(CBitmap* background) override;
    void setHeightOfOneImage(const CCoord& height) override;
    // The image shown for the current value.
    int32_t getFrameIndex() const;

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CAnimKnob(*this); }
};

}  // namespace VSTGUI
