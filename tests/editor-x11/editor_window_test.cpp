// Zarvo's editor opened in a host's X11 window, played only through X events as a musician
// plays it: keys of the on-screen keyboard pressed at their top and bottom, programs chosen,
// walked through with the arrow keys and renamed in the program table, messages for the window
// answered in the panel.
#include "EditorWindow.h"

#include <chrono>
#include <thread>

#include "editor/browser/CProgramTable.h"
#include "editor/controls/CKeyboard.h"
#include "editor/controls/CSliderDisplay.h"
#include "framework/system/MessageBox.h"
#include "platform/vstgui/cmessagebox.h"

namespace {

using namespace VSTGUI;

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

// A typed value, as a user enters it with the pointer and the keyboard (XTest): the host in
// touch automation hears one gesture per committed value, nothing for the first click of the
// double click, and nothing that stays open after Escape.
class TypedValues : public EditorWindow {
protected:
    void SetUp() override {
        EditorWindow::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) GTEST_SKIP() << "no XTEST";
    }
    void userDoubleClick(CPoint inWindow) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // no click before counts
        const CPoint at = onScreen(inWindow);
        XTestFakeMotionEvent(display_, -1, int(at.x), int(at.y), CurrentTime);
        for (const bool down : {true, false, true, false}) XTestFakeButtonEvent(display_, 1, down, CurrentTime);
        settle();
    }
    void userTypes(const std::vector<KeySym>& symbols) {
        for (const KeySym symbol : symbols) {
            const KeyCode code = XKeysymToKeycode(display_, symbol);
            XTestFakeKeyEvent(display_, code, True, CurrentTime);
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
        }
        settle();
    }
    // The host's gesture and automation calls for one index, in order.
    std::vector<std::string> gestureCalls() {
        std::vector<std::string> calls;
        for (const auto& call : host.calls()) {
            if (call.opcode == audioMasterBeginEdit) calls.push_back("begin " + std::to_string(call.index));
            if (call.opcode == audioMasterAutomate) calls.push_back("automate " + std::to_string(call.index));
            if (call.opcode == audioMasterEndEdit) calls.push_back("end " + std::to_string(call.index));
        }
        return calls;
    }
    // Escape, then a committed value, in the entry a double click opens on the control.
    void escapeThenCommit(CControl* control, int32_t index, const std::vector<KeySym>& value) {
        const float before = zarvo->getParameter(index);
        host.clear();
        userDoubleClick(centreOf(control));
        EXPECT_TRUE(gestureCalls().empty()) << "no gesture for the first click of the double click";
        userTypes({XK_1, XK_2});
        userTypes({XK_Escape});
        EXPECT_TRUE(gestureCalls().empty()) << "Escape: nothing set, no gesture left open";
        EXPECT_EQ(editor->getOpenGestureCount(), 0u);
        EXPECT_EQ(zarvo->getParameter(index), before);

        userDoubleClick(centreOf(control));
        userTypes(value);
        userTypes({XK_Return});
        const std::string i = std::to_string(index);
        EXPECT_EQ(gestureCalls(), (std::vector<std::string>{"begin " + i, "automate " + i, "end " + i}));
        EXPECT_EQ(editor->getOpenGestureCount(), 0u);
    }
};

TEST_F(TypedValues, AKnobsEntryIsOneGestureAndEscapeLeavesNoneOpen) {
    CControl* cutoff = controlFor("F1 Cutoff");
    ASSERT_NE(cutoff, nullptr);
    showPageOf(cutoff);
    settle();
    escapeThenCommit(cutoff, 86, {XK_7, XK_7});
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), 77.0f);
}

TEST_F(TypedValues, ANumberFieldsEntryIsOneGestureAndEscapeLeavesNoneOpen) {
    CSliderDisplay* field = nullptr;
    int32_t index = -1;
    for (const auto& [tag, view] : editor->getViewsByTag()) {
        auto* slider = dynamic_cast<CSliderDisplay*>(view);
        index = zarvo->getGlobalIndex(0, tag);
        if (slider && (slider->getStyle() & kDoubleClickStyle) && index >= 0 && index < zarvo->getAeffect()->numParams &&
            slider->getMax() >= 20) {
            field = slider;
            break;
        }
    }
    ASSERT_NE(field, nullptr) << "a number field of a host parameter that types on a double click";
    showPageOf(field);
    settle();
    ASSERT_TRUE(field->isVisible());
    zarvo->setParameterPlain(0, index, field->getMin());
    settle();
    std::vector<KeySym> digits;
    for (char c : std::to_string(int(field->getMin()) + 12)) digits.push_back(c == '-' ? XK_minus : XK_0 + (c - '0'));
    escapeThenCommit(field, index, digits);
    EXPECT_NE(zarvo->getParameterPlain(0, index), field->getMin()) << "the typed value is taken";
}

TEST_F(EditorWindow, AMessageForTheWindowIsAnsweredInThePanel) {
    void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(parent_));
    const CPoint corner(3, 3);
    const unsigned long panel = pixelAt(corner);
    std::vector<bool> answers;
    auto record = [&answers](bool confirmed) { answers.push_back(confirmed); };

    askMessageBox(window, kMessageIconWarning, kMessageButtonsOkCancel, "Replace?", "The file exists.", record);
    settle();
    CMessageBox* box = CMessageBox::find(frame);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(pixelAt(corner), panel) << "the panel is dimmed";
    keys(XK_Tab);
    keys(XK_Return);
    settle();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(CMessageBox::find(frame), nullptr);
    EXPECT_EQ(pixelAt(corner), panel);

    askMessageBox(window, kMessageIconWarning, kMessageButtonsOkCancel, "Replace?", "The file exists.", record);
    settle();
    click(CMessageBox::find(frame)->getButtonRect(CMessageBox::kOkButton).getCenter());
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));

    // The editor closes with a message showing: its answer never comes, and the window's
    // messages go to standard error again.
    askMessageBox(window, kMessageIconWarning, kMessageButtonsOkCancel, "Replace?", "The file exists.", record);
    settle();
    editor->close();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(showMessageBox(window, kMessageIconError, kMessageButtonsOkCancel, "Closed", "Text"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: Closed: Text\n");
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

}  // namespace
