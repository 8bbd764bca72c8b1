#include "aax/SystemModifierKeys.h"

#include <X11/Xlib.h>

#include <mutex>

namespace {

// A private connection, opened on first use and closed when the module unloads; the lock keeps
// Xlib's connection to one thread at a time without XInitThreads.
struct Connection {
    std::mutex mutex;
    Display* display = nullptr;
    bool opened = false;
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

Connection& connection() {
    static Connection instance;
    return instance;
}

}  // namespace

ModifierKeys systemModifierKeys() {
    Connection& c = connection();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.opened) {
        c.opened = true;
        c.display = XOpenDisplay(nullptr);
    }
    if (!c.display) return {};
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int state = 0;
    if (!XQueryPointer(c.display, DefaultRootWindow(c.display), &root, &child, &rootX, &rootY, &x, &y, &state))
        return {};
    // Mod1 is Alt on every usual keymap.
    return {(state & Button3Mask) != 0, (state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0};
}
