/*
 * Gives a view of several parameters its neutral behaviour: the list of tags is searched here,
 * while the per-tag values, defaults and ranges are stubs that store nothing and answer 0. Values
 * and gestures aimed at the view as a whole go to the current tag, so that tag has to stay the
 * same from beginEdit to endEdit.
 */
#include "editor/controls/CMultiParameterControl.h"

#include <cstring>

#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

CMultiControl::CMultiControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CControl(size, listener, tag, background), currentTag_(tag) {
    value_ = 0;
}

bool CMultiControl::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CMultiControl") == 0) || CControl::isTypeOf(name);
}

void CMultiControl::draw(CDrawContext*) { setDirty(false); }

void CMultiControl::setValue(float value) { setValueForTag(currentTag_, value); }

// The listener hears first because CEditor notes the edited control there and needs its part to
// turn the tag, which the frame passes on next, into a global index.
void CMultiControl::beginEdit() {
    ++editing_;
    if (listener_) listener_->controlBeginEdit(this);
    if (CFrame* frame = getFrame()) {
        frame->setFocusView(this);
        frame->beginEdit(currentTag_);
    }
}

// The reverse order of beginEdit: the frame goes first, while CEditor still knows the edited
// control.
void CMultiControl::endEdit() {
    if (editing_ > 0) --editing_;
    if (CFrame* frame = getFrame()) frame->endEdit(currentTag_);
    if (listener_) listener_->controlEndEdit(this);
}

bool CMultiControl::hasTag(int32_t tag) const {
    for (const SubParameterEntry& entry : entries_)
        if (entry.tag == tag) return true;
    return false;
}

void CMultiControl::getTags(std::vector<int32_t>& tags) const {
    for (const SubParameterEntry& entry : entries_) tags.push_back(entry.tag);
}

bool CMultiControl::isTagEditable(int32_t) const { return false; }
void CMultiControl::setValueForTag(int32_t, float) {}
float CMultiControl::getValueForTag(int32_t) const { return 0; }
void CMultiControl::setDefaultForTag(int32_t, float) {}
float CMultiControl::getDefaultForTag(int32_t) const { return 0; }
void CMultiControl::setMinForTag(int32_t, float) {}
float CMultiControl::getMinForTag(int32_t) const { return 0; }
void CMultiControl::setMaxForTag(int32_t, float) {}
float CMultiControl::getMaxForTag(int32_t) const { return 0; }
