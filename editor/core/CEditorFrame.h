// The root of the editor's view tree: the kit's frame with the editor's rules on top. Every
// press first commits and removes an open value entry; after each mouse, wheel and key event
// the editor hears which control the user is touching; views are found by their own hit test
// (so masked knobs take clicks only inside their masks); programs and files dropped on a free
// spot go to the program list; a drag of files shows the default cursor, not the refusal.
#pragma once

#include "platform/vstgui/cframe.h"

class CEditor;

class CEditorFrame : public VSTGUI::CFrame {
public:
    // UI thread. The frame of that size in the host's window (null: an image only).
    CEditorFrame(const VSTGUI::CRect& size, void* systemWindow, VSTGUI::VSTGUIEditorInterface* editor);

    bool isTypeOf(const char* name) const override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const VSTGUI::CButtonState& buttons) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    int32_t onKeyUp(VstKeyCode& keyCode) override;
    // The topmost visible child whose own hit test takes the point; deep goes into containers.
    VSTGUI::CView* getViewAt(const VSTGUI::CPoint& where, bool deep = false) const override;
    // Only a cursor other than the current one reaches the window.
    void setCursor(VSTGUI::CCursorType type) override;

    virtual int32_t getCursor() const { return lastCursor_; }
    // Loads dropped files one by one into consecutive programs (nothing calls it).
    virtual bool loadFilesIntoPrograms(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where, int32_t firstProgram);
    // A drag that holds a file shows the default cursor; true when it does.
    virtual bool allowFileDrop(VSTGUI::CDragContainer* drag);
    // Tells the editor which control the user touches: the focus view while a button is held,
    // else the control under the point.
    virtual void touchControlAt(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);

private:
    CEditor* editor() const;

    // The editor it was made for, found once: a frame's editor never changes, and the cast
    // compared type names at every mouse event.
    CEditor* const owner_;
    int32_t lastCursor_ = VSTGUI::kCursorDefault;
};
