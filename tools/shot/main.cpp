// zarvo-shot <plugin.so> [--out editor.png] [--idle n] [--display name] [--page n|tab]
//
// Loads a VST 2 plug-in through its binary interface, opens its editor in a parent window as
// a host does, idles it, and writes the window's pixels to a PNG file. Without --display it
// starts a private X server (Xvfb, its arguments as an argument vector) that nobody sees and
// stops it afterwards, so it runs on machines without a screen. --page clicks the tab of
// Zarvo's page n (0 the first) or of that caption first, as a user would; --list-pages prints
// the pages' numbers and captions.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "PanelDesign.h"
#include "aax/Vst2Host.h"
#include "aax/Vst2Plugin.h"

extern char** environ;

namespace {

struct Options {
    std::string plugin;
    std::string out = "editor.png";
    std::string display;
    std::string page;
    int idle = 20;
    bool listPages = false;
    bool help = false;
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: zarvo-shot <plugin.so> [--out editor.png] [--idle n] [--display name] [--page n|tab]\n"
                 "       zarvo-shot --list-pages\n");
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The tab of a page of Zarvo's panel, by number or caption (any case); null when there is none.
const art::HeaderDesign* pageTab(const std::string& page) {
    for (const art::HeaderDesign& h : art::zarvoPanel().header) {
        if (h.kind != art::HeaderKind::PageTab) continue;
        if (lowerCase(h.caption) == lowerCase(page) || std::to_string(h.onValue) == page) return &h;
    }
    return nullptr;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--out" || arg == "--idle" || arg == "--display" || arg == "--page") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--out")
                options.out = value;
            else if (arg == "--display")
                options.display = value;
            else if (arg == "--page")
                options.page = value;
            else
                options.idle = std::max(1, std::atoi(value.c_str()));
        } else if (arg == "--list-pages") {
            options.listPages = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        } else if (!arg.empty() && arg[0] != '-' && options.plugin.empty()) {
            options.plugin = arg;
        } else {
            return false;
        }
    }
    return options.listPages || options.help || !options.plugin.empty();
}

// A click (press and release of the left button) at x, y of the window, as the X server would
// deliver it: to the deepest child window under the point.
void click(Display* display, Window window, int x, int y) {
    Window target = window;
    int tx = x, ty = y;
    for (int depth = 0; depth < 8; ++depth) {
        Window child = 0;
        int cx = 0, cy = 0;
        if (!XTranslateCoordinates(display, window, target, x, y, &cx, &cy, &child)) break;
        tx = cx;
        ty = cy;
        if (!child) break;
        target = child;
    }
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
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        XSendEvent(display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XFlush(display);
}

// Idles the editor as a host does, draining the parent's own events.
void idleEditor(CVst2Plugin* plugin, Display* display, int times) {
    for (int i = 0; i < times; ++i) {
        plugin->dispatch(effEditIdle);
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
    bool start(int width, int height, std::string& display) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            pid_ = -1;
            return false;
        }
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        char c;
        while (poll(&readable, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        return true;
    }
    ~PrivateServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status;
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
    const int stride = cairo_image_surface_get_stride(surface);
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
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
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        usage(stderr);
        return 2;
    }
    if (options.help) {
        usage(stdout);
        return 0;
    }
    if (options.listPages) {
        for (const art::HeaderDesign& h : art::zarvoPanel().header)
            if (h.kind == art::HeaderKind::PageTab) std::printf("%d %s\n", h.onValue, lowerCase(h.caption).c_str());
        return 0;
    }
    const art::HeaderDesign* tab = options.page.empty() ? nullptr : pageTab(options.page);
    if (!options.page.empty() && !tab) {
        std::fprintf(stderr, "zarvo-shot: no page %s (see --list-pages)\n", options.page.c_str());
        return 2;
    }
    CVst2Host host;
    CVst2Plugin* plugin = host.loadPlugin(options.plugin.c_str());
    if (!plugin) {
        std::fprintf(stderr, "zarvo-shot: %s\n", host.getLastError().c_str());
        return 1;
    }
    plugin->prepare(512, 48000.0f);
    ERect* rect = nullptr;
    if (!plugin->dispatch(effEditGetRect, 0, 0, &rect) || !rect) {
        std::fprintf(stderr, "zarvo-shot: the plug-in has no editor rectangle\n");
        return 1;
    }
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "zarvo-shot: the editor's rectangle is %d x %d\n", width, height);
        return 1;
    }

    PrivateServer server;
    if (options.display.empty() && !server.start(width + 64, height + 64, options.display)) {
        std::fprintf(stderr, "zarvo-shot: cannot start Xvfb (install the xvfb package, or give --display)\n");
        return 1;
    }
    // The plug-in opens its own connection to the same server.
    setenv("DISPLAY", options.display.c_str(), 1);
    Display* display = XOpenDisplay(options.display.c_str());
    if (!display) {
        std::fprintf(stderr, "zarvo-shot: cannot open display %s\n", options.display.c_str());
        return 1;
    }
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                              unsigned(height), 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    int result = 0;
    if (!plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent))) {
        std::fprintf(stderr, "zarvo-shot: effEditOpen failed\n");
        result = 1;
    } else {
        idleEditor(plugin, display, options.idle);
        if (tab) {
            click(display, parent, tab->rect.x + tab->rect.w / 2, tab->rect.y + tab->rect.h / 2);
            idleEditor(plugin, display, options.idle);
        }
        if (writeWindow(display, parent, width, height, options.out)) {
            std::printf("editor %d x %d written to %s\n", width, height, options.out.c_str());
        } else {
            std::fprintf(stderr, "zarvo-shot: cannot read the window or write %s\n", options.out.c_str());
            result = 1;
        }
        plugin->dispatch(effEditClose);
    }
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    host.unloadAll();
    return result;
}
