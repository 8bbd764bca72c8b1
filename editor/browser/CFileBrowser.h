// The editor's preset browser view: the kit's data browser over a CFileBrowserController, which
// owns the rows and answers every question the data browser asks. The view adds a layout that
// waits for the next draw (a scan finishes folder after folder), clipping, the binding of the
// file-type filter menus beside it, and the search field's "Execute Search". It starts the
// library's first scan when it is first drawn.
#pragma once

#include "framework/core/Broadcaster.h"
#include "platform/vstgui/cdatabrowser.h"

class CFileBrowserController;

class CFileBrowser : public VSTGUI::CDataBrowser, public Listener {
public:
    // UI thread (the view factory). The browser keeps a reference on the controller for its life.
    CFileBrowser(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, CFileBrowserController* controller,
                 int32_t style = 0, VSTGUI::CCoord scrollbarWidth = 16, VSTGUI::CBitmap* background = nullptr);
    ~CFileBrowser() override;

    // UI thread: the data source as a controller (always one here).
    CFileBrowserController* getController() const { return controller_; }
    // UI thread: the rows changed; the kit's layout is redone before the next draw or click.
    void requestLayout();
    bool isLayoutPending() const { return layoutPending_; }

    // --- CView (UI thread) -------------------------------------------------------------------------
    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override;
    // Clipped to the view; the first draw starts the library's first scan.
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    // Runs a pending layout first.
    bool isDirty() const override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // Drags and drops, like clicks, meet the rows as they are now.
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    // Lets every CFileBrowserFilterMenu beside it bind to it.
    bool attached(VSTGUI::CView* parent) override;

    // UI thread (the search field's broadcast): "Execute Search" with its text.
    void notify(Broadcaster* sender, const char* message, int32_t first, int32_t second, float amount,
                void* data) override;
    using VSTGUI::CDataBrowser::notify;

private:
    void layoutIfPending() const;

    CFileBrowserController* controller_;
    int32_t style_;
    VSTGUI::CCoord scrollbarWidth_;
    mutable bool layoutPending_ = false;
    bool shown_ = false;
};
