// The root of a view tree: the window's contents. With a host window (an X11 window id, an
// HWND on Windows) the frame draws into a child window of it and takes its mouse and key input
// when idle() runs (on Windows also as the host's message loop delivers it);
// without one it draws into an image only, so tests and tools can drive and look at it.
// Either way the frame paints into an image of its own first, and only what was invalidated
// is painted again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vstgui/cviewcontainer.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CDropSource;
class CMessageBoxPresenter;
class IPlatformFrame;

// What the frame needs of the editor that owns it.
class VSTGUIEditorInterface {
public:
    // UI thread: keeps the host alive while the kit runs a loop of its own (drags).
    virtual void doIdleStuff() {}
    // How knobs follow the mouse (kCircularMode, kRelativCircularMode, kLinearMode).
    virtual int32_t getKnobMode() const { return kCircularMode; }
    // UI thread: a control's edit gesture starts or ends.
    virtual void beginEdit(int32_t /*index*/) {}
    virtual void endEdit(int32_t /*index*/) {}
    virtual bool beforeSizeChange(const CRect& /*newSize*/, const CRect& /*oldSize*/) { return true; }
    virtual CFrame* getFrame() const { return frame; }
    virtual ~VSTGUIEditorInterface() = default;

protected:
    CFrame* frame = nullptr;
};

enum DragResult : int32_t { kDragRefused = 0, kDragMoved, kDragCopied, kDragError = -1 };

class CFrame : public CViewContainer {
public:
    // UI thread. systemWindow is the host's window (null: drawn into an image only). The
    // rectangle's size is the window's; the frame's own origin is always 0, 0.
    CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    // Whether a window was asked for and made; why not when it was not.
    bool isWindowed() const;
    const std::string& getWindowError() const { return windowError_; }
    void* getSystemWindow() const { return systemWindow_; }
    VSTGUIEditorInterface* getEditor() const override { return editor_; }
    // The editor's knob mode (circular without an editor).
    int32_t getKnobMode() const { return editor_ ? editor_->getKnobMode() : kCircularMode; }

    // --- idle and drawing (UI thread) ----------------------------------------------------------
    // Takes the window's pending input, fires due timers and paints what was invalidated.
    virtual void idle();
    void invalidRect(const CRect& rect) override;
    void invalid() override;
    // Paints what was invalidated now.
    void updateNow();
    // Paints everything again (pending or not) into the frame's image.
    void redrawAll();
    // The frame's image as last painted: a pixel, or the whole image as PNG bytes.
    bool getPixel(int32_t x, int32_t y, CColor& color) const;
    bool writePng(std::vector<uint8_t>& png) const;
    bool writePng(const std::string& path) const;
    // The box around every rectangle invalidated since the last update, which paints them apart.
    const CRect& getInvalidRect() const { return invalidRect_; }

    // --- events (from the window, or from tests) ------------------------------------------------
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    // To the modal view, else the focus view; -1 when no view used the key.
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    int32_t onKeyUp(VstKeyCode& keyCode) override;

    // --- focus, modal views, mouse state -----------------------------------------------------
    virtual void setFocusView(CView* view);
    CView* getFocusView() const { return focusView_; }
    // While set, every mouse and key event goes to this view (popup menus). The frame holds
    // no reference.
    void setModalView(CView* view);
    CView* getModalView() const { return modalView_; }
    bool getCurrentMouseLocation(CPoint& where) const;
    CButtonState getCurrentMouseButtons() const;
    // The window's mouse state as the platform reports it (tests may set it).
    void setCurrentMouseState(const CPoint& where, CButtonState buttons);
    virtual void setCursor(CCursorType type);
    CCursorType getCurrentCursor() const { return cursor_; }

    // --- the editor's gestures -------------------------------------------------------------------
    void beginEdit(int32_t index);
    void endEdit(int32_t index);

    // --- drag and drop -------------------------------------------------------------------------
    // Runs a drag of the source until the button is released; the result tells whether some
    // view took the drop. Tests replace the platform's drag through setDragHandler.
    virtual DragResult doDrag(CDropSource* source, const CPoint& offset = CPoint(), CBitmap* dragBitmap = nullptr);
    using DragHandler = std::function<DragResult(CFrame& frame, CDropSource* source)>;
    static void setDragHandler(DragHandler handler);
    // Delivers one step of a drag session at a frame point: enter, move, or drop on release.
    void dragTo(CDragContainer* drag, const CPoint& where);
    bool dropAt(CDragContainer* drag, const CPoint& where);
    void endDrag(CDragContainer* drag);

    // --- keyboard focus of the window (text entry) -----------------------------------------------
    void wantKeyboardFocus(bool state);

    // Called by views leaving the tree.
    void onViewRemoved(CView* view);

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return nullptr; }

protected:
    void paint(const CRect& rect);

    VSTGUIEditorInterface* editor_ = nullptr;
    void* systemWindow_ = nullptr;
    std::unique_ptr<IPlatformFrame> platform_;
    // Messages for the window show in the frame (see cmessagebox.h).
    std::unique_ptr<CMessageBoxPresenter> messages_;
    std::string windowError_;
    cairo_surface_t* image_ = nullptr;
    CRect invalidRect_;
    // The invalidated rectangles kept apart, so that two small views far from each other do not
    // paint everything between them again; rectangles that overlap, or that one rectangle would
    // paint no more pixels than two, are joined, and too many become one box.
    static constexpr std::size_t kMaxInvalidRects = 8;
    std::array<CRect, kMaxInvalidRects> invalidRects_;
    std::size_t invalidCount_ = 0;
    CView* focusView_ = nullptr;
    CView* modalView_ = nullptr;
    CPoint mouseLocation_;
    CButtonState mouseButtons_ = 0;
    CCursorType cursor_ = kCursorDefault;
    bool inIdle_ = false;
    bool dragging_ = false;
};

}  // namespace VSTGUI
