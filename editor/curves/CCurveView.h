// What the curve views (shape displays, envelopes, step sequencers) have in common: their
// colours, the flag that says the curve must be drawn again and, for the views whose parts
// carry handles the user drags (envelope stages, sequencer steps), the parts themselves, the
// gradient under the curve and the per-tag operations over the parts' directions.
#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include "editor/controls/CMultiParameterControl.h"
#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"

class CCurveView : public CMultiControl {
public:
    // UI thread.
    CCurveView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
               VSTGUI::CBitmap* background = nullptr);
    // The colours go with a copy; the copy draws its curve afresh.
    CCurveView(const CCurveView& other);

    // --- set-up (UI thread, from the layout) ---------------------------------------------------
    virtual void setLineColor(const VSTGUI::CColor& color) { lineColor_ = color; }
    virtual void setLineWidth(double width) { lineWidth_ = width; }
    virtual void setGuideColor(const VSTGUI::CColor& color) { guideColor_ = color; }
    virtual void setGuideWidth(double width) { guideWidth_ = width; }
    // The fill colours (the dark one also fills the background).
    virtual void setBrightFillColor(const VSTGUI::CColor& color) { brightFillColor_ = color; setCurveDirty(true); }
    virtual void setDarkFillColor(const VSTGUI::CColor& color) { darkFillColor_ = color; setCurveDirty(true); }
    // The curve must be drawn again.
    virtual void setCurveDirty(bool state);

    bool isCurveDirty() const { return curveDirty_; }
    // A plain value as 0..1 of min..max; 0 for an empty or broken range.
    static float normalisedIn(float plain, float min, float max);

protected:
    static bool isBound(int32_t tag) { return tag != -1 && tag != SubParameterEntry::kUnbound; }
    // The background (bitmap, else the dark fill unless transparent), drawn anti-aliased.
    void fillBackground(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);

    bool curveDirty_ = true;
    VSTGUI::CColor brightFillColor_ = VSTGUI::kWhiteCColor;
    VSTGUI::CColor darkFillColor_ = VSTGUI::kBlackCColor;
    VSTGUI::CColor lineColor_ = VSTGUI::kWhiteCColor;
    double lineWidth_ = 1.0;
    VSTGUI::CColor guideColor_ = VSTGUI::kRedCColor;
    double guideWidth_ = 1.0;
};

// A curve view built of parts (envelope stages, sequencer steps), each with an array
// `directions` whose elements hold a parameter's tag, defaultValue, min, max and a normalised
// value that the user drags by the part's handle. A gradient (or a bitmap from the layout)
// fills under the curve.
template <typename Part>
class CHandleCurveView : public CCurveView {
public:
    using Direction = std::remove_reference_t<decltype(std::declval<Part&>().directions[0])>;

    // UI thread. No parts until the layout gives them.
    using CCurveView::CCurveView;
    // A copy shares a bitmap the layout gave and makes its own gradient.
    CHandleCurveView(const CHandleCurveView& other)
        : CCurveView(other),
          parts_(other.parts_),
          fillBitmap_(other.fillBitmapExternal_ ? other.fillBitmap_ : nullptr),
          fillBitmapExternal_(other.fillBitmapExternal_) {
        if (fillBitmap_) fillBitmap_->remember();
    }
    ~CHandleCurveView() override { releaseFillBitmap(true); }

