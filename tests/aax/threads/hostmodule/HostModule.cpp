// The host built into a shared module that the test loads at run time, as the adapter is:
// thread-local data there is reached differently than in an executable.
#include <vector>

#include "aax/Vst2Host.h"

#define HM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

CVst2Host* g_host = nullptr;
CVst2Plugin* g_plugin = nullptr;
float g_left[64], g_right[64];

}  // namespace

// Main thread.
HM_EXPORT bool hm_load(const char* pluginPath) {
    g_host = new CVst2Host();
    g_host->setBlockSize(64);
    g_host->setSampleRate(44100.0f);
    g_plugin = g_host->loadPlugin(pluginPath);
    return g_plugin != nullptr;
}

// Audio thread: one block, during which the plug-in asks for the time.
HM_EXPORT void hm_render() {
    float* outputs[2] = {g_left, g_right};
    g_plugin->processReplacing(nullptr, outputs, 64);
}

// Main thread.
HM_EXPORT void hm_unload() {
    delete g_host;
    g_host = nullptr;
    g_plugin = nullptr;
}
