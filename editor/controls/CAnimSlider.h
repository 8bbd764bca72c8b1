// A slider shown as one image of a film strip per value instead of a moving handle; dragged
// relative to where it was grabbed, or (circular knob mode) absolutely from its zero end.
#pragma once

#include "platform/vstgui/cslider.h"

class CAnimSlider : public VSTGUI::CSlider, public VSTGUI::IMultiBitmapControl {
public:
    // UI thread. Handle travel from minPos to maxPos; one image is as high as the view.
    CAnimSlider(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag, int32_t minPos,
                int32_t maxPos, VSTGUI::CBitmap* background, int32_t style);

    bool isTypeOf(const char* name) const override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool hitTest(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons = -1) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    void setBackground(VSTGUI::CBitmap* background) override;
    bool sizeToFit() override;
    void setHeightOfOneImage(const VSTGUI::CCoord& height) override;
    void setNumSubPixmaps(int32_t count) override;
    VSTGUI::CView* newCopy() const override { return new CAnimSlider(*this); }

    // The handle zone: its offset inside the view and the handle's width and height.
    virtual void setHandleSize(const VSTGUI::CRect& handle);
    // The image shown for the current value.
    int32_t getFrameIndex() const;
    bool isInverted() const { return inverted_; }

private:
    void countFrames();

    bool inverted_ = false;
    VSTGUI::CButtonState dragButtons_ = 0;
    VSTGUI::CCoord startCoordinate_ = 0;
    float startValue_ = 0;
    bool dragging_ = false;
};
