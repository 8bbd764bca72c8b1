// The frame's window on Windows: a child window of the host's window, of a class this module
// registers once. The host's message loop brings the window's input to the frame as it comes
// (the frame's idle pumps it too, for hosts and tests that only idle); a timer of the window
// idles the frame, so the kit's timers fire and what was invalidated is painted even when the
// host sends no editor idle. The frame's image is copied into the window as it is painted and
// again on WM_PAINT.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/vstgui/cdropsource.h"
#include "platform/vstgui/platformframe.h"
#include "platform/vstgui/win32/OleDragDrop.h"
#include "platform/vstgui/win32/Win32Frame.h"
#include "platform/vstgui/win32/cairo.h"

namespace VSTGUI {

namespace {

constexpr wchar_t kClassName[] = L"ZarvoFrame";
constexpr UINT_PTR kIdleTimer = 1;
constexpr UINT kIdleInterval = 20;  // ms
constexpr WORD kOleCopyCursor = 3;  // the drag cursor ole32 shows for a copy

// Other programs take the drag once it leaves the window.
DragResult systemDrag(CFrame&, CDropSource* source) { return runSystemDrag(source); }
OutsideDrag gOutsideDrag = systemDrag;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The module this code is linked into (the plug-in's DLL, or a test program).
HINSTANCE moduleInstance() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleInstance), &module);
    return module;
}

// The window class: registered with the module's first window, unregistered when the module
// unloads (its static objects end then), so a module loaded again registers afresh.
class WindowClass {
public:
    WindowClass() : instance_(moduleInstance()) {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.style = CS_DBLCLKS;
        description.lpfnWndProc = windowProc;
        description.hInstance = instance_;
        description.lpszClassName = kClassName;
        registered_ = RegisterClassExW(&description) != 0;
    }
    ~WindowClass() {
        if (registered_) UnregisterClassW(kClassName, instance_);
    }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    bool registered() const { return registered_; }
    HINSTANCE instance() const { return instance_; }

private:
    HINSTANCE instance_;
    bool registered_ = false;
};

const WindowClass& windowClass() {
    static const WindowClass windowClass;
    return windowClass;
}

bool isDown(int virtualKey) { return GetKeyState(virtualKey) < 0; }

// The modifier keys as the thread's input saw them with the message being handled.
CButtonState modifierKeys() {
    CButtonState buttons = 0;
    if (isDown(VK_SHIFT)) buttons |= kShift;
    if (isDown(VK_CONTROL)) buttons |= kControl;
    if (isDown(VK_MENU)) buttons |= kAlt;
    if (isDown(VK_LWIN) || isDown(VK_RWIN)) buttons |= kApple;
    return buttons;
}

// A mouse message's buttons and modifiers (its wParam); Alt and the Windows keys it does not
// carry come from the thread's key state.
CButtonState mouseState(WPARAM wParam) {
    CButtonState buttons = modifierKeys() & (kAlt | kApple);
    if (wParam & MK_LBUTTON) buttons |= kLButton;
    if (wParam & MK_MBUTTON) buttons |= kMButton;
    if (wParam & MK_RBUTTON) buttons |= kRButton;
    if (wParam & MK_XBUTTON1) buttons |= kButton4;
    if (wParam & MK_XBUTTON2) buttons |= kButton5;
    if (wParam & MK_SHIFT) buttons |= kShift;
    if (wParam & MK_CONTROL) buttons |= kControl;
    return buttons;
}

CPoint pointOf(LPARAM lParam) { return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }

// The button a press or release message is about; 0 for other messages.
CButtonState buttonOf(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP: return kLButton;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_MBUTTONUP: return kMButton;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_RBUTTONUP: return kRButton;
    case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK: case WM_XBUTTONUP:
        return GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? kButton4 : kButton5;
    default: return 0;
    }
}

struct KeyMapping {
    WPARAM key;
    unsigned char virt;
};

