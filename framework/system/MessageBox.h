// A message for the user: a system message box (Win32); on POSIX the panel of the editor that
// owns the window shows it, and standard error takes it where there is no editor.
#pragma once

#include <functional>
#include <string>

enum MessageBoxIcon { kMessageIconNone = 0, kMessageIconInformation = 1, kMessageIconWarning = 2, kMessageIconError = 3 };
enum MessageBoxButtons { kMessageButtonsOk = 0, kMessageButtonsOkCancel = 1 };

// The user's answer: true when they confirmed with OK.
using MessageBoxAnswer = std::function<void(bool confirmed)>;

// Any thread (Win32: it waits for the user). Answers true unless the user confirmed with OK:
// nobody can confirm a message on standard error, so there a question with OK and Cancel counts
// as cancelled. A message an editor shows in its panel is not answered yet when this returns, so
// it counts as not confirmed too; ask with askMessageBox for the user's answer.
bool showMessageBox(void* window, int icon, int buttons, const std::string& caption, const std::string& text);

// UI thread. The same message with the user's answer: where the window's editor shows it in its
// panel, the answer comes on the UI thread once the user closes it, and not at all when the editor
// closes first; elsewhere (standard error, the Win32 message box) it comes before this returns,
// as showMessageBox would answer. The answer may be empty.
void askMessageBox(void* window, int icon, int buttons, const std::string& caption, const std::string& text,
                   MessageBoxAnswer answer);

// What shows messages inside a window of its own: the editor's frame.
class MessagePresenter {
public:
    // UI thread. Shows the message; the answer (maybe empty) follows when the user closes it.
    virtual void presentMessage(int icon, int buttons, const std::string& caption, const std::string& text,
                                MessageBoxAnswer answer) = 0;

protected:
    ~MessagePresenter() = default;
};

// UI thread: a presenter takes the messages for the window until it leaves. Leaving removes
// nothing that another presenter registered for the window since.
void registerMessagePresenter(void* window, MessagePresenter* presenter);
void unregisterMessagePresenter(void* window, MessagePresenter* presenter);
// Any thread: the window's presenter, when one is registered and this is the thread that
// registered it (its UI thread); else null, and the message goes elsewhere.
MessagePresenter* findMessagePresenter(void* window);
