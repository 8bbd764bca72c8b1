// A message for the user: a system message box (Win32), or standard error where there is no
// desktop dialog (POSIX).
#pragma once

#include <string>

enum MessageBoxIcon { kMessageIconNone = 0, kMessageIconInformation = 1, kMessageIconWarning = 2, kMessageIconError = 3 };
enum MessageBoxButtons { kMessageButtonsOk = 0, kMessageButtonsOkCancel = 1 };

// Any thread (Win32: it waits for the user). Answers true unless the user confirmed with OK:
// nobody can confirm a message on standard error, so there a question with OK and Cancel counts
// as cancelled.
bool showMessageBox(void* window, int icon, int buttons, const std::string& caption, const std::string& text);
