/*
 * Shows a row of steps as bars above or below a zero line and lets the mouse set a step's value
 * and, where editable, its timing and length. layoutSteps turns the normalised values into slots,
 * bars and handles, measured from the view's corner; drawSteps paints from them and stepAt
 * hit-tests against them, so both depend on a current layout. beginStep and endStep bracket an
 * edit gesture through currentStep_ and currentFlags_, which hovering also uses for the highlight.
 * lastStep_ is an index that limits how many steps are drawn, and it may disagree with the length
 * of parts_.
 */
#include "editor/curves/CStepSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

namespace {

// A whole pixel position from a computed one that may be anything.
int32_t pixel(double value) { return static_cast<int32_t>(std::clamp(value, -1e7, 1e7)); }

}  // namespace

// Timing and length are in use only where the layout says so, as for a step's children that
// the layout names without saying.
CStep::CStep() {
    // With both off, a bar fills the whole width of its slot and the step is painted, not dragged.
    directions[kPosition].editable = false;
    directions[kLength].editable = false;
}

CStepSequencer::CStepSequencer(const CStepSequencer& other)
    : CHandleCurveView(other),
      highlightColor_(other.highlightColor_),
      displayMin_(other.displayMin_),
      displayMax_(other.displayMax_),
      stepCountTag_(other.stepCountTag_),
      lastStep_(other.lastStep_),
      autoScale_(other.autoScale_),
      resolution_(other.resolution_),
      silenceMin_(other.silenceMin_),
      silenceMax_(other.silenceMax_) {}

CStepSequencer::~CStepSequencer() {
    if (offscreen_) offscreen_->forget();
}

bool CStepSequencer::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CStepSequencer") == 0) || CHandleCurveView::isTypeOf(name);
}

CStepDirection* CStepSequencer::direction(int32_t step, int32_t which) {
    // Naming a step creates it and any missing ones before it. The direction is checked first, so
    // a bad one does not lengthen the list. The returned pointer holds until parts_ next grows,
    // since growth may move the steps.
    if (which < 0 || which > 3 || !ensureStep(step)) return nullptr;
    return &parts_[static_cast<std::size_t>(step)].directions[which];
}

// --- per tag --------------------------------------------------------------------------------------

// The step count and the parameters that only redraw the view (the base counts those) are its
// tags too: without them the editor would never hand their values over.
bool CStepSequencer::hasTag(int32_t tag) const {
    return (isBound(tag) && tag == stepCountTag_) || CHandleCurveView::hasTag(tag);
}

void CStepSequencer::getTags(std::vector<int32_t>& tags) const {
    CHandleCurveView::getTags(tags);
    tags.push_back(stepCountTag_);
}

void CStepSequencer::setValueForTag(int32_t tag, float value) {
    if (!isBound(tag)) return;
    for (CStep& step : parts_)
        for (CStepDirection& d : step.directions)
            if (d.tag == tag) {
                // The first match takes the value and ends the search, so a tag drives a single
                // direction, and step tags go before the step count.
                d.value = normalisedIn(value, d.min, d.max);
                setCurveDirty(true);
                return;
            }
    if (tag == stepCountTag_) {
        // The value is the index of the last step, rounded by adding 0.5 and cutting: 15.4 gives
        // 15 and 15.6 gives 16. Clamping comes before the cast, as casting an out-of-range float
        // is undefined. A result of -1 leaves no step to draw; one beyond parts_ is limited where
        // it is used.
        lastStep_ = std::isfinite(value) ? static_cast<int32_t>(std::clamp(value + 0.5f, -1.0f, float(kMaxSteps))) : 0;
        setCurveDirty(true);
    }
    for (SubParameterEntry& entry : entries_)
        if (entry.tag == tag) {
            entry.plain = value;
            setCurveDirty(true);
        }
}

float CStepSequencer::getValueForTag(int32_t tag) const {
    if (!isBound(tag)) return 0;
    for (const CStep& step : parts_)
        for (const CStepDirection& d : step.directions)
            if (d.tag == tag) return (d.max - d.min) * d.value + d.min;
    if (tag == stepCountTag_) return static_cast<float>(lastStep_);
    return 0;
}

