// The frame's window on X11: a child window of the host's window on a display connection of
// its own, so that the frame never shares Xlib state with the host or with other instances.
// Input is read without waiting whenever the frame idles; the frame's image is copied into
// the window as it is where the window's pixels are the image's (24-bit true colour), else
// with Cairo. Drags to and from other applications go through x11dragdrop.h.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/vstgui/cdropsource.h"
#include "platform/vstgui/platformframe.h"
#include "platform/vstgui/x11dragdrop.h"
#include "platform/vstgui/x11errortrap.h"

namespace VSTGUI {

namespace {

// Turns X events into calls on a CFrame and copies the frame's finished image back into the
// window. createPlatformFrame() builds the object, and open() must succeed before the other
// methods are used, because they rely on the connection, the window and the drag helper it makes.
// From then on pumpEvents() offers each event to the drag helper first and passes the rest to
// handle(). runDrag() replaces that reading with a loop of its own until the drag ends; outside_
// records whether the frame or another application is following the pointer.
constexpr unsigned long kDoubleClickTime = 400;  // ms
constexpr int kDoubleClickDistance = 4;          // pixels

// Held buttons come along with the keys: a state with Button1Mask and ShiftMask gives kLButton |
// kShift. runDrag() needs the button bits to see that the drag is over; handle() masks them off
// where it wants the keys only.
CButtonState modifiersOf(unsigned int state) {
    CButtonState buttons = 0;
    if (state & Button1Mask) buttons |= kLButton;
    if (state & Button2Mask) buttons |= kMButton;
    if (state & Button3Mask) buttons |= kRButton;
    if (state & ShiftMask) buttons |= kShift;
    if (state & ControlMask) buttons |= kControl;
    if (state & Mod1Mask) buttons |= kAlt;
    if (state & Mod4Mask) buttons |= kApple;
    return buttons;
}

// X reports wheel steps as buttons 4 to 7, so the side buttons arrive as 8 and 9. Any other number
// gives 0, and the event then carries only its modifiers.
CButtonState buttonBit(unsigned int button) {
    switch (button) {
    case Button1: return kLButton;
    case Button2: return kMButton;
    case Button3: return kRButton;
    case 8: return kButton4;
    case 9: return kButton5;
    default: return 0;
    }
}

// Several symbols may share one virtual key, as both Shift keys do; keyCodeOf() stops at the first
// entry whose symbol matches.
struct KeyMapping {
    KeySym sym;
    unsigned char virt;
};

// Keys without a character, as a VST 2 host would name them.
constexpr KeyMapping kVirtualKeys[] = {
    {XK_BackSpace, VKEY_BACK},   {XK_Tab, VKEY_TAB},          {XK_Clear, VKEY_CLEAR},
    {XK_Return, VKEY_RETURN},    {XK_Pause, VKEY_PAUSE},      {XK_Escape, VKEY_ESCAPE},
    {XK_space, VKEY_SPACE},      {XK_End, VKEY_END},          {XK_Home, VKEY_HOME},
    {XK_Left, VKEY_LEFT},        {XK_Up, VKEY_UP},            {XK_Right, VKEY_RIGHT},
    {XK_Down, VKEY_DOWN},        {XK_Page_Up, VKEY_PAGEUP},   {XK_Page_Down, VKEY_PAGEDOWN},
    {XK_Select, VKEY_SELECT},    {XK_Print, VKEY_PRINT},      {XK_KP_Enter, VKEY_ENTER},
    {XK_Insert, VKEY_INSERT},    {XK_Delete, VKEY_DELETE},    {XK_Help, VKEY_HELP},
    {XK_KP_0, VKEY_NUMPAD0},     {XK_KP_1, VKEY_NUMPAD1},     {XK_KP_2, VKEY_NUMPAD2},
    {XK_KP_3, VKEY_NUMPAD3},     {XK_KP_4, VKEY_NUMPAD4},     {XK_KP_5, VKEY_NUMPAD5},
    {XK_KP_6, VKEY_NUMPAD6},     {XK_KP_7, VKEY_NUMPAD7},     {XK_KP_8, VKEY_NUMPAD8},
    {XK_KP_9, VKEY_NUMPAD9},     {XK_KP_Multiply, VKEY_MULTIPLY}, {XK_KP_Add, VKEY_ADD},
    {XK_KP_Separator, VKEY_SEPARATOR}, {XK_KP_Subtract, VKEY_SUBTRACT}, {XK_KP_Decimal, VKEY_DECIMAL},
    {XK_KP_Divide, VKEY_DIVIDE}, {XK_F1, VKEY_F1},            {XK_F2, VKEY_F2},
    {XK_F3, VKEY_F3},            {XK_F4, VKEY_F4},            {XK_F5, VKEY_F5},
    {XK_F6, VKEY_F6},            {XK_F7, VKEY_F7},            {XK_F8, VKEY_F8},
    {XK_F9, VKEY_F9},            {XK_F10, VKEY_F10},          {XK_F11, VKEY_F11},
    {XK_F12, VKEY_F12},          {XK_Num_Lock, VKEY_NUMLOCK}, {XK_Scroll_Lock, VKEY_SCROLL},
    {XK_Shift_L, VKEY_SHIFT},    {XK_Shift_R, VKEY_SHIFT},    {XK_Control_L, VKEY_CONTROL},
    {XK_Control_R, VKEY_CONTROL}, {XK_Alt_L, VKEY_ALT},       {XK_Alt_R, VKEY_ALT},
    {XK_KP_Equal, VKEY_EQUALS},
};

// A key can fill both virt and character: the space bar gives VKEY_SPACE and 0x20, while Return
// gives VKEY_RETURN alone, because its byte 0x0D lies below 0x20.
VstKeyCode keyCodeOf(XKeyEvent& event) {
    VstKeyCode key{0, 0, 0};
    char text[8] = {};
    KeySym sym = NoSymbol;
    const int length = XLookupString(&event, text, sizeof text, &sym, nullptr);
    for (const KeyMapping& mapping : kVirtualKeys) {
        if (mapping.sym == sym) {
            key.virt = mapping.virt;
            break;
        }
    }
    // Latin-1 bytes are their own code points.
    if (length == 1 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F)
        key.character = static_cast<unsigned char>(text[0]);
    if (event.state & ShiftMask) key.modifier |= MODIFIER_SHIFT;
    if (event.state & Mod1Mask) key.modifier |= MODIFIER_ALTERNATE;
    if (event.state & ControlMask) key.modifier |= MODIFIER_CONTROL;
    if (event.state & Mod4Mask) key.modifier |= MODIFIER_COMMAND;
    return key;
}

unsigned int cursorShape(CCursorType type) {
    switch (type) {
    case kCursorWait: return XC_watch;
    case kCursorHSize: return XC_sb_h_double_arrow;
    case kCursorVSize: return XC_sb_v_double_arrow;
    case kCursorSizeAll: return XC_fleur;
    case kCursorNESWSize: return XC_bottom_left_corner;
    case kCursorNWSESize: return XC_bottom_right_corner;
    case kCursorCopy: return XC_plus;
    case kCursorNotAllowed: return XC_X_cursor;
    case kCursorHand: return XC_hand2;
    default: return 0;
    }
}

class X11Frame : public IPlatformFrame {
public:
    explicit X11Frame(CFrame& frame) : frame_(frame) {}

