// Zarvo.dll loaded and unloaded the way hosts do many times in a session (plug-in scans, project
// switches), its editor opened and closed in a real window each time: the process keeps nothing
// of it from one load to the next (Windows only: Linux hosts seldom unload, and the module stays
// mapped there).
#if defined(_WIN32)

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PluginHarness.h"
#include "platform/vst2/aeffect.h"

namespace {

std::size_t workingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// One load of the module: an instance made, its editor opened in a window of ours, drawn and
// closed, the instance closed and the module unloaded.
void loadOpenCloseUnload(const std::wstring& path, HostRecorder& host) {
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
    ASSERT_NE(entry, nullptr);
    host.bind();
    AEffect* effect = entry(&HostRecorder::callback);
    HostRecorder::unbind();
    ASSERT_NE(effect, nullptr);
    effect->user = &host;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    ERect* rect = nullptr;
    effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
    ASSERT_NE(rect, nullptr);
    HWND window = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, rect->right - rect->left,
                                  rect->bottom - rect->top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr) << "no windows here (Wine shows them on an X display)";
    EXPECT_NE(effect->dispatcher(effect, effEditOpen, 0, 0, window, 0.0f), 0);
    for (int i = 0; i < 3; ++i) {
        pumpMessages();
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
    }
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    DestroyWindow(window);
    pumpMessages();
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    host.clear();
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleUnload, LoadsWithTheEditorOpenedLeaveTheWorkingSetFlat) {
    // A copy of its own, so that no other suite's load of the module keeps it mapped.
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring copy = std::wstring(folder) + L"ZarvoUnloadCycles.dll";
    const std::string original(ZARVO_PLUGIN_PATH);
    ASSERT_TRUE(CopyFileW(std::wstring(original.begin(), original.end()).c_str(), copy.c_str(), FALSE));
    HostRecorder host;
    // The first loads settle what stays for the process whatever the module does (the
    // system's libraries, heaps and caches).
    for (int i = 0; i < 2; ++i) loadOpenCloseUnload(copy, host);
    std::vector<double> sets{double(workingSet())};
    std::printf("working set (MB) after 2 loads %.2f, then after each:", sets.back() / 1e6);
    for (int i = 0; i < 20; ++i) {
        loadOpenCloseUnload(copy, host);
        sets.push_back(double(workingSet()));
        std::printf(" %.2f", sets.back() / 1e6);
    }
    std::printf("\n");
    // Memory left at each unload shows in every load's rise. Wine now and then steps the working
    // set up once, by about the module's read-only data (7 MB), at a load of its choosing, with
    // the module unloaded each time and the set flat after: the largest rise is left out.
    std::vector<double> rises;
    for (std::size_t i = 1; i < sets.size(); ++i) rises.push_back(sets[i] - sets[i - 1]);
    std::sort(rises.begin(), rises.end());
    const double growth = std::accumulate(rises.begin(), rises.end() - 1, 0.0);
    EXPECT_LT(growth, 1024.0 * 1024.0) << "the module leaves memory behind at each unload";
    DeleteFileW(copy.c_str());
}

}  // namespace

#endif
