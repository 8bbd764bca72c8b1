// Zarvo's editor opened in a host's X11 window, played only through X events as a musician
// plays it: keys of the on-screen keyboard pressed at their top and bottom, programs chosen,
// walked through with the arrow keys and renamed in the program table.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// Xlib's macros collide with names in GoogleTest.
#undef None
#undef Bool
#undef Status
#include "EditorFixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "editor/CKeyboard.h"
#include "editor/CProgramTable.h"

namespace {

using namespace VSTGUI;

class EditorWindow : public EditorFixture {
protected:
    void SetUp() override {
        // One connection for the whole run: a server that resets when its last client leaves
        // would refuse the next test's editor for a moment.
        static Display* const shared = XOpenDisplay(nullptr);
        display_ = shared;
        if (!display_) {
            if (std::getenv("ZARVO_REQUIRE_X11")) FAIL() << "no X display";
            GTEST_SKIP() << "no X display";
        }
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

TEST_F(EditorWindow, KeysPressedAtTheirTopAndBottomPlayAndLightUp) {
    auto* keyboard = findTagged<CKeyboard>();
    ASSERT_NE(keyboard, nullptr);
    const CKey* c1 = keyboard->keyForNote(36);
    ASSERT_TRUE(c1 && c1->bitmap);
    const CRect key = inFrame(keyboard, CRect(c1->rect).offset(keyboard->getViewSize().getTopLeft()));
    const CPoint top(key.left + 4, key.top), bottom(key.left + 4, key.bottom - 1);
    const unsigned long unlit = pixelAt(CPoint(key.left + 4, key.bottom - 4));

    button(ButtonPress, top);
    settle();
    renderBlock();  // the host's audio thread takes the note in
    settle();       // and the editor's idle shows it
    EXPECT_EQ(keyboard->keyForNote(36)->heldCount, 1);
    EXPECT_EQ(keyboard->keyForNote(36)->velocity, 1);
    EXPECT_NE(pixelAt(CPoint(key.left + 4, key.bottom - 4)), unlit) << "lit in the window";
    button(ButtonRelease, top, Button1Mask);
    button(ButtonPress, bottom);
    settle();
    renderBlock();
    settle();
    EXPECT_EQ(keyboard->keyForNote(36)->heldCount, 1);
    EXPECT_EQ(keyboard->keyForNote(36)->velocity, int(1 + (key.getHeight() - 1) * 126 / key.getHeight()));
    button(ButtonRelease, bottom, Button1Mask);
    settle();
    renderBlock();
    settle();
    EXPECT_EQ(keyboard->keyForNote(36)->heldCount, 0);
    EXPECT_EQ(pixelAt(CPoint(key.left + 4, key.bottom - 4)), unlit);
}

TEST_F(EditorWindow, ProgramsAreChosenWalkedAndRenamedInTheTable) {
    auto* table = findTagged<CProgramTable>();
    ASSERT_NE(table, nullptr);
    showPageOf(table);
    settle();
    ASSERT_TRUE(table->isVisible());
    auto cell = [&](int32_t p) { return inFrame(table, table->cellRect(p, table->getViewSize().getTopLeft())).getCenter(); };

    doubleClick(cell(9));
    EXPECT_EQ(zarvo->getProgram(), 9);
    keys(XK_Down);
    keys(XK_Right);
    settle();
    EXPECT_EQ(zarvo->getProgram(), 10 + 32);
    keys(XK_a);  // typing into the table changes nothing
    settle();
    EXPECT_EQ(zarvo->getProgram(), 42);

    click(cell(42));  // the selected cell again, slowly: its name opens for typing
    std::this_thread::sleep_for(std::chrono::milliseconds(CTable::kSlowClickMs + 100));
    settle();
    ASSERT_NE(table->getInlineField(), nullptr);
    for (const KeySym k : {XK_BackSpace, XK_Z, XK_a, XK_p})
        keys(k);
    keys(XK_Return);
    settle();
    char name[kVstMaxProgNameLen + 1] = {};
    zarvo->getProgramNameIndexed(0, 42, name);
    EXPECT_STREQ(name, "zap");
    EXPECT_EQ(table->getEntryText(42), "zap");
}

}  // namespace
