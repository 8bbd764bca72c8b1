// What the frame's Windows window offers beyond the common seam: the hook through which a drag
// leaves the window for other programs (OLE's drag and drop, built beside this).
#pragma once

#include "platform/vstgui/cframe.h"

namespace VSTGUI {

// UI thread, inside the drag loop: carries a drag on once the pointer has left the frame's
// window with the button held, and answers how it ended. Without one the drag stays inside
// the window: it goes on until the button is released, and a release outside drops nothing.
using OutsideDrag = DragResult (*)(CFrame& frame, CDropSource* source);
// UI thread. By default the system (OLE) carries it on; null keeps drags inside the window.
void setOutsideDrag(OutsideDrag drag);

}  // namespace VSTGUI