// Keys without a character, as a VST 2 host would name them.
constexpr KeyMapping kVirtualKeys[] = {
    {VK_BACK, VKEY_BACK},         {VK_TAB, VKEY_TAB},           {VK_CLEAR, VKEY_CLEAR},
    {VK_RETURN, VKEY_RETURN},     {VK_PAUSE, VKEY_PAUSE},       {VK_ESCAPE, VKEY_ESCAPE},
    {VK_SPACE, VKEY_SPACE},       {VK_END, VKEY_END},           {VK_HOME, VKEY_HOME},
    {VK_LEFT, VKEY_LEFT},         {VK_UP, VKEY_UP},             {VK_RIGHT, VKEY_RIGHT},
    {VK_DOWN, VKEY_DOWN},         {VK_PRIOR, VKEY_PAGEUP},      {VK_NEXT, VKEY_PAGEDOWN},
    {VK_SELECT, VKEY_SELECT},     {VK_PRINT, VKEY_PRINT},       {VK_SNAPSHOT, VKEY_SNAPSHOT},
    {VK_INSERT, VKEY_INSERT},     {VK_DELETE, VKEY_DELETE},     {VK_HELP, VKEY_HELP},
    {VK_NUMPAD0, VKEY_NUMPAD0},   {VK_NUMPAD1, VKEY_NUMPAD1},   {VK_NUMPAD2, VKEY_NUMPAD2},
    {VK_NUMPAD3, VKEY_NUMPAD3},   {VK_NUMPAD4, VKEY_NUMPAD4},   {VK_NUMPAD5, VKEY_NUMPAD5},
    {VK_NUMPAD6, VKEY_NUMPAD6},   {VK_NUMPAD7, VKEY_NUMPAD7},   {VK_NUMPAD8, VKEY_NUMPAD8},
    {VK_NUMPAD9, VKEY_NUMPAD9},   {VK_MULTIPLY, VKEY_MULTIPLY}, {VK_ADD, VKEY_ADD},
    {VK_SEPARATOR, VKEY_SEPARATOR}, {VK_SUBTRACT, VKEY_SUBTRACT}, {VK_DECIMAL, VKEY_DECIMAL},
    {VK_DIVIDE, VKEY_DIVIDE},     {VK_F1, VKEY_F1},             {VK_F2, VKEY_F2},
    {VK_F3, VKEY_F3},             {VK_F4, VKEY_F4},             {VK_F5, VKEY_F5},
    {VK_F6, VKEY_F6},             {VK_F7, VKEY_F7},             {VK_F8, VKEY_F8},
    {VK_F9, VKEY_F9},             {VK_F10, VKEY_F10},           {VK_F11, VKEY_F11},
    {VK_F12, VKEY_F12},           {VK_NUMLOCK, VKEY_NUMLOCK},   {VK_SCROLL, VKEY_SCROLL},
    {VK_SHIFT, VKEY_SHIFT},       {VK_CONTROL, VKEY_CONTROL},   {VK_MENU, VKEY_ALT},
};

// The virtual key of a key message; the Enter key of the number pad is Return with the
// extended bit.
unsigned char virtualKeyOf(WPARAM key, LPARAM lParam) {
    if (key == VK_RETURN && (HIWORD(lParam) & KF_EXTENDED)) return VKEY_ENTER;
    for (const KeyMapping& mapping : kVirtualKeys)
        if (mapping.key == key) return mapping.virt;
    return 0;
}

// The modifier keys in a key code's terms.
unsigned char keyModifiers() {
    const CButtonState keys = modifierKeys();
    return static_cast<unsigned char>(((keys & kShift) ? MODIFIER_SHIFT : 0) | ((keys & kAlt) ? MODIFIER_ALTERNATE : 0) |
                                      ((keys & kControl) ? MODIFIER_CONTROL : 0) | ((keys & kApple) ? MODIFIER_COMMAND : 0));
}

