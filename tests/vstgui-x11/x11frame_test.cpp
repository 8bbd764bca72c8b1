// The frame in a real X11 window: a child of the host's window that shows the frame's image,
// takes mouse input when idle runs, and goes away without a trace when the frame does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
// Xlib's macros collide with names in GoogleTest.
#undef None
#undef Bool
#undef Status
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/vstgui/vstgui.h"
#include "tests/framework/RequireX11.h"

namespace {

using namespace VSTGUI;

// Puts a CFrame inside a plain X window and checks from outside what it did there. The frame gets
// only the parent's window id, so its child window, pixels and size are read back through
// display_, the fixture's own connection. A test makes a parent, creates the frame in it, lets
// settle() run the frame's idle, inspects the result, then forgets the frame before destroying the
// parent.
class X11Frame : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ZARVO_REQUIRE_X11_DISPLAY(display_);
    }
    // GoogleTest calls this even when SetUp stopped early, so display_ may still be null here.
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }
    Window makeParent(int width = 300, int height = 200) {
        const Window parent = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0, 0);
        XMapWindow(display_, parent);
        // Has the server process the creation before the id is handed on, since another connection
        // could otherwise name a window that does not exist yet. The caller destroys the window.
        XSync(display_, False);
        return parent;
    }
    std::vector<Window> children(Window parent) {
        Window root, up, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(display_, parent, &root, &up, &list, &count)) result.assign(list, list + count);
        // Xlib allocates the list and leaves it null when there are no children, in which case the
        // result is empty.
        if (list) XFree(list);
        return result;
    }
    // Idles the frame until the server has drawn what it was sent.
    void settle(CFrame* frame) {
        // Five rounds of at least 5 ms each, so one call takes 25 ms or more.
        for (int i = 0; i < 5; ++i) {
            frame->idle();
            XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    unsigned long pixelAt(Window window, int x, int y) {
        XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
        // Cannot be mistaken for a colour, because real results are masked to their low 24 bits.
        if (!image) return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return pixel & 0xFFFFFF;
    }
    // The total includes "." and ".." and the descriptor opendir itself holds, so only the
    // difference between two calls means anything.
    static int openDescriptors() {
        int count = 0;
        if (DIR* dir = opendir("/proc/self/fd")) {
            while (readdir(dir)) ++count;
            closedir(dir);
        }
        return count;
    }
    // The id itself travels as the pointer's value; nothing may dereference it.
    static void* id(Window window) { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

    Display* display_ = nullptr;
};

struct ClickView : CView {
    using CView::CView;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
        lastDown = where;
        lastButtons = buttons;
        return kMouseEventHandled;
    }
    // Outside the view, so a press that never arrived cannot pass for one that did.
    CPoint lastDown{-1, -1};
    CButtonState lastButtons = 0;
};

TEST_F(X11Frame, ShowsItsImageInAChildOfTheHostWindow) {
    const Window parent = makeParent();
    // Smaller than the 300 x 200 parent, so the size checks below tell the frame's size from the
    // parent's.
    auto* frame = new CFrame(CRect(0, 0, 240, 160), id(parent), nullptr);
    ASSERT_TRUE(frame->isWindowed()) << frame->getWindowError();
    frame->setBackgroundColor(CColor(0, 128, 255));
    settle(frame);
    const auto kids = children(parent);
    ASSERT_EQ(kids.size(), 1u);
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, kids[0], &attributes);
    EXPECT_EQ(attributes.width, 240);
    EXPECT_EQ(attributes.height, 160);
    EXPECT_EQ(attributes.map_state, IsViewable);
    // Drawing before the server shows the window is lost; its expose event repaints.
    unsigned long pixel = 0;
    // Stops at the first match; otherwise gives up after 200 calls of settle(), at least five
    // seconds.
    for (int tries = 0; tries < 200 && (pixel = pixelAt(kids[0], 10, 10)) != 0x0080FFul; ++tries) settle(frame);
    EXPECT_EQ(pixel, 0x0080FFul);
    frame->forget();
    XSync(display_, False);
    // Checked while the parent still exists, since destroying it would take any leftover child
    // along.
    EXPECT_TRUE(children(parent).empty());
    XDestroyWindow(display_, parent);
}

TEST_F(X11Frame, OpeningAndClosingRepeatedlyLeavesNothingBehind) {
    const Window parent = makeParent();
    const Window second = makeParent();
    // Warm up once: the first connection loads what Xlib keeps for the process.
    (new CFrame(CRect(0, 0, 100, 100), id(parent), nullptr))->forget();
    const int descriptors = openDescriptors();
    for (int round = 0; round < 20; ++round) {
        auto* a = new CFrame(CRect(0, 0, 100, 100), id(parent), nullptr);
        auto* b = new CFrame(CRect(0, 0, 80, 60), id(second), nullptr);  // two instances at once
        ASSERT_TRUE(a->isWindowed() && b->isWindowed());
        settle(a);
        settle(b);
        a->forget();
        b->forget();
    }
    XSync(display_, False);
    // Must match exactly: one descriptor kept per frame would add 40 over the 20 rounds.
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(children(second).size(), 0u);
    XDestroyWindow(display_, parent);
    XDestroyWindow(display_, second);
}

TEST_F(X11Frame, MouseInputOfTheWindowReachesTheViews) {
    const Window parent = makeParent();
    auto* frame = new CFrame(CRect(0, 0, 200, 100), id(parent), nullptr);
    auto* view = new ClickView(CRect(50, 20, 150, 80));
    frame->addView(view);
    settle(frame);
    const auto kids = children(parent);
    ASSERT_EQ(kids.size(), 1u);
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = display_;
    press.xbutton.window = kids[0];
    // Relative to the child window, and inside the view, which spans 50 to 150 across and 20 to 80
    // down.
    press.xbutton.x = 60;
    press.xbutton.y = 30;
    press.xbutton.button = Button1;
    press.xbutton.state = ShiftMask;
    press.xbutton.same_screen = True;
    XSendEvent(display_, kids[0], False, ButtonPressMask, &press);
    XSync(display_, False);
    settle(frame);
    // The view gets frame coordinates; relative to its own corner the point would be (10, 10).
    EXPECT_EQ(view->lastDown, CPoint(60, 30));
    EXPECT_EQ(view->lastButtons, kLButton | kShift);
    frame->forget();
    XDestroyWindow(display_, parent);
}

TEST_F(X11Frame, AParentThatIsNoWindowGivesAFrameWithoutOne) {
    auto* frame = new CFrame(CRect(0, 0, 100, 100), reinterpret_cast<void*>(uintptr_t(0x3FFFFFF)), nullptr);
    EXPECT_FALSE(frame->isWindowed());
    EXPECT_EQ(frame->getWindowError(), "the host's window is no X window");
    // Idling must also work without a window; getting past this call is the check.
    frame->idle();
    frame->forget();
}

}  // namespace
