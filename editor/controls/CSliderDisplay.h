// A number field played like a slider: dragged up and down (Shift fine), turned with the wheel
// and the arrow keys, and typed into after a double click (with the "DoubleClick" style).
#pragma once

#include "editor/controls/CEdit.h"

class CSliderDisplay : public CEdit {
public:
    // UI thread. Starts with an empty text and does not want the focus.
    CSliderDisplay(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                   VSTGUI::CBitmap* background = nullptr, int32_t style = 0);

    bool isTypeOf(const char* name) const override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    // With the edit box open the typed text goes to the listener as text.
    void looseFocus() override;
    VSTGUI::CView* newCopy() const override { return new CSliderDisplay(*this); }

    // Pixels per value unit: the coarse and the fine (Shift) drag.
    virtual void setZoomFactors(float coarse, float fine);
    virtual float getDisplayValue() const { return getValue(); }
    // Whether the change the listener hears now is typed text rather than a value.
    virtual bool isTextEditing() const { return textEditing_; }
    float getCoarseStep() const { return coarseStep_; }
    float getFineStep() const { return fineStep_; }

private:
    // One step of wheel or keys as one edit.
    void stepBy(float amount);

    float coarseStep_ = 1.0f / 126.0f;
    float fineStep_ = 1.0f / 504.0f;
    bool textEditing_ = false;
    VSTGUI::CPoint firstPoint_;
    VSTGUI::CPoint lastPoint_;
    float startValue_ = 0;
    VSTGUI::CButtonState startButtons_ = 0;
    bool hasLastPoint_ = false;
    bool dragging_ = false;
};