// --- set-up ---------------------------------------------------------------------------------------

void CStepSequencer::setDirectionTag(int32_t step, int32_t which, int32_t tag) {
    if (CStepDirection* d = direction(step, which)) d->tag = tag;
}

void CStepSequencer::addDirtyTag(int32_t tag) {
    SubParameterEntry entry;
    entry.tag = tag;
    entries_.push_back(entry);
}

void CStepSequencer::setDirectionEditable(int32_t step, int32_t which, bool editable) {
    if (CStepDirection* d = direction(step, which)) d->editable = editable;
}

void CStepSequencer::setStepCount(int32_t count) {
    count = std::clamp(count, 0, kMaxSteps);
    parts_.resize(static_cast<std::size_t>(count));
    lastStep_ = count - 1;
    // The current step may no longer exist. -1 also makes a drag in progress stop changing values.
    currentStep_ = -1;
    currentFlags_ = 0;
}

bool CStepSequencer::ensureStep(int32_t index) {
    if (index < 0 || index >= kMaxSteps) return false;
    if (static_cast<std::size_t>(index) >= parts_.size()) {
        parts_.resize(static_cast<std::size_t>(index) + 1);
        // Here lastStep_ moves only with growth: with 4 steps, index 6 makes 7 steps and sets it
        // to 6, while index 2 changes nothing.
        lastStep_ = index;
    }
    return true;
}

// --- geometry -------------------------------------------------------------------------------------

void CStepSequencer::layoutSteps(const CRect& area) {
    CRect rect(area);
    const double h = rect.getHeight();
    // The lower clamp keeps full above zero for any positive height. A stretch of 0.5 spreads the
    // value scale over one and a half heights.
    const double stretch = std::isfinite(silenceMax_) ? std::clamp(double(silenceMax_), -0.99, 1e3) : 0.0;
    const double full = h * (1 + stretch);
    double span = double(displayMax_) - displayMin_;
    if (!(span != 0) || !std::isfinite(span)) span = 2;
    // zero is the zero line's distance from the top, and k leaves one pixel at the extremes. With
    // height 100, no stretch and a span of 2, zero is 50 and k is -49, so value 1 lands at 1,
    // value 0.5 at 50 and value 0 at 99.
    const double zero = full / span;
    const double k = full / -span + 1;
    const double level = resolution_ > 0 && std::isfinite(resolution_) ? full / resolution_ : 1;

    const auto count = static_cast<int32_t>(parts_.size());
    // front() and back() below need at least one step.
    if (count == 0) return;
    // Automatic scaling widens the columns to suit the steps up to lastStep_; later steps are
    // still laid out, further to the right.
    int32_t columns = autoScale_ ? std::clamp(lastStep_ + 1, 1, count) : count;
    const bool leading = parts_.front().directions[CStep::kPosition].editable;
    // A movable bar can shift by half a column, so an extra column is kept at that end. Eight
    // steps, movable at both ends, in a width of 400 give 10 columns of 40, with the first slot
    // starting at 40.
    if (leading) ++columns;
    if (parts_.back().directions[CStep::kPosition].editable) ++columns;
    const double w = rect.getWidth() / columns;
    stepWidth_ = static_cast<float>(w);
    if (leading) rect.left += w;

    for (int32_t i = 0; i < count; ++i) {
        CStep& step = parts_[static_cast<std::size_t>(i)];
        for (CStepDirection& d : step.directions) d.handle = CRect();
        if (!step.directions[CStep::kStep].editable) {
            // Empty rectangles, so that an earlier layout's slot can no longer be hit.
            step.slot = step.bar = CRect();
            continue;
        }
        const CStepDirection& position = step.directions[CStep::kPosition];
        const CStepDirection& length = step.directions[CStep::kLength];
        const CStepDirection& value = step.directions[CStep::kValue];
        step.slot = CRect(rect.left + i * w, rect.top, rect.left + (i + 1) * w, rect.bottom);
        // 0.5 means no shift; 0 moves the bar half a column left and 1 half a column right.
        const double p = position.editable ? (position.value - 0.5) * w : 0;
        const double left = std::floor(rect.left + i * w + p + 0.5);
        const double width = std::floor(w * (length.editable ? length.value : 1.0) + 0.5);
        int32_t y = pixel(zero - (1 - 2.0 * value.value) * k);
        int32_t z = pixel(zero);
        // Levels thinner than a pixel are not applied. With height 100, a span of 2 and a
        // resolution of 10, value 0.75 gives 25, cut to 20, with the base at 50. Value 0.25 gives
        // 74, cut to 70; as that is below the zero line, it moves on to 80 and its base to 40.
        if (level >= 1) {
            y = pixel(std::floor(y / level) * level);  // whole levels, counted from the top
            if (y >= z) {
                y = pixel(y + level);
                z = pixel(z - level);
            }
        }
        // A bar below the zero line has its top edge under its bottom edge. The value handle reads
        // the direction from this, and drawSteps has to normalise the bar before painting.
        step.bar = CRect(left, rect.top + y, left + width, rect.top + z);
        const double barTop = std::min(step.bar.top, step.bar.bottom), barBottom = std::max(step.bar.top, step.bar.bottom);
        // The two end handles reach four pixels into the bar and outwards at least to the slot's
        // edge, so a shifted or short bar can also be caught beside its end.
        step.directions[CStep::kPosition].handle = CRect(std::min(step.slot.left, left), barTop, left + 4, barBottom);
        step.directions[CStep::kLength].handle =
            CRect(step.bar.right - 4, barTop, std::max(step.slot.right, step.bar.right), barBottom);
        // The value handle runs from four pixels inside the bar's free end to the slot's edge on
        // that side: the top for a bar that rises, the bottom for one that hangs.
        step.directions[CStep::kValue].handle = step.bar.bottom >= step.bar.top
                                                    ? CRect(step.slot.left, step.slot.top, step.slot.right, step.bar.top + 4)
                                                    : CRect(step.slot.left, step.bar.top - 4, step.slot.right, step.slot.bottom);
    }
}

