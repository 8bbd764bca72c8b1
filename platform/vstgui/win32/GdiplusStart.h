// GDI+ runs while something draws or holds drawn state: every drawing context holds it, and so
// do the PNG coders while they work. It starts with the first holder (UI thread, never inside
// DllMain) and is shut down with the last, after the objects it made for the panel (the private
// collection of the embedded faces) go, so a module unloaded leaves nothing of it behind.
#pragma once

namespace VSTGUI {

// UI thread. False when GDI+ cannot start (then nothing is held): images fail to load and
// nothing is drawn.
bool holdGdiplus();
// UI thread. Ends one successful holdGdiplus; the last one frees the panel's GDI+ objects and
// shuts GDI+ down.
void releaseGdiplus();
// Frees the panel's GDI+ objects (CairoDrawing.cpp), just before GDI+ is shut down.
void releaseGdiplusObjects();

}  // namespace VSTGUI
