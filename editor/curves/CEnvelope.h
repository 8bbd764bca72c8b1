// The envelope editor: an envelope drawn as a chain of stages, each a curved segment from the
// previous stage's end to its own, whose handle the user drags to change up to three
// parameters at once: a time (across), a level (up and down) and, with Alt, the bend. The
// geometry of every stage comes from the layout, so one view serves envelopes of any shape.
#pragma once

#include <vector>

#include "editor/controls/CMultiParameterControl.h"
#include "platform/vstgui/cdrawcontext.h"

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

class CEnvelope : public CMultiControl {
public:
    // More stages than this are not made (a layout asking for more gets this many).
    static constexpr int32_t kMaxStages = 64;

    // UI thread. No stages until the layout gives them.
    CEnvelope(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
              VSTGUI::CBitmap* background = nullptr);
    CEnvelope(const CEnvelope& other);
    ~CEnvelope() override;

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CEnvelope(*this); }
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // --- the per-tag interface (UI thread): every direction with the tag, plain values ---------
    bool hasTag(int32_t tag) const override;
    // Replaces the list: every bound direction's tag, stage by stage.
    void getTags(std::vector<int32_t>& tags) const override;
    void setValueForTag(int32_t tag, float value) override;
    float getValueForTag(int32_t tag) const override;
    void setDefaultForTag(int32_t tag, float value) override;
    float getDefaultForTag(int32_t tag) const override;
    void setMinForTag(int32_t tag, float value) override;
    float getMinForTag(int32_t tag) const override;
    void setMaxForTag(int32_t tag, float value) override;
    float getMaxForTag(int32_t tag) const override;

    // --- set-up (UI thread, from the layout) ---------------------------------------------------
    // A bitmap shown under the curve instead of the gradient (a reference is taken).
    virtual void setOnBackground(VSTGUI::CBitmap* bitmap);
    virtual void setStageCount(int32_t count);
    // Grows the list to hold the stage; false (nothing made) beyond kMaxStages or below 0.
    virtual bool ensureStage(int32_t index);
    virtual void setLineColor(const VSTGUI::CColor& color) { lineColor_ = color; }
    virtual void setLineWidth(double width) { lineWidth_ = width; }
    virtual void setGuideColor(const VSTGUI::CColor& color) { guideColor_ = color; }
    virtual void setGuideWidth(double width) { guideWidth_ = width; }
    virtual void setBrightFillColor(const VSTGUI::CColor& color);
    virtual void setDarkFillColor(const VSTGUI::CColor& color);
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
    virtual void setCurveDirty(bool state);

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

    const std::vector<CEnvelopeStage>& getStages() const { return stages_; }
    const VSTGUI::CRect& getExtents() const { return extents_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    bool isCurveDirty() const { return curveDirty_; }
    VSTGUI::CBitmap* getFillBitmap() const { return fillBitmap_; }

private:
    static bool isBound(int32_t tag);
    CEnvelopeDirection* direction(int32_t stage, int32_t direction);
    void releaseFillBitmap(bool evenExternal);
    // A dragged direction's new value; reported when it changed.
    void moveTarget(int32_t which, float value, float lower, float upper);

    std::vector<CEnvelopeStage> stages_;
    CEnvelopeDirection* targets_[3] = {nullptr, nullptr, nullptr};
    float startValues_[3] = {0, 0, 0};
    VSTGUI::CPoint lastPoint_, dragAnchor_;
    VSTGUI::CButtonState lastButtons_ = 0;
    VSTGUI::CRect extents_;
    VSTGUI::CPoint inset_;
    float scaleX_ = 0, scaleY_ = 0;
    VSTGUI::CBitmap* fillBitmap_ = nullptr;
    bool fillBitmapExternal_ = false;
    VSTGUI::CColor brightFillColor_ = VSTGUI::kWhiteCColor;
    VSTGUI::CColor darkFillColor_ = VSTGUI::kBlackCColor;
    VSTGUI::CColor lineColor_ = VSTGUI::kWhiteCColor;
    double lineWidth_ = 1.0;
    VSTGUI::CColor guideColor_ = VSTGUI::kRedCColor;
    double guideWidth_ = 1.0;
    bool curveDirty_ = true;
};
