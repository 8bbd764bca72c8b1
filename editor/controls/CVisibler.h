// An invisible control bound to a parameter that shows its container while the value equals
// its maximum (hides it, with "Normal" off). Pages and pop-up panels rest on it: a page holds
// one bound to the page parameter with its own page number as maximum.
#pragma once

#include "platform/vstgui/ccontrol.h"

class CVisibler : public VSTGUI::CControl {
public:
    // UI thread. The kit control's arguments.
    CVisibler(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
              VSTGUI::CBitmap* background = nullptr);

    bool isTypeOf(const char* name) const override;
    void draw(VSTGUI::CDrawContext* context) override;
    // The value is whatever the parameter says: no range limit.
    void bounceValue() override {}
    // Shows or hides the parent container (not the frame) and redraws where it lies.
    void setValue(float value) override;
    VSTGUI::CView* newCopy() const override { return new CVisibler(*this); }

    virtual void setNormal(bool state) { normal_ = state; }
    virtual bool getNormal() const { return normal_; }
    // The value, and the listener hears of it.
    virtual void setValueAndNotify(float value);

private:
    bool normal_ = true;
};
