// The Windows side of the frame's window: none yet. An editor opened with a host window draws
// into its image only, and says why there is no window.
#include "platform/vstgui/platformframe.h"

namespace VSTGUI {

std::unique_ptr<IPlatformFrame> createX11PlatformFrame(CFrame&, void*, const CRect&, std::string& error) {
    error = "this build opens no editor window on Windows yet";
    return nullptr;
}

}  // namespace VSTGUI