// The system's cursors; copying is the one the system's own drags show for a copy (OLE's, as
// the system has no stock cursor of that name).
HCURSOR systemCursor(CCursorType type) {
    LPCSTR name = IDC_ARROW;
    switch (type) {
    case kCursorWait: name = IDC_WAIT; break;
    case kCursorHSize: name = IDC_SIZEWE; break;
    case kCursorVSize: name = IDC_SIZENS; break;
    case kCursorSizeAll: name = IDC_SIZEALL; break;
    case kCursorNESWSize: name = IDC_SIZENESW; break;
    case kCursorNWSESize: name = IDC_SIZENWSE; break;
    case kCursorCopy:
        if (HMODULE ole = GetModuleHandleW(L"ole32.dll"))
            if (HCURSOR copy = LoadCursorW(ole, MAKEINTRESOURCEW(kOleCopyCursor))) return copy;
        break;
    case kCursorNotAllowed: name = IDC_NO; break;
    case kCursorHand: name = IDC_HAND; break;
    default: break;
    }
    return LoadCursorA(nullptr, name);
}

// Copies the part rect of the image (32-bit pixels, premultiplied, opaque where the frame
// painted) to the same place in the window.
void blit(HDC dc, cairo_surface_t* image, const RECT& rect) {
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const int left = std::max(0, int(rect.left)), top = std::max(0, int(rect.top));
    const int right = std::min(width, int(rect.right)), bottom = std::min(height, int(rect.bottom));
    if (right <= left || bottom <= top) return;
    // The rows from top on, as a top-down bitmap of their own: its source rows are then
    // counted the same way by every implementation.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = stride / 4;
    info.bmiHeader.biHeight = -(bottom - top);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const unsigned char* rows = cairo_image_surface_get_data(image) + std::ptrdiff_t(top) * stride;
    StretchDIBits(dc, left, top, right - left, bottom - top, left, 0, right - left, bottom - top, rows, &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

class Win32Frame : public IPlatformFrame {
public:
    explicit Win32Frame(CFrame& frame) : frame_(frame) {}

    // UI thread (the frame's end).
    ~Win32Frame() override {
        if (!window_) return;  // the host destroyed its window, and ours with it
        // Whatever the window still receives while it goes reaches no frame.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        KillTimer(window_, kIdleTimer);
        if (GetCapture() == window_) ReleaseCapture();
        DestroyWindow(window_);
    }

    bool open(HWND parent, const CRect& size, std::string& error) {
        if (!parent || !IsWindow(parent)) {
            error = "the host's window is no window";
            return false;
        }
        const WindowClass& windowClass = VSTGUI::windowClass();
        if (!windowClass.registered()) {
            error = "cannot register the frame's window class";
            return false;
        }
        parent_ = parent;
        const int width = int(std::max(1.0, size.getWidth())), height = int(std::max(1.0, size.getHeight()));
        CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, width,
                        height, parent, nullptr, windowClass.instance(), this);
        if (!window_) {
            error = "cannot make a window in the host's window";
            return false;
        }
        SetTimer(window_, kIdleTimer, kIdleInterval, nullptr);
        dropTarget_ = registerDropTarget(window_, frame_);
        return true;
    }

    // UI thread, from the frame's paint.
    void present(cairo_surface_t* image, const CRect& rect) override {
        image_ = image;
        if (!window_) return;
        HDC dc = GetDC(window_);
        if (!dc) return;
        const RECT area{LONG(std::floor(rect.left)), LONG(std::floor(rect.top)), LONG(std::ceil(rect.right)),
                        LONG(std::ceil(rect.bottom))};
        blit(dc, image, area);
        ReleaseDC(window_, dc);
    }

    // UI thread, from the frame's idle. Inside the window's own handling the messages wait for
    // the host's loop.
    void pumpEvents() override {
        if (depth_ > 0) return;
        MSG message;
        while (window_ && PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // UI thread.
    void setCursor(CCursorType type) override {
        cursor_ = systemCursor(type);
        if (!window_) return;
        POINT point;
        if (GetCapture() == window_ || (GetCursorPos(&point) && WindowFromPoint(point) == window_)) SetCursor(cursor_);
    }

    // UI thread.
    bool queryMouse(CPoint& where, CButtonState& buttons) override {
        POINT point;
        if (!window_ || !GetCursorPos(&point) || !ScreenToClient(window_, &point)) return false;
        where = CPoint(point.x, point.y);
        auto held = [](int key) { return GetAsyncKeyState(key) < 0; };
        const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
        buttons = 0;
        if (held(swapped ? VK_RBUTTON : VK_LBUTTON)) buttons |= kLButton;
        if (held(swapped ? VK_LBUTTON : VK_RBUTTON)) buttons |= kRButton;
        if (held(VK_MBUTTON)) buttons |= kMButton;
        if (held(VK_XBUTTON1)) buttons |= kButton4;
        if (held(VK_XBUTTON2)) buttons |= kButton5;
        if (held(VK_SHIFT)) buttons |= kShift;
        if (held(VK_CONTROL)) buttons |= kControl;
        if (held(VK_MENU)) buttons |= kAlt;
        if (held(VK_LWIN) || held(VK_RWIN)) buttons |= kApple;
        return true;
    }

    // UI thread.
    void setKeyboardFocus(bool state) override {
        if (!window_) return;
        if (state)
            SetFocus(window_);
        else if (GetFocus() == window_)
            SetFocus(IsWindow(parent_) ? parent_ : nullptr);
    }

    // UI thread, from a view's mouse-down. The window holds the mouse until the release, so
    // every move and the release come here wherever the pointer goes; the drag ends with the
    // release, Escape, the capture taken by another window, or the window's end. Messages for
    // other windows go on to them meanwhile, so the host keeps drawing.
    DragResult runDrag(CDropSource* source) override {
        if (!window_ || !(pressed_ || (frame_.getCurrentMouseButtons() & kMouseButtonBits))) return kDragRefused;
        SetCapture(window_);
        captureLost_ = false;
        dragging_ = true;
        const DragResult result = dragLoop(source);
        dragging_ = false;
        pressed_ = 0;  // the loop took the release
        if (window_ && GetCapture() == window_) ReleaseCapture();
        return result;
    }

    // UI thread: the window's messages.
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window_, &paint);
            const RECT& area = paint.rcPaint;
            if (image_)
                blit(dc, image_, area);
            else
                frame_.invalidRect(CRect(area.left, area.top, area.right, area.bottom));
            EndPaint(window_, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the frame's image covers the window
        case WM_TIMER:
            if (wParam != kIdleTimer) break;
            frame_.idle();
            return 0;
        case WM_LBUTTONDOWN: case WM_MBUTTONDOWN: case WM_RBUTTONDOWN: case WM_XBUTTONDOWN:
        case WM_LBUTTONDBLCLK: case WM_MBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_XBUTTONDBLCLK: {
            const CButtonState button = buttonOf(message, wParam);
            CButtonState buttons = button | (mouseState(wParam) & kModifierBits);
            if (message == WM_LBUTTONDBLCLK || message == WM_MBUTTONDBLCLK || message == WM_RBUTTONDBLCLK ||
                message == WM_XBUTTONDBLCLK)
                buttons |= kDoubleClick;
            pressed_ |= button;
            lastMouse_ = pointOf(lParam);
            // A child window is given no keyboard focus by a click: without it the keys go to
            // the host's window, and the view clicked never hears them.
            if (GetFocus() != window_) SetFocus(window_);
            if (GetCapture() != window_) SetCapture(window_);
            CPoint where = lastMouse_;
            frame_.onMouseDown(where, buttons);
            return message == WM_XBUTTONDOWN || message == WM_XBUTTONDBLCLK ? TRUE : 0;
        }
        case WM_LBUTTONUP: case WM_MBUTTONUP: case WM_RBUTTONUP: case WM_XBUTTONUP: {
            const CButtonState button = buttonOf(message, wParam);
            pressed_ &= ~button;
            lastMouse_ = pointOf(lParam);
            // Before the frame hears of it: the capture's end must not end the gesture twice.
            if (!pressed_ && GetCapture() == window_) ReleaseCapture();
            CPoint where = lastMouse_;
            frame_.onMouseUp(where, button | (mouseState(wParam) & kModifierBits));
            return message == WM_XBUTTONUP ? TRUE : 0;
        }
        case WM_MOUSEMOVE: {
            if (!trackingLeave_) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
                trackingLeave_ = TrackMouseEvent(&track) != 0;
            }
            lastMouse_ = pointOf(lParam);
            CPoint where = lastMouse_;
            frame_.onMouseMoved(where, mouseState(wParam));
            return 0;
        }
        case WM_MOUSELEAVE: {
            trackingLeave_ = false;
            if (pressed_) return 0;  // a drag goes on outside
            CPoint where = lastMouse_;
            POINT point;
            if (GetCursorPos(&point) && ScreenToClient(window_, &point)) where = CPoint(point.x, point.y);
            frame_.onMouseExited(where, modifierKeys());
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Another window took the mouse with a button down (a dialog, a task switch): the
            // views hear a release, so no edit gesture stays open at the host.
            if (HWND(lParam) == window_) return 0;
            if (dragging_) {
                captureLost_ = true;
            } else if (pressed_) {
                releaseAll();
            }
            return 0;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};  // screen coordinates
            ScreenToClient(window_, &point);
            // Up and left are positive, as on the other systems.
            const float notches = float(GET_WHEEL_DELTA_WPARAM(wParam)) / float(WHEEL_DELTA);
            const CButtonState modifiers = mouseState(GET_KEYSTATE_WPARAM(wParam)) & kModifierBits;
            if (message == WM_MOUSEWHEEL)
                frame_.onWheel(CPoint(point.x, point.y), kMouseWheelAxisY, notches, modifiers);
            else
                frame_.onWheel(CPoint(point.x, point.y), kMouseWheelAxisX, -notches, modifiers);
            return message == WM_MOUSEHWHEEL ? TRUE : 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) != HTCLIENT) break;
            SetCursor(cursor_ ? cursor_ : LoadCursorA(nullptr, IDC_ARROW));
            return TRUE;
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS;  // hosts with dialog navigation still send keys
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            // The character the key types was posted right behind it (TranslateMessage): the
            // views hear both at once, as on the other systems.
            VstKeyCode key{0, virtualKeyOf(wParam, lParam), keyModifiers()};
            MSG typed;
            while (window_ && PeekMessageW(&typed, window_, WM_CHAR, WM_CHAR, PM_REMOVE)) {
                key.character = characterOf(typed.wParam);
                if (key.character || !highSurrogate_) break;
            }
            if (frame_.onKeyDown(key) != -1) return 0;
            break;  // unused: Alt+F4 and the system's keys go on
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            VstKeyCode key{0, virtualKeyOf(wParam, lParam), keyModifiers()};
            if (frame_.onKeyUp(key) != -1) return 0;
            break;
        }
        case WM_CHAR: {
            // A character on its own (typed through an input method, or sent).
            VstKeyCode key{characterOf(wParam), 0, keyModifiers()};
            if (key.character) frame_.onKeyDown(key);
            return 0;
        }
        case WM_DESTROY:
            KillTimer(window_, kIdleTimer);
            if (dropTarget_) revokeDropTarget(window_);
            dropTarget_ = false;
            if (pressed_) releaseAll();
            return 0;
        case WM_NCDESTROY: {
            // The host destroyed its window before the editor closed.
            HWND window = window_;
            window_ = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    }

    HWND window_ = nullptr;  // set as the window is made (its first message)
    int depth_ = 0;          // messages being handled, nested