int32_t CStepSequencer::stepAt(const CPoint& local, int32_t& flags) const {
    flags = 0;
    const auto count = static_cast<int32_t>(parts_.size());
    auto inside = [&](const CRect& r) {
        return local.x >= r.left && local.x < r.right && local.y >= r.top && local.y < r.bottom;
    };
    // Bars may overlap their neighbours and later ones are drawn on top, so the search runs
    // backwards. A hit on a handle wins over the slots tried below.
    for (int32_t i = count - 1; i >= 0; --i) {
        const CStep& step = parts_[static_cast<std::size_t>(i)];
        if (!step.directions[CStep::kStep].editable) continue;
        int32_t bits = 0;
        for (int32_t d = CStep::kPosition; d <= CStep::kLength; ++d) {
            const CStepDirection& direction = step.directions[d];
            if (direction.editable && direction.enabled && inside(direction.handle)) bits |= 1 << d;
        }
        if (!bits) continue;
        // On a bar under eight pixels wide both end handles can be hit at once; length then wins.
        // Either may still combine with the value, and one drag changes both.
        if (bits & kLengthFlag) bits &= ~kPositionFlag;
        flags = bits;
        return i;
    }
    for (int32_t i = 0; i < count; ++i) {
        const CStep& step = parts_[static_cast<std::size_t>(i)];
        const CStepDirection& d = step.directions[CStep::kStep];
        if (d.editable && d.enabled && inside(step.slot)) {
            flags = kValueFlag;
            return i;
        }
    }
    return -1;
}

// --- drawing --------------------------------------------------------------------------------------

