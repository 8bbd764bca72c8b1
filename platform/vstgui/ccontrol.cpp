/*
 * Keeps a control's value and passes user changes on, the value to the listener and the gesture's
 * start and end to the listener and the frame. setValue informs nobody; code acting for the user
 * calls valueChanged between beginEdit and endEdit, as checkDefaultValue does.
 */
#include "platform/vstgui/ccontrol.h"

#include <cmath>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"

namespace VSTGUI {

void IMultiBitmapControl::autoComputeHeightOfOneImage() {
    // The interface is no view itself, so the cast looks for one in the same object. A background
    // 60 high with 3 images gives 20.
    auto* view = dynamic_cast<CView*>(this);
    if (!view || !view->getBackground() || subPixmaps_ <= 0) return;
    heightOfOneImage_ = view->getBackground()->getHeight() / subPixmaps_;
}

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag) {
    setBackground(background);
    wantsFocus_ = true;
}

// editing_ is left out, so a copy made during a gesture starts with none open.
CControl::CControl(const CControl& other)
    : CView(other),
      listener_(other.listener_),
      tag_(other.tag_),
      value_(other.value_),
      oldValue_(other.oldValue_),
      min_(other.min_),
      max_(other.max_),
      default_(other.default_),
      wheelInc_(other.wheelInc_) {}

CControl::~CControl() = default;

void CControl::setValue(float value) { value_ = value; }

float CControl::getValueNormalized() const {
    const float range = getRange();
    return range == 0.0f ? 0.0f : (value_ - min_) / range;
}

void CControl::setValueNormalized(float normalized) {
    // Without this test fmax would turn NaN into 0 and move the control to its minimum.
    if (std::isnan(normalized)) return;
    setValue(min_ + getRange() * std::fmin(1.0f, std::fmax(0.0f, normalized)));
}

void CControl::bounceValue() {
    // NaN fails both comparisons below, so it needs its own case.
    if (std::isnan(value_)) value_ = min_;
    if (value_ > max_) value_ = max_;
    if (value_ < min_) value_ = min_;
}

bool CControl::checkDefaultValue(CButtonState buttons) {
    // The modifiers must match exactly; Control with Shift does not reset.
    if ((buttons & kLButton) && (buttons & kModifierBits) == kDefaultValueModifier) {
        beginEdit();
        setValue(default_);
        valueChanged();
        endEdit();
        setDirty(true);
        invalid();
        return true;
    }
    return false;
}

bool CControl::isDirty() const { return value_ != oldValue_ || CView::isDirty(); }

void CControl::setDirty(bool state) {
    CView::setDirty(state);
    if (state) {
        // Forces a difference so isDirty answers true: the old value becomes -1, or 0 when the
        // value is itself -1.
        if (value_ == oldValue_) oldValue_ = value_ == -1.0f ? 0.0f : -1.0f;
    } else {
        oldValue_ = value_;
    }
}

void CControl::setTag(int32_t tag) {
    // The listener is called around the change, seeing the old tag first and then the new one.
    if (listener_) listener_->controlTagWillChange(this);
    tag_ = tag;
    if (listener_) listener_->controlTagDidChange(this);
}

void CControl::valueChanged() {
    if (listener_) listener_->valueChanged(this);
}

// Every call goes through, so controls that edit several tags report each gesture.
void CControl::beginEdit() {
    ++editing_;
    if (listener_) listener_->controlBeginEdit(this);
    if (CFrame* frame = getFrame()) frame->beginEdit(tag_);
}

void CControl::endEdit() {
    // An unmatched end cannot push the count below zero, but it is still reported.
    if (editing_ > 0) --editing_;
    if (CFrame* frame = getFrame()) frame->endEdit(tag_);
    if (listener_) listener_->controlEndEdit(this);
}

bool CControl::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CControl") == 0) || CView::isTypeOf(name);
}

}  // namespace VSTGUI
