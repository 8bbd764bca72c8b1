// Paths of the test plug-ins this suite builds, and a handle on one variant's settings.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <string>

#include "aax/SharedLibrary.h"
#include "plugins/TestPlugin.h"

// Modules open through the host's own loading, so that a test and the host it drives name a
// library alike (a bundle's binary has no extension) and share one mapping of it.
inline void* openTestModule(const std::string& path) {
    std::string error;
    return SharedLibrary::load(path.c_str(), error);
}
inline void* testModuleSymbol(void* module, const char* name) { return SharedLibrary::findSymbol(module, name); }
inline void closeTestModule(void* module) { SharedLibrary::unload(module); }
#if defined(_WIN32)
inline const char* testVstSuffix() { return ".dll"; }
// True while some part of the process still has the module loaded.
inline bool moduleIsMapped(const std::string& path) {
    std::string native = path;
    for (char& c : native)
        if (c == '/') c = '\\';
    return GetModuleHandleA(native.c_str());
}
#else
inline const char* testVstSuffix() { return ".so"; }
// True while some part of the process still has the module mapped.
inline bool moduleIsMapped(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}
#endif

inline std::string testVstPath(const char* variant) {
    return std::string(TESTVST_DIR) + "/testvst_" + variant + testVstSuffix();
}

// Holds the module open so the test can configure it before the host loads it and read its
// record of calls afterwards (the host then shares this mapping).
class TestVstModule {
public:
    explicit TestVstModule(const char* variant, const TestPluginConfig& config = TestPluginConfig())
        : TestVstModule(testVstPath(variant), config) {}
    // A copy of a test plug-in elsewhere (as inside an AAX bundle).
    TestVstModule(const std::string& path, const TestPluginConfig& config) : path_(path) {
        handle_ = openTestModule(path_);
        if (!handle_) return;
        configure_ = reinterpret_cast<tp_configure_fn>(testModuleSymbol(handle_, "tp_configure"));
        log_ = reinterpret_cast<tp_log_fn>(testModuleSymbol(handle_, "tp_log"));
        callHost_ = reinterpret_cast<tp_call_host_fn>(testModuleSymbol(handle_, "tp_call_host"));
        configure(config);
    }
    ~TestVstModule() {
        if (handle_) closeTestModule(handle_);
    }
    TestVstModule(const TestVstModule&) = delete;
    TestVstModule& operator=(const TestVstModule&) = delete;

    bool ok() const { return handle_ && configure_ && log_ && callHost_; }
    const std::string& path() const { return path_; }
    void configure(const TestPluginConfig& config) {
        configure_(&config);
        *log_() = TestPluginLog{};
    }
    TestPluginLog& log() { return *log_(); }
    intptr_t callHost(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return callHost_(effect, opcode, index, value, ptr, opt);
    }
    bool sawOpcode(int32_t opcode) {
        for (int i = 0; i < log().opcodeCount; ++i)
            if (log().opcodes[i] == opcode) return true;
        return false;
    }

private:
    std::string path_;
    void* handle_ = nullptr;
    tp_configure_fn configure_ = nullptr;
    tp_log_fn log_ = nullptr;
    tp_call_host_fn callHost_ = nullptr;
};