void CStepSequencer::prepareOffscreen() {
    // At least one pixel, with the same size compared and created, so an empty view does not
    // rebuild the image at each draw.
    const CCoord width = std::max<CCoord>(1, std::floor(getWidth()));
    const CCoord height = std::max<CCoord>(1, std::floor(getHeight()));
    if (offscreen_ && (offscreen_->getWidth() != width || offscreen_->getHeight() != height)) {
        offscreen_->forget();
        offscreen_ = nullptr;
    }
    if (!offscreen_) {
        offscreen_ = new COffscreenContext(getFrame(), width, height);
        offscreen_->setDrawMode(kAntiAliasing);
    }
}

void CStepSequencer::createFillBitmap(const CRect& rect) {
    const CCoord width = std::max<CCoord>(1, std::floor(rect.getWidth()));
    const CCoord height = std::max<CCoord>(1, std::floor(rect.getHeight()));
    COffscreenContext context(newFillBitmap(width, height));
    double span = double(displayMax_) - displayMin_;
    if (!(span != 0) || !std::isfinite(span)) span = 2;
    const double zero = height / span + 1;
    const double bright[4] = {double(brightFillColor_.red), double(brightFillColor_.green), double(brightFillColor_.blue),
                              double(brightFillColor_.alpha)};
    const double dark[4] = {double(darkFillColor_.red), double(darkFillColor_.green), double(darkFillColor_.blue),
                            double(darkFillColor_.alpha)};
    auto band = [&](int32_t row, double fraction) {
        uint8_t c[4];
        for (int i = 0; i < 4; ++i)
            c[i] = static_cast<uint8_t>(std::clamp(bright[i] - (bright[i] - dark[i]) * fraction, 0.0, 255.0));
        // Each band is two rows high and overlaps its neighbour by one. The area is cleared before
        // filling because translucent colours would otherwise blend with the band already there.
        context.setFillColor(CColor(c[0], c[1], c[2], c[3]));
        const CRect r(0, row, width, std::min<CCoord>(row + 2, height));
        context.clearRect(r);
        context.drawRect(r, kDrawFilled);
    };
    // From the top down to the zero line, then from the bottom up to it, bright at the edges.
    if (zero >= 1)
        for (int32_t row = 0; row < static_cast<int32_t>(std::min<double>(zero, height)); ++row) band(row, row / zero);
    // With height 100 and a span of 2, zero is 51: rows 0 to 50 run from bright to dark, and so do
    // rows 99 up to 51. With a span of 1, zero is 101 and rest is 0, so this second part is left
    // out.
    const double rest = height - zero + 1;
    if (rest >= 1)
        for (int32_t row = static_cast<int32_t>(height) - 1, n = 0; row >= static_cast<int32_t>(std::max(zero, 0.0));
             --row, ++n)
            band(row, n / rest);
}

void CStepSequencer::draw(CDrawContext* context) {
    if (!context) return;
    prepareOffscreen();
    const CRect rect(0, 0, offscreen_->getWidth(), offscreen_->getHeight());
    if (!fillBitmap_) createFillBitmap(rect);
    offscreen_->clearRect(rect);
    drawSteps(offscreen_, rect);
    offscreen_->copyFrom(context, getViewSize());
    curveDirty_ = false;
    setDirty(false);
}

