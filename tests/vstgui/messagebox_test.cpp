// Messages over the panel, driven through a frame without a window: the answers that keys and
// clicks give, the panel taking no input meanwhile, messages waiting their turn, a frame that
// closes first, the text fitted into the box, and messages for a window reaching its frame.
#include <functional>
#include <thread>

#include "KitTestSupport.h"
#include "framework/system/MessageBox.h"
#include "platform/vstgui/cmessagebox.h"

using namespace VSTGUI;
using namespace kittest;

namespace {

// A view under the message that records what reaches it.
struct InputRecorder : CView {
    // The view fills the frame the tests use, so input that gets past a message would land here.
    // It asks for focus so that keys can reach it as well.
    InputRecorder() : CView(CRect(0, 0, 600, 400)) { setWantsFocus(true); }
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
        events.push_back("down");
        return kMouseEventHandled;
    }
    int32_t onKeyDown(VstKeyCode&) override {
        events.push_back("key");
        return 1;
    }
    bool onDrop(CDragContainer*, const CPoint&) override {
        events.push_back("drop");
        return true;
    }
    std::vector<std::string> events;
};

struct MessageFrame : HeadlessFrame {
    MessageFrame() : HeadlessFrame(600, 400) {}
    // Shows a message whose answers land in answers.
    void ask(int buttons, const std::string& caption = "Title", const std::string& text = "Text",
             int icon = kMessageIconWarning) {
        // The answer may come long after this call returns, and it writes through this, so the
        // struct has to outlive the message. Destroying the frame drops answers that are still
        // open.
        CMessageBox::show(frame, icon, buttons, caption, text, [this](bool confirmed) { answers.push_back(confirmed); });
    }
    // The box is looked up anew each time because it disappears once the last message is answered;
    // the result is then null.
    CMessageBox* box() const { return CMessageBox::find(frame); }
    void click(int32_t button) {
        // The point is copied before the press. The release gives the answer and may take the box
        // away, so the box must not be asked again in between.
        const CPoint at = box()->getButtonRect(button).getCenter();
        down(at.x, at.y);
        up(at.x, at.y, 0);
    }
    std::vector<bool> answers;
};

struct AnswerCase {
    const char* name;
    int buttons;
    // Run while the message is showing; when it returns, the message must have been answered.
    std::function<void(MessageFrame&)> act;
    bool confirmed;
};

}  // namespace

