/*
 * Ties the visibility of the parent container to one parameter: setValue compares the value with
 * max_, shows or hides the parent and has its area redrawn.
 */
#include "editor/controls/CVisibler.h"

#include <cstring>

#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

CVisibler::CVisibler(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CControl(size, listener, tag, background) {}

bool CVisibler::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CVisibler") == 0) || CControl::isTypeOf(name);
}

void CVisibler::draw(CDrawContext*) { setDirty(false); }

void CVisibler::setValue(float value) {
    value_ = value;
    CView* parent = getParentView();
    CFrame* frame = getFrame();
    if (!parent || static_cast<CView*>(frame) == parent) return;
    // The comparison is exact. With a maximum of 3, the value 3 shows the parent and 2 hides it;
    // with normal_ off it is the reverse.
    const bool shown = value == max_ ? normal_ : !normal_;
    parent->setVisible(shown);
    if (!frame) return;
    CRect where(parent->getViewSize());
    parent->localToFrame(where);
    frame->invalidRect(where);
}

void CVisibler::setValueAndNotify(float value) {
    setValue(value);
    if (listener_) listener_->valueChanged(this);
}
