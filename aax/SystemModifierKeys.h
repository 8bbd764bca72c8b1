// The system's side of the mouse and keyboard state that edit gestures report
// (posix/: the X server's pointer and key state; win32/: the asynchronous key state).
#pragma once

#include "aax/Vst2Host.h"

// User-interface or main thread: the state at the moment of the call; nothing is down when the
// system cannot say (no X display, say). May ask the window system, so never the audio thread.
ModifierKeys systemModifierKeys();