// Each row acts on a frame of its own, so focus or a pressed button left by one row cannot affect
// the next. The focus begins on OK, which is why Return and Space confirm when nothing was moved.
TEST(MessageBox, KeysAndClicksAnswerAsTheButtonsSay) {
    const AnswerCase cases[] = {
        {"Return confirms", kMessageButtonsOkCancel, [](MessageFrame& f) { f.key(VKEY_RETURN); }, true},
        {"Enter confirms", kMessageButtonsOkCancel, [](MessageFrame& f) { f.key(VKEY_ENTER); }, true},
        {"Space presses OK", kMessageButtonsOkCancel, [](MessageFrame& f) { f.key(VKEY_SPACE); }, true},
        {"Escape cancels", kMessageButtonsOkCancel, [](MessageFrame& f) { f.key(VKEY_ESCAPE); }, false},
        {"Tab moves to Cancel", kMessageButtonsOkCancel,
         [](MessageFrame& f) {
             // Tab moves the focus from OK to Cancel, and Return then answers for the focused
             // button, not always for OK.
             f.key(VKEY_TAB);
             EXPECT_EQ(f.box()->getFocusedButton(), CMessageBox::kCancelButton);
             f.key(VKEY_RETURN);
         },
         false},
        {"Shift-Tab moves back", kMessageButtonsOkCancel,
         [](MessageFrame& f) {
             f.key(VKEY_TAB);
             f.key(VKEY_TAB, 0, MODIFIER_SHIFT);
             f.key(VKEY_RETURN);
         },
         true},
        {"Right then Left", kMessageButtonsOkCancel,
         [](MessageFrame& f) {
             f.key(VKEY_RIGHT);
             f.key(VKEY_LEFT);
             // Three moves end on Cancel: OK to Cancel, back to OK, and to Cancel again. Space
             // presses whichever button holds the focus.
             f.key(VKEY_RIGHT);
             f.key(VKEY_SPACE);
         },
         false},
        {"a click on OK", kMessageButtonsOkCancel, [](MessageFrame& f) { f.click(CMessageBox::kOkButton); }, true},
        {"a click on Cancel", kMessageButtonsOkCancel, [](MessageFrame& f) { f.click(CMessageBox::kCancelButton); },
         false},
        {"a press dragged off OK and back", kMessageButtonsOkCancel,
         [](MessageFrame& f) {
             const CPoint ok = f.box()->getButtonRect(CMessageBox::kOkButton).getCenter();
             f.down(ok.x, ok.y);
             // The point 5,5 is outside the button, so releasing there abandons the press and
             // leaves the message open for the second half of this row.
             f.move(5, 5);
             f.up(5, 5, 0);
             EXPECT_NE(f.box(), nullptr) << "released away from the button: no answer";
             f.down(ok.x, ok.y);
             f.move(5, 5);
             // Coming back over the button before the release makes the press count again.
             f.move(ok.x, ok.y);
             f.up(ok.x, ok.y, 0);
         },
         true},
        {"OK alone: Return", kMessageButtonsOk, [](MessageFrame& f) { f.key(VKEY_RETURN); }, true},
        {"OK alone: Escape closes as OK", kMessageButtonsOk, [](MessageFrame& f) { f.key(VKEY_ESCAPE); }, true},
        {"OK alone: Tab stays on OK", kMessageButtonsOk,
         [](MessageFrame& f) {
             f.key(VKEY_TAB);
             f.key(VKEY_RETURN);
         },
         true},
        {"OK alone: a click", kMessageButtonsOk, [](MessageFrame& f) { f.click(CMessageBox::kOkButton); }, true},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageFrame f;
        f.ask(c.buttons);
        ASSERT_NE(f.box(), nullptr);
        EXPECT_EQ(f.box()->getButtonCount(), c.buttons == kMessageButtonsOkCancel ? 2 : 1);
        EXPECT_EQ(f.frame->getModalView(), f.box());
        c.act(f);
        // Comparing the whole list also catches a second answer to the same message.
        EXPECT_EQ(f.answers, std::vector<bool>{c.confirmed});
        // With nothing waiting, the answer removes the box and frees the frame's modal place, so
        // the panel gets its input back.
        EXPECT_EQ(f.box(), nullptr);
        EXPECT_EQ(f.frame->getModalView(), nullptr);
    }
}

// The same press, key and drop are tried twice, first under the message and then after it has
// closed, so the second half proves that the panel would have reacted.
TEST(MessageBox, ThePanelUnderItTakesNoInputUntilItCloses) {
    MessageFrame f;
    auto* panel = new InputRecorder;
    f.frame->addView(panel);
    f.frame->setFocusView(panel);
    f.ask(kMessageButtonsOkCancel);

    f.down(5, 5);
    f.up(5, 5, 0);
    EXPECT_EQ(f.key(0, 'a'), -1) << "a key the message does not use is left to the host";
    // Tab belongs to the message and is reported as used, unlike the letter before it.
    EXPECT_EQ(f.key(VKEY_TAB), 1);
    CPoint at(5, 5);
    // The wheel is swallowed by the message and reported as handled.
    EXPECT_TRUE(f.frame->onWheel(at, 1.0f, 0));
    CDropSource drop("/tmp/a.fxp", 11, CDragContainer::kFile);
    f.frame->dragTo(&drop, at);
    EXPECT_FALSE(f.frame->dropAt(&drop, at));
    EXPECT_TRUE(panel->events.empty());
    EXPECT_EQ(f.frame->getFocusView(), panel) << "the focus waits under the message";

    f.key(VKEY_ESCAPE);
    f.down(5, 5);
    // The key finds the panel because its focus was never taken away: it stayed set under the
    // message, and the click before this landed on the panel itself.
    f.key(0, 'a');
    EXPECT_TRUE(f.frame->dropAt(&drop, at));
    EXPECT_EQ(panel->events, (std::vector<std::string>{"down", "key", "drop"}));
}

