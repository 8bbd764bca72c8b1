/*
 * Draws one parameter's curve as a polygon and turns drags on it into edits of up to two
 * parameters. The list entries_ holds the X axis, the Y axis and then the parameters that merely
 * trigger a redraw, with values normalised but limits and defaults plain. Value and range changes
 * mark the curve dirty; draw() then asks the editor, which must be the listener, for one value per
 * column and paints them, by default through an offscreen image. A press opens an edit gesture for
 * each bound axis, moves change the values, and the release closes the gestures.
 */
#include "editor/curves/CShapeDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "editor/core/CEditor.h"
#include "plugin/PlugIn.h"
#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

namespace {

// Curve values beyond this are drawn at it: far outside any display range, and finite.
constexpr float kCurveLimit = 1000.0f;

}  // namespace

CShapeDisplay::CShapeDisplay(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CCurveView(size, listener, tag, background) {
    // kXEntry and kYEntry index this list without a check, so these two must exist before any
    // other call; addDirtyTag appends behind them.
    entries_.resize(2);  // the X and Y axes, unbound
}

// offscreen_ is not taken over: the copy makes its own image when first drawn, as each destructor
// releases the one its view holds.
CShapeDisplay::CShapeDisplay(const CShapeDisplay& other)
    : CCurveView(other),
      updateRect_(other.updateRect_),
      drawOffscreen_(other.drawOffscreen_),
      dragScale_(other.dragScale_),
      fineDragScale_(other.fineDragScale_),
      displayMin_(other.displayMin_),
      displayMax_(other.displayMax_) {}

CShapeDisplay::~CShapeDisplay() {
    if (offscreen_) offscreen_->forget();
}

bool CShapeDisplay::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CShapeDisplay") == 0) || CCurveView::isTypeOf(name);
}

// --- values ---------------------------------------------------------------------------------------

void CShapeDisplay::setValueForTag(int32_t tag, float value) {
    bool found = false;
    for (SubParameterEntry& entry : entries_) {
        if (entry.tag != tag) continue;
        // Stored normalised, so a limit set afterwards changes the plain value read back: a stored
        // 0.5 with the minimum at 0 reads as 5 once the maximum is 10.
        entry.value = normalisedIn(value, entry.minimum, entry.maximum);
        found = true;
    }
    if (found) setCurveDirty(true);
}

float CShapeDisplay::getValueForTag(int32_t tag) const {
    // The first entry with the tag answers, although the setters write every match. With limits 20
    // and 120, a stored 0.25 gives 100 * 0.25 + 20 = 45.
    for (const SubParameterEntry& entry : entries_)
        if (entry.tag == tag) return (entry.maximum - entry.minimum) * entry.value + entry.minimum;
    return 0;
}

// Each entry keeps its parameter's plain default in its plain field.
void CShapeDisplay::setDefaultForTag(int32_t tag, float value) {
    // Being plain, it survives later range changes; onMouseDown normalises it with the limits in
    // force at the reset.
    for (SubParameterEntry& entry : entries_)
        if (entry.tag == tag) entry.plain = value;
}

float CShapeDisplay::getDefaultForTag(int32_t tag) const {
    for (const SubParameterEntry& entry : entries_)
        if (entry.tag == tag) return entry.plain;
    return 0;
}

float CShapeDisplay::getMinForTag(int32_t tag) const {
    for (const SubParameterEntry& entry : entries_)
        if (entry.tag == tag) return entry.minimum;
    return 0;
}

float CShapeDisplay::getMaxForTag(int32_t tag) const {
    for (const SubParameterEntry& entry : entries_)
        if (entry.tag == tag) return entry.maximum;
    return 0;
}

// --- set-up ---------------------------------------------------------------------------------------

void CShapeDisplay::setXTag(int32_t tag) { entries_[kXEntry].tag = tag; }
void CShapeDisplay::setYTag(int32_t tag) { entries_[kYEntry].tag = tag; }

void CShapeDisplay::addDirtyTag(int32_t tag) {
    SubParameterEntry entry;
    entry.tag = tag;
    entries_.push_back(entry);
}

void CShapeDisplay::setRangeMin(int32_t tag, float min) {
    for (SubParameterEntry& entry : entries_)
        if (entry.tag == tag) entry.minimum = min;
    setCurveDirty(true);
}

void CShapeDisplay::setRangeMax(int32_t tag, float max) {
    for (SubParameterEntry& entry : entries_)
        if (entry.tag == tag) entry.maximum = max;
    setCurveDirty(true);
}

int32_t CShapeDisplay::getCurveTag() const {
    const int32_t x = entries_[kXEntry].tag;
    return isBound(x) ? x : entries_[kYEntry].tag;
}

// --- drawing --------------------------------------------------------------------------------------

float CShapeDisplay::displaySpan() const {
    // curveY and zeroY divide by the result, so it must be finite and not zero.
    const float span = displayMax_ - displayMin_;
    return span != 0.0f && std::isfinite(span) ? span : 2.0f;
}

