// The colours the kit's own overlays (pop-up menus, messages) share, matched to the panel's.
#pragma once

#include "platform/vstgui/cgeometry.h"

namespace VSTGUI::overlay {

constexpr CColor kPanelColor{42, 46, 53};
constexpr CColor kPanelBorderColor{96, 102, 116};
constexpr CColor kTitleBarColor{24, 27, 33};
constexpr CColor kTextColor{230, 230, 230};
constexpr CColor kDisabledTextColor{120, 124, 132};
constexpr CColor kHighlightColor{74, 144, 217};
constexpr CColor kSeparatorColor{80, 85, 96};
constexpr CColor kButtonColor{58, 64, 76};

}  // namespace VSTGUI::overlay