TEST(MessageBox, PaintsTheBoxOverTheDimmedPanelAndTakesItAway) {
    MessageFrame f;
    f.frame->setBackgroundColor(kWhiteCColor);
    f.frame->redrawAll();
    f.ask(kMessageButtonsOk, "Title", "Text", kMessageIconError);
    const CRect box = f.box()->getBoxRect();
    // This pixel lies near the frame's corner, outside the box. White, at 255, has to come out
    // between 60 and 140: clearly darker, but not covered.
    const CColor dimmed = f.pixel(2, 2);
    EXPECT_LT(dimmed.red, 140);
    EXPECT_GT(dimmed.red, 60) << "the panel still shows through";
    // Four pixels in from the right edge at half height is expected to show the plain fill of the
    // box.
    const CColor inside = f.pixel(int32_t(box.right) - 4, int32_t(box.getCenter().y));
    EXPECT_EQ(inside, (CColor{42, 46, 53}));
    f.key(VKEY_RETURN);
    // No redraw is requested here, so closing the message must itself have the dimmed area and the
    // box painted over.
    EXPECT_EQ(f.pixel(2, 2), kWhiteCColor);
    EXPECT_EQ(f.pixel(int32_t(box.right) - 4, int32_t(box.getCenter().y)), kWhiteCColor);
}

// One box serves all messages of a frame: the first is shown and the others wait in order. An
// answer removes the current message before the next one takes its place, with buttons and focus
// set up afresh.
TEST(MessageBox, ASecondMessageWaitsItsTurnAndAnAnswerMayAskAgain) {
    MessageFrame f;
    f.ask(kMessageButtonsOkCancel, "First");
    f.ask(kMessageButtonsOk, "Second");
    EXPECT_EQ(f.box()->getCaption(), "First");
    // The message on show is not counted, so two messages give one waiting.
    EXPECT_EQ(f.box()->getWaitingCount(), 1u);
    f.key(VKEY_ESCAPE);
    ASSERT_NE(f.box(), nullptr);
    EXPECT_EQ(f.box()->getCaption(), "Second");
    EXPECT_EQ(f.box()->getButtonCount(), 1);
    EXPECT_EQ(f.box()->getFocusedButton(), CMessageBox::kOkButton);
    f.key(VKEY_RETURN);
    EXPECT_EQ(f.answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(f.box(), nullptr);

    // An answer that asks the next question: the new message shows once the old one is gone.
    CMessageBox::show(f.frame, kMessageIconNone, kMessageButtonsOkCancel, "Replace?", "",
                      [&f](bool confirmed) {
                          // The question is asked from inside the answer to the previous one. The
                          // message being answered must already be out of the way, or the new one
                          // would queue behind it; the waiting count of 0 below checks that.
                          if (confirmed) f.ask(kMessageButtonsOk, "Replaced");
                      });
    f.key(VKEY_RETURN);
    ASSERT_NE(f.box(), nullptr);
    EXPECT_EQ(f.box()->getCaption(), "Replaced");
    EXPECT_EQ(f.box()->getWaitingCount(), 0u);
    f.key(VKEY_RETURN);

#ifndef _WIN32  // Windows shows the system's own box there, which waits for the user
    // Past the waiting room a message goes to standard error and counts as cancelled.
    testing::internal::CaptureStderr();
    // Of these messages one is shown and kMaxWaiting wait, which leaves two that find no room.
    // They are answered at once as cancelled, the two closing false entries in the list below.
    for (std::size_t i = 0; i < CMessageBox::kMaxWaiting + 3; ++i) f.ask(kMessageButtonsOkCancel, "Many");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.box()->getWaitingCount(), CMessageBox::kMaxWaiting);
    EXPECT_EQ(f.answers, (std::vector<bool>{false, true, true, false, false}));
    EXPECT_NE(printed.find("Many"), std::string::npos);
#endif
}

// One message is shown and two wait. The first is answered, then the frame goes with the other two
// still open. The counter outlives the frame, so a late answer would show up as more than 1.
TEST(MessageBox, AFrameThatClosesFirstDropsTheAnswersSafely) {
    int called = 0;
    {
        HeadlessFrame f(300, 200);
        for (int i = 0; i < 3; ++i)
            CMessageBox::show(f.frame, kMessageIconWarning, kMessageButtonsOkCancel, "Open", "", [&called](bool) { ++called; });
        f.key(VKEY_RETURN);
        EXPECT_EQ(called, 1);
    }
    EXPECT_EQ(called, 1);
}

