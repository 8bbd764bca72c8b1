// Zarvo's editor opened in a host's Win32 window, played only through window messages and the
// keyboard as a musician plays it: keys of the on-screen keyboard pressed at their top and
// bottom, programs chosen, walked through with the arrow keys and renamed in the program table,
// a knob stepped with the arrow keys after a click, a menu closed with Escape.
#include <windows.h>

#include "EditorFixture.h"

#include <chrono>
#include <thread>

#include "editor/browser/CProgramTable.h"
#include "editor/controls/CKeyboard.h"
#include "platform/vstgui/coptionmenu.h"

namespace {

using namespace VSTGUI;

class EditorWindow : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        const ERect& r = editor->getEditorRect();
        parent_ = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, r.right, r.bottom, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr) << "no windows here (Wine shows them on an X display)";
        ASSERT_TRUE(editor->open(parent_));
        frame = editor->getFrame();
        ASSERT_TRUE(frame && frame->isWindowed()) << (frame ? frame->getWindowError() : "");
        child_ = GetWindow(parent_, GW_CHILD);
        ASSERT_NE(child_, nullptr);
        // The host's window is the one the user works in; the keyboard's keys go to it, or to
        // the child of it that holds the focus.
        SetForegroundWindow(parent_);
        SetFocus(parent_);
        settle();
    }
    void TearDown() override {
        EditorFixture::TearDown();
        editor = nullptr;
        if (parent_) DestroyWindow(parent_);
    }
    // The host's loop and its idle calls.
    void settle() {
        for (int i = 0; i < 2; ++i) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            editor->idle();
        }
    }
    void post(UINT message, WPARAM wParam, CPoint at) {
        PostMessageW(child_, message, wParam, MAKELPARAM(int(at.x), int(at.y)));
    }
    void click(CPoint at) {
        post(WM_LBUTTONDOWN, MK_LBUTTON, at);
        post(WM_LBUTTONUP, 0, at);
        settle();
    }
    void doubleClick(CPoint at) {
        post(WM_LBUTTONDOWN, MK_LBUTTON, at);
        post(WM_LBUTTONUP, 0, at);
        post(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        post(WM_LBUTTONUP, 0, at);
        settle();
    }
    // A key pressed and released as the keyboard sends it: the system hands it to the window
    // with the keyboard focus, and the host's loop translates it into the character it types.
    void key(WPARAM virtualKey) {
        const WORD scanCode = WORD(MapVirtualKeyW(UINT(virtualKey), MAPVK_VK_TO_VSC));
        const DWORD extended = virtualKey >= VK_PRIOR && virtualKey <= VK_DOWN ? KEYEVENTF_EXTENDEDKEY : 0;
        INPUT strokes[2] = {};
        for (INPUT& stroke : strokes) {
            stroke.type = INPUT_KEYBOARD;
            stroke.ki.wVk = WORD(virtualKey);
            stroke.ki.wScan = scanCode;
            stroke.ki.dwFlags = extended;
        }
        strokes[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        ASSERT_EQ(SendInput(2, strokes, sizeof(INPUT)), 2u);
        // The strokes reach the queue when the system delivers them (under Wine through the X
        // server, later on a busy machine): the host's loop runs until the release is handled.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool released = false;
        while (!released && std::chrono::steady_clock::now() < until) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                released = released || (message.message == WM_KEYUP && message.wParam == virtualKey);
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (!released) Sleep(1);
        }
        EXPECT_TRUE(released) << "the key never reached the window with the focus";
    }

    HWND parent_ = nullptr, child_ = nullptr;
};

