/*
 * Shows a chain of envelope stages as one curve and lets the mouse change the parameters behind
 * it. The setters fill the stage list, and layoutStages turns values, bounds and offsets into
 * pixel points that the drawing methods and stageAt read, so a layout must come before either. A
 * press picks up to three directions through stageAt and opens an edit for each; moves turn pixel
 * distances back into values using the scales of that layout, and the release closes the edits.
 * The drag keeps pointers into the stage list, so whatever resizes the list must drop them first.
 */
#include "editor/curves/CEnvelope.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

namespace {

// Columns one stage may draw at most (a stage never spans more than the view, but a broken
// layout must not make the loop endless).
constexpr int64_t kMaxColumns = 1 << 16;

// Times and levels are 0..1 of their parameter's range; a bend is -1..1 of it, so that the
// whole range of a bend's parameter bends the whole way both ways.
bool isBend(const CEnvelopeStage& stage, const CEnvelopeDirection& d) {
    // The bend is recognised by address, so the direction must be a reference into this very
    // stage. A copy of it would be converted as a time or level.
    return &d == &stage.directions[CEnvelopeStage::kSlope];
}
float toValue(const CEnvelopeStage& stage, const CEnvelopeDirection& d, float plain) {
    // For a bend whose parameter runs from -1 to 1, a plain 0.5 lies at n = 0.75 of the range and
    // is stored as 2 * 0.75 - 1 = 0.5. A time or level stores n itself.
    const float n = CCurveView::normalisedIn(plain, d.min, d.max);
    return isBend(stage, d) ? 2 * n - 1 : n;
}
float toPlain(const CEnvelopeStage& stage, const CEnvelopeDirection& d, float value) {
    // This undoes toValue: a bend goes back to 0..1 before it is spread over the parameter's
    // range, so a stored 0 gives the middle of min and max.
    const float n = isBend(stage, d) ? (value + 1) / 2 : value;
    return (d.max - d.min) * n + d.min;
}

// Pixels per layout unit over a span: none for an empty span, so nothing divides by zero.
float scaleFor(double pixels, double span) {
    // Floating-point division by an empty span gives infinity or NaN, which the next line turns
    // into 0. With a scale of 0 the stages collapse onto the inset, and onMouseMoved finds a span
    // of 0 and leaves the values alone.
    const double scale = pixels / span;
    return span > 0 && std::isfinite(scale) ? static_cast<float>(scale) : 0.0f;
}

}  // namespace

// --- stages -----------------------------------------------------------------------------------------

CEnvelopeStage::CEnvelopeStage() { directions[kSlope].min = -1.0f; }

CEnvelopeStage::CEnvelopeStage(const CEnvelopeStage& other)
    : handle(other.handle), start(other.start), end(other.end), extend(other.extend), a(other.a), b(other.b) {
    for (int i = 0; i < 3; ++i) directions[i] = other.directions[i];
    // The copy shares the bitmap and needs a reference of its own, because each stage's destructor
    // gives one back. This matters whenever the vector reallocates and copies its stages.
    if (handle) handle->remember();
}

CEnvelopeStage& CEnvelopeStage::operator=(const CEnvelopeStage& other) {
    if (this == &other) return *this;
    // The new bitmap is taken before the old one is let go, so the count cannot drop to zero in
    // between when both stages share one bitmap.
    if (other.handle) other.handle->remember();
    if (handle) handle->forget();
    handle = other.handle;
    for (int i = 0; i < 3; ++i) directions[i] = other.directions[i];
    start = other.start;
    end = other.end;
    extend = other.extend;
    a = other.a;
    b = other.b;
    return *this;
}

CEnvelopeStage::~CEnvelopeStage() {
    if (handle) handle->forget();
}

// --- the view ---------------------------------------------------------------------------------------