private:
    DragResult dragLoop(CDropSource* source) {
        frame_.dragTo(source, lastMouse_);
        frame_.updateNow();
        for (;;) {
            if (!window_ || captureLost_) return cancelDrag(source);
            MSG message;
            if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                continue;
            }
            if (message.message == WM_QUIT) {
                PostQuitMessage(int(message.wParam));  // the host's loop still has to see it
                return cancelDrag(source);
            }
            if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) return cancelDrag(source);
            if (message.hwnd == window_) {
                switch (message.message) {
                case WM_MOUSEMOVE: {
                    lastMouse_ = pointOf(message.lParam);
                    RECT client;
                    GetClientRect(window_, &client);
                    const POINT point{LONG(lastMouse_.x), LONG(lastMouse_.y)};
                    if (gOutsideDrag && !PtInRect(&client, point)) {
                        frame_.endDrag(source);
                        frame_.updateNow();
                        return gOutsideDrag(frame_, source);
                    }
                    frame_.dragTo(source, lastMouse_);
                    break;
                }
                case WM_LBUTTONUP: case WM_MBUTTONUP: case WM_RBUTTONUP: case WM_XBUTTONUP: {
                    lastMouse_ = pointOf(message.lParam);
                    const bool dropped = frame_.dropAt(source, lastMouse_);
                    frame_.updateNow();
                    return dropped ? kDragCopied : kDragRefused;
                }
                case WM_TIMER:
                    break;  // the frame is idled below
                default:
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                    break;
                }
            } else {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            frame_.updateNow();
        }
    }

    DragResult cancelDrag(CDropSource* source) {
        frame_.endDrag(source);
        frame_.updateNow();
        return kDragRefused;
    }

    // The views hear the release of every button still down.
    void releaseAll() {
        const CButtonState buttons = pressed_;
        pressed_ = 0;
        CPoint where = lastMouse_;
        frame_.onMouseUp(where, buttons | modifierKeys());
    }

    // A WM_CHAR's code unit as a character the views take: 0 for control characters and for
    // the first half of a surrogate pair (kept until the second comes).
    int32_t characterOf(WPARAM unit) {
        const auto code = static_cast<uint32_t>(unit & 0xFFFF);
        if (code >= 0xD800 && code < 0xDC00) {
            highSurrogate_ = code;
            return 0;
        }
        if (code >= 0xDC00 && code < 0xE000) {
            const uint32_t high = highSurrogate_;
            highSurrogate_ = 0;
            return high ? int32_t(0x10000 + ((high - 0xD800) << 10) + (code - 0xDC00)) : 0;
        }
        highSurrogate_ = 0;
        return code >= 0x20 && code != 0x7F ? int32_t(code) : 0;
    }

    CFrame& frame_;
    HWND parent_ = nullptr;
    cairo_surface_t* image_ = nullptr;  // the frame's, as last presented
    HCURSOR cursor_ = nullptr;          // a shared system cursor: never destroyed
    CButtonState pressed_ = 0;          // the buttons pressed in the window and not yet released
    bool dropTarget_ = false;           // other programs' drops are taken (revoked as the window goes)
    CPoint lastMouse_;
    uint32_t highSurrogate_ = 0;
    bool trackingLeave_ = false;
    bool dragging_ = false;
    bool captureLost_ = false;
};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* frame = static_cast<Win32Frame*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        frame->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* frame = reinterpret_cast<Win32Frame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!frame) return DefWindowProcW(window, message, wParam, lParam);
    ++frame->depth_;
    const LRESULT result = frame->handle(message, wParam, lParam);
    --frame->depth_;
    return result;
}

}  // namespace

void setOutsideDrag(OutsideDrag drag) { gOutsideDrag = drag; }

std::unique_ptr<IPlatformFrame> createPlatformFrame(CFrame& frame, void* parent, const CRect& size,
                                                    std::string& error) {
    auto platform = std::make_unique<Win32Frame>(frame);
    if (!platform->open(static_cast<HWND>(parent), size, error)) return nullptr;
    return platform;
}

}  // namespace VSTGUI
