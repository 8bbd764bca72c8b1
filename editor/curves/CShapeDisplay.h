// The curve view of the panel: the curve that belongs to one parameter (an oscillator's wave,
// an LFO's shape, a filter's or the equaliser's response), drawn as a filled band between the
// zero line and the curve, one point per pixel column. It is also a two-axis pad: dragging
// edits the X parameter horizontally and the Y parameter vertically. Further ("dirty")
// parameters only make the curve redraw when they change.
#pragma once

#include "editor/curves/CCurveView.h"

class CShapeDisplay : public CCurveView {
public:
    static constexpr int32_t kXEntry = 0;
    static constexpr int32_t kYEntry = 1;

    // UI thread. Both axes start unbound.
    CShapeDisplay(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                  VSTGUI::CBitmap* background = nullptr);
    CShapeDisplay(const CShapeDisplay& other);
    ~CShapeDisplay() override;

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CShapeDisplay(*this); }
    // UI thread: the curve, through an image of the view's size.
    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // --- the per-tag interface (UI thread); values are plain, kept normalised per entry -------
    bool isTagEditable(int32_t) const override { return false; }
    void setValueForTag(int32_t tag, float value) override;
    float getValueForTag(int32_t tag) const override;
    void setDefaultForTag(int32_t tag, float value) override;
    float getDefaultForTag(int32_t tag) const override;
    void setMinForTag(int32_t tag, float value) override { setRangeMin(tag, value); }
    float getMinForTag(int32_t tag) const override;
    void setMaxForTag(int32_t tag, float value) override { setRangeMax(tag, value); }
    float getMaxForTag(int32_t tag) const override;

    // --- set-up (UI thread, from the layout) ---------------------------------------------------
    virtual void setXTag(int32_t tag);
    virtual void setYTag(int32_t tag);
    // A parameter that only makes the curve redraw.
    virtual void addDirtyTag(int32_t tag);
    // The on/off switch of what the curve shows: while it is off the curve is drawn dimmed.
    // It also redraws the curve.
    virtual void setPowerTag(int32_t tag);
    int32_t getPowerTag() const { return powerTag_; }
    // The plain limits of every entry with the tag.
    virtual void setRangeMin(int32_t tag, float min);
    virtual void setRangeMax(int32_t tag, float max);
    // The curve values drawn at the bottom and at the top.
    virtual void setDisplayMin(float value) { displayMin_ = value; }
    virtual void setDisplayMax(float value) { displayMax_ = value; }

    // --- drawing ----------------------------------------------------------------------------------
    // The image to draw into, of the view's size (made again when the size changed).
    virtual void prepareOffscreen();
    // The background (bitmap, else the dark fill unless transparent), then the curve.
    virtual void drawBackground(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);
    // The curve as a polygon from the zero line through one point per column, clipped to rect.
    virtual void drawCurve(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);

    // The y at which a curve value is drawn in a rect of that top and height, and the zero line.
    float curveY(float value, VSTGUI::CCoord top, VSTGUI::CCoord height) const;
    float zeroY(VSTGUI::CCoord top, VSTGUI::CCoord height) const;
    // The tag whose curve is shown: X, else Y when X is unbound.
    int32_t getCurveTag() const;
    float getDisplayMin() const { return displayMin_; }
    float getDisplayMax() const { return displayMax_; }
    const VSTGUI::CColor& getLineColor() const { return lineColor_; }
    const VSTGUI::CColor& getDarkFillColor() const { return darkFillColor_; }
    const VSTGUI::CColor& getBrightFillColor() const { return brightFillColor_; }
    VSTGUI::COffscreenContext* getOffscreen() const { return offscreen_; }

private:
    // The display range's span; an empty or broken range draws as the default -1..1.
    float displaySpan() const;
    // One axis moves with the drag: its value from its start and the distance, limited.
    void dragAxis(int32_t entry, float distance, float scale);

    VSTGUI::COffscreenContext* offscreen_ = nullptr;
    VSTGUI::CRect updateRect_;
    bool drawOffscreen_ = true;
    float dragScale_ = 1.0f / 128;
    float fineDragScale_ = 1.0f / 512;
    VSTGUI::CPoint dragAnchor_;
    VSTGUI::CPoint lastPoint_;
    VSTGUI::CButtonState lastButtons_ = 0;
    bool dragging_ = false;
    float displayMin_ = -1.0f;
    float displayMax_ = 1.0f;
    int32_t powerTag_ = -1;  // none
};
