// The step sequencer: one column per step, each step a bar whose height shows a value, whose
// offset shows a timing position and whose width shows a length; a parameter can say how many
// steps are in use. Bar tops and edges are dragged; with neither timing nor length in use (or
// with Alt) a drag paints values across the steps.
#pragma once

#include <vector>

#include "editor/curves/CCurveView.h"

struct CStepDirection {
    virtual ~CStepDirection() = default;

    bool editable = true;  // in use: shown, hit and dragged
    bool enabled = true;
    int32_t tag = SubParameterEntry::kUnbound;
    float defaultValue = 1.0f;
    float min = 0;
    float max = 1.0f;
    float value = 0;       // normalised
    float startValue = 0;  // when the current drag began
    VSTGUI::CRect handle;  // grab area, in the view's own coordinates
};

struct CStep {
    static constexpr int32_t kStep = 0, kPosition = 1, kValue = 2, kLength = 3;
    CStep();
    virtual ~CStep() = default;

    CStepDirection directions[4];  // the step and its value in use, its timing and length not
    VSTGUI::CRect slot;  // the step's column
    VSTGUI::CRect bar;
};

class CStepSequencer : public CHandleCurveView<CStep> {
public:
    // More steps than this are not made.
    static constexpr int32_t kMaxSteps = 128;
    // Hit flags: bit d for direction d.
    static constexpr int32_t kPositionFlag = 1 << CStep::kPosition, kValueFlag = 1 << CStep::kValue,
                             kLengthFlag = 1 << CStep::kLength;

    // UI thread. No steps until the layout gives them.
    using CHandleCurveView::CHandleCurveView;
    CStepSequencer(const CStepSequencer& other);
    ~CStepSequencer() override;

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CStepSequencer(*this); }
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // --- the per-tag interface (UI thread); plain values ----------------------------------------
    bool hasTag(int32_t tag) const override;
    // Replaces the list: every bound direction's tag, step by step, the tags that only redraw
    // the view, then the step-count tag.
    void getTags(std::vector<int32_t>& tags) const override;
    bool isTagEditable(int32_t tag) const override { return tag == stepCountTag_; }
    void setValueForTag(int32_t tag, float value) override;
    float getValueForTag(int32_t tag) const override;

    // --- set-up (UI thread, from the layout) ---------------------------------------------------
    // The parameter that holds the index of the last step in use.
    virtual void setStepCountTag(int32_t tag) { stepCountTag_ = tag; }
    virtual void setDirectionTag(int32_t step, int32_t direction, int32_t tag);
    // A parameter that only makes the view redraw.
    virtual void addDirtyTag(int32_t tag);
    virtual void setDirectionEditable(int32_t step, int32_t direction, bool editable);
    // Vertical levels the bars snap to (0: none).
    virtual void setResolution(float levels) { resolution_ = levels; }
    // Values in [min, max) draw no bar; max also stretches the value scale.
    virtual void setSilenceMin(float value) { silenceMin_ = value; }
    virtual void setSilenceMax(float value) { silenceMax_ = value; }
    virtual void setStepCount(int32_t count);
    // Grows the list to hold the step; false (nothing made) beyond kMaxSteps or below 0.
    virtual bool ensureStep(int32_t index);
    // Divide the width by the steps in use instead of all steps.
    virtual void setAutoScale(bool state) { autoScale_ = state; }
    virtual void setDisplayMin(float value) { displayMin_ = value; }
    virtual void setDisplayMax(float value) { displayMax_ = value; }
    virtual void setHighlightColor(const VSTGUI::CColor& color) { highlightColor_ = color; }

    // --- geometry and drawing --------------------------------------------------------------------
    // The step under a point of the view's own coordinates and the directions hit there.
    virtual int32_t stepAt(const VSTGUI::CPoint& local, int32_t& flags) const;
    virtual void prepareOffscreen();
    virtual void createFillBitmap(const VSTGUI::CRect& rect);
    virtual void layoutSteps(const VSTGUI::CRect& rect);
    virtual void drawSteps(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);

    const std::vector<CStep>& getSteps() const { return parts_; }
    int32_t getLastStep() const { return lastStep_; }
    int32_t getStepCountTag() const { return stepCountTag_; }
    int32_t getCurrentStep() const { return currentStep_; }
    int32_t getCurrentFlags() const { return currentFlags_; }
    float getStepWidth() const { return stepWidth_; }
    VSTGUI::COffscreenContext* getOffscreen() const { return offscreen_; }

private:
    CStepDirection* direction(int32_t step, int32_t which);
    VSTGUI::CPoint toLocal(const VSTGUI::CPoint& where) const;
    // Paint mode: the step's value direction alone, dragged from the view's bottom.
    bool paints(const CStep& step, const VSTGUI::CButtonState& buttons) const;
    void beginStep(int32_t index, int32_t flags, const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    void endStep();

    VSTGUI::COffscreenContext* offscreen_ = nullptr;
    VSTGUI::CColor highlightColor_ = VSTGUI::kWhiteCColor;
    VSTGUI::CPoint lastPoint_, dragAnchor_;
    int32_t currentStep_ = -1;
    int32_t currentFlags_ = 0;
    bool dragging_ = false;
    bool painting_ = false;
    float displayMin_ = -1.0f;
    float displayMax_ = 1.0f;
    float stepWidth_ = 0;
    int32_t stepCountTag_ = SubParameterEntry::kUnbound;
    int32_t lastStep_ = 15;
    bool autoScale_ = false;
    float resolution_ = 0;
    float silenceMin_ = 0, silenceMax_ = 0;
};
