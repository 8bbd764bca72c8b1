// The system's side of a file dialog (kit-internal): a dialog program run alongside the host
// on Linux, the common item dialog on Windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vstgui/cfileselector.h"

namespace VSTGUI {

// A dialog under way.
class IPlatformFileDialog {
public:
    // UI thread: ends the dialog if it is still open, leaving nothing behind.
    virtual ~IPlatformFileDialog() = default;
    // UI thread, never waiting: true once the dialog has closed. Then chosen holds the answer
    // (empty when cancelled) or error says why there is none.
    virtual bool poll(std::vector<std::string>& chosen, std::string& error) = 0;
};

// UI thread: shows the dialog (the command replaces the desktop's dialog program when not
// empty). Null with the reason when none could be shown. On Windows the dialog is modal and
// has closed when this returns.
std::unique_ptr<IPlatformFileDialog> startPlatformFileDialog(const CNewFileSelector::Request& request,
                                                             const std::vector<std::string>& command,
                                                             std::string& error);

}  // namespace VSTGUI
