// zarvo-shot's parent window on X11: a plain window on the given display, or on a private Xvfb
// that nobody sees, started here and stopped when the window closes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ShotWindow.h"
#include "aax/Vst2Plugin.h"

// Passed to posix_spawnp so that Xvfb starts with this process's environment.
extern char** environ;

namespace {

// A click (press and release of the left button) at x, y of the window, as the X server would
// deliver it: to the deepest child window under the point.
void click(Display* display, Window window, int x, int y) {
    Window target = window;
    int tx = x, ty = y;
    // Each round translates the original point into target's coordinates and learns which child of
    // target lies under it. No child means target is the deepest window; the bound stops the
    // descent after eight levels.
    for (int depth = 0; depth < 8; ++depth) {
        Window child = 0;
        int cx = 0, cy = 0;
        if (!XTranslateCoordinates(display, window, target, x, y, &cx, &cy, &child)) break;
        tx = cx;
        ty = cy;
        if (!child) break;
        target = child;
    }
    // Needed when the loop ends at its bound: target has then moved to a child for which tx and ty
    // were not yet computed. The child found here lands in window, a local copy not used
    // afterwards.
    XTranslateCoordinates(display, window, target, x, y, &tx, &ty, &window);
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = target;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.x = tx;
        event.xbutton.y = ty;
        event.xbutton.button = Button1;
        // X reports the buttons as they were just before the event, so the release carries
        // Button1Mask and the press carries none.
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        XSendEvent(display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    // Xlib buffers requests; without the flush the click could stay in this process while the
    // caller waits for its effect.
    XFlush(display);
}

// Idles the editor as a host does, draining the parent's own events.
void idleEditor(CVst2Plugin* plugin, Display* display, int times) {
    for (int i = 0; i < times; ++i) {
        plugin->dispatch(effEditIdle);
        // Waits until the server has handled what was sent, so that events it caused are in the
        // queue for the loop below. Those events are read and dropped.
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A private Xvfb: it tells its display number through a pipe once it accepts clients.
class PrivateServer {
public:
    // Gives the display name in the form ":99", or false with display unchanged. The process
    // belongs to this object once spawned, and the destructor ends it even when no number arrived.
    bool start(int width, int height, std::string& display) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // Xvfb inherits the pipe's write end under the same descriptor number, so the number can
        // be passed as text.
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
        std::vector<char*> argv;
        // argv points into the strings of words, so words must not change until the spawn is done.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end; otherwise the read below would not see end of
        // file if Xvfb exits without answering.
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            // The pid is unspecified after a failed spawn, so it is reset to keep the destructor
            // from signalling an unrelated process.
            pid_ = -1;
            return false;
        }
        std::string number;
        // The wait is up to 10 seconds for each byte. Reading stops at the newline, at end of file
        // or when the time runs out.
        pollfd readable{fds[0], POLLIN, 0};
        char c;
        while (poll(&readable, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        return true;
    }
    ~PrivateServer() {
        // A pid of -1 must not reach kill, which would take it as every process it may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status;
        // Waits for the server to end and collects its status, so that no zombie process stays
        // behind.
        waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
};

// The window's pixels (its child windows included) as a PNG file.
bool writeWindow(Display* display, Window window, int width, int height, const std::string& path) {
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // cairo chooses the row length, so rows are found through stride and not through width * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    // Scales one colour field to 0-255 whatever the display's depth. For mask 0xF800 the shift is
    // 11 and max is 31, so a field of 16 gives 16 * 255 / 31 = 131; an 8-bit field stays as it is.
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
        // An empty mask would make __builtin_ctzl undefined and max zero.
        if (!mask) return 0;
        const int shift = __builtin_ctzl(mask);
        const unsigned long max = mask >> shift;
        return uint32_t(((pixel & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            row[x] = channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 | channel(p, image->blue_mask);
        }
    }
    XDestroyImage(image);
    // The pixels were written behind cairo's back, and it has to be told before it reads the
    // surface again.
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

class X11ShotWindow : public ShotWindow {
public:
    // display is taken by value because an empty name is replaced by the private server's.
    bool open(int width, int height, std::string display, std::string& error) {
        width_ = width;
        height_ = height;
        // The private screen is 64 pixels larger each way: a window of 800 x 600 gets a screen of
        // 864 x 664.
        if (display.empty() && !server_.start(width + 64, height + 64, display)) {
            error = "cannot start Xvfb (install the xvfb package, or give --display)";
            return false;
        }
        // The plug-in opens its own connection to the same server.
        setenv("DISPLAY", display.c_str(), 1);
        display_ = XOpenDisplay(display.c_str());
        if (!display_) {
            error = "cannot open display " + display;
            return false;
        }
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, unsigned(width), unsigned(height),
                                      0, 0, 0);
        XMapWindow(display_, window_);
        // The plug-in uses the window id over another connection, so the window must exist on the
        // server before open() returns.
        XSync(display_, False);
        return true;
    }
    // Without a connection there is no window either, as the window is created after it. The
    // private server stops later, when server_ is destroyed.
    ~X11ShotWindow() override {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    void* handle() const override { return reinterpret_cast<void*>(window_); }
    void idle(CVst2Plugin* plugin, int times) override { idleEditor(plugin, display_, times); }
    // The leading :: reaches the free function above; a plain click would find this member.
    void click(int x, int y) override { ::click(display_, window_, x, y); }
    bool writePng(const std::string& path) override { return writeWindow(display_, window_, width_, height_, path); }

private:
    PrivateServer server_;  // declared first: the server outlives the connection
    Display* display_ = nullptr;
    Window window_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// On failure the partly opened window is destroyed on return, which also stops an Xvfb it had
// started.
std::unique_ptr<ShotWindow> openShotWindow(int width, int height, const std::string& display, std::string& error) {
    auto window = std::make_unique<X11ShotWindow>();
    if (!window->open(width, height, display, error)) return nullptr;
    return window;
}