    // Also runs after a failed open(), so each resource is checked before it is freed. The drag
    // helper, the surface, the GC and the cursors all depend on the connection, which therefore
    // closes last.
    ~X11Frame() override {
        dragAndDrop_.reset();
        if (surface_) cairo_surface_destroy(surface_);
        if (!display_) return;
        if (gc_) XFreeGC(display_, gc_);
        for (Cursor cursor : cursors_)
            if (cursor != None) XFreeCursor(display_, cursor);
        if (window_) {
            ErrorTrap trap(display_);  // the host may have destroyed its window (and ours) already
            XDestroyWindow(display_, window_);
            trap.release();
        }
        XCloseDisplay(display_);
    }

    // Stops at the first failure with the reason in error. Nothing is undone here: what exists by
    // then is left to the destructor.
    bool open(Window parent, const CRect& size, std::string& error) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            error = "no X display";
            return false;
        }
        parent_ = parent;
        // X refuses a window with a width or height of 0, so an empty size becomes 1 by 1 pixel.
        const auto width = static_cast<unsigned int>(std::max(1.0, size.getWidth()));
        const auto height = static_cast<unsigned int>(std::max(1.0, size.getHeight()));
        XWindowAttributes parentAttributes{};
        ErrorTrap trap(display_);
        // This request waits for its answer, so a bad window ID shows at once. release() also puts
        // the previous error handler back before the second trap is set.
        if (!XGetWindowAttributes(display_, parent, &parentAttributes) || !trap.release()) {
            error = "the host's window is no X window";
            return false;
        }
        XSetWindowAttributes attributes{};
        // handle() has no case for property changes; they are asked for because the drag helper
        // follows a transfer by them.
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask |
                                PropertyChangeMask;
        attributes.border_pixel = 0;
        attributes.background_pixel = 0;
        // The colormap must belong to the visual the window is made with, or the server answers
        // BadMatch; depth, visual and colormap therefore all come from the parent.
        attributes.colormap = parentAttributes.colormap;
        // Keeps the old pixels at the top left corner when the window changes size, where X's
        // default would discard them.
        attributes.bit_gravity = NorthWestGravity;
        ErrorTrap createTrap(display_);
        window_ = XCreateWindow(display_, parent, 0, 0, width, height, 0, parentAttributes.depth, InputOutput,
                                parentAttributes.visual, CWEventMask | CWBorderPixel | CWBackPixel | CWColormap | CWBitGravity,
                                &attributes);
        XMapWindow(display_, window_);
        // Creating and mapping are only queued until release() syncs, so an error from either
        // shows here. window_ goes back to 0 so that the destructor does not destroy an ID the
        // server may never have made.
        if (!createTrap.release()) {
            error = "cannot make a window in the host's window";
            window_ = 0;
            return false;
        }
        // The image's pixels (0x00RRGGBB in 32 bits) are the window's own on the usual visual:
        // they go over as they are, without Cairo's shared-memory uploads.
        const Visual* visual = parentAttributes.visual;
        // The byte order counts too, because XCreateImage() describes pixels in the display's
        // order. If one condition fails, gc_ stays null, and that is what sends present() down the
        // Cairo path.
        if (parentAttributes.depth == 24 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
            visual->blue_mask == 0xFF && ImageByteOrder(display_) == LSBFirst) {
            visual_ = parentAttributes.visual;
            gc_ = XCreateGC(display_, window_, 0, nullptr);
        }
        surface_ = cairo_xlib_surface_create(display_, window_, parentAttributes.visual, int(width), int(height));
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            error = "cannot draw into the window";
            return false;
        }
        // Made last because it needs the finished window; pumpEvents() and runDrag() use it
        // without a null check.
        dragAndDrop_ = std::make_unique<X11DragAndDrop>(display_, window_, frame_);
        XFlush(display_);
        return true;
    }

    void present(cairo_surface_t* image, const CRect& rect) override {
        if (gc_ && cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32) {
            // Cairo may hold drawing back, so the image's bytes are brought up to date before they
            // are read directly.
            cairo_surface_flush(image);
            const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
            // Rounds outwards to include partly covered pixels, then clips to the image: a left of
            // 10.4 and a right of 20.2 give x = 10 and right = 21, so 11 columns.
            const int x = std::max(0, int(std::floor(rect.left))), y = std::max(0, int(std::floor(rect.top)));
            const int right = std::min(width, int(std::ceil(rect.right))), bottom = std::min(height, int(std::ceil(rect.bottom)));
            if (right <= x || bottom <= y) return;
            XImage* pixels = XCreateImage(display_, visual_, 24, ZPixmap, 0,
                                          reinterpret_cast<char*>(cairo_image_surface_get_data(image)),
                                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                                          cairo_image_surface_get_stride(image));
            if (pixels) {
                // Source and destination offsets are equal because the image starts at the
                // window's top left corner. The pixels are copied out before the call returns, so
                // the image may be drawn on again afterwards.
                XPutImage(display_, window_, gc_, pixels, x, y, x, y, static_cast<unsigned>(right - x),
                          static_cast<unsigned>(bottom - y));
                pixels->data = nullptr;  // the image's, not Xlib's to free
                XDestroyImage(pixels);
                XFlush(display_);
                return;
            }
        }
        cairo_t* cr = cairo_create(surface_);
        // SOURCE replaces the window's pixels; the default operator would blend the image with
        // what was there before.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
        XFlush(display_);
    }

    void pumpEvents() override {
        // XPending() sends queued requests and counts the events that are ready, so XNextEvent()
        // has one to return and does not block.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (!dragAndDrop_->handle(event)) handle(event);
        }
        // Comes after the events, so that an answer that has just arrived is taken before the
        // helper judges whether its source has gone silent.
        dragAndDrop_->idle();
    }

    void setCursor(CCursorType type) override {
        const unsigned int shape = cursorShape(type);
        const auto index = static_cast<std::size_t>(type);
        if (shape == 0 || index >= cursors_.size()) {
            XUndefineCursor(display_, window_);
        } else {
            // Made on first use and kept for the next time; the destructor frees it.
            if (cursors_[index] == None) cursors_[index] = XCreateFontCursor(display_, shape);
            XDefineCursor(display_, window_, cursors_[index]);
        }
        XFlush(display_);
    }

    // Returns false when the pointer is on another screen. Otherwise the position may still lie
    // outside the window, even with negative coordinates.
    bool queryMouse(CPoint& where, CButtonState& buttons) override {
        Window root, child;
        int rootX, rootY, x, y;
        unsigned int mask;
        if (!XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
        where = CPoint(x, y);
        buttons = modifiersOf(mask);
        return true;
    }

    void setKeyboardFocus(bool state) override {
        // The server rejects giving the focus to a window that is not viewable or is gone; the
        // trap turns that into no effect.
        ErrorTrap trap(display_);
        if (state) {
            XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        } else {
            Window focus;
            int revert;
            XGetInputFocus(display_, &focus, &revert);
            // Gives the focus back only while this window holds it, so that it is not taken from a
            // window the user has since moved to.
            if (focus == window_) XSetInputFocus(display_, parent_, RevertToParent, CurrentTime);
        }
        trap.release();
    }

    // The press that started the drag holds the pointer in this window until the release, so
    // the drag can follow it here, and outside to other applications. It ends when the button
    // is up, whether or not the release reached us.
    DragResult runDrag(CDropSource* source) override {
        CPoint where;
        CButtonState buttons = 0;
        if (!queryMouse(where, buttons) || !(buttons & kMouseButtonBits)) return kDragRefused;
        // Each drag starts as inside; the first dragTo() corrects this at once if the pointer has
        // already left.
        outside_ = false;
        int rootX = 0, rootY = 0;
        rootOf(where, rootX, rootY);
        dragTo(source, where, rootX, rootY, CurrentTime);
        frame_.updateNow();
        pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
        for (;;) {
            if (XPending(display_) == 0) {
                // Sleeps until the server sends something or 50 ms pass. If there is still no
                // event, the pointer's own state decides, so a lost release is noticed after a
                // timeout.
                poll(&descriptor, 1, 50);
                if (XPending(display_) == 0) {
                    if (!queryMouse(where, buttons)) break;
                    if (!(buttons & kMouseButtonBits)) return finishDrag(source, where, CurrentTime);
                    continue;
                }
            }
            XEvent event;
            XNextEvent(display_, &event);
            // The other application's answers arrive on this same connection, and pumpEvents() is
            // not reading it now, so the helper must get its events here.
            if (dragAndDrop_->handle(event)) continue;
            switch (event.type) {
            case MotionNotify: {
                takeLatestMotion(event);
                const XMotionEvent& e = event.xmotion;
                dragTo(source, CPoint(e.x, e.y), e.x_root, e.y_root, e.time);
                break;
            }
            case ButtonRelease:
                return finishDrag(source, CPoint(event.xbutton.x, event.xbutton.y), event.xbutton.time);
            case KeyPress:
                if (XLookupKeysym(&event.xkey, 0) == XK_Escape) {
                    // Outside, the frame has nothing to end: dragTo() already told it when the
                    // pointer crossed the edge.
                    if (!outside_) frame_.endDrag(source);
                    dragAndDrop_->endOffer();
                    frame_.updateNow();
                    return kDragRefused;
                }
                break;
            case Expose:
                handle(event);
                break;
            default:
                break;
            }
            frame_.updateNow();
        }
        // Reached only when the pointer can no longer be queried; the drag then ends as if
        // cancelled.
        if (!outside_) frame_.endDrag(source);
        dragAndDrop_->endOffer();
        return kDragRefused;
    }

private:
    // Inside the window the frame follows the drag; outside, the application under the pointer.
    void dragTo(CDropSource* source, const CPoint& where, int rootX, int rootY, Time time) {
        // The side being left is told before the other side hears of the drag, and only at the
        // crossing. Going out, frame_.endDrag() runs once, then offerAt() for that move and each
        // further one outside.
        const bool outside = !frame_.getViewSize().pointInside(where);
        if (outside != outside_) {
            if (outside) frame_.endDrag(source);
            else dragAndDrop_->withdraw();
            outside_ = outside;
        }
        if (outside) dragAndDrop_->offerAt(source, rootX, rootY, time);
        else frame_.dragTo(source, where);
    }

    // Targets outside are found by root coordinates, but queryMouse() and the release handling in
    // finishDrag() have window coordinates only.
    void rootOf(const CPoint& where, int& rootX, int& rootY) {
        Window child = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), int(where.x), int(where.y), &rootX, &rootY,
                              &child);
    }

    // Only the latest of the motions that follow one another counts; a motion after a press or
    // a release stays after it.
    void takeLatestMotion(XEvent& event) {
        XEvent next;
        // XPending() must come first, since XPeekEvent() would wait on an empty queue. Only the
        // queue's head is looked at, so the loop cannot reach past another kind of event.
        while (XPending(display_) > 0 && XPeekEvent(display_, &next) && next.type == MotionNotify &&
               next.xmotion.window == window_)
            XNextEvent(display_, &event);
    }

    DragResult finishDrag(CDropSource* source, const CPoint& where, Time time) {
        bool dropped = false;
        if (outside_) {
            int rootX = 0, rootY = 0;
            rootOf(where, rootX, rootY);
            // Offers the release point once more, so that the drop goes to the target there and
            // not to the one at the last motion.
            dragAndDrop_->offerAt(source, rootX, rootY, time);
            // While drop() waits for the answer, exposed areas are still noted for the updateNow()
            // below; the other events passed in are ignored.
            dropped = dragAndDrop_->drop(time, [this](XEvent& event) {
                if (event.type == Expose) handle(event);
            });
        } else {
            dropped = frame_.dropAt(source, where);
        }
        // Needed after a drop inside as well: the pointer may have been outside earlier, and
        // withdraw() leaves the target without ending the offer.
        dragAndDrop_->endOffer();
        frame_.updateNow();
        return dropped ? kDragCopied : kDragRefused;
    }

    void handle(XEvent& event) {
        switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            frame_.invalidRect(CRect(e.x, e.y, e.x + e.width, e.y + e.height));
            break;
        }
        case ButtonPress: {
            const XButtonEvent& e = event.xbutton;
            CPoint where(e.x, e.y);
            // Other buttons held at the time are masked off, so the frame is told only of the one
            // pressed.
            const CButtonState modifiers = modifiersOf(e.state) & kModifierBits;
            if (e.button >= 4 && e.button <= 7) {
                // Each wheel step is a press of its own: button 5 gives -1 on the Y axis, button 6
                // gives +1 on the X axis.
                const float distance = (e.button == 4 || e.button == 6) ? 1.0f : -1.0f;
                frame_.onWheel(where, e.button <= 5 ? kMouseWheelAxisY : kMouseWheelAxisX, distance, modifiers);
                break;
            }
            CButtonState buttons = buttonBit(e.button) | modifiers;
            // Presses of one button at 1000 and 1300 ms, 3 pixels apart, make a double click; with
            // the second at 1400 ms it would count as a new first press, as the limit itself is
            // excluded.
            if (e.button == lastButton_ && e.time - lastPressTime_ < kDoubleClickTime &&
                std::abs(e.x - lastPressX_) <= kDoubleClickDistance && std::abs(e.y - lastPressY_) <= kDoubleClickDistance) {
                buttons |= kDoubleClick;
                lastButton_ = 0;  // a third click starts over
            } else {
                lastButton_ = e.button;
            }
            lastPressTime_ = e.time;
            lastPressX_ = e.x;
            lastPressY_ = e.y;
            frame_.onMouseDown(where, buttons);
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& e = event.xbutton;
            // The press already reported the whole wheel step.
            if (e.button >= 4 && e.button <= 7) break;
            CPoint where(e.x, e.y);
            // X gives the state from just before the event, which still contains the released
            // button, so only the keys are taken from it.
            frame_.onMouseUp(where, buttonBit(e.button) | (modifiersOf(e.state) & kModifierBits));
            break;
        }
        case MotionNotify: {
            takeLatestMotion(event);
            const XMotionEvent& e = event.xmotion;
            CPoint where(e.x, e.y);
            frame_.onMouseMoved(where, modifiersOf(e.state));
            break;
        }
        case LeaveNotify: {
            const XCrossingEvent& e = event.xcrossing;
            // Crossings caused by a grab do not mean that the pointer moved, and while a button is
            // down the window still gets the motions, so neither counts as an exit.
            if (e.mode != NotifyNormal || (e.state & (Button1Mask | Button2Mask | Button3Mask))) break;
            CPoint where(e.x, e.y);
            frame_.onMouseExited(where, modifiersOf(e.state));
            break;
        }
        case KeyPress:
        case KeyRelease: {
            VstKeyCode key = keyCodeOf(event.xkey);
            if (event.type == KeyPress)
                frame_.onKeyDown(key);
            else
                frame_.onKeyUp(key);
            break;
        }
        default:
            break;
        }
    }

    CFrame& frame_;
    Display* display_ = nullptr;
    std::unique_ptr<X11DragAndDrop> dragAndDrop_;
    bool outside_ = false;  // a drag has left the window
    // Receives the keyboard focus when this window gives it up.
    Window parent_ = 0;
    Window window_ = 0;
    cairo_surface_t* surface_ = nullptr;
    Visual* visual_ = nullptr;  // with gc_: the window takes the image's pixels as they are
    GC gc_ = nullptr;
    std::array<Cursor, kCursorHand + 1> cursors_{};
    // The last press, for telling a double click. 0 matches no real button, since X counts them
    // from 1.
    unsigned int lastButton_ = 0;
    Time lastPressTime_ = 0;
    int lastPressX_ = 0;
    int lastPressY_ = 0;
};

}  // namespace

// parent carries an X window ID in a pointer's type, not an address. If open() fails, the
// destructor frees what was made, and the caller gets null with the reason in error.
std::unique_ptr<IPlatformFrame> createPlatformFrame(CFrame& frame, void* parent, const CRect& size,
                                                    std::string& error) {
    auto platform = std::make_unique<X11Frame>(frame);
    if (!platform->open(static_cast<Window>(reinterpret_cast<uintptr_t>(parent)), size, error)) return nullptr;
    return platform;
}

}  // namespace VSTGUI
