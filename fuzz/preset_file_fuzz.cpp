// links: zarvo_plugin
// aim in inputs a second: 1000
// Bank and program file images: no crash, nothing read past the file, and a file that is
// refused changes nothing. Each file meets the instance as the first one found it
// (FuzzBaseline).
#include "fuzz/FuzzPlugin.h"
#include "parameters/FxbHeader.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/PresetFiles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Zarvo& plugin = fuzzPlugin();
    std::vector<uint8_t> file(data, data + size);
    static FuzzBaseline baseline(plugin);
    const bool taken = applyPresetFile(&plugin, file.empty() ? nullptr : file.data(), file.size());
    // A program file may change the current program only; a bank file any of them.
    FxbHeader bank;
    baseline.restoreAndCheck(plugin, taken, readBankHeader(file.data(), file.size(), bank) != 0);
    if (sharedFallbackParameter().getValue() != 1.0f) std::abort();

    // The same image read as one program file by the program codec, into a new program, made
    // once (making one is dearer than the input). A refused file leaves every value as it was; a
    // taken one wrote the name and the values, which are put back (the reader writes nothing else).
    static const std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    static const std::string name = program->getName();
    static const std::vector<uint8_t> untouched = [] {
        if (!program->valueArray(0, kProgramParameterCount)) std::abort();  // put back as an array below
        std::vector<uint8_t> state;
        appendProgramValues(state, *program);
        return state;
    }();
    if (readProgramFileInto(*program, file.data(), file.size(), uint32_t(plugin.getAeffect()->uniqueID))) {
        // As bytes, as appendProgramValues read them; nothing else writes this array.
        auto* values = const_cast<std::atomic<float>*>(program->valueArray(0, kProgramParameterCount));
        std::memcpy(static_cast<void*>(values), untouched.data(), untouched.size());
        program->setName(name);
    } else {
        std::vector<uint8_t> state;
        appendProgramValues(state, *program);
        if (state != untouched) std::abort();
    }
    return 0;
}
