// The frame in a real Win32 window: a child of the host's window that shows the frame's image,
// turns the window's messages into the frame's mouse, wheel and key calls, and goes away
// without a trace when the frame does, or when the host destroys its window first.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vstgui/vstgui.h"
#include "platform/vstgui/win32/cairo.h"

namespace {

using namespace VSTGUI;

// Records what the frame is told, past the views.
struct RecordingFrame : CFrame {
    using CFrame::CFrame;
    using CFrame::onWheel;
    // Keeps the call and answers true without asking CFrame, so no view sees the wheel.
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override {
        wheels.push_back({where, axis, distance, buttons});
        return true;
    }
    // 1 means the key was used, and the views are not asked.
    int32_t onKeyDown(VstKeyCode& key) override {
        keys.push_back(key);
        return 1;
    }
    // Counts and then lets CFrame do its own work, unlike the two overrides above.
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override {
        ++exits;
        return CFrame::onMouseExited(where, buttons);
    }
    struct Wheel {
        CPoint where;
        CMouseWheelAxis axis;
        float distance;
        CButtonState buttons;
    };
    std::vector<Wheel> wheels;
    std::vector<VstKeyCode> keys;
    int exits = 0;
};

// Records what reaches it and reports each mouse call as handled. Having handled the press, it
// goes on receiving the moves and the release, even outside its rectangle. Moves overwrite one
// another, so just the last one is kept, and (-1, -1) means that none has come.
struct ClickView : CView {
    using CView::CView;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
        downs.push_back({where, buttons});
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override {
        lastMove = {where, buttons};
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override {
        ups.push_back({where, buttons});
        return kMouseEventHandled;
    }
    struct Event {
        CPoint where;
        CButtonState buttons;
    };
    std::vector<Event> downs, ups;
    Event lastMove{CPoint(-1, -1), 0};
};

// Fills its rectangle of the frame's image with one colour, straight into the pixels.
struct FillView : CView {
    // The colour is copied as a 32-bit word, whose lowest byte comes first in memory on Windows:
    // 0xFF0080FF is stored as FF 80 00 FF, that is blue 255, green 128, red 0, alpha 255.
    FillView(const CRect& size, uint32_t bgra) : CView(size), pixel(bgra) {}
    // Writes without clipping, so the view has to lie wholly inside the frame's image. Rows are a
    // stride apart, which is counted in bytes and may be more than width * 4.
    void draw(CDrawContext* context) override {
        cairo_surface_t* surface = context->getSurface();
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = int(getViewSize().top); y < int(getViewSize().bottom); ++y)
            for (int x = int(getViewSize().left); x < int(getViewSize().right); ++x)
                std::memcpy(data + y * stride + x * 4, &pixel, 4);
    }
    uint32_t pixel;
};

// Windows are nested three deep: the suite's desktop_, a host window from makeParent, and the
// child that the frame creates in it. The fixture destroys the host windows, while each test must
// call forget on its frames. Input is posted to the child and delivered when the frame idles or
// pumpAll runs.
class Win32Frame : public ::testing::Test {
protected:
    // One top-level window for the suite, above the windows of other programs: the hosts'
    // windows are its children, since Wine takes a while to take down a shown top-level window.
    static void SetUpTestSuite() {
        desktop_ = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    static void TearDownTestSuite() { DestroyWindow(desktop_); }
    // A failed creation in SetUpTestSuite leaves desktop_ null, and then the tests fail here
    // instead of at their first window.
    void SetUp() override { ASSERT_NE(desktop_, nullptr) << "no windows here (Wine shows them on an X display)"; }
    void TearDown() override {
        // A test may have destroyed its host window already, hence the check. The pump afterwards
        // empties the queue, so no message is left over for the next test.
        for (HWND window : parents_)
            if (IsWindow(window)) DestroyWindow(window);
        pumpAll();
    }
    // The default size exceeds the frames' usual 200 x 100, so the child is not cut off. Pending
    // creation messages are delivered before the caller gets the window.
    HWND makeParent(int width = 300, int height = 200) {
        HWND parent = CreateWindowExW(0, L"STATIC", L"host", WS_CHILD | WS_VISIBLE, 0, 0, width, height, desktop_,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(parent, nullptr);
        parents_.push_back(parent);
        pumpAll();
        return parent;
    }
    // Lists direct children only, from the top of the Z order down.
    static std::vector<HWND> children(HWND parent) {
        std::vector<HWND> result;
        for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            result.push_back(child);
        return result;
    }
    // Null for no child and also for several, so a check against null also catches a window left
    // behind.
    static HWND frameWindow(HWND parent) {
        const auto kids = children(parent);
        return kids.size() == 1 ? kids[0] : nullptr;
    }
    // Every message of this thread, as a host's loop would deliver them.
    static void pumpAll() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Translating a key press posts the WM_CHAR it types, which this same loop then
            // fetches.
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // A frame of 200 x 100 in a new host window, with a view that records its clicks.
    struct Opened {
        HWND parent;
        CFrame* frame;
        ClickView* view;
        HWND child;
    };
    // The view belongs to the frame once added, so the pointers to both must not be used after
    // frame->forget(). The child may be null when the frame got no window, so tests check it or
    // depend on it.
    Opened openWithClickView(const CRect& viewSize = CRect(0, 0, 200, 100)) {
        HWND parent = makeParent();
        auto* frame = new CFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
        auto* view = new ClickView(viewSize);
        frame->addView(view);
        return {parent, frame, view, frameWindow(parent)};
    }
    // Each coordinate is cut to 16 bits: -10 becomes 0xFFF6, and the receiver has to read it back
    // as a signed number.
    static LPARAM at(int x, int y) { return MAKELPARAM(x, y); }
    // Turns a point in the window's client area into the screen position that wheel messages
    // carry.
    static LPARAM onScreen(HWND window, int x, int y) {
        POINT point{x, y};
        ClientToScreen(window, &point);
        return MAKELPARAM(point.x, point.y);
    }
    static void* id(HWND window) { return static_cast<void*>(window); }

    static HWND desktop_;
    std::vector<HWND> parents_;
};

HWND Win32Frame::desktop_ = nullptr;

TEST_F(Win32Frame, ShowsItsImageInAChildOfTheHostWindow) {
    HWND parent = makeParent();
    auto* frame = new CFrame(CRect(0, 0, 240, 160), id(parent), nullptr);
    ASSERT_TRUE(frame->isWindowed()) << frame->getWindowError();
    frame->addView(new FillView(CRect(0, 0, 240, 160), 0xFF0080FF));  // BGRA: 0, 128, 255
    // Idling is what paints the image into the window, so it has to come before the pixel checks.
    frame->idle();
    HWND child = frameWindow(parent);
    ASSERT_NE(child, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    EXPECT_EQ(std::wstring(className), L"ZarvoFrame");
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"ZarvoFrame", &description));
    // Windows sends double-click messages only to classes with this style; without it a second
    // click arrives as another plain press.
    EXPECT_TRUE(description.style & CS_DBLCLKS);
    RECT client;
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 160);
    EXPECT_TRUE(IsWindowVisible(child));

