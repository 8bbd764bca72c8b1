// Xlib reports errors through one process-wide handler, whose default ends the process. While
// the kit talks to windows it does not own (the host's, another application's in a drag) it
// catches them itself, so that a window that went away cannot end the host.
#pragma once

#include <X11/Xlib.h>

namespace VSTGUI {

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        trapped() = 0;
        previous_ = XSetErrorHandler(trap);
    }
    ~ErrorTrap() { release(); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server's answer to everything sent so far; true when nothing failed.
    bool release() {
        if (!previous_) return trapped() == 0;
        XSync(display_, False);
        XSetErrorHandler(previous_);
        previous_ = nullptr;
        return trapped() == 0;
    }

private:
    static int& trapped() {
        static int count = 0;
        return count;
    }
    static int trap(Display*, XErrorEvent*) {
        ++trapped();
        return 0;
    }

    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

}  // namespace VSTGUI
