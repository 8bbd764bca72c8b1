// The layout's containers. CContainer finds the view under the mouse by each child's own hit
// test (transparent corners of masked knobs let clicks through) and tells its children when it
// shows or hides. CForwardDragContainer hands drags and drops to its children one by one.
// CSplashContainer is a pop-up panel: while shown it catches every click in the window, and a
// click none of its children takes closes it through its CVisibler.
#pragma once

#include "platform/vstgui/cviewcontainer.h"

class CContainer : public VSTGUI::CViewContainer {
public:
    // UI thread. The kit container's arguments.
    CContainer(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, VSTGUI::CBitmap* background = nullptr);

    bool isTypeOf(const char* name) const override;
    // Messages from the parent ("parentVisible", "parentInvisible") go on to every child.
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;
    void setVisible(bool state) override;
    // The topmost visible child whose own hit test takes the point (parent coordinates).
    VSTGUI::CView* getViewAt(const VSTGUI::CPoint& where, bool deep = false) const override;
    VSTGUI::CView* newCopy() const override { return new CContainer(*this); }
};

class CForwardDragContainer : public CContainer {
public:
    using CContainer::CContainer;

    bool isTypeOf(const char* name) const override;
    // The children first to last; the first that takes the drop ends the search.
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    // The frame shows the refusal; the children are not told.
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    VSTGUI::CView* newCopy() const override { return new CForwardDragContainer(*this); }

private:
    // Enter or move for each child; true when the editor's frame says a child took the drag.
    void forward(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where, bool entering);
};

class CSplashContainer : public CContainer {
public:
    // UI thread. The panel takes clicks anywhere in the frame (its mouseable area is the frame's).
    CSplashContainer(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, VSTGUI::CBitmap* background = nullptr);

    bool isTypeOf(const char* name) const override;
    void draw(VSTGUI::CDrawContext* context) override;
    // Always the whole panel: a pop-up is drawn above whatever the frame repaints.
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    // A press no child takes toggles the first CVisibler child, which closes the panel.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CView* newCopy() const override { return new CSplashContainer(*this); }
};