CEnvelope::CEnvelope(const CEnvelope& other)
    : CHandleCurveView(other),
      extents_(other.extents_),
      inset_(other.inset_),
      scaleX_(other.scaleX_),
      scaleY_(other.scaleY_) {}

bool CEnvelope::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CEnvelope") == 0) || CHandleCurveView::isTypeOf(name);
}

CEnvelopeDirection* CEnvelope::direction(int32_t stage, int32_t which) {
    // A bad direction index is refused before ensureStage runs, so it does not grow the list. A
    // valid call may grow it, and the pointer returned holds only until the list is next resized.
    if (which < 0 || which > 2 || !ensureStage(stage)) return nullptr;
    return &parts_[static_cast<std::size_t>(stage)].directions[which];
}

// --- per tag --------------------------------------------------------------------------------------

void CEnvelope::setValueForTag(int32_t tag, float value) {
    if (!isBound(tag)) return;
    bool found = false;
    // Several directions may share one tag. The plain value is converted for each of them
    // separately, since their ranges can differ and a bend is stored on another scale.
    for (CEnvelopeStage& stage : parts_)
        for (CEnvelopeDirection& d : stage.directions)
            if (d.tag == tag) {
                d.value = toValue(stage, d, value);
                found = true;
            }
    if (found) setCurveDirty(true);
}

float CEnvelope::getValueForTag(int32_t tag) const {
    if (!isBound(tag)) return 0;
    // Where several directions share the tag, the first in stage order answers, converted back
    // through its own range.
    for (const CEnvelopeStage& stage : parts_)
        for (const CEnvelopeDirection& d : stage.directions)
            if (d.tag == tag) return toPlain(stage, d, d.value);
    return 0;
}

// --- set-up ---------------------------------------------------------------------------------------

void CEnvelope::setStageCount(int32_t count) {
    // The drag targets point into parts_, and resizing may move or destroy the stages, so they are
    // cleared first.
    for (CEnvelopeDirection*& target : targets_) target = nullptr;
    // Counts outside the range are pulled in: -3 gives no stages, 100 gives 64. Stages that remain
    // keep their settings.
    parts_.resize(static_cast<std::size_t>(std::clamp(count, 0, kMaxStages)));
}

bool CEnvelope::ensureStage(int32_t index) {
    if (index < 0 || index >= kMaxStages) return false;
    // The list only grows here. Asking for stage 5 of an empty list makes stages 0 to 5 with
    // default settings, so layouts may set stages in any order.
    if (static_cast<std::size_t>(index) >= parts_.size()) {
        for (CEnvelopeDirection*& target : targets_) target = nullptr;
        parts_.resize(static_cast<std::size_t>(index) + 1);
    }
    return true;
}

void CEnvelope::setStageHandle(int32_t stage, CBitmap* handle) {
    if (!ensureStage(stage)) return;
    CBitmap*& held = parts_[static_cast<std::size_t>(stage)].handle;
    // Taking the new reference before dropping the old one keeps the bitmap alive when the same
    // handle is set again. Null removes the handle, after which the stage can be grabbed only by
    // its area.
    if (handle) handle->remember();
    if (held) held->forget();
    held = handle;
    setCurveDirty(true);
}

void CEnvelope::setStageExtend(int32_t stage, int32_t flags) {
    // The flags are read only by stageAt and change nothing that is drawn, so no redraw is asked
    // for.
    if (ensureStage(stage)) parts_[static_cast<std::size_t>(stage)].extend = flags;
}

void CEnvelope::setDirectionBehaviour(int32_t stage, int32_t which, int32_t behaviour) {
    if (CEnvelopeDirection* d = direction(stage, which)) {
        // A number outside the enum becomes kRelative, so the switches in the layout meet only the
        // four known behaviours from this setter.
        d->behaviour = behaviour >= CEnvelopeDirection::kRelative && behaviour <= CEnvelopeDirection::kRelativeLimit
                           ? behaviour
                           : CEnvelopeDirection::kRelative;
        setCurveDirty(true);
    }
}

