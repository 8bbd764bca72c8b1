#include "aax/SystemModifierKeys.h"

#include <windows.h>

namespace {

// A key or button counts as down while the top bit of its asynchronous state is set.
bool down(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

}  // namespace

ModifierKeys systemModifierKeys() {
    return {down(VK_RBUTTON), down(VK_SHIFT), down(VK_CONTROL), down(VK_MENU)};
}
