/*
 * Keeps the drawing settings that curve views share and turns a changed curve into a redraw
 * request, with helpers for scaling values and painting the background.
 */
#include "editor/curves/CCurveView.h"

using namespace VSTGUI;

CCurveView::CCurveView(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CMultiControl(size, listener, tag, background) {}

// curveDirty_ is not copied and starts as true.
CCurveView::CCurveView(const CCurveView& other)
    : CMultiControl(other),
      brightFillColor_(other.brightFillColor_),
      darkFillColor_(other.darkFillColor_),
      lineColor_(other.lineColor_),
      lineWidth_(other.lineWidth_),
      guideColor_(other.guideColor_),
      guideWidth_(other.guideWidth_) {}

float CCurveView::normalisedIn(float plain, float min, float max) {
    const float range = max - min;
    // Infinite and NaN ranges also give 0. The result is not clamped, and a reversed range works:
    // 2.5 in 10..0 gives -7.5 / -10 = 0.75.
    if (!(range != 0.0f) || !std::isfinite(range)) return 0.0f;
    return (plain - min) / range;
}

void CCurveView::setCurveDirty(bool state) {
    curveDirty_ = state;
    // Clearing the flag asks for no redraw.
    if (!state) return;
    setDirty(true);
    invalid();
}

void CCurveView::fillBackground(CDrawContext* context, const CRect& rect) {
    context->setDrawMode(kAntiAliasing);
    if (CBitmap* background = getBackground()) {
        background->draw(context, rect, getBackOffset(), 1.0f);
    } else if (!getTransparency()) {
        context->setFillColor(darkFillColor_);
        context->drawRect(rect, kDrawFilled);
    }
}