    // What the frame painted, and again what the window is asked to paint.
    HDC dc = GetDC(child);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 128, 255));
    ReleaseDC(child, dc);
    RECT corner{0, 0, 20, 20};
    dc = GetDC(child);
    // Painting over the corner proves that the colour found later was drawn anew and did not just
    // stay from before.
    FillRect(dc, &corner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));
    ReleaseDC(child, dc);
    InvalidateRect(child, &corner, FALSE);
    // Sends WM_PAINT straight to the window procedure, so no message loop has to run.
    UpdateWindow(child);
    dc = GetDC(child);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 128, 255));
    ReleaseDC(child, dc);

    // Drops the last reference. The window must be gone on return, before any message is pumped.
    frame->forget();
    EXPECT_TRUE(children(parent).empty());
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(Win32Frame, OpeningAndClosingRepeatedlyLeavesNothingBehind) {
    HWND parent = makeParent();
    HWND second = makeParent();
    // Warm up once: the first window registers the class and loads what the system keeps.
    (new CFrame(CRect(0, 0, 100, 100), id(parent), nullptr))->forget();
    pumpAll();
    HANDLE process = GetCurrentProcess();
    // Taken after the warm-up, so what the first window sets up for good is not counted as a leak.
    const DWORD gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
    const DWORD userObjects = GetGuiResources(process, GR_USEROBJECTS);
    DWORD handles = 0;
    GetProcessHandleCount(process, &handles);
    for (int round = 0; round < 20; ++round) {
        auto* a = new CFrame(CRect(0, 0, 100, 100), id(parent), nullptr);
        // Both frames share one window class, so closing one must not disturb the other.
        auto* b = new CFrame(CRect(0, 0, 80, 60), id(second), nullptr);  // two instances at once
        ASSERT_TRUE(a->isWindowed() && b->isWindowed());
        a->setCursor(kCursorHand);
        a->invalid();
        a->idle();
        b->idle();
        // Marks the second window as dirty from outside, so pumpAll delivers a real paint message
        // on top of the frames' own drawing.
        InvalidateRect(frameWindow(second), nullptr, FALSE);
        pumpAll();
        a->forget();
        b->forget();
    }
    pumpAll();
    // The counts must match exactly: one object lost per round would show up as 20.
    EXPECT_EQ(GetGuiResources(process, GR_GDIOBJECTS), gdiObjects);
    EXPECT_EQ(GetGuiResources(process, GR_USEROBJECTS), userObjects);
    DWORD handlesAfter = 0;
    GetProcessHandleCount(process, &handlesAfter);
    EXPECT_EQ(handlesAfter, handles);
    EXPECT_TRUE(children(parent).empty());
    EXPECT_TRUE(children(second).empty());
}