// v = 1 lies one pixel below the top; with the range -1..1, v = -1 one pixel above the bottom,
// with 0..1, v = 0 on the bottom edge.
float CShapeDisplay::curveY(float value, CCoord top, CCoord height) const {
    // The finite check has to come first, as clamp lets NaN through. An infinite value therefore
    // lands on the zero line, not at the limit.
    if (!std::isfinite(value)) value = 0.0f;
    value = std::clamp(value, -kCurveLimit, kCurveLimit);
    // With top 0, height 100 and a span of 2, value 1 gives 1, value 0.5 gives 25.5, value 0 gives
    // 50 and value -1 gives 99.
    return static_cast<float>(top + (1.0 - value) * height / displaySpan() + value);
}

float CShapeDisplay::zeroY(CCoord top, CCoord height) const {
    // Equals curveY for value 0, so the polygon's base meets the curve where it crosses zero.
    return static_cast<float>(top + height / displaySpan());
}

void CShapeDisplay::prepareOffscreen() {
    const CCoord width = std::floor(std::max<CCoord>(getWidth(), 0));
    const CCoord height = std::floor(std::max<CCoord>(getHeight(), 0));
    if (offscreen_ && (offscreen_->getWidth() != std::max<CCoord>(width, 1) ||
                       offscreen_->getHeight() != std::max<CCoord>(height, 1))) {
        // forget() drops this view's reference; the null pointer then makes the block below build
        // the new image.
        offscreen_->forget();
        offscreen_ = nullptr;
    }
    if (!offscreen_) {
        offscreen_ = new COffscreenContext(getFrame(), width, height);
        offscreen_->setDrawMode(kAntiAliasing);
        curveDirty_ = true;
    }
}

void CShapeDisplay::drawRect(CDrawContext* context, const CRect& updateRect) {
    updateRect_ = updateRect;
    updateRect_.bound(getViewSize());
    CCurveView::drawRect(context, updateRect);
}

void CShapeDisplay::draw(CDrawContext* context) {
    if (!context) return;
    CDrawContext* target = context;
    CRect rect(getViewSize());
    if (drawOffscreen_) {
        prepareOffscreen();
        target = offscreen_;
        // The image has its origin at 0, 0, while direct drawing uses the view's own position; the
        // drawing methods therefore work from the rectangle they are given.
        rect = CRect(0, 0, std::floor(std::max<CCoord>(getWidth(), 0)), std::floor(std::max<CCoord>(getHeight(), 0)));
        // The image keeps its pixels between draws, and a translucent curve would build up on them
        // without this.
        offscreen_->clearRect(CRect(0, 0, offscreen_->getWidth(), offscreen_->getHeight()));
    }
    drawBackground(target, rect);
    if (drawOffscreen_) offscreen_->copyFrom(context, getViewSize());
    curveDirty_ = false;
    setDirty(false);
}

void CShapeDisplay::drawBackground(CDrawContext* context, const CRect& rect) {
    fillBackground(context, rect);
    context->setFrameColor(lineColor_);
    context->setLineWidth(lineWidth_);
    drawCurve(context, rect);
}

void CShapeDisplay::setPowerTag(int32_t tag) {
    powerTag_ = tag;
    // The entry makes setValueForTag recognise the switch, so toggling it marks the curve dirty.
    addDirtyTag(tag);
}

void CShapeDisplay::drawCurve(CDrawContext* context, const CRect& rect) {
    auto* editor = dynamic_cast<CEditor*>(getListener());
    if (!context || !editor) return;
    const auto count = static_cast<int32_t>(std::clamp<CCoord>(std::floor(rect.getWidth()), 0, 1 << 16));
    // One value more than count keeps the array non-empty at zero width, where the polygon
    // collapses to its zero-line points.
    std::vector<float> values(static_cast<std::size_t>(count) + 1, 0.0f);
    editor->computeCurve(this, values.data(), count, getCurveTag());

    const CCoord height = rect.getHeight();
    const float zero = zeroY(rect.top, height);
    std::vector<CPoint> polygon;
    polygon.reserve(static_cast<std::size_t>(count) + 3);
    // The outline runs from the zero line through the column centres and back. A width of 100
    // gives 103 points, the curve's own at x 0.5 to 99.5 from the left.
    polygon.emplace_back(rect.left + 0.5, zero);
    for (int32_t i = 0; i < count; ++i) polygon.emplace_back(rect.left + 0.5 + i, curveY(values[i], rect.top, height));
    polygon.emplace_back(rect.right, zero);
    polygon.emplace_back(rect.left + 0.5, zero);

    CRect oldClip;
    context->getClipRect(oldClip);
    // Values beyond the display range give points outside the rectangle. The clip cuts them off,
    // and intersecting it with the old one keeps the caller's limit.
    CRect clip(rect);
    clip.bound(oldClip);
    context->setClipRect(clip);
    CColor colour = lineColor_;
    // A negative tag means no switch. A plain value under 0.5 counts as off, and an alpha of 255
    // then becomes 85.
    if (powerTag_ >= 0)
        if (PlugIn* plugIn = editor->getPlugIn(); plugIn && plugIn->getParameterPlain(editor->getPartOfView(this), powerTag_) < 0.5f)
            colour.alpha = static_cast<uint8_t>(colour.alpha / 3);  // switched off: dimmed
    context->setFrameColor(colour);
    context->setFillColor(colour);
    context->setLineWidth(lineWidth_);
    context->drawPolygon(polygon, kDrawFilledAndStroked);
    context->setClipRect(oldClip);
}