void CStepSequencer::drawSteps(CDrawContext* context, const CRect& rect) {
    layoutSteps(rect);
    // lastStep_ may be -1 or past the end of parts_, so the count is held to the steps that exist.
    const auto count = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t(lastStep_) + 1, 0, static_cast<int64_t>(parts_.size())));
    context->setLineWidth(guideWidth_);
    context->setFrameColor(guideColor_);
    // The guides get a pass of their own, so the bars lie over all of them.
    for (int32_t i = 0; i < count; ++i) {
        const CStep& step = parts_[static_cast<std::size_t>(i)];
        if (!step.directions[CStep::kStep].editable) continue;
        context->drawLine(CPoint(step.slot.left, rect.top), CPoint(step.slot.left, rect.bottom));
    }
    context->setLineWidth(lineWidth_);
    context->setFrameColor(lineColor_);
    for (int32_t i = 0; i < count; ++i) {
        const CStep& step = parts_[static_cast<std::size_t>(i)];
        if (!step.directions[CStep::kStep].editable) continue;
        const float value = step.directions[CStep::kValue].value;
        // The upper limit is exclusive: with limits 0 and 0.25, a value of 0.125 gets no bar and
        // 0.25 does.
        if (value >= silenceMin_ && value < silenceMax_) continue;
        CRect bar(step.bar);
        bar.normalize();
        // The offset picks the piece of the gradient at the bar's own place, so the colour depends
        // on the height in the view and not on the bar's length.
        if (fillBitmap_) context->drawBitmap(fillBitmap_, bar, CPoint(bar.left - rect.left, bar.top - rect.top), 1.0f);
        if (i == currentStep_) {
            CRect oldClip;
            context->getClipRect(oldClip);
            // Handles reach past the bar, so the clip keeps the highlight inside it. The old clip
            // returns before the outline is stroked, which would otherwise be cut at the edge.
            CRect clip(bar);
            clip.bound(oldClip);
            context->setClipRect(clip);
            context->setFillColor(highlightColor_);
            context->drawRect(bar, kDrawFilled);
            for (int32_t d = CStep::kPosition; d <= CStep::kLength; ++d)
                if (currentFlags_ & (1 << d)) context->drawRect(step.directions[d].handle, kDrawFilled);
            context->setClipRect(oldClip);
        }
        context->drawRect(bar, kDrawStroked);
    }
}

// --- the mouse ------------------------------------------------------------------------------------

CPoint CStepSequencer::toLocal(const CPoint& where) const {
    return CPoint(where.x - getViewSize().left, where.y - getViewSize().top);
}

bool CStepSequencer::paints(const CStep& step, const CButtonState& buttons) const {
    // A step with editable timing or length is dragged relative to its start values, unless Alt is
    // held.
    const bool relative = step.directions[CStep::kPosition].editable || step.directions[CStep::kLength].editable;
    return !relative || (buttons & kAlt);
}

void CStepSequencer::beginStep(int32_t index, int32_t flags, const CPoint& where, const CButtonState& buttons) {
    currentStep_ = index;
    currentFlags_ = flags;
    CStep& step = parts_[static_cast<std::size_t>(index)];
    painting_ = paints(step, buttons);
    if (painting_) {
        // Painting: the value follows the pointer's height from the bottom.
        dragAnchor_ = lastPoint_ = CPoint(where.x, getHeight());
        // A start of 0 anchored at the bottom makes the value absolute: at y 25 in a view 100 high
        // it becomes 0.75. As lastPoint_ lies at the bottom too, the next onMouseMoved applies the
        // value even if the pointer has not moved.
        step.directions[CStep::kValue].startValue = 0;
        currentFlags_ = kValueFlag;
    } else {
        for (CStepDirection& d : step.directions) d.startValue = d.value;
        dragAnchor_ = lastPoint_ = where;
    }
    // currentFlags_ must be final by now, for endStep closes the gestures by the same flags.
    for (int32_t d = CStep::kPosition; d <= CStep::kLength; ++d) {
        const CStepDirection& direction = step.directions[d];
        if (!(currentFlags_ & (1 << d)) || !isBound(direction.tag)) continue;
        setCurrentTag(direction.tag);
        beginEdit();
    }
}

void CStepSequencer::endStep() {
    // setStepCount may have cleared the current step during the drag.
    if (currentStep_ < 0 || currentStep_ >= static_cast<int32_t>(parts_.size())) return;
    const CStep& step = parts_[static_cast<std::size_t>(currentStep_)];
    for (int32_t d = CStep::kPosition; d <= CStep::kLength; ++d) {
        const CStepDirection& direction = step.directions[d];
        if (!(currentFlags_ & (1 << d)) || !isBound(direction.tag)) continue;
        setCurrentTag(direction.tag);
        endEdit();
    }
}