struct ClickCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    CButtonState expected;
};

TEST_F(Win32Frame, MouseButtonsReachTheViewsWithTheirModifiers) {
    // The wParam holds the buttons and keys that are down, including the one just pressed. For
    // side buttons its high word tells which of the two it was.
    const ClickCase cases[] = {
        {"left with shift", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, kLButton | kShift},
        {"right with control", WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, kRButton | kControl},
        {"middle", WM_MBUTTONDOWN, MK_MBUTTON, kMButton},
        {"left double click", WM_LBUTTONDBLCLK, MK_LBUTTON, kLButton | kDoubleClick},
        {"first side button", WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), kButton4},
        {"second side button", WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), kButton5},
    };
    // The view starts at (50, 20), so receiving (60, 30) shows that positions are given in the
    // frame's coordinates and not the view's.
    const auto [parent, frame, view, child] = openWithClickView(CRect(50, 20, 150, 80));
    ASSERT_NE(child, nullptr);
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        view->downs.clear();
        PostMessageW(child, c.message, c.wParam, at(60, 30));
        frame->idle();
        ASSERT_EQ(view->downs.size(), 1u);
        EXPECT_EQ(view->downs[0].where, CPoint(60, 30));
        EXPECT_EQ(view->downs[0].buttons, c.expected);
        EXPECT_EQ(GetCapture(), child) << "a pressed button holds the mouse";
        // No release was posted. Giving up the capture ends the gesture, so the next case starts
        // with no button held.
        ReleaseCapture();
    }
    frame->forget();
}

TEST_F(Win32Frame, APressHoldsTheMouseUntilItsRelease) {
    const auto [parent, frame, view, child] = openWithClickView();
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    // Beyond the 200-wide frame on the right and above its top, so the position must arrive
    // unclamped and with its sign.
    PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, at(250, -10));  // dragged past the edge
    frame->idle();
    EXPECT_EQ(GetCapture(), child);
    EXPECT_EQ(view->lastMove.where, CPoint(250, -10));
    EXPECT_EQ(view->lastMove.buttons, kLButton);
    // The wParam of a release no longer names the button, so the kLButton expected below must be
    // derived from the message itself.
    PostMessageW(child, WM_LBUTTONUP, 0, at(250, -10));
    frame->idle();
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(view->ups.size(), 1u);
    EXPECT_EQ(view->ups[0].buttons, kLButton);
    frame->forget();
}

TEST_F(Win32Frame, AnotherWindowTakingTheMouseEndsTheGesture) {
    const auto [parent, frame, view, child] = openWithClickView();
    HWND other = makeParent();
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    frame->idle();
    ASSERT_EQ(view->downs.size(), 1u);
    // Windows sends WM_CAPTURECHANGED to the old owner within this call, so the release reaches
    // the view without an idle.
    SetCapture(other);
    ASSERT_EQ(view->ups.size(), 1u);
    // The mask leaves room for further flags beside the button.
    EXPECT_EQ(view->ups[0].buttons & kLButton, kLButton);
    ReleaseCapture();
    frame->forget();
}

struct WheelCase {
    const char* name;
    UINT message;
    short delta;
    WORD keys;
    CMouseWheelAxis axis;
    float distance;
    CButtonState buttons;
};

