// Win32: the module (DLL or program) that holds this code.
#pragma once

#include <windows.h>

// Any thread. Null only when the system cannot tell.
HMODULE ownModule();