CMouseEventResult CStepSequencer::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!isVisible() || !(buttons & kLButton)) return kMouseEventNotHandled;
    // Values may have changed since the last draw, so the hit test gets a fresh layout.
    layoutSteps(CRect(0, 0, std::floor(getWidth()), std::floor(getHeight())));
    const CPoint local = toLocal(where);
    int32_t flags = 0;
    const int32_t index = stepAt(local, flags);
    if (index < 0) return kMouseEventNotHandled;
    dragging_ = true;
    beginStep(index, flags, local, buttons);
    // Painting takes effect with the press itself; a relative drag is anchored at this very point
    // and changes nothing yet.
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    const CPoint local = toLocal(where);
    if (!(buttons & kLButton)) {
        int32_t flags = 0;
        const int32_t index = stepAt(local, flags);
        if (index != currentStep_ || flags != currentFlags_) setCurveDirty(true);
        currentStep_ = index;
        currentFlags_ = flags;
        if (index >= 0)
            for (int32_t d = CStep::kLength; d >= CStep::kPosition; --d)
                if (flags & (1 << d)) {
                    setCurrentTag(parts_[static_cast<std::size_t>(index)].directions[d].tag);
                    break;
                }
        lastPoint_ = local;
        return kMouseEventHandled;
    }
    if (!dragging_ || currentStep_ < 0 || currentStep_ >= static_cast<int32_t>(parts_.size()))
        return kMouseEventHandled;
    if (painting_) {
        // Across to another step: that step's gesture begins where this one's ends.
        for (int32_t i = 0; i < static_cast<int32_t>(parts_.size()); ++i) {
            // Only x decides, so painting goes on with the pointer above or below the slots. A
            // fast move paints the step it lands on, not those it jumps over.
            const CStep& step = parts_[static_cast<std::size_t>(i)];
            if (i == currentStep_ || !step.directions[CStep::kStep].editable || local.x < step.slot.left ||
                local.x >= step.slot.right || !paints(step, buttons))
                continue;
            // The order matters: beginStep overwrites the step and flags that endStep needs.
            endStep();
            beginStep(i, kValueFlag, local, buttons);
            break;
        }
    }
    CStep& step = parts_[static_cast<std::size_t>(currentStep_)];
    const double width = step.slot.getWidth(), height = step.slot.getHeight();
    // Held to 0..1, so the plug-in only ever gets values within the parameter's range.
    if (local.x != lastPoint_.x && width > 0) {
        // One slot's width of travel spans 0 to 1, which keeps the grip under the pointer: in a
        // slot of 40 pixels, moving 10 raises 0.5 to 0.75 and shifts the bar or its end by 10.
        for (const int32_t d : {CStep::kPosition, CStep::kLength}) {
            CStepDirection& direction = step.directions[d];
            if (currentFlags_ & (1 << d))
                moveDirection(direction, static_cast<float>(direction.startValue + (local.x - dragAnchor_.x) / width),
                              0.0f, 1.0f);
        }
    }
    if (local.y != lastPoint_.y && (currentFlags_ & kValueFlag) && height > 0) {
        CStepDirection& value = step.directions[CStep::kValue];
        // The travel is subtracted because y grows downwards; the slot's full height spans 0 to 1.
        moveDirection(value, static_cast<float>(value.startValue - (local.y - dragAnchor_.y) / height), 0.0f, 1.0f);
    }
    lastPoint_ = local;
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencer::onMouseUp(CPoint&, const CButtonState&) {
    if (!dragging_) return kMouseEventHandled;
    dragging_ = false;
    // The step stays current afterwards, so its highlight remains until the pointer hovers
    // elsewhere or leaves.
    endStep();
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencer::onMouseExited(CPoint&, const CButtonState& buttons) {
    // A drag goes on outside the view, and endStep will still need the current step and flags.
    if (buttons & kLButton) return kMouseEventHandled;
    currentStep_ = -1;
    currentFlags_ = 0;
    setCurveDirty(true);
    return kMouseEventHandled;
}