void CEnvelope::setDirectionEditable(int32_t stage, int32_t which, bool editable) {
    if (CEnvelopeDirection* d = direction(stage, which)) {
        // This also decides what is seen: drawHandles leaves out the handle of a stage whose time
        // and level are both not editable.
        d->editable = editable;
        setCurveDirty(true);
    }
}

void CEnvelope::setDirectionGuide(int32_t stage, int32_t which, bool guide) {
    if (CEnvelopeDirection* d = direction(stage, which)) {
        d->guide = guide;
        setCurveDirty(true);
    }
}

void CEnvelope::setDirectionOffset(int32_t stage, int32_t which, double offset) {
    if (CEnvelopeDirection* d = direction(stage, which)) {
        // Offsets are summed along the chain, so a single NaN or infinity would spoil the extents
        // and, through the scale, every stage.
        d->offset = std::isfinite(offset) ? offset : 0.0;
        setCurveDirty(true);
    }
}

void CEnvelope::setDirectionBounds(int32_t stage, int32_t which, double bounds) {
    if (CEnvelopeDirection* d = direction(stage, which)) {
        d->bounds = std::isfinite(bounds) ? bounds : 0.0;
        setCurveDirty(true);
    }
}

void CEnvelope::setDirectionTag(int32_t stage, int32_t which, int32_t tag) {
    if (CEnvelopeDirection* d = direction(stage, which)) d->tag = tag;
}

void CEnvelope::setDirectionDefault(int32_t stage, int32_t which, float value) {
    // The default is kept in plain units; onMouseDown converts it with toValue when the user
    // resets the direction.
    if (CEnvelopeDirection* d = direction(stage, which)) d->defaultValue = value;
}

void CEnvelope::setDirectionValue(int32_t stage, int32_t which, float value) {
    // This value is already in stored form (0..1, or -1..1 for the bend), unlike the plain value
    // that setValueForTag takes.
    if (CEnvelopeDirection* d = direction(stage, which)) d->value = std::isfinite(value) ? value : 0.0f;
}

// --- geometry -------------------------------------------------------------------------------------

void CEnvelope::computeExtents() {
    double lows[2], highs[2];
    for (int axis = 0; axis < 2; ++axis) {
        // low and high follow the chain as if every value were at its lowest or highest, while
        // allLow and allHigh keep the widest reach so far. As those two start at 0, the origin
        // always lies within the extents.
        double low = 0, high = 0, allLow = 0, allHigh = 0;
        for (const CEnvelopeStage& stage : parts_) {
            const CEnvelopeDirection& d = stage.directions[axis];
            switch (d.behaviour) {
            case CEnvelopeDirection::kRelative:
                low += d.offset;
                high += d.offset + d.bounds;
                break;
            case CEnvelopeDirection::kAbsolute:
            case CEnvelopeDirection::kSlave:
                // An absolute or slave stage starts a new run, so the reach of the old one is
                // saved first. Two relative stages with bounds of 100 reach 200; an absolute stage
                // with offset 50 and bounds 200 then reaches 250, and the extents become 0 to 250.
                allLow = std::min(allLow, low);
                allHigh = std::max(allHigh, high);
                low = d.offset;
                high = d.offset + d.bounds;
                break;
            default:
                break;
            }
        }
        allLow = std::min(allLow, low);
        allHigh = std::max(allHigh, high);
        lows[axis] = std::min(allLow, allHigh);
        highs[axis] = std::max(allLow, allHigh);
    }
    extents_ = CRect(lows[0], lows[1], highs[0], highs[1]);
}