TEST_F(Win32Frame, BothWheelsTurnIntoTheFramesWheelCalls) {
    // The distance is the delta over WHEEL_DELTA, which is 120, so 60 gives 0.5. Horizontal
    // movement changes sign: Windows counts right as positive, the frame as negative.
    const WheelCase cases[] = {
        {"up", WM_MOUSEWHEEL, WHEEL_DELTA, 0, kMouseWheelAxisY, 1.0f, 0},
        {"down with shift", WM_MOUSEWHEEL, -WHEEL_DELTA, MK_SHIFT, kMouseWheelAxisY, -1.0f, kShift},
        {"half a notch", WM_MOUSEWHEEL, WHEEL_DELTA / 2, 0, kMouseWheelAxisY, 0.5f, 0},
        {"right", WM_MOUSEHWHEEL, WHEEL_DELTA, 0, kMouseWheelAxisX, -1.0f, 0},
        {"left with control", WM_MOUSEHWHEEL, -WHEEL_DELTA, MK_CONTROL, kMouseWheelAxisX, 1.0f, kControl},
    };
    HWND parent = makeParent();
    auto* frame = new RecordingFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
    HWND child = frameWindow(parent);
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        frame->wheels.clear();
        // Wheel messages carry the pointer in screen coordinates.
        PostMessageW(child, c.message, MAKEWPARAM(c.keys, c.delta), onScreen(child, 40, 30));
        frame->idle();
        ASSERT_EQ(frame->wheels.size(), 1u);
        // The frame has turned the screen position back into its own coordinates.
        EXPECT_EQ(frame->wheels[0].where, CPoint(40, 30));
        EXPECT_EQ(frame->wheels[0].axis, c.axis);
        EXPECT_FLOAT_EQ(frame->wheels[0].distance, c.distance);
        EXPECT_EQ(frame->wheels[0].buttons, c.buttons);
    }
    frame->forget();
}

TEST_F(Win32Frame, ThePointerLeavingTheWindowIsReported) {
    HWND parent = makeParent();
    auto* frame = new RecordingFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
    HWND child = frameWindow(parent);
    // The move brings the pointer into the frame first, so there is something to leave.
    PostMessageW(child, WM_MOUSEMOVE, 0, at(20, 20));
    PostMessageW(child, WM_MOUSELEAVE, 0, 0);
    frame->idle();
    EXPECT_EQ(frame->exits, 1);
    // Not while a button is held: the gesture goes on outside.
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    PostMessageW(child, WM_MOUSELEAVE, 0, 0);
    frame->idle();
    EXPECT_EQ(frame->exits, 1);
    // Ends the press before the frame closes, so no gesture is left open.
    PostMessageW(child, WM_LBUTTONUP, 0, at(20, 20));
    frame->idle();
    frame->forget();
}

struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A case may need several messages, but together they must result in exactly one key call.
struct KeyCase {
    const char* name;
    std::vector<Posted> messages;
    VstKeyCode expected;
};

// Joins the three fields into one text, so a single comparison covers them and a failure shows
// them in readable form.
std::string describe(const VstKeyCode& key) {
    return "character " + std::to_string(key.character) + ", virt " + std::to_string(key.virt) + ", modifier " +
           std::to_string(key.modifier);
}

// A key as the keyboard sends it: the host's loop (here the frame's idle) translates it into
// the character it types.
Posted keyDown(WPARAM key, bool extended = false) {
    // In lParam the low word is the repeat count, here 1, the scan code starts at bit 16, and
    // KF_EXTENDED shifted by 16 is bit 24. That bit is what tells the arrow keys and the number
    // pad's enter from their twins.
    const LPARAM scanCode = LPARAM(MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC));
    return {WM_KEYDOWN, key, 1 | scanCode << 16 | (extended ? LPARAM(KF_EXTENDED) << 16 : 0)};
}

TEST_F(Win32Frame, KeysReachTheFrameAsTheKitsKeyCodesOnceItTakesTheFocus) {
    // Letter, space and return also produce a WM_CHAR when translated, yet the frame must report
    // one key and not two. The last case is a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600, reported once both halves are in.
    const KeyCase cases[] = {
        {"arrow", {keyDown(VK_LEFT, true)}, {0, VKEY_LEFT, 0}},
        {"letter with its character", {keyDown('A')}, {'a', 0, 0}},
        {"space", {keyDown(VK_SPACE)}, {' ', VKEY_SPACE, 0}},
        {"return", {keyDown(VK_RETURN)}, {0, VKEY_RETURN, 0}},
        {"number pad enter", {keyDown(VK_RETURN, true)}, {0, VKEY_ENTER, 0}},
        {"F5", {keyDown(VK_F5)}, {0, VKEY_F5, 0}},
        {"character alone", {{WM_CHAR, 0xE9, 0}}, {0xE9, 0, 0}},
        {"character beyond the first plane", {{WM_CHAR, 0xD83D, 0}, {WM_CHAR, 0xDE00, 0}}, {0x1F600, 0, 0}},
    };
    HWND parent = makeParent();
    auto* frame = new RecordingFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
    HWND child = frameWindow(parent);
    frame->wantKeyboardFocus(true);
    EXPECT_EQ(GetFocus(), child);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        frame->keys.clear();
        for (const Posted& m : c.messages) PostMessageW(child, m.message, m.wParam, m.lParam);
        frame->idle();
        ASSERT_EQ(frame->keys.size(), 1u);
        EXPECT_EQ(describe(frame->keys[0]), describe(c.expected));
    }
    frame->wantKeyboardFocus(false);
    // Giving up the focus hands it back to the host's window instead of leaving it nowhere.
    EXPECT_EQ(GetFocus(), parent);
    frame->forget();
}

