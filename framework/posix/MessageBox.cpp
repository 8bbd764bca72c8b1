/*
 * Shows a message through the presenter found for the window, or prints it to stderr when there is
 * none. A printed question cannot be answered, so an OK/Cancel one counts as not confirmed.
 */
#include "framework/system/MessageBox.h"

#include <cstdio>

namespace {

// Answers as showMessageBox does.
bool printMessage(int icon, int buttons, const std::string& caption, const std::string& text) {
    static const char* const kKinds[] = {"", "information: ", "warning: ", "error: "};
    const char* kind = (icon >= 0 && icon <= 3) ? kKinds[icon] : "";
    std::fprintf(stderr, "%s%s: %s\n", kind, caption.c_str(), text.c_str());
    return buttons == kMessageButtonsOkCancel;
}

}  // namespace

bool showMessageBox(void* window, int icon, int buttons, const std::string& caption, const std::string& text) {
    if (MessagePresenter* presenter = findMessagePresenter(window)) {
        presenter->presentMessage(icon, buttons, caption, text, nullptr);
        return true;
    }
    return printMessage(icon, buttons, caption, text);
}

void askMessageBox(void* window, int icon, int buttons, const std::string& caption, const std::string& text,
                   MessageBoxAnswer answer) {
    if (MessagePresenter* presenter = findMessagePresenter(window)) {
        presenter->presentMessage(icon, buttons, caption, text, std::move(answer));
        return;
    }
    // printMessage returns true for OK/Cancel, so the negation hands the answer false there and
    // true for any other button set. On this path the answer runs before askMessageBox returns.
    const bool confirmed = !printMessage(icon, buttons, caption, text);
    if (answer) answer(confirmed);
}