void CEnvelope::layoutStages(const CRect& rect) {
    // The first loop works in layout units, because each stage starts from the previous stage's
    // end. Only when the chain is complete does the second loop turn the points into pixels.
    computeExtents();
    const double xMin = extents_.left, yMin = extents_.top;
    for (std::size_t j = 0; j < parts_.size(); ++j) {
        CEnvelopeStage& stage = parts_[j];
        const CEnvelopeDirection& h = stage.directions[CEnvelopeStage::kHorizontal];
        const CEnvelopeDirection& v = stage.directions[CEnvelopeStage::kVertical];
        const double x = h.value * h.bounds;
        const double y = -(v.value * v.bounds);
        if (j == 0) {
            // The first stage has nothing before it, so its behaviours are ignored. Its end is
            // where the curve begins.
            stage.start = CPoint(0, 0);
            stage.end = CPoint(x, y);
        } else {
            stage.start = parts_[j - 1].end;
            switch (h.behaviour) {
            case CEnvelopeDirection::kRelative:
                stage.end.x = x + stage.start.x;
                break;
            case CEnvelopeDirection::kRelativeLimit:
                // std::clamp needs its lower limit to be no greater than the upper one, which the
                // max with 0 ensures for negative bounds. The offset is added after the switch and
                // so is not limited.
                stage.end.x = std::clamp(x + stage.start.x, xMin, xMin + std::max(0.0, h.bounds));
                break;
            case CEnvelopeDirection::kAbsolute:
                stage.end.x = x - xMin;
                break;
            default: {  // a run of slave stages hangs from its last one, each as wide as its offset
                stage.end.x = x - xMin;
                // Walking back moves the earlier stages to meet this one. With slaves 2 and 3 of
                // offsets 10 and 20 and x = 100 for stage 3, stage 3 starts at 100, stage 2 spans
                // 90 to 100 and stage 1 now ends at 90. Stage 3 gets its own width after the
                // switch, ending at 120.
                for (std::size_t k = j; k > 0 && parts_[k].directions[0].behaviour == CEnvelopeDirection::kSlave; --k) {
                    parts_[k].start.x = parts_[k].end.x - (k == j ? 0.0 : parts_[k].directions[0].offset);
                    parts_[k - 1].end.x = parts_[k].start.x;
                }
                break;
            }
            }
            switch (v.behaviour) {
            case CEnvelopeDirection::kRelative:
                stage.end.y = y + stage.start.y;
                break;
            case CEnvelopeDirection::kAbsolute:
                stage.end.y = yMin + y;
                break;
            case CEnvelopeDirection::kSlave:
                stage.start.y = parts_[j - 1].end.y;
                // The offset added here is taken off again after the switch, so a slave stage ends
                // at the level it started from.
                stage.end.y = stage.start.y + v.offset;
                break;
            default:  // relative, and kept between the lowest level and bounds above it (up is negative)
                // With yMin = 0 and bounds of 100, a start of -80 and a rise of -50 would reach
                // -130 and is held at -100.
                stage.end.y = std::clamp(y + stage.start.y, -(yMin + std::max(0.0, v.bounds)), -yMin);
                break;
            }
        }
        // Offsets come after the behaviour has placed the end point, so they shift it in every
        // case. The vertical one is subtracted because up is negative.
        stage.end.x += h.offset;
        stage.end.y -= v.offset;
    }
    // One pixel is kept back so that the far end still falls inside the view: with no inset, 201
    // pixels for 200 units give a scale of 1 and columns 0 to 200.
    scaleX_ = scaleFor(rect.getWidth() - 2 * inset_.x - 1, extents_.right - extents_.left);
    scaleY_ = scaleFor(rect.getHeight() - 2 * inset_.y - 1, extents_.bottom - extents_.top);
    for (CEnvelopeStage& stage : parts_) {
        for (CPoint* p : {&stage.start, &stage.end}) {
            p->x = scaleX_ * p->x + inset_.x;
            p->y = scaleY_ * p->y - inset_.y;
        }
    }
}

