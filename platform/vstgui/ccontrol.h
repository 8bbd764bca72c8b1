// Controls: views with a tag, a value within a range and a listener that hears of the user's
// changes and of the start and end of each edit gesture. The gesture also reaches the frame's
// editor (beginEdit/endEdit with the tag).
#pragma once

#include "platform/vstgui/cview.h"

namespace VSTGUI {

class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    // UI thread: the user changed the control's value.
    virtual void valueChanged(CControl* control) = 0;
    // UI thread: every mouse press on a control is offered here first; non-zero takes it
    // over and the control does not see the press.
    virtual int32_t controlModifierClicked(CControl* /*control*/, CButtonState /*buttons*/) { return 0; }
    virtual void controlBeginEdit(CControl* /*control*/) {}
    virtual void controlEndEdit(CControl* /*control*/) {}
    virtual void controlTagWillChange(CControl* /*control*/) {}
    virtual void controlTagDidChange(CControl* /*control*/) {}
};

// Film strips: one image per value step, stacked vertically.
class IMultiBitmapControl {
public:
    virtual ~IMultiBitmapControl() = default;
    virtual void setHeightOfOneImage(const CCoord& height) { heightOfOneImage_ = height; }
    virtual CCoord getHeightOfOneImage() const { return heightOfOneImage_; }
    virtual void setNumSubPixmaps(int32_t count) { subPixmaps_ = count; }
    virtual int32_t getNumSubPixmaps() const { return subPixmaps_; }
    // Derives the image height from the background and the number of images.
    virtual void autoComputeHeightOfOneImage();

protected:
    CCoord heightOfOneImage_ = 0;
    int32_t subPixmaps_ = 0;
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0, CBitmap* background = nullptr);
    CControl(const CControl& other);
    ~CControl() override;

    // --- value and range -----------------------------------------------------------------------
    // Stores the value as given (bounceValue limits it).
    virtual void setValue(float value);
    virtual float getValue() const { return value_; }
    virtual void setMin(float min) { min_ = min; }
    virtual float getMin() const { return min_; }
    virtual void setMax(float max) { max_ = max; }
    virtual float getMax() const { return max_; }
    float getRange() const { return max_ - min_; }
    // 0..1 over the range (0 for an empty range).
    virtual float getValueNormalized() const;
    virtual void setValueNormalized(float normalized);
    virtual void setDefaultValue(float value) { default_ = value; }
    virtual float getDefaultValue() const { return default_; }
    virtual void setWheelInc(float increment) { wheelInc_ = increment; }
    virtual float getWheelInc() const { return wheelInc_; }
    // Limits the value to the range.
    virtual void bounceValue();
    // A left click with the default-value modifier: the value becomes the default and the
    // listener hears of it; true when that happened.
    virtual bool checkDefaultValue(CButtonState buttons);
    // Whether the value differs from the one last drawn (or the view was marked dirty).
    bool isDirty() const override;
    void setDirty(bool state = true) override;
    // The value last drawn.
    float getOldValue() const { return oldValue_; }

    // --- tag and listener ------------------------------------------------------------------
    virtual void setTag(int32_t tag);
    virtual int32_t getTag() const { return tag_; }
    virtual void setListener(CControlListener* listener) { listener_ = listener; }
    CControlListener* getListener() const { return listener_; }
    // Tells the listener of a user change.
    virtual void valueChanged();

    // --- edit gestures: the listener first, then the frame's editor (reversed at the end) -------
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editing_ > 0; }

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override = 0;

protected:
    CControlListener* listener_ = nullptr;
    int32_t tag_ = 0;
    float value_ = 0;
    float oldValue_ = 1;
    float min_ = 0;
    float max_ = 1;
    float default_ = 0.5f;
    float wheelInc_ = 0.1f;
    int32_t editing_ = 0;
};

}  // namespace VSTGUI
