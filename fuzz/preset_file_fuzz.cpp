// links: zarvo_plugin
// aim in inputs a second: 1000
// Bank and program file images: no crash, nothing read past the file, and a file that is
// refused changes nothing. Each file meets the instance as the first one found it
// (FuzzBaseline).
#include "fuzz/FuzzPlugin.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/PresetFiles.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Zarvo& plugin = fuzzPlugin();
    std::vector<uint8_t> file(data, data + size);
    static FuzzBaseline baseline(plugin);
    const bool taken = applyPresetFile(&plugin, file.empty() ? nullptr : file.data(), file.size());
    baseline.restoreAndCheck(plugin, taken, true);
    if (sharedFallbackParameter().getValue() != 1.0f) std::abort();

    // The same image read as one program file by the program codec, into a new program: one
    // made before, and made again only after a file was taken (making one is dearer than the
    // input). A refused file leaves every value as it was.
    static std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    static const std::vector<uint8_t> untouched = [] {
        std::vector<uint8_t> state;
        appendProgramValues(state, *program);
        return state;
    }();
    if (readProgramFileInto(*program, file.data(), file.size(), uint32_t(plugin.getAeffect()->uniqueID))) {
        program.reset(createZarvoProgram());
    } else {
        std::vector<uint8_t> state;
        appendProgramValues(state, *program);
        if (state != untouched) std::abort();
    }
    return 0;
}
