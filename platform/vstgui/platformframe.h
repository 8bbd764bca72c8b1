// The window behind a frame (kit-internal): where the frame's image is shown and where its
// input comes from. One implementation uses Xlib, one Win32; a frame without a window has none.
#pragma once

#include <memory>
#include <string>

#include "platform/vstgui/cframe.h"

namespace VSTGUI {

class IPlatformFrame {
public:
    virtual ~IPlatformFrame() = default;
    // Shows the part rect of the frame's image in the window.
    virtual void present(cairo_surface_t* image, const CRect& rect) = 0;
    // Delivers the window's pending input to the frame (without waiting).
    virtual void pumpEvents() = 0;
    virtual void setCursor(CCursorType type) = 0;
    // The pointer position (frame coordinates) and button and modifier state right now.
    virtual bool queryMouse(CPoint& where, CButtonState& buttons) = 0;
    // Takes the keyboard for text entry, or gives it back to the host's window.
    virtual void setKeyboardFocus(bool state) = 0;
    // Tracks the pointer until the button goes up, delivering the drag to the frame.
    virtual DragResult runDrag(CDropSource* source) = 0;
};

// A child window of the host's window (an X11 window id, or an HWND on Windows); null with the
// reason when there is no display or the parent is no window.
std::unique_ptr<IPlatformFrame> createPlatformFrame(CFrame& frame, void* parent, const CRect& size,
                                                    std::string& error);

}  // namespace VSTGUI
