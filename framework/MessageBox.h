// A message for the user. Without a desktop dialog the text goes to standard error.
#pragma once

#include <string>

enum MessageBoxIcon { kMessageIconNone = 0, kMessageIconInformation = 1, kMessageIconWarning = 2, kMessageIconError = 3 };
enum MessageBoxButtons { kMessageButtonsOk = 0, kMessageButtonsOkCancel = 1 };

// Any thread. Answers true unless the user confirmed with OK: nobody can confirm a message on
// standard error, so a question with OK and Cancel counts as cancelled.
bool showMessageBox(void* window, int icon, int buttons, const std::string& caption, const std::string& text);
