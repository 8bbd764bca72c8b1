// The parent window zarvo-shot opens an editor in, as a host would, on each system: X11 (a
// private Xvfb unless told a display) or Win32.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CVst2Plugin;

class ShotWindow {
public:
    virtual ~ShotWindow() = default;
    // What effEditOpen takes: the X11 window id or the HWND.
    virtual void* handle() const = 0;
    // Idles the editor as a host does, handling the window's own events between idles.
    virtual void idle(CVst2Plugin* plugin, int times) = 0;
    // A click of the left button at x, y of the window, delivered to the window under the point.
    virtual void click(int x, int y) = 0;
    // The window's pixels (its child windows included) as a PNG file.
    virtual bool writePng(const std::string& path) = 0;
};

// display: X11 only (empty: a private Xvfb). Null with the reason in error.
std::unique_ptr<ShotWindow> openShotWindow(int width, int height, const std::string& display, std::string& error);