CEnvelope::Hit CEnvelope::stageAt(const CPoint& where) const {
    const CRect& view = getViewSize();
    // A slave direction passes the grab to the nearest earlier stage that is not a slave, or to
    // stage 0. If stages 2 and 3 are slaves across only, a hit on 3 gives horizontal 1, vertical 3
    // and slope 3.
    auto found = [&](int32_t index) {
        Hit hit;
        hit.slope = index;
        int32_t k = index;
        while (k > 0 && parts_[static_cast<std::size_t>(k)].directions[0].behaviour == CEnvelopeDirection::kSlave) --k;
        hit.horizontal = k;
        k = index;
        while (k > 0 && parts_[static_cast<std::size_t>(k)].directions[1].behaviour == CEnvelopeDirection::kSlave) --k;
        hit.vertical = k;
        return hit;
    };
    const auto count = static_cast<int32_t>(parts_.size());
    // Handles are tried before any stage area, so a small handle stays reachable over a
    // neighbour's area. Going from last to first matches drawHandles, where later handles are
    // painted on top. Stage 0 is only the starting point and cannot be hit.
    for (int32_t j = count - 1; j >= 1; --j) {
        const CEnvelopeStage& stage = parts_[static_cast<std::size_t>(j)];
        if (!stage.handle) continue;
        const CCoord w = stage.handle->getWidth(), h = stage.handle->getHeight();
        // The rounding must stay the same as in drawHandles, or the grab area would slip away from
        // the picture.
        const CCoord x = std::floor(view.left + stage.end.x - w / 2), y = std::floor(view.bottom + stage.end.y - h / 2);
        if (where.x >= x && where.x < x + w && where.y >= y && where.y < y + h) return found(j);
    }
    for (int32_t j = count - 1; j >= 1; --j) {
        const CEnvelopeStage& stage = parts_[static_cast<std::size_t>(j)];
        CCoord x1 = (stage.extend & kLeft) ? 0 : stage.start.x;
        CCoord x2 = (stage.extend & kRight) ? view.getWidth() : stage.end.x;
        CCoord y1 = (stage.extend & kTop) ? -view.getHeight() : stage.start.y;
        CCoord y2 = (stage.extend & kBottom) ? 0 : stage.end.y;
        // A falling stage or one running backwards has its ends the other way round, and the test
        // below needs them in order.
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        // Very thin areas gain two pixels on each side, so a vertical stage of width 0 can still
        // be grabbed over 4 pixels.
        if (x2 - x1 < 4) x1 -= 2, x2 += 2;
        if (y2 - y1 < 4) y1 -= 2, y2 += 2;
        const CCoord px = where.x - view.left, py = where.y - view.bottom;
        if (px >= x1 && px <= x2 && py >= y1 && py <= y2) return found(j);
    }
    return Hit{};
}

// --- drawing --------------------------------------------------------------------------------------

void CEnvelope::createFillBitmap() {
    const CCoord width = std::max<CCoord>(1, std::floor(getWidth()));
    const CCoord height = std::max<CCoord>(1, std::floor(getHeight()));
    COffscreenContext context(newFillBitmap(width, height));
    const float channels[2][4] = {{float(brightFillColor_.red), float(brightFillColor_.green),
                                   float(brightFillColor_.blue), float(brightFillColor_.alpha)},
                                  {float(darkFillColor_.red), float(darkFillColor_.green), float(darkFillColor_.blue),
                                   float(darkFillColor_.alpha)}};
    for (int32_t row = 0; row < static_cast<int32_t>(height); ++row) {
        uint8_t c[4];
        // Each channel runs from bright at the top towards dark: from 200 to 100 over 50 rows, row
        // 25 gets 200 - 100 * 25 / 50 = 150.
        for (int i = 0; i < 4; ++i)
            c[i] = static_cast<uint8_t>(
                std::clamp(channels[0][i] - (channels[0][i] - channels[1][i]) * row / float(height), 0.0f, 255.0f));
        context.setFillColor(CColor(c[0], c[1], c[2], c[3]));
        // Each band is two rows high and overlaps the next. Clearing first keeps translucent
        // colours from adding up where they overlap.
        context.clearRect(CRect(0, row, width, std::min<CCoord>(row + 2, height)));
        context.drawRect(CRect(0, row, width, std::min<CCoord>(row + 2, height)), kDrawFilled);
    }
}

