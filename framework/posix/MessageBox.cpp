#include "framework/MessageBox.h"

#include <cstdio>

bool showMessageBox(void*, int icon, int buttons, const std::string& caption, const std::string& text) {
    static const char* const kKinds[] = {"", "information: ", "warning: ", "error: "};
    const char* kind = (icon >= 0 && icon <= 3) ? kKinds[icon] : "";
    std::fprintf(stderr, "%s%s: %s\n", kind, caption.c_str(), text.c_str());
    return buttons == kMessageButtonsOkCancel;
}
