/*
 * Hands each window event to the kit's frame and adds the editor's own steps around it. Mouse,
 * wheel and key handlers lead to touchControlAt, which reports a control to the owning CEditor:
 * before the frame's handling for a press, after it for the others. A drop reaches the editor only
 * when the frame did not take it. The drag handlers read the last cursor set to learn whether the
 * drag was refused.
 */
#include "editor/core/CEditorFrame.h"

#include <cstring>

#include "editor/core/CEditor.h"
#include "platform/vstgui/cdropsource.h"
#include "plugin/PlugIn.h"

using namespace VSTGUI;

CEditorFrame::CEditorFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor)
    : CFrame(size, systemWindow, editor), owner_(dynamic_cast<CEditor*>(editor)) {}

CEditor* CEditorFrame::editor() const { return owner_; }

bool CEditorFrame::isTypeOf(const char* name) const {
    return (name && (std::strcmp(name, "CEditorFrame") == 0 || std::strcmp(name, "CFrame") == 0)) ||
           CViewContainer::isTypeOf(name);
}

void CEditorFrame::touchControlAt(const CPoint& where, const CButtonState& buttons) {
    CEditor* owner = editor();
    if (!owner) return;
    // A drag may leave the control it began on, so while the left or right button is down the
    // focus view counts, not the view under the pointer.
    CView* view = (buttons & (kLButton | kRButton)) ? getFocusView() : getViewAt(where, true);
    if (auto* control = dynamic_cast<CControl*>(view)) owner->controlTouched(control);
}

// A press commits an open value entry before any view sees it.
CMouseEventResult CEditorFrame::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (CEditor* owner = editor()) owner->closeValueEntry();
    touchControlAt(where, buttons);
    // The frame's handler gets where by reference and may change it, so the focus test below uses
    // a copy of the press point.
    const CPoint pressed = where;
    const CMouseEventResult result = CFrame::onMouseDown(where, buttons);
    // A pressed knob, slider or button takes the keys (the arrows step it) until another press;
    // text fields and menus look after their own focus.
    if ((buttons & kLButton) && !getFocusView() && !getModalView()) {
        // The press may already have changed the views, so the control is looked up afterwards and
        // must still be attached to take the focus.
        auto* control = dynamic_cast<CControl*>(getViewAt(pressed, true));
        if (control && control->wantsFocus() && !control->isTypeOf("CParamDisplay") && control->isAttached())
            setFocusView(control);
    }
    return result;
}

CMouseEventResult CEditorFrame::onMouseUp(CPoint& where, const CButtonState& buttons) {
    const CMouseEventResult result = CFrame::onMouseUp(where, buttons);
    touchControlAt(where, buttons);
    return result;
}

CMouseEventResult CEditorFrame::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    const CMouseEventResult result = CFrame::onMouseMoved(where, buttons);
    touchControlAt(where, buttons);
    return result;
}

bool CEditorFrame::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

bool CEditorFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                           const CButtonState& buttons) {
    const bool result = CFrame::onWheel(where, axis, distance, buttons);
    touchControlAt(where, buttons);
    return result;
}

int32_t CEditorFrame::onKeyDown(VstKeyCode& keyCode) {
    const int32_t result = CFrame::onKeyDown(keyCode);
    // A key event carries no position, so the pointer's present place and buttons stand in.
    CPoint where;
    getCurrentMouseLocation(where);
    touchControlAt(where, getCurrentMouseButtons());
    return result;
}

int32_t CEditorFrame::onKeyUp(VstKeyCode& keyCode) {
    const int32_t result = CFrame::onKeyUp(keyCode);
    CPoint where;
    getCurrentMouseLocation(where);
    touchControlAt(where, getCurrentMouseButtons());
    return result;
}

CView* CEditorFrame::getViewAt(const CPoint& where, bool deep) const {
    const CPoint local = where;  // the frame's origin is the window's
    // Later children lie on top, so the search runs backwards.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!child->isVisible() || child->getAlphaValue() <= 0.0f || !child->hitTest(local, -1)) continue;
        // The topmost container hit settles a deep search: its answer is returned as it is, and
        // siblings beneath are not tried.
        if (deep && child->isTypeOf("CViewContainer")) return static_cast<CViewContainer*>(child)->getViewAt(local, deep);
        return child;
    }
    return nullptr;
}

bool CEditorFrame::onDrop(CDragContainer* drag, const CPoint& where) {
    if (CFrame::onDrop(drag, where)) return true;
    CEditor* owner = editor();
    return owner && owner->dropOnFrame(drag);
}

void CEditorFrame::onDragEnter(CDragContainer* drag, const CPoint& where) {
    CFrame::onDragEnter(drag, where);
    // Only a refusal is replaced; any other cursor set during the drag stays.
    if (lastCursor_ == kCursorNotAllowed) allowFileDrop(drag);
}

void CEditorFrame::onDragLeave(CDragContainer* drag, const CPoint& where) { CFrame::onDragLeave(drag, where); }

void CEditorFrame::onDragMove(CDragContainer* drag, const CPoint& where) {
    CFrame::onDragMove(drag, where);
    if (lastCursor_ == kCursorNotAllowed) allowFileDrop(drag);
}

bool CEditorFrame::allowFileDrop(CDragContainer* drag) {
    if (!drag) return false;
    for (int32_t i = 0; i < drag->getCount(); ++i) {
        if (drag->getType(i) == CDragContainer::kFile) {
            setCursor(kCursorDefault);
            return true;
        }
    }
    return false;
}

void CEditorFrame::setCursor(CCursorType type) {
    if (type == lastCursor_) return;
    lastCursor_ = type;
    CFrame::setCursor(type);
}

// Program numbers advance only for items that pass the checks: with firstProgram 5 and a file, a
// text and another file, the files go to programs 5 and 6. A file that fails to load still uses up
// its number. The result is true when at least one file loaded.
bool CEditorFrame::loadFilesIntoPrograms(CDragContainer* drag, const CPoint&, int32_t firstProgram) {
    CEditor* owner = editor();
    PlugIn* plugIn = owner ? owner->getPlugIn() : nullptr;
    if (!plugIn || !drag) return false;
    const int32_t previous = plugIn->getProgram();
    int32_t program = firstProgram < 0 ? previous : firstProgram;
    bool loaded = false;
    for (int32_t i = 0; i < drag->getCount() && program < plugIn->getNumPrograms(); ++i) {
        int32_t size = 0, type = 0;
        const auto* path = static_cast<const char*>(drag->getItem(i, size, type));
        // The path must end in a NUL within its size, since loadFile gets no length.
        if (type != CDragContainer::kFile || !path || size <= 0 || path[size - 1] != 0) continue;
        plugIn->setProgram(program++);
        // loadFile stands first so that an earlier success does not short-circuit it.
        loaded = plugIn->loadFile(path, true) || loaded;
    }
    plugIn->setProgram(previous);
    return loaded;
}