void CEnvelope::draw(CDrawContext* context) {
    if (!context) return;
    const CRect& view = getViewSize();
    // A bitmap of our own is rebuilt when the view's size changes, while one supplied from outside
    // is kept. The sizes compared must be worked out as in createFillBitmap, or the bitmap would
    // be thrown away at every draw.
    if (fillBitmap_ && !fillBitmapExternal_ &&
        (fillBitmap_->getWidth() != std::max<CCoord>(1, std::floor(view.getWidth())) ||
         fillBitmap_->getHeight() != std::max<CCoord>(1, std::floor(view.getHeight()))))
        releaseFillBitmap(false);
    if (!fillBitmap_) createFillBitmap();
    drawAll(context, view);
}

void CEnvelope::drawAll(CDrawContext* context, const CRect& rect) {
    fillBackground(context, rect);
    // The layout must come before the three calls below, which read the stages' points. Their
    // order puts the curve over the guides and the handles over both.
    layoutStages(rect);
    drawGuides(context, rect);
    drawEnvelope(context, rect);
    drawHandles(context, rect);
    curveDirty_ = false;
    setDirty(false);
}

void CEnvelope::drawGuides(CDrawContext* context, const CRect& rect) {
    context->setLineWidth(guideWidth_);
    context->setFrameColor(guideColor_);
    for (const CEnvelopeStage& stage : parts_) {
        // The guide of the time direction is a horizontal line at the level of the stage's end;
        // that of the level direction is a vertical line at its time.
        if (stage.directions[0].guide)
            context->drawLine(CPoint(rect.left + inset_.x, rect.bottom + stage.end.y),
                              CPoint(rect.right - inset_.x, rect.bottom + stage.end.y));
        if (stage.directions[1].guide)
            context->drawLine(CPoint(rect.left + stage.end.x, rect.top + inset_.y),
                              CPoint(rect.left + stage.end.x, rect.bottom - inset_.y));
    }
}

