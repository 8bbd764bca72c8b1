// zarvo-shot's parent window on Windows: a top-level window at the desktop's corner, whose
// pixels (the editor's child window included) are copied out of its device context and written
// as PNG through GDI+.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <string>
#include <vector>

#include "ShotWindow.h"
#include "aax/Vst2Plugin.h"

namespace {

const wchar_t kClassName[] = L"ZarvoShotParent";

// The PNG encoder's class id, as GDI+ names it.
const CLSID kPngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// The first call measures and the second converts. A length of -1 makes both count the terminating
// zero, which pop_back then removes: "a.png" measures 6 and ends as 5 characters. Text that cannot
// be converted gives an empty string.
std::wstring wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), length);
    text.pop_back();
    return text;
}

// Takes messages for any window of this thread, so the editor's child windows created on it are
// served too. It returns once the queue is empty and does not wait.
void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class Win32ShotWindow : public ShotWindow {
public:
    // Fails only when the window cannot be created. If GDI+ does not start, the window still works
    // and writePng() returns false later.
    bool open(int width, int height, std::string& error) {
        width_ = width;
        height_ = height;
        WNDCLASSW windowClass{};
        // The window handles nothing itself; the black brush fills whatever the editor leaves
        // uncovered.
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        // The result is not examined: the name may already be registered by an earlier window, and
        // a missing class shows as a null window_ below.
        RegisterClassW(&windowClass);
        // No frame, and no clipping of the children: the window's device context shows them.
        window_ = CreateWindowExW(0, kClassName, L"zarvo-shot", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
        if (!window_) {
            error = "cannot create a window (Wine needs a display: DISPLAY)";
            return false;
        }
        pumpMessages();
        Gdiplus::GdiplusStartupInput input;
        gdiplusStarted_ = Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr) == Gdiplus::Ok;
        return true;
    }
    // Also runs after a failed open(), hence the two tests. The window goes first, and the
    // messages its destruction leaves are drained before GDI+ shuts down.
    ~Win32ShotWindow() override {
        if (window_) DestroyWindow(window_);
        pumpMessages();
        if (gdiplusStarted_) Gdiplus::GdiplusShutdown(gdiplus_);
    }
    void* handle() const override { return window_; }
    void idle(CVst2Plugin* plugin, int times) override {
        // Each round waits about 10 ms, so 50 rounds give the editor's timers and painting roughly
        // half a second.
        for (int i = 0; i < times; ++i) {
            plugin->dispatch(effEditIdle);
            pumpMessages();
            Sleep(10);
        }
    }
    // Posted as the system would: to the deepest child window under the point, in its coordinates.
    void click(int x, int y) override {
        HWND target = window_;
        POINT point{x, y};
        for (int depth = 0; depth < 8; ++depth) {
            // The call looks at direct children only, so the loop goes down one level at a time,
            // eight at most. It returns target itself when no child lies under the point, and null
            // when the point is outside.
            HWND child = ChildWindowFromPointEx(target, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
            if (!child || child == target) break;
            // The point must follow into the child's coordinates before the next search: with a
            // child at 100, 50, a click at 130, 70 becomes 30, 20.
            MapWindowPoints(target, child, &point, 1);
            target = child;
        }
        const LPARAM where = MAKELPARAM(point.x, point.y);
        // The move comes first so that a control that tracks the pointer knows its position before
        // the button goes down. The three messages wait in the queue until pumpMessages() delivers
        // them in this order.
        PostMessageW(target, WM_MOUSEMOVE, 0, where);
        PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
        PostMessageW(target, WM_LBUTTONUP, 0, where);
        pumpMessages();
    }
    bool writePng(const std::string& path) override {
        if (!gdiplusStarted_) return false;
        // Repaints the window and its children at once, so the copy does not pick up stale
        // contents.
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pumpMessages();
        // Four bytes a pixel make each row a multiple of four bytes, so the bitmap has no row
        // padding and one memcpy moves it whole.
        std::vector<unsigned char> pixels(std::size_t(width_) * std::size_t(height_) * 4);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(window_);
        HDC memory = CreateCompatibleDC(screen);
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bool copied = false;
        if (memory && section) {
            HGDIOBJ before = SelectObject(memory, section);
            copied = BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY) != 0;
            // GDI may batch its drawing, so the copy has to be flushed before bits is read
            // directly.
            GdiFlush();
            if (copied) std::memcpy(pixels.data(), bits, pixels.size());
            // A bitmap still selected into a device context cannot be deleted, so the former one
            // is put back first.
            SelectObject(memory, before);
        }
        if (section) DeleteObject(section);
        if (memory) DeleteDC(memory);
        ReleaseDC(window_, screen);
        if (!copied) return false;
        Gdiplus::GpBitmap* bitmap = nullptr;
        // GDI+ uses the pixel buffer in place, so pixels must live until the bitmap is disposed
        // of. The RGB format ignores the fourth byte, which the copy leaves without a meaningful
        // alpha.
        if (Gdiplus::DllExports::GdipCreateBitmapFromScan0(width_, height_, width_ * 4, PixelFormat32bppRGB,
                                                           pixels.data(), &bitmap) != Gdiplus::Ok)
            return false;
        const bool saved =
            Gdiplus::DllExports::GdipSaveImageToFile(bitmap, wide(path).c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
        Gdiplus::DllExports::GdipDisposeImage(bitmap);
        return saved;
    }

private:
    HWND window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    ULONG_PTR gdiplus_ = 0;
    bool gdiplusStarted_ = false;
};

}  // namespace

// The display name has no use here and is ignored. On failure the half-opened window is destroyed
// on return.
std::unique_ptr<ShotWindow> openShotWindow(int width, int height, const std::string&, std::string& error) {
    auto window = std::make_unique<Win32ShotWindow>();
    if (!window->open(width, height, error)) return nullptr;
    return window;
}
