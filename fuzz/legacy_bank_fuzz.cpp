// links: zarvo_plugin
// Legacy bank data (the first byte chooses a whole bank or the current program only): no
// crash, nothing read past the data, nothing written beside the programs.
#include "fuzz/FuzzPlugin.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Zarvo& plugin = fuzzPlugin();
    std::vector<uint8_t> bank(data + 1, data + size);
    const float controlMode = plugin.getParameter(kControlModeIndex);
    plugin.importLegacyBank(bank.empty() ? nullptr : bank.data(), bank.size(), data[0] & 1);
    if (plugin.getParameter(kControlModeIndex) != controlMode) std::abort();
    if (sharedFallbackParameter().getValue() != 1.0f) std::abort();
    return 0;
}
