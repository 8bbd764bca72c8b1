// The base of the views that show and edit several parameters at once (shape displays,
// envelopes, step sequencers, tables, the tree browser). The editor files such a view under
// no tag of its own: it asks the view which tags it holds and hands it each one's value. The
// view reports the sub-parameter being edited as its tag (the current tag), so the editor's
// value and gesture paths work on that one parameter at a time.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/vstgui/ccontrol.h"

// One sub-parameter of a multi-parameter view. The base reads only the tag; what the other
// fields hold is the subclass's business (the shape display keeps a normalised value and a
// drag start value, the step sequencer a plain copy of a parameter that only redraws it).
struct SubParameterEntry {
    static constexpr int32_t kUnbound = INT_MAX;

    int32_t tag = kUnbound;
    float value = 0;
    float start = 0;
    float plain = 0;
    int32_t flags = 0;
    float minimum = 0;
    float maximum = 1.0f;
};

class CMultiControl : public VSTGUI::CControl {
public:
    // UI thread. The kit control's arguments; the current tag starts as the given tag.
    CMultiControl(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                  VSTGUI::CBitmap* background = nullptr);
    CMultiControl(const CMultiControl& other) = default;

    bool isTypeOf(const char* name) const override;
    // Draws nothing: the subclasses draw.
    void draw(VSTGUI::CDrawContext* context) override;
    // A value set on the view as a whole lands on the current sub-parameter.
    void setValue(float value) override;
    float getValue() const override { return value_; }
    // The current tag: the sub-parameter being edited (the construction tag until then).
    int32_t getTag() const override { return currentTag_; }
    // UI thread: the gesture of the current tag. Unlike the kit control no dependency
    // message goes out, and the view takes the frame's focus.
    void beginEdit() override;
    void endEdit() override;
    VSTGUI::CView* newCopy() const override { return new CMultiControl(*this); }

    // --- the per-tag interface the editor uses (UI thread) -------------------------------------
    virtual bool hasTag(int32_t tag) const;
    // Appends the tag of every sub-parameter, in order, duplicates included.
    virtual void getTags(std::vector<int32_t>& tags) const;
    virtual bool isTagEditable(int32_t tag) const;
    // Values, defaults and ranges come as the plug-in's plain values.
    virtual void setValueForTag(int32_t tag, float value);
    virtual float getValueForTag(int32_t tag) const;
    virtual void setDefaultForTag(int32_t tag, float value);
    virtual float getDefaultForTag(int32_t tag) const;
    virtual void setMinForTag(int32_t tag, float value);
    virtual float getMinForTag(int32_t tag) const;
    virtual void setMaxForTag(int32_t tag, float value);
    virtual float getMaxForTag(int32_t tag) const;

    const std::vector<SubParameterEntry>& getEntries() const { return entries_; }
    void setCurrentTag(int32_t tag) { currentTag_ = tag; }

protected:
    std::vector<SubParameterEntry> entries_;
    int32_t currentTag_;
};
