// The envelope editor: an envelope drawn as a chain of stages, each a curved segment from the
// previous stage's end to its own, whose handle the user drags to change up to three
// parameters at once: a time (across), a level (up and down) and, with Alt, the bend. The
// geometry of every stage comes from the layout, so one view serves envelopes of any shape.
#pragma once

#include <vector>

#include "editor/curves/CCurveView.h"

// One direction of a stage: 0 across, 1 up and down, 2 the bend.
struct CEnvelopeDirection {
    enum Behaviour : int32_t { kRelative = 0, kAbsolute = 1, kSlave = 2, kRelativeLimit = 3 };
    virtual ~CEnvelopeDirection() = default;

    int32_t behaviour = kRelative;
    bool editable = true;
    bool guide = false;
    double offset = 0;  // layout units added to the end point
    double bounds = 0;  // layout units the whole value range covers
    int32_t tag = -1;   // -1 (or INT_MAX): no parameter
    float defaultValue = 0;
    float min = 0;
    float max = 1;
    float value = 0;  // normalised 0..1 (the bend: -1..1)
};

struct CEnvelopeStage {
    static constexpr int32_t kHorizontal = 0, kVertical = 1, kSlope = 2;
    CEnvelopeStage();
    CEnvelopeStage(const CEnvelopeStage& other);
    CEnvelopeStage& operator=(const CEnvelopeStage& other);
    virtual ~CEnvelopeStage();

    CEnvelopeDirection directions[3];
    VSTGUI::CBitmap* handle = nullptr;  // a reference is held
    // Pixels from the view's left and bottom edges (up is negative), as last laid out.
    VSTGUI::CPoint start, end;
    int32_t extend = 0;  // kLeft, kRight, kTop, kBottom: the stage's grab area reaches that edge
    float a = 0, b = 0;  // the curve factors of the last drawing
};

class CEnvelope : public CHandleCurveView<CEnvelopeStage> {
public:
    // More stages than this are not made (a layout asking for more gets this many).
    static constexpr int32_t kMaxStages = 64;

    // UI thread. No stages until the layout gives them.
    using CHandleCurveView::CHandleCurveView;
    CEnvelope(const CEnvelope& other);

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CEnvelope(*this); }
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // --- the per-tag interface (UI thread): every direction with the tag, plain values ---------
    void setValueForTag(int32_t tag, float value) override;
    float getValueForTag(int32_t tag) const override;

    // --- set-up (UI thread, from the layout) ---------------------------------------------------
    virtual void setStageCount(int32_t count);
    // Grows the list to hold the stage; false (nothing made) beyond kMaxStages or below 0.
    virtual bool ensureStage(int32_t index);
    // Pixels kept free left and right (x), top and bottom (y).
    virtual void setInset(const VSTGUI::CPoint& inset) { inset_ = inset; }
    virtual void setStageHandle(int32_t stage, VSTGUI::CBitmap* handle);
    virtual void setStageExtend(int32_t stage, int32_t flags);
    virtual void setDirectionBehaviour(int32_t stage, int32_t direction, int32_t behaviour);
    virtual void setDirectionEditable(int32_t stage, int32_t direction, bool editable);
    virtual void setDirectionGuide(int32_t stage, int32_t direction, bool guide);
    virtual void setDirectionOffset(int32_t stage, int32_t direction, double offset);
    virtual void setDirectionBounds(int32_t stage, int32_t direction, double bounds);
    virtual void setDirectionTag(int32_t stage, int32_t direction, int32_t tag);
    virtual void setDirectionDefault(int32_t stage, int32_t direction, float value);
    virtual void setDirectionValue(int32_t stage, int32_t direction, float value);

    // --- geometry and drawing --------------------------------------------------------------------
    struct Hit {
        int32_t horizontal = -1, vertical = -1, slope = -1;  // stage indices, -1 for none
    };
    // The stages under a point (the view's parent coordinates), from the last layout.
    virtual Hit stageAt(const VSTGUI::CPoint& where) const;
    virtual void createFillBitmap();
    // The layout-unit extents of all stages: x min, y min, x max, y max.
    virtual void computeExtents();
    // Every stage's start and end point for a rect of this size.
    virtual void layoutStages(const VSTGUI::CRect& rect);
    virtual void drawEnvelope(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);
    virtual void drawGuides(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);
    virtual void drawHandles(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);
    virtual void drawAll(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);

    const std::vector<CEnvelopeStage>& getStages() const { return parts_; }
    const VSTGUI::CRect& getExtents() const { return extents_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }

private:
    CEnvelopeDirection* direction(int32_t stage, int32_t direction);
    // A dragged direction's new value, when it is being dragged.
    void moveTarget(int32_t which, float value, float lower, float upper);

    CEnvelopeDirection* targets_[3] = {nullptr, nullptr, nullptr};
    float startValues_[3] = {0, 0, 0};
    VSTGUI::CPoint lastPoint_, dragAnchor_;
    VSTGUI::CButtonState lastButtons_ = 0;
    VSTGUI::CRect extents_;
    VSTGUI::CPoint inset_;
    float scaleX_ = 0, scaleY_ = 0;
};