TEST_F(EditorWindow, KeysPressedAtTheirTopAndBottomPlayWithTheirVelocity) {
    auto* keyboard = findTagged<CKeyboard>();
    ASSERT_NE(keyboard, nullptr);
    const CKey* c1 = keyboard->keyForNote(36);
    ASSERT_TRUE(c1);
    const CRect key = inFrame(keyboard, CRect(c1->rect).offset(keyboard->getViewSize().getTopLeft()));
    const CPoint top(key.left + 4, key.top), bottom(key.left + 4, key.bottom - 1);

    post(WM_LBUTTONDOWN, MK_LBUTTON, top);
    settle();
    renderBlock();  // the host's audio thread takes the note in
    settle();
    EXPECT_EQ(keyboard->keyForNote(36)->heldCount, 1);
    EXPECT_EQ(keyboard->keyForNote(36)->velocity, 1);
    post(WM_LBUTTONUP, 0, top);
    post(WM_LBUTTONDOWN, MK_LBUTTON, bottom);
    settle();
    renderBlock();
    settle();
    EXPECT_EQ(keyboard->keyForNote(36)->heldCount, 1);
    EXPECT_EQ(keyboard->keyForNote(36)->velocity, int(1 + (key.getHeight() - 1) * 126 / key.getHeight()));
    post(WM_LBUTTONUP, 0, bottom);
    settle();
    renderBlock();
    settle();
    EXPECT_EQ(keyboard->keyForNote(36)->heldCount, 0);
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
    key(VK_DOWN);
    key(VK_RIGHT);
    settle();
    EXPECT_EQ(zarvo->getProgram(), 10 + 32);
    key('A');  // typing into the table changes nothing
    settle();
    EXPECT_EQ(zarvo->getProgram(), 42);

    click(cell(42));  // the selected cell again, slowly: its name opens for typing
    std::this_thread::sleep_for(std::chrono::milliseconds(CTable::kSlowClickMs + 100));
    settle();
    ASSERT_NE(table->getInlineField(), nullptr);
    EXPECT_EQ(GetFocus(), child_) << "the window takes the keys for typing";
    for (const WPARAM k : {WPARAM(VK_BACK), WPARAM('Z'), WPARAM('A'), WPARAM('P')})
        key(k);
    key(VK_RETURN);
    settle();
    char name[kVstMaxProgNameLen + 1] = {};
    zarvo->getProgramNameIndexed(0, 42, name);
    EXPECT_STREQ(name, "zap");
    EXPECT_EQ(table->getEntryText(42), "zap");
}

TEST_F(EditorWindow, AClickGivesTheKeysToTheEditorForTheViewClicked) {
    CControl* resonance = controlFor("F1 Resonance");
    ASSERT_NE(resonance, nullptr);
    showPageOf(resonance);
    settle();
    ASSERT_TRUE(resonance->isVisible());
    const int32_t index = zarvo->findIndexByName(-1, "F1 Resonance");
    zarvo->setParameterPlain(0, index, 60);
    host.clear();

    click(centreOf(resonance));
    EXPECT_EQ(GetFocus(), child_);
    const float clicked = zarvo->getParameterPlain(0, index);
    for (const WPARAM k : {WPARAM(VK_UP), WPARAM(VK_UP), WPARAM(VK_DOWN)}) key(k);
    settle();
    EXPECT_EQ(zarvo->getParameterPlain(0, index), clicked + 1);
    // Each step is automation of its own, inside a gesture.
    EXPECT_GE(hostCalls(audioMasterAutomate).size(), 3u);
    EXPECT_EQ(hostCalls(audioMasterBeginEdit).size(), hostCalls(audioMasterEndEdit).size());
}

TEST_F(EditorWindow, EscapeClosesAnOpenMenuAndEndsItsGesture) {
    COptionMenu* type = nullptr;
    const int32_t tag = zarvo->findIndexByName(-1, "F1 Type");
    auto range = editor->getViewsByTag().equal_range(tag);
    for (auto it = range.first; it != range.second && !type; ++it) type = dynamic_cast<COptionMenu*>(it->second);
    ASSERT_NE(type, nullptr);
    showPageOf(type);
    settle();
    ASSERT_TRUE(type->isVisible());
    const float before = zarvo->getParameterPlain(0, tag);
    host.clear();

    click(centreOf(type));
    ASSERT_TRUE(type->isPopupOpen());
    EXPECT_EQ(editor->getOpenGestureCount(), 1u);
    key(VK_ESCAPE);
    settle();
    EXPECT_FALSE(type->isPopupOpen());
    EXPECT_EQ(editor->getOpenGestureCount(), 0u);
    EXPECT_EQ(hostCalls(audioMasterBeginEdit).size(), hostCalls(audioMasterEndEdit).size());
    EXPECT_EQ(zarvo->getParameterPlain(0, tag), before);
}

}  // namespace
