// A message for the user inside the frame: the panel dims and a box shows the icon, the title,
// the text wrapped to fit and the buttons (OK; OK and Cancel). While it shows, every mouse and
// key event of the frame goes to it, so the rest of the panel takes no input. Enter or Space
// presses the focused button (OK at first), Escape cancels (with OK alone it closes as OK
// does), Tab, Shift-Tab and the arrow keys move the focus; a click presses a button when the
// mouse goes up over the button it went down on. A message that comes while one shows waits
// its turn (up to kMaxWaiting; more go to standard error, where a question counts as
// cancelled). When the frame goes first, the answers still due are dropped, never called.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "framework/system/MessageBox.h"
#include "platform/vstgui/cview.h"

namespace VSTGUI {

class CFrame;

class CMessageBox : public CView {
public:
    enum Button : int32_t { kOkButton = 0, kCancelButton = 1 };
    static constexpr std::size_t kMaxWaiting = 16;

    // UI thread. Shows the message over everything in the frame, or puts it behind the one
    // showing. A null frame sends it to standard error.
    static void show(CFrame* frame, int icon, int buttons, const std::string& caption, const std::string& text,
                     MessageBoxAnswer answer = nullptr);
    // The message box showing in the frame, or null.
    static CMessageBox* find(const CFrame* frame);

    ~CMessageBox() override;

    // --- the message showing ---------------------------------------------------------------
    int getIcon() const { return messages_.front().icon; }
    const std::string& getCaption() const { return messages_.front().caption; }
    const std::string& getText() const { return messages_.front().text; }
    // The text as drawn, one line each.
    const std::vector<std::string>& getLines() const { return lines_; }
    int32_t getButtonCount() const { return int32_t(buttons_.size()); }
    // In frame coordinates, as the box and its buttons are drawn.
    const CRect& getBoxRect() const { return box_; }
    CRect getButtonRect(int32_t button) const;
    int32_t getFocusedButton() const { return focus_; }
    // Messages behind the one showing.
    std::size_t getWaitingCount() const { return messages_.size() - 1; }

    // UI thread: closes the message showing as that button does (kOkButton, kCancelButton).
    void press(int32_t button);

    // --- CView ------------------------------------------------------------------------------
    void draw(CDrawContext* context) override;
    bool hitTest(const CPoint& where, const CButtonState& buttons = -1) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    int32_t onKeyUp(VstKeyCode& keyCode) override;
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return nullptr; }

private:
    struct Message {
        int icon;
        int buttons;
        std::string caption;
        std::string text;
        MessageBoxAnswer answer;
    };
    struct ButtonFace {
        const char* title;
        CRect rect;  // frame coordinates
    };

    explicit CMessageBox(const CRect& frameSize);
    // Lays out the message at the front of the queue.
    void layout();
    int32_t buttonAt(const CPoint& where) const;
    // Leaves the frame, giving the modal view back to the one it had before.
    void close();

    std::deque<Message> messages_;
    std::vector<std::string> lines_;
    std::vector<ButtonFace> buttons_;
    CRect box_;
    int32_t focus_ = kOkButton;
    int32_t pressed_ = -1;  // the button the mouse went down on
    bool pressedInside_ = false;
    CView* previousModal_ = nullptr;
};

// Takes the messages for a window while the frame in it lives, so that a message for the
// window (showMessageBox, askMessageBox) shows in the frame.
class CMessageBoxPresenter final : public MessagePresenter {
public:
    // UI thread.
    CMessageBoxPresenter(CFrame& frame, void* window);
    ~CMessageBoxPresenter();
    CMessageBoxPresenter(const CMessageBoxPresenter&) = delete;
    CMessageBoxPresenter& operator=(const CMessageBoxPresenter&) = delete;

    // UI thread.
    void presentMessage(int icon, int buttons, const std::string& caption, const std::string& text,
                        MessageBoxAnswer answer) override;

private:
    CFrame& frame_;
    void* window_;
};

}  // namespace VSTGUI