void CEnvelope::drawEnvelope(CDrawContext* context, const CRect& rect) {
    if (parts_.empty()) return;
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip(rect);
    // The clip is narrowed to the part shared with the caller's, so the fill cannot spill outside
    // the area being redrawn.
    clip.bound(oldClip);
    context->setClipRect(clip);

    std::vector<CPoint> polyline;
    CPoint previous(rect.left + parts_[0].end.x, rect.bottom + parts_[0].end.y);
    polyline.push_back(previous);
    CPoint lastStep;
    for (std::size_t j = 1; j < parts_.size(); ++j) {
        CEnvelopeStage& stage = parts_[j];
        const double dx = stage.end.x - stage.start.x;
        const double dy = stage.end.y - stage.start.y;
        const double s = stage.directions[CEnvelopeStage::kSlope].value;
        double a, b;
        // A stage without width draws a single column, where f is still 1, so these factors only
        // avoid dividing by zero. The end point added after the loop makes the vertical line.
        if (dx == 0) {
            a = 1;
            b = -100;
        } else if (s > -0.001 && s < 0.001) {
            a = 1;
            b = -1 / dx;
        } else {
            // f falls from 1 at the start to 0 after dx steps of f * a + b. With a bend of 1 over
            // 100 pixels, f is still about 0.97 halfway, so the change comes late; with -1 it is
            // about 0.03, so it comes early. Near a bend of 0 the divisor 1 - whole vanishes,
            // hence the straight case above.
            const double whole = std::pow(1000.0, s);
            a = std::pow(1000.0, s / dx);
            b = (a - 1) * whole / (1 - whole);
        }
        stage.a = static_cast<float>(a);
        stage.b = static_cast<float>(b);
        // NaN or infinity cannot be converted to an integer column, so such a stage is skipped.
        if (!std::isfinite(stage.start.x) || !std::isfinite(stage.end.x)) continue;
        const int64_t step = dx >= 0 ? 1 : -1;
        // The last column lies one before the end, as the exact end point is added after the loop.
        // A stage from 10 to 14 draws columns 10 to 13.
        const auto last = static_cast<int64_t>(std::floor(std::clamp(stage.end.x, -1e9, 1e9))) - 1;
        auto p = static_cast<int64_t>(std::floor(std::clamp(stage.start.x, -1e9, 1e9)));
        double f = 1;
        for (int64_t column = 0; column < kMaxColumns; ++column) {
            const CPoint point(rect.left + p, rect.bottom + stage.start.y + (1 - f) * dy);
            // The source point moves with the column and its height, so the gradient stays fixed
            // to the view and the curve merely uncovers it. A point at or below the bottom has
            // nothing to fill.
            if (fillBitmap_ && point.y < rect.bottom)
                context->drawBitmap(fillBitmap_, CRect(point.x, point.y, point.x + 1, rect.bottom),
                                    CPoint(static_cast<CCoord>(p), point.y - rect.top), 1.0f);
            // Points are kept only where the step from one to the next changes by more than 0.01
            // pixels. A long straight stage thus adds its first two columns and its end, not one
            // point per pixel.
            const CPoint stepNow(point.x - previous.x, point.y - previous.y);
            if (column == 0 || std::abs(stepNow.x - lastStep.x) > 0.01 || std::abs(stepNow.y - lastStep.y) > 0.01)
                polyline.push_back(point);
            lastStep = stepNow;
            previous = point;
            f = f * a + b;
            // The test comes after drawing, so even a stage narrower than a pixel gets one column.
            if (step > 0 ? p >= last : p <= last) break;
            p += step;
        }
        // The exact end closes the gap left by whole-pixel columns and rounding, and the next
        // stage measures its first step from here.
        previous = CPoint(rect.left + stage.end.x, rect.bottom + stage.end.y);
        polyline.push_back(previous);
    }
    context->setFrameColor(lineColor_);
    context->setLineWidth(lineWidth_);
    // The outline is stroked once all stages are filled, so no fill covers it.
    context->drawPolygon(polyline, kDrawStroked);
    context->setClipRect(oldClip);
}

void CEnvelope::drawHandles(CDrawContext* context, const CRect& rect) {
    for (const CEnvelopeStage& stage : parts_) {
        // A stage where only the bend can be edited shows no handle.
        if (!stage.handle || !(stage.directions[0].editable || stage.directions[1].editable)) continue;
        const CCoord w = stage.handle->getWidth(), h = stage.handle->getHeight();
        const CCoord x = std::floor(rect.left + stage.end.x - w / 2), y = std::floor(rect.bottom + stage.end.y - h / 2);
        stage.handle->draw(context, CRect(x, y, x + w, y + h), CPoint(), 1.0f);
    }
}

// --- the mouse ------------------------------------------------------------------------------------