    // --- the per-tag interface (UI thread): every direction with the tag, plain values ---------
    bool hasTag(int32_t tag) const override {
        return isBound(tag) && (CMultiControl::hasTag(tag) || firstDirectionWithTag(tag));
    }
    // Replaces the list: every bound direction's tag, part by part, then the tags that only
    // redraw the view.
    void getTags(std::vector<int32_t>& tags) const override {
        tags.clear();
        for (const Part& part : parts_)
            for (const Direction& d : part.directions)
                if (isBound(d.tag)) tags.push_back(d.tag);
        CMultiControl::getTags(tags);
    }
    void setDefaultForTag(int32_t tag, float value) override {
        forEachDirectionWithTag(tag, [value](Direction& d) { d.defaultValue = value; });
    }
    float getDefaultForTag(int32_t tag) const override {
        const Direction* d = firstDirectionWithTag(tag);
        return d ? d->defaultValue : 0;
    }
    void setMinForTag(int32_t tag, float value) override {
        forEachDirectionWithTag(tag, [value](Direction& d) { d.min = value; });
    }
    float getMinForTag(int32_t tag) const override {
        const Direction* d = firstDirectionWithTag(tag);
        return d ? d->min : 0;
    }
    void setMaxForTag(int32_t tag, float value) override {
        forEachDirectionWithTag(tag, [value](Direction& d) { d.max = value; });
    }
    float getMaxForTag(int32_t tag) const override {
        const Direction* d = firstDirectionWithTag(tag);
        return d ? d->max : 0;
    }

    // --- set-up (UI thread, from the layout) ---------------------------------------------------
    // A bitmap shown under the curve instead of the gradient (a reference is taken).
    virtual void setOnBackground(VSTGUI::CBitmap* bitmap) {
        if (bitmap) bitmap->remember();
        releaseFillBitmap(true);
        fillBitmap_ = bitmap;
        fillBitmapExternal_ = bitmap != nullptr;
        setCurveDirty(true);
    }
    // The gradient is made again in the new colours (a bitmap from the layout stays).
    void setBrightFillColor(const VSTGUI::CColor& color) override {
        releaseFillBitmap(false);
        CCurveView::setBrightFillColor(color);
    }
    void setDarkFillColor(const VSTGUI::CColor& color) override {
        releaseFillBitmap(false);
        CCurveView::setDarkFillColor(color);
    }

    VSTGUI::CBitmap* getFillBitmap() const { return fillBitmap_; }

protected:
    // A new gradient bitmap of that size, in place of any bitmap before, for the view to paint.
    VSTGUI::CBitmap* newFillBitmap(VSTGUI::CCoord width, VSTGUI::CCoord height) {
        releaseFillBitmap(true);
        fillBitmap_ = new VSTGUI::CBitmap(width, height);
        fillBitmapExternal_ = false;
        return fillBitmap_;
    }
    void releaseFillBitmap(bool evenExternal) {
        if (!fillBitmap_ || (fillBitmapExternal_ && !evenExternal)) return;
        fillBitmap_->forget();
        fillBitmap_ = nullptr;
        fillBitmapExternal_ = false;
    }
    // A dragged direction's new value, limited to lower..upper; reported, as the current tag's,
    // when it changed and the direction is bound.
    void moveDirection(Direction& d, float value, float lower, float upper) {
        if (!std::isfinite(value)) return;
        value = std::clamp(value, lower, upper);
        if (value == d.value) return;
        d.value = value;
        value_ = value;
        if (!isBound(d.tag)) return;
        setCurrentTag(d.tag);
        valueChanged();
        setCurveDirty(true);
    }

    std::vector<Part> parts_;
    VSTGUI::CBitmap* fillBitmap_ = nullptr;
    bool fillBitmapExternal_ = false;  // from the layout, not made from the fill colours

private:
    // The directions bound to a tag, in order: each of them, or the first (nullptr when none).
    template <typename Fn>
    void forEachDirectionWithTag(int32_t tag, Fn&& fn) {
        if (!isBound(tag)) return;
        for (Part& part : parts_)
            for (Direction& d : part.directions)
                if (d.tag == tag) fn(d);
    }
    const Direction* firstDirectionWithTag(int32_t tag) const {
        if (!isBound(tag)) return nullptr;
        for (const Part& part : parts_)
            for (const Direction& d : part.directions)
                if (d.tag == tag) return &d;
        return nullptr;
    }
};
