/*
 * Turns mouse, key and wheel input into button values at the ends or the middle of the range, and
 * draws the strip image that matches. In the three buttons that track the mouse, onMouseDown opens
 * the edit gesture and hands over to onMouseMoved, so the press and later dragging follow one
 * rule, and onMouseUp closes the gesture. CMovieButton tells its listener on release, while
 * CKickButton and CRockerSwitch tell it at each change during the press. COnOffButton finishes its
 * whole gesture inside the press.
 */
#include "platform/vstgui/cbuttons.h"

#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"

namespace VSTGUI {

namespace {

// Without a strip the buttons still show their state.
void drawPlainState(CDrawContext* context, const CRect& size, float level) {
    // level must lie in 0..1 so the sums fit a byte: 0 gives (60, 60, 70), 0.5 gives (130, 130,
    // 140) and 1 gives (200, 200, 210).
    context->setFillColor(CColor(uint8_t(60 + 140 * level), uint8_t(60 + 140 * level), uint8_t(70 + 140 * level)));
    context->drawRect(size, kDrawFilled);
    context->setFrameColor(kBlackCColor);
    context->drawRect(size, kDrawStroked);
}

}  // namespace

// --- CMovieButton -----------------------------------------------------------------------------------

CMovieButton::CMovieButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                           const CPoint& offset)
    : CMovieButton(size, listener, tag, size.getHeight(), background, offset) {}

// heightOfOneImage is the distance between images in the strip and may differ from the view's
// height. The off image comes first, the on image below it.
CMovieButton::CMovieButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                           CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset_(offset) {
    heightOfOneImage_ = heightOfOneImage;
    subPixmaps_ = 2;
}

void CMovieButton::draw(CDrawContext* context) {
    // Only the exact maximum counts as on; a value of 0.7 in a range of 0..1 draws as off.
    const bool on = value_ == max_;
    if (background_)
        background_->draw(context, size_, CPoint(offset_.x, offset_.y + (on ? heightOfOneImage_ : 0)));
    else
        drawPlainState(context, size_, on ? 1.0f : 0.0f);
    // Records the drawn value as the old one, which isDirty compares against in onMouseMoved.
    setDirty(false);
}

CMouseEventResult CMovieButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // Must be stored before onMouseMoved runs, since both the toggle and the release test start
    // from it.
    entryState_ = value_;
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CMovieButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Works from the value at the press, not the current one, so repeated moves inside do not flip
    // it back and forth. Starting at 0, inside gives 1, dragging out gives 0 and returning gives 1
    // again.
    value_ = size_.pointInside(where) ? (entryState_ == max_ ? min_ : max_) : entryState_;
    if (isDirty()) invalid();
    return kMouseEventHandled;
}

CMouseEventResult CMovieButton::onMouseUp(CPoint&, const CButtonState&) {
    // The listener hears at most one change per press, and before endEdit so that it falls within
    // the gesture. Releasing outside restores the old value and reports none.
    if (value_ != entryState_) valueChanged();
    invalid();
    endEdit();
    return kMouseEventHandled;
}

int32_t CMovieButton::onKeyDown(VstKeyCode& keyCode) {
    // -1 tells the caller that the key was not used; 1 below means it was.
    if (keyCode.virt != VKEY_RETURN && keyCode.virt != VKEY_ENTER && keyCode.virt != VKEY_SPACE) return -1;
    beginEdit();
    value_ = value_ == max_ ? min_ : max_;
    invalid();
    valueChanged();
    endEdit();
    return 1;
}

bool CMovieButton::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CMovieButton") == 0) || CControl::isTypeOf(name);
}

// --- COnOffButton -------------------------------------------------------------------------------------

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                           int32_t style)
    : CControl(size, listener, tag, background), style_(style) {}

void COnOffButton::draw(CDrawContext* context) {
    // The on image starts one view height down the strip; this button has no separate image height
    // or offset.
    const bool on = value_ == max_;
    if (background_)
        background_->draw(context, size_, CPoint(0, on ? size_.getHeight() : 0));
    else
        drawPlainState(context, size_, on ? 1.0f : 0.0f);
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // A value that is neither end goes to the maximum first.
    value_ = value_ == max_ ? min_ : max_;
    invalid();
    valueChanged();
    endEdit();
    // The gesture is already closed, so no move or release needs to follow.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COnOffButton::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "COnOffButton") == 0) || CControl::isTypeOf(name);
}

