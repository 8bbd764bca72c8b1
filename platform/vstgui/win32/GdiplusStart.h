// GDI+ is started once per process, at the kit's first image or drawing (UI thread), never
// inside DllMain, and left running: images may outlive any one editor.
#pragma once

namespace VSTGUI {

// False when GDI+ cannot start: then images fail to load and nothing is drawn.
bool startGdiplus();

}  // namespace VSTGUI
