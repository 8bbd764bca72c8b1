// The instrument's knob: a film strip that takes clicks only where its image is opaque, turned
// by circling the pointer around it or by dragging it in a line (the frame's knob mode, Alt
// swaps them, or a mode of its own), optionally springing back to a rest value on release.
#pragma once

#include "platform/vstgui/cknob.h"

class CMaskedKnob : public VSTGUI::CAnimKnob {
public:
    // Mouse modes: 0 follows the frame; bit 0 or 1 always linear; this bit always circular.
    static constexpr int32_t kAlwaysCircular = 0x10000;
    static constexpr float kLinearPixels = 200.0f;
    static constexpr int32_t kMinimumAlpha = 16;

    // UI thread. The kit knob's arguments.
    CMaskedKnob(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                VSTGUI::CBitmap* background, const VSTGUI::CPoint& offset = VSTGUI::CPoint());

    bool isTypeOf(const char* name) const override;
    // Inside the view where the strip's top image has an alpha of 16 or more.
    bool hitTest(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons = -1) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // 0 straight down, growing clockwise; the start angle is where the minimum lies.
    float valueFromPoint(VSTGUI::CPoint& point) const override;
    void setHasSpring(bool state) override { spring_ = state; }
    VSTGUI::CView* newCopy() const override { return new CMaskedKnob(*this); }

    virtual void setMouseMode(int32_t mode);
    int32_t getMouseMode() const { return mouseMode_; }
    virtual void setSpringValue(float value) { springValue_ = value; }
    float getSpringValue() const { return springValue_; }
    bool getHasSpring() const { return spring_; }

private:
    int32_t mouseMode_ = 0;
    bool spring_ = false;
    float springValue_ = 0.5f;
    bool pressed_ = false;
};