// --- CKickButton ----------------------------------------------------------------------------------------

CKickButton::CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         const CPoint& offset)
    : CKickButton(size, listener, tag, size.getHeight(), background, offset) {}

// Same strip order as CMovieButton: the released image first, the pressed one heightOfOneImage
// below it.
CKickButton::CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                         CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset_(offset) {
    heightOfOneImage_ = heightOfOneImage;
    subPixmaps_ = 2;
}

void CKickButton::draw(CDrawContext* context) {
    const bool pressed = value_ == max_;
    if (background_)
        background_->draw(context, size_, CPoint(offset_.x, offset_.y + (pressed ? heightOfOneImage_ : 0)));
    else
        drawPlainState(context, size_, pressed ? 1.0f : 0.0f);
    setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    fEntryState_ = value_;
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Depends only on where the pointer is, so dragging out releases the button and dragging back
    // in presses it again.
    const float wanted = size_.pointInside(where) ? max_ : min_;
    // Moves that stay on the same side of the edge report nothing, so the listener hears
    // transitions only.
    if (wanted != value_) {
        value_ = wanted;
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint&, const CButtonState&) {
    // A click released inside reports max and then min. If the pointer had already left, the value
    // is min and only the gesture is closed.
    if (value_ != min_) {
        value_ = min_;
        valueChanged();
        invalid();
    }
    endEdit();
    return kMouseEventHandled;
}

bool CKickButton::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CKickButton") == 0) || CControl::isTypeOf(name);
}

// --- CRockerSwitch --------------------------------------------------------------------------------------

CRockerSwitch::CRockerSwitch(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                             const CPoint& offset, int32_t style)
    : CRockerSwitch(size, listener, tag, size.getHeight(), background, offset, style) {}

// Replaces the control's default range of 0..1 with -1..1, which puts the rest position at 0.
CRockerSwitch::CRockerSwitch(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                             CBitmap* background, const CPoint& offset, int32_t style)
    : CControl(size, listener, tag, background), offset_(offset), style_(style) {
    heightOfOneImage_ = heightOfOneImage;
    subPixmaps_ = 3;
    min_ = -1;
    max_ = 1;
    value_ = 0;
    default_ = 0;
}

void CRockerSwitch::draw(CDrawContext* context) {
    // Strip index: 0 for min, 2 for max, 1 for anything between. With images 20 high and no
    // offset, max is drawn from row 40.
    const int32_t image = value_ == max_ ? 2 : value_ == min_ ? 0 : 1;
    if (background_)
        background_->draw(context, size_, CPoint(offset_.x, offset_.y + image * heightOfOneImage_));
    else
        drawPlainState(context, size_, image * 0.5f);
    setDirty(false);
}

CMouseEventResult CRockerSwitch::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CRockerSwitch::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Stays at the middle when the pointer is outside, so dragging off the switch lets it go.
    float wanted = middle();
    if (size_.pointInside(where)) {
        // For a view with left 10 and width 40 the border is x = 30: 29 gives min, 30 gives max.
        // The vertical style splits by y, with min at the top.
        const bool firstHalf = (style_ & kVertical) ? where.y < size_.top + size_.getHeight() / 2
                                                    : where.x < size_.left + size_.getWidth() / 2;
        wanted = firstHalf ? min_ : max_;
    }
    if (wanted != value_) {
        value_ = wanted;
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CRockerSwitch::onMouseUp(CPoint&, const CButtonState&) {
    // middle() repeats the same calculation, so the exact comparison holds for a value it set
    // earlier.
    if (value_ != middle()) {
        value_ = middle();
        valueChanged();
        invalid();
    }
    // Runs even when the value was already at the middle, to match the beginEdit of the press.
    endEdit();
    return kMouseEventHandled;
}

bool CRockerSwitch::onWheel(const CPoint&, const float& distance, const CButtonState&) {
    if (!getMouseEnabled() || distance == 0) return false;
    beginEdit();
    // One wheel event acts as a full press and release: the listener hears the end value, then the
    // middle. Only the sign of distance counts, so 0.5 and 3 do the same.
    value_ = distance > 0 ? max_ : min_;
    valueChanged();
    value_ = middle();
    valueChanged();
    invalid();
    endEdit();
    return true;
}

bool CRockerSwitch::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CRockerSwitch") == 0) || CControl::isTypeOf(name);
}

}  // namespace VSTGUI
