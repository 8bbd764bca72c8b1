// The host inside a module loaded at run time, as the adapter is: the first block on a new
// audio thread must not allocate or lock either.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>

#include "TestVst.h"
#include "tools/validate/RealtimeGuard.h"

namespace {

TEST(Vst2HostModule, TheFirstBlockOnANewAudioThreadNeitherAllocatesNorLocks) {
    void* module = dlopen(HOSTMODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto load = reinterpret_cast<bool (*)(const char*)>(dlsym(module, "hm_load"));
    auto render = reinterpret_cast<void (*)()>(dlsym(module, "hm_render"));
    auto unload = reinterpret_cast<void (*)()>(dlsym(module, "hm_unload"));
    ASSERT_TRUE(load && render && unload);
    ASSERT_TRUE(load(testVstPath("good").c_str()));

    RealtimeGuard::reset();
    std::thread audio([&] {
        RealtimeGuard::Scope guard;
        render();
    });
    audio.join();
    const RealtimeGuard::Counts counts = RealtimeGuard::read();
    EXPECT_EQ(counts.calls[RealtimeGuard::kAllocation], 0u) << counts.first[RealtimeGuard::kAllocation];
    std::string why;
    if (RealtimeGuard::canWatch(RealtimeGuard::kLock, why)) {
        EXPECT_EQ(counts.calls[RealtimeGuard::kLock], 0u) << counts.first[RealtimeGuard::kLock];
    }
    unload();
    dlclose(module);
}

}  // namespace