TEST_F(Win32Frame, KeysCarryTheModifiersHeldWithThem) {
    HWND parent = makeParent();
    auto* frame = new RecordingFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
    frame->wantKeyboardFocus(true);
    BYTE saved[256], held[256];
    ASSERT_TRUE(GetKeyboardState(saved));
    std::memcpy(held, saved, sizeof held);
    // 0x80 is the bit that marks a key as down in the thread's keyboard table.
    held[VK_SHIFT] = held[VK_CONTROL] = 0x80;
    SetKeyboardState(held);
    PostMessageW(frameWindow(parent), WM_KEYDOWN, VK_HOME, 0);
    frame->idle();
    // Restored before the checks, since a failing ASSERT returns at once and would leave Shift and
    // Control held for later tests.
    SetKeyboardState(saved);
    ASSERT_EQ(frame->keys.size(), 1u);
    EXPECT_EQ(describe(frame->keys[0]), describe({0, VKEY_HOME, MODIFIER_SHIFT | MODIFIER_CONTROL}));
    frame->forget();
}

TEST_F(Win32Frame, TheCursorIsTheOneTheFrameAsksFor) {
    HWND parent = makeParent();
    auto* frame = new CFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
    HWND child = frameWindow(parent);
    frame->setCursor(kCursorHSize);
    // Sent directly, as if the pointer were over the client area, so the real pointer need not be
    // there.
    SendMessageW(child, WM_SETCURSOR, WPARAM(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // System cursors are shared, so loading one again gives the same handle and the two can be
    // compared.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE));
    // Copying shows the system's own drag cursor for a copy.
    frame->setCursor(kCursorCopy);
    SendMessageW(child, WM_SETCURSOR, WPARAM(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // GetModuleHandle does not load the library, so this also checks that it is already in the
    // process when the cursor is looked up.
    ASSERT_NE(GetModuleHandleW(L"ole32.dll"), nullptr);
    const HCURSOR copy = LoadCursorW(GetModuleHandleW(L"ole32.dll"), MAKEINTRESOURCEW(3));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetCursor(), copy);
    frame->setCursor(kCursorDefault);
    SendMessageW(child, WM_SETCURSOR, WPARAM(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    frame->forget();
}

// Counts the timer's messages and ignores others. It must outlive the timer that points to it.
struct Ticks : CBaseObject {
    CMessageResult notify(CBaseObject*, IdStringPtr message) override {
        if (message == kMsgTimerFired) ++count;
        return kMessageNotified;
    }
    int count = 0;
};

TEST_F(Win32Frame, TimersFireFromTheHostsMessageLoopAlone) {
    HWND parent = makeParent();
    auto* frame = new CFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
    Ticks ticks;
    // Fires every 10 ms and is never started explicitly below: the last argument does that.
    auto* timer = new CVSTGUITimer(&ticks, 10, true);
    // No idle call: only the messages a host's loop delivers.
    const DWORD start = GetTickCount();
    // The difference is unsigned and stays right when the tick count wraps. Five seconds is the
    // limit, so a timer that never fires fails the test instead of hanging it.
    while (ticks.count < 2 && GetTickCount() - start < 5000) {
        // Sleeps until a message arrives or 20 ms have passed, so the loop does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pumpAll();
    }
    EXPECT_GE(ticks.count, 2);
    // The timer goes first, while the ticks object it reports to still exists.
    timer->forget();
    frame->forget();
}

// Starts a drag of its text when pressed; a target records what reaches it.
struct DragSourceView : CView {
    using CView::CView;
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
        // Six bytes: the five letters and the closing zero, which lets the target read the item as
        // a C string.
        CDropSource source("patch", 6, CDragContainer::kText);
        // Returns when the drag is over, so the whole gesture runs inside this press handler and
        // the result is known right away.
        result = getFrame()->doDrag(&source);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Differs from both outcomes the test expects, so a drag that never ran would be noticed.
    DragResult result = kDragError;
};

struct DropTargetView : CView {
    using CView::CView;
    void onDragEnter(CDragContainer*, const CPoint&) override { events.push_back("enter"); }
    void onDragMove(CDragContainer*, const CPoint&) override { events.push_back("move"); }
    void onDragLeave(CDragContainer*, const CPoint&) override { events.push_back("leave"); }
    bool onDrop(CDragContainer* drag, const CPoint&) override {
        int32_t size = 0, type = 0;
        const void* item = drag->getItem(0, size, type);
        // Relies on the zero that the source included in its six bytes.
        events.push_back(std::string("drop ") + static_cast<const char*>(item));
        return true;
    }
    std::vector<std::string> events;
};

TEST_F(Win32Frame, ADragFollowsThePointerUntilTheRelease) {
    HWND parent = makeParent();
    auto* frame = new CFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
    auto* source = new DragSourceView(CRect(0, 0, 50, 100));
    auto* target = new DropTargetView(CRect(100, 0, 200, 100));
    frame->addView(source);
    frame->addView(target);
    HWND child = frameWindow(parent);
    // The whole gesture is queued before the idle. The press starts doDrag, which takes the
    // remaining messages itself. The source covers x from 0 to 50 and the target from 100 to 200,
    // so 120 enters the target and 130 moves within it.
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
    PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, at(120, 10));
    PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, at(130, 20));
    PostMessageW(child, WM_LBUTTONUP, 0, at(130, 20));
    frame->idle();
    EXPECT_EQ(source->result, kDragCopied);
    // A target hears that the drag has left before it gets the drop, so a drop comes after leave
    // and not in place of it.
    EXPECT_EQ(target->events, (std::vector<std::string>{"enter", "move", "leave", "drop patch"}));
    EXPECT_EQ(GetCapture(), nullptr);

    // Escape ends it without a drop.
    target->events.clear();
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
    PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, at(120, 10));
    PostMessageW(child, WM_KEYDOWN, VK_ESCAPE, 0);
    frame->idle();
    // The first drag left kDragCopied here, so this value can only come from the second one.
    EXPECT_EQ(source->result, kDragRefused);
    EXPECT_EQ(target->events, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(GetCapture(), nullptr);
    frame->forget();
}

TEST_F(Win32Frame, AHostWindowDestroyedFirstLeavesAFrameThatStillCloses) {
    const auto [parent, frame, view, child] = openWithClickView();
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    frame->idle();
    // Windows destroys child windows together with their parent, so the frame loses its window
    // without having closed it.
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(view->ups.size(), 1u) << "the press in the gone window is released";
    // These calls would normally use the window. With it gone they have to do without and must not
    // crash, and the frame still has to be released by forget.
    frame->invalid();
    frame->idle();
    frame->setCursor(kCursorHand);
    frame->wantKeyboardFocus(true);
    CPoint where;
    frame->getCurrentMouseLocation(where);
    frame->forget();
}

TEST_F(Win32Frame, MessagesAfterCloseReachNothing) {
    HWND parent = makeParent();
    auto* frame = new CFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
    HWND child = frameWindow(parent);
    // Both messages are still waiting when the frame closes. Windows drops those queued for a
    // destroyed window, so pumpAll must find nothing that leads to the deleted frame.
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    PostMessageW(child, WM_TIMER, 1, 0);
    frame->forget();
    EXPECT_FALSE(IsWindow(child));
    // Sending to a handle that is no longer a window fails without calling a window procedure.
    SendMessageW(child, WM_PAINT, 0, 0);
    pumpAll();
}

TEST_F(Win32Frame, AParentThatIsNoWindowGivesAFrameWithoutOne) {
    // The constructor does not fail on a bad parent: the frame exists without a window and keeps
    // the reason as text.
    auto* frame = new CFrame(CRect(0, 0, 100, 100), reinterpret_cast<void*>(uintptr_t(0x3FFFFFF)), nullptr);
    EXPECT_FALSE(frame->isWindowed());
    EXPECT_EQ(frame->getWindowError(), "the host's window is no window");
    // Idling and closing must work for a frame that never had a window.
    frame->idle();
    frame->forget();
}

}  // namespace
