// zarvo-shot <plugin> [--out editor.png] [--idle n] [--display name] [--page n|tab] [--all-pages prefix]
//
// Loads a VST 2 plug-in (Zarvo.so, or Zarvo.dll on Windows) through its binary interface, opens
// its editor in a parent window as a host does, idles it, and writes the window's pixels to a
// PNG file. On Linux, without --display it starts a private X server (Xvfb, its arguments as an
// argument vector) that nobody sees and stops it afterwards, so it runs on machines without a
// screen; on Windows (and under Wine) the window is a top-level window of the desktop. --page
// clicks the tab of Zarvo's page n (0 the first) or of that caption first, as a user would;
// --list-pages prints the pages' numbers and captions. --all-pages clicks every page's tab in turn
// in one editor and writes <prefix><n>.png for page n: one start instead of one per page (under
// Wine each start, with the editor's images decoded again, takes seconds).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "PanelDesign.h"
#include "ShotWindow.h"
#include "aax/Vst2Host.h"
#include "aax/Vst2Plugin.h"
#include "framework/system/ProgramArguments.h"

namespace {

struct Options {
    std::string plugin;
    std::string out = "editor.png";
    std::string display;
    std::string page;
    std::string allPages;
    int idle = 20;
    bool listPages = false;
    bool help = false;
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: zarvo-shot <plugin> [--out editor.png] [--idle n] [--display name] [--page n|tab]\n"
                 "                  [--all-pages prefix]\n"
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
        if ((arg == "--out" || arg == "--idle" || arg == "--display" || arg == "--page" || arg == "--all-pages") &&
            i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--out")
                options.out = value;
            else if (arg == "--display")
                options.display = value;
            else if (arg == "--page")
                options.page = value;
            else if (arg == "--all-pages")
                options.allPages = value;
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

}  // namespace

int main(int argc, char** argv) {
    ProgramArguments arguments(argc, argv);
    argc = arguments.count();
    argv = arguments.values();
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

    std::string error;
    std::unique_ptr<ShotWindow> window = openShotWindow(width, height, options.display, error);
    if (!window) {
        std::fprintf(stderr, "zarvo-shot: %s\n", error.c_str());
        return 1;
    }
    int result = 0;
    if (!plugin->dispatch(effEditOpen, 0, 0, window->handle())) {
        std::fprintf(stderr, "zarvo-shot: effEditOpen failed\n");
        result = 1;
    } else {
        window->idle(plugin, options.idle);
        // (page tab, file) pairs: the one asked for, or every page.
        std::vector<std::pair<const art::HeaderDesign*, std::string>> shots;
        if (options.allPages.empty()) {
            shots.emplace_back(tab, options.out);
        } else {
            for (const art::HeaderDesign& h : art::zarvoPanel().header)
                if (h.kind == art::HeaderKind::PageTab)
                    shots.emplace_back(&h, options.allPages + std::to_string(h.onValue) + ".png");
        }
        for (const auto& [shotTab, out] : shots) {
            if (shotTab) {
                window->click(shotTab->rect.x + shotTab->rect.w / 2, shotTab->rect.y + shotTab->rect.h / 2);
                window->idle(plugin, options.idle);
            }
            if (window->writePng(out)) {
                std::printf("editor %d x %d written to %s\n", width, height, out.c_str());
            } else {
                std::fprintf(stderr, "zarvo-shot: cannot read the window or write %s\n", out.c_str());
                result = 1;
            }
        }
        plugin->dispatch(effEditClose);
    }
    window.reset();
    host.unloadAll();
    return result;
}
