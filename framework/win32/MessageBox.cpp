// A system message box owned by the given window.
#include "framework/system/MessageBox.h"

#include <windows.h>

#include "framework/win32/WideText.h"

bool showMessageBox(void* window, int icon, int buttons, const std::string& caption, const std::string& text) {
    static const UINT kIcons[4] = {0, MB_ICONINFORMATION, MB_ICONWARNING, MB_ICONERROR};
    UINT style = (icon >= 0 && icon <= 3) ? kIcons[icon] : 0;
    style |= buttons == kMessageButtonsOkCancel ? MB_OKCANCEL : MB_OK;
    const int answer =
        ::MessageBoxW(static_cast<HWND>(window), widen(text).c_str(), widen(caption).c_str(), style);
    return answer != IDOK;
}

// The system's message box waits for the user, so the answer is there at once.
void askMessageBox(void* window, int icon, int buttons, const std::string& caption, const std::string& text,
                   MessageBoxAnswer answer) {
    const bool confirmed = !showMessageBox(window, icon, buttons, caption, text);
    if (answer) answer(confirmed);
}