TEST(MessageBox, AnOpenMenuTakesTheInputBackAfterTheMessage) {
    MessageFrame f;
    auto* menu = new COptionMenu(CRect(10, 10, 110, 30), nullptr, 1);
    menu->addEntry("One");
    menu->addEntry("Two");
    f.frame->addView(menu);
    ASSERT_TRUE(menu->popup());
    // The open menu holds the frame's modal place. Its view is remembered so that the test can
    // tell whether the very same one comes back.
    CView* popup = f.frame->getModalView();
    ASSERT_NE(popup, nullptr);
    // The message takes over the modal place although the menu already holds it, and hands it back
    // when answered.
    f.ask(kMessageButtonsOk);
    EXPECT_EQ(f.frame->getModalView(), f.box());
    f.key(VKEY_RETURN);
    EXPECT_EQ(f.frame->getModalView(), popup);
    // This Escape closes the menu, which shows that it receives keys again and is not merely
    // registered as modal.
    f.key(VKEY_ESCAPE);
    EXPECT_EQ(f.frame->getModalView(), nullptr);
}

TEST(MessageBox, TheTextIsWrappedToFitTheBoxAndTheFrame) {
    struct Case {
        const char* name;
        CCoord width, height;
        std::string text;
    };
    const std::string longWord(300, 'W');
    const std::string words = "Could not move \"Lead.fxp\", \"Pad.fxp\" and 212 more files into the folder "
                              "\"Pads\": the disk is full or the folder is read-only.";
    std::string accents;
    // 120 characters make 240 bytes, so a line cut at a byte count instead of a character could
    // end in the middle of one.
    for (int i = 0; i < 120; ++i) accents += "\xC3\xA9";  // é, two bytes each
    // Each text strains one step of the wrapping: a word without a place to break, breaks that
    // must be kept, characters of several bytes, little width, little height, bytes that are not
    // valid UTF-8, and sheer length.
    const Case cases[] = {
        {"words", 600, 400, words},
        {"a word wider than a line", 600, 400, longWord},
        {"line breaks and tabs", 600, 400, "one\ntwo\t2\n\nfour"},
        {"characters of two bytes", 600, 400, accents},
        {"a narrow frame", 150, 400, words + " " + longWord},
        {"a low frame cuts the lines", 600, 140, words + " " + words + " " + words},
        {"stray bytes", 600, 400, std::string("bad \xFF\xFE bytes \x01 here")},
        {"a text of megabytes", 600, 400, std::string(1 << 20, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessFrame f(c.width, c.height);
        CMessageBox::show(f.frame, kMessageIconInformation, kMessageButtonsOkCancel, "A title", c.text);
        CMessageBox* box = CMessageBox::find(f.frame);
        ASSERT_NE(box, nullptr);
        const CRect frameRect = f.frame->getViewSize();
        const CRect& rect = box->getBoxRect();
        EXPECT_GE(rect.left, frameRect.left);
        EXPECT_LE(rect.right, frameRect.right);
        EXPECT_GE(rect.top, frameRect.top);
        // One pixel is enough, as this context is used for measuring only. It needs the small
        // font, because widths measured in another would not match the box.
        COffscreenContext measure(nullptr, 1, 1);
        measure.setFont(kNormalFontSmall);
        ASSERT_FALSE(box->getLines().empty());
        for (const std::string& line : box->getLines()) {
            EXPECT_LE(measure.getStringWidth(line.c_str()), rect.getWidth()) << line;
            if (!line.empty()) {
                // In UTF-8 the later bytes of a character have the form 10xxxxxx. A line starting
                // with one would mean that a character was cut: 0xA9 & 0xC0 is 0x80, while the
                // leading 0xC3 gives 0xC0.
                EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80) << "a character split";
            }
            EXPECT_EQ(line.find_first_of("\t\x01\n"), std::string::npos);
        }
        for (int32_t b = 0; b < box->getButtonCount(); ++b)
            EXPECT_TRUE(rect.rectOverlap(box->getButtonRect(b)));
        // Painting comes last so that odd text, such as the stray bytes, goes through the drawing
        // code too.
        f.frame->redrawAll();
    }
    // Words and breaks are kept, only the spaces where lines break are gone.
    HeadlessFrame f(600, 400);
    // The tab becomes a space, and the two breaks in a row leave an empty line, so the first three
    // lines are fixed and the long text starts at index 3.
    CMessageBox::show(f.frame, kMessageIconNone, kMessageButtonsOk, "T", "one\ntwo\t2\n\nfour " + words);
    const std::vector<std::string>& lines = CMessageBox::find(f.frame)->getLines();
    // Three fixed lines and at least two more are needed; otherwise the long text would not have
    // been wrapped and the joining below would prove nothing.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two 2");
    EXPECT_EQ(lines[2], "");
    std::string joined;
    // Wrapping drops the space where it breaks, so one space between lines restores the text. None
    // goes before the first piece, which would otherwise start with a blank.
    for (std::size_t i = 3; i < lines.size(); ++i) joined += (i > 3 ? " " : "") + lines[i];
    EXPECT_EQ(joined, "four " + words);
}

#ifndef _WIN32  // Windows keeps the system's message box, which waits for the user
TEST(MessageBox, MessagesForAWindowShowInItsFrameAndElsewhereOnStandardError) {
    MessageFrame f;
    // The addresses of these integers stand for windows; they are compared as keys and need no
    // real window behind them.
    int window = 0, otherWindow = 0;
    std::vector<bool> answers;
    auto record = [&answers](bool confirmed) { answers.push_back(confirmed); };
    {
        // While the presenter lives, messages for this window go to the frame. The inner scope
        // ends that registration although the frame itself stays alive.
        CMessageBoxPresenter presenter(*f.frame, &window);
        askMessageBox(&window, kMessageIconWarning, kMessageButtonsOkCancel, "Overwrite?", "It exists.", record);
        ASSERT_NE(f.box(), nullptr);
        EXPECT_EQ(f.box()->getText(), "It exists.");
        EXPECT_TRUE(answers.empty()) << "answered when the user closes it";
        f.key(VKEY_RETURN);
        EXPECT_EQ(answers, std::vector<bool>{true});

        // This form cannot wait for the user, so it returns while the message is still open. True
        // means not confirmed, the same value a cancelled message gives at the end of this test.
        EXPECT_TRUE(showMessageBox(&window, kMessageIconError, kMessageButtonsOk, "Failed", "Why"))
            << "not answered yet, so not confirmed";
        ASSERT_NE(f.box(), nullptr);
        EXPECT_EQ(f.box()->getCaption(), "Failed");
        f.key(VKEY_RETURN);

        // Another thread gets no answer from the panel.
        testing::internal::CaptureStderr();
        // The presenter is found only from the thread that owns the panel, so another thread never
        // touches the views. Joining at once keeps the check inside the presenter's lifetime.
        std::thread([&] { EXPECT_EQ(findMessagePresenter(&window), nullptr); }).join();
        // A window without an editor: standard error, answered at once.
        askMessageBox(&otherWindow, kMessageIconWarning, kMessageButtonsOkCancel, "Elsewhere", "Text", record);
        // With nobody to ask, the answer follows from the buttons: a message that offers Cancel
        // counts as cancelled, and one with OK alone as confirmed. These are the last two entries,
        // false and true, in the list below.
        askMessageBox(nullptr, kMessageIconInformation, kMessageButtonsOk, "Nowhere", "Text", record);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, "warning: Elsewhere: Text\ninformation: Nowhere: Text\n");
        EXPECT_EQ(answers, (std::vector<bool>{true, false, true}));
        // Neither message strayed into the panel of the other window.
        EXPECT_EQ(f.box(), nullptr);
    }
    // The frame is gone from the window: standard error again.
    testing::internal::CaptureStderr();
    // The window is the same as before, but its presenter is gone, so the message is printed and
    // the call reports it as not confirmed.
    EXPECT_TRUE(showMessageBox(&window, kMessageIconError, kMessageButtonsOkCancel, "After", "Text"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: After: Text\n");
    EXPECT_EQ(f.box(), nullptr);
}
#endif