// --- the pad --------------------------------------------------------------------------------------

CMouseEventResult CShapeDisplay::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!isVisible() || !(buttons & kLButton)) return kMouseEventNotHandled;
    const bool reset = (buttons & kModifierBits) == kDefaultValueModifier;
    // Y comes first, so X is the current tag after the loop when both are bound. The tag is set
    // before beginEdit() so that the gesture belongs to that axis.
    for (const int32_t axis : {kYEntry, kXEntry}) {
        SubParameterEntry& entry = entries_[axis];
        if (!isBound(entry.tag)) continue;
        setCurrentTag(entry.tag);
        beginEdit();
        if (reset) {
            // Control-click: each bound axis back to its parameter's default, one gesture each.
            entry.value = std::clamp(normalisedIn(entry.plain, entry.minimum, entry.maximum), 0.0f, 1.0f);
            value_ = entry.value;
            valueChanged();
            endEdit();
        }
    }
    if (reset) {
        setCurveDirty(true);
        // The gestures are already closed and dragging_ is not set, so this press needs no move or
        // release.
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    dragging_ = true;
    dragAnchor_ = where;
    for (SubParameterEntry& entry : entries_) entry.start = entry.value;
    lastButtons_ = buttons;
    // Marks that there is no earlier point, so both coordinates normally count as changed in the
    // call below. lastButtons_ is already set, which keeps that call from re-anchoring.
    lastPoint_ = CPoint(-1, -1);
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

void CShapeDisplay::dragAxis(int32_t axis, float distance, float scale) {
    SubParameterEntry& entry = entries_[axis];
    const float lower = std::min(getMin(), getMax()), upper = std::max(getMin(), getMax());
    // Measured from the start of the drag, not from the last value, so rounding does not add up.
    // From a start of 0.25, 64 pixels give 0.75 at a scale of 1/128 and 0.375 at 1/512.
    const float moved = std::clamp(entry.start + distance * scale, lower, upper);
    if (!std::isfinite(moved)) return;
    const bool changed = moved != entry.value;
    entry.value = moved;
    // valueChanged() reports the control's own value and tag, so both are set before it. An
    // unbound axis keeps its new value but tells nobody.
    value_ = moved;
    if (!isBound(entry.tag)) return;
    setCurrentTag(entry.tag);
    if (changed) {
        valueChanged();
        setCurveDirty(true);
    }
}

CMouseEventResult CShapeDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (dragging_ && (buttons & kLButton)) {
        if (buttons != lastButtons_) {
            // Shift pressed or released: go on from here at the new scale, without a jump.
            if (lastPoint_.x >= 0 || lastPoint_.y >= 0) dragAnchor_ = lastPoint_;
            // The travel so far becomes part of the start value: an axis dragged from 0.25 to 0.75
            // goes on from 0.75.
            for (SubParameterEntry& entry : entries_) entry.start = entry.value;
            lastButtons_ = buttons;
        }
        const float scale = (buttons & kShift) ? fineDragScale_ : dragScale_;
        // y grows downwards, so moving up gives a positive distance and raises the value.
        if (where.y != lastPoint_.y) dragAxis(kYEntry, static_cast<float>(dragAnchor_.y - where.y), scale);
        if (where.x != lastPoint_.x) dragAxis(kXEntry, static_cast<float>(where.x - dragAnchor_.x), scale);
        lastPoint_ = where;
        return kMouseEventHandled;
    }
    // Hovering: the axis the pointer mostly moves along becomes the current one.
    const CCoord dx = std::abs(std::trunc(where.x - lastPoint_.x));
    const CCoord dy = std::abs(std::trunc(where.y - lastPoint_.y));
    // Ties, including moves of less than a pixel both ways, go to Y. If only X is bound, a mostly
    // vertical move leaves the current tag as it was.
    if (dx > dy && isBound(entries_[kXEntry].tag))
        setCurrentTag(entries_[kXEntry].tag);
    else if (isBound(entries_[kYEntry].tag))
        setCurrentTag(entries_[kYEntry].tag);
    lastPoint_ = where;
    return kMouseEventHandled;
}

CMouseEventResult CShapeDisplay::onMouseUp(CPoint&, const CButtonState&) {
    // After a reset press no gesture is open, so endEdit() must not be called.
    if (!dragging_) return kMouseEventHandled;
    dragging_ = false;
    for (const int32_t axis : {kYEntry, kXEntry}) {
        if (!isBound(entries_[axis].tag)) continue;
        setCurrentTag(entries_[axis].tag);
        endEdit();
    }
    return kMouseEventHandled;
}
