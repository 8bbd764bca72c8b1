// The editor opened in a host's X11 window (a top-level window of the test's own), played
// through X events. Without a display the tests skip, unless ZARVO_REQUIRE_X11 asks for one.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's macros collide with names in GoogleTest. Every X11 header a suite here uses comes
// before, as suites compile together.
#undef None
#undef Bool
#undef Status
#include "EditorFixture.h"
#include "tests/framework/RequireX11.h"

#include <chrono>
#include <cstdlib>
#include <thread>

class EditorWindow : public EditorFixture {
protected:
    using CPoint = VSTGUI::CPoint;
    using CRect = VSTGUI::CRect;
    using CView = VSTGUI::CView;

    void SetUp() override {
        // One connection for the whole run: a server that resets when its last client leaves
        // would refuse the next test's editor for a moment.
        static Display* const shared = XOpenDisplay(nullptr);
        display_ = shared;
        ZARVO_REQUIRE_X11_DISPLAY(display_);
        EditorFixture::SetUp();
        const ERect& r = editor->getEditorRect();
        parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, r.right, r.bottom, 0, 0, 0);
        XMapWindow(display_, parent_);
        XSync(display_, False);
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(static_cast<uintptr_t>(parent_))));
        frame = editor->getFrame();
        ASSERT_TRUE(frame && frame->isWindowed()) << (frame ? frame->getWindowError() : "");
        Window root, up, *list = nullptr;
        unsigned int count = 0;
        XQueryTree(display_, parent_, &root, &up, &list, &count);
        ASSERT_EQ(count, 1u);
        child_ = list[0];
        XFree(list);
        settle();
    }
    void TearDown() override {
        if (!display_) return;
        EditorFixture::TearDown();
        editor = nullptr;
        XDestroyWindow(display_, parent_);
        XSync(display_, False);
    }
    // The host's idle calls, until the server has what it was sent.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            XSync(display_, False);
            editor->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void button(int type, CPoint at, unsigned int state = 0, unsigned int which = Button1) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display_;
        event.xbutton.window = child_;
        event.xbutton.x = int(at.x);
        event.xbutton.y = int(at.y);
        event.xbutton.button = which;
        event.xbutton.state = state;
        event.xbutton.time = time_ += 50;
        event.xbutton.same_screen = True;
        XSendEvent(display_, child_, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    void click(CPoint at, unsigned int which = Button1) {
        button(ButtonPress, at, 0, which);
        button(ButtonRelease, at, which == Button1 ? Button1Mask : Button3Mask, which);
        settle();
    }
    void doubleClick(CPoint at) {
        button(ButtonPress, at);
        button(ButtonRelease, at, Button1Mask);
        button(ButtonPress, at);
        button(ButtonRelease, at, Button1Mask);
        settle();
        time_ += 1000;  // the next click is a click of its own
    }
    void keys(KeySym symbol) {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = display_;
        event.xkey.window = child_;
        event.xkey.keycode = XKeysymToKeycode(display_, symbol);
        event.xkey.time = time_ += 10;
        event.xkey.same_screen = True;
        XSendEvent(display_, child_, False, KeyPressMask, &event);
        event.xkey.type = KeyRelease;
        XSendEvent(display_, child_, False, KeyReleaseMask, &event);
    }
    // A point of the editor's window on the screen, where XTest's pointer goes.
    CPoint onScreen(CPoint inWindow) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, child_, DefaultRootWindow(display_), int(inWindow.x), int(inWindow.y), &x, &y,
                              &child);
        return CPoint(x, y);
    }
    unsigned long pixelAt(CPoint at) {
        XSync(display_, False);
        XImage* image = XGetImage(display_, child_, int(at.x), int(at.y), 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return pixel & 0xFFFFFF;
    }

    Display* display_ = nullptr;
    Window parent_ = 0, child_ = 0;
    Time time_ = 1000;
};