CMouseEventResult CEnvelope::onMouseDown(CPoint& where, const CButtonState& buttons) {
    for (CEnvelopeDirection*& target : targets_) target = nullptr;
    // Values may have changed since the last drawing, so the points are renewed before the hit
    // test.
    layoutStages(getViewSize());
    const Hit hit = stageAt(where);
    if (hit.slope < 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // Only the left button with Control and no other modifier resets; adding Shift or Alt starts
    // an ordinary drag.
    const bool reset = (buttons & (kMouseButtonBits | kModifierBits)) == (kLButton | kControl);
    const int32_t stageOf[3] = {hit.horizontal, hit.vertical, hit.slope};
    for (int32_t i = 0; i < 3; ++i) {
        CEnvelopeStage& stage = parts_[static_cast<std::size_t>(stageOf[i])];
        CEnvelopeDirection& d = stage.directions[i];
        if (!d.editable || !isBound(d.tag) || d.tag < 0) continue;
        targets_[i] = &d;
        startValues_[i] = d.value;
        // Up to three parameters are edited at once, so the tag is made current before each
        // beginEdit, and again before the matching endEdit in onMouseUp.
        setCurrentTag(d.tag);
        beginEdit();
        if (reset) {
            d.value = toValue(stage, d, d.defaultValue);
            value_ = d.value;
            valueChanged();
            endEdit();
        }
    }
    if (reset) {
        // The edits were already ended in the loop; a target left here would be ended a second
        // time by onMouseUp.
        for (CEnvelopeDirection*& target : targets_) target = nullptr;
        setCurveDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // -1, -1 stands for no earlier move, so that the call below does not take the pointer as
    // unmoved.
    lastPoint_ = CPoint(-1, -1);
    dragAnchor_ = where;
    lastButtons_ = buttons;
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

// Targets are bound directions only, so each change is reported.
void CEnvelope::moveTarget(int32_t which, float value, float lower, float upper) {
    if (CEnvelopeDirection* d = targets_[which]) moveDirection(*d, value, lower, upper);
}

CMouseEventResult CEnvelope::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // The factor enlarges the span, so with Shift the same distance changes a value by a quarter
    // as much.
    const float fine = (buttons & kShift) ? 4.0f : 1.0f;
    // The change is measured from the anchor, not from the last move. Without a new anchor,
    // pressing Shift 40 pixels into a drag would at once cut the movement to the worth of 10.
    if (buttons != lastButtons_) {
        // A modifier pressed or released: go on from here without a jump.
        if (lastPoint_.x >= 0 || lastPoint_.y >= 0) dragAnchor_ = lastPoint_;
        for (int i = 0; i < 3; ++i)
            if (targets_[i]) startValues_[i] = targets_[i]->value;
        lastButtons_ = buttons;
    }
    const float lower = std::min(getMin(), getMax()), upper = std::max(getMin(), getMax());
    // dy is taken the other way round because screen coordinates grow downwards, while dragging up
    // must raise the level.
    const double dx = where.x - dragAnchor_.x, dy = dragAnchor_.y - where.y;
    if (buttons & kAlt) {
        const double span = getWidth() * scaleX_ * fine;
        if (where.x != lastPoint_.x && targets_[2] && span > 0)
            moveTarget(2, static_cast<float>(startValues_[2] + dx / span), -1.0f, 1.0f);
    } else {
        if (where.x != lastPoint_.x && targets_[0]) {
            // The span is the number of pixels the whole value range covers: a scale of 0.5 and
            // bounds of 200 give 100, so 25 pixels change the value by 0.25. Negative bounds give
            // a negative span, which keeps the handle following the pointer, so only 0 is ruled
            // out.
            const double span = scaleX_ * fine * targets_[0]->bounds;
            if (span != 0) moveTarget(0, static_cast<float>(startValues_[0] + dx / span), lower, upper);
        }
        if (where.y != lastPoint_.y && targets_[1]) {
            const double span = scaleY_ * fine * targets_[1]->bounds;
            if (span != 0) moveTarget(1, static_cast<float>(startValues_[1] + dy / span), lower, upper);
        }
    }
    lastPoint_ = where;
    return kMouseEventHandled;
}

CMouseEventResult CEnvelope::onMouseUp(CPoint&, const CButtonState&) {
    for (CEnvelopeDirection*& target : targets_) {
        // Only directions whose edit was opened are set, so every beginEdit gets one endEdit, and
        // a release after a reset or a miss ends nothing.
        if (!target) continue;
        setCurrentTag(target->tag);
        endEdit();
        target = nullptr;
    }
    return kMouseEventHandled;
}
