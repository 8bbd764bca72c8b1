// links: zarvo_library
// The library codecs' readers on arbitrary file contents: a bank node exactly for this plug-in's
// bank headers, a program node only for its program files, loads that never report more than
// the file holds, and a refused program file that leaves the program as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/core/CNode.h"
#include "library/FXBCodec.h"
#include "library/FXPCodec.h"
#include "library/LibraryNodes.h"
#include "parameters/FxpHeader.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

namespace {

// The bytes as a file buffer that a codec takes instead of reading the (absent) file.
CodecFileBuffer asFile(const uint8_t* data, size_t size) {
    CodecFileBuffer buffer;
    if (size == 0) return buffer;
    buffer.data.reset(new uint8_t[size]);
    std::memcpy(buffer.data.get(), data, size);
    buffer.size = size;
    return buffer;
}

void resetProgram(ZarvoProgram& program) {
    program.resetToDefaults();
    program.setNormalised(PartRow::PartActive, 1.0f);
    program.setName("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FXBCodec* const banks = new FXBCodec(int32_t(kProgramFxID));
    static FXPCodec* const programs = new FXPCodec(int32_t(kProgramFxID));
    static ZarvoProgram* const target = createZarvoProgram();
    static ZarvoProgram* const pristine = createZarvoProgram();
    // A copy of exactly size bytes, so that reading past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t* bytes = copy.empty() ? nullptr : copy.data();

    const bool bank = banks->canRead(bytes, size);
    {
        CodecFileBuffer file = asFile(bytes, size);
        std::unique_ptr<CNode> node(banks->createNodeForFile("/nonexistent/x.fxb", "x.fxb", file));
        if ((node != nullptr) != bank) std::abort();
        if (node && (!dynamic_cast<BankNode*>(node.get()) || node->isContainer())) std::abort();
    }

    const bool program = programs->canRead(bytes, size);
    {
        CodecFileBuffer file = asFile(bytes, size);
        std::unique_ptr<CNode> node(programs->createNodeForFile("/nonexistent/x.fxp", "x.fxp", file));
        if (node && (!program || !dynamic_cast<PresetNode*>(node.get()))) std::abort();
    }

    resetProgram(*target);
    {
        CodecFileBuffer file = asFile(bytes, size);
        const uint64_t taken = programs->loadProgram(nullptr, target, "/nonexistent/x.fxp", "x.fxp", file);
        if (taken > size) std::abort();
        if (taken != 0 && !program) std::abort();
        if (taken == 0) {
            if (!target->getName().empty()) std::abort();
            for (int32_t i = 0; i < target->size(); ++i)
                if (target->getNormalised(i) != pristine->getNormalised(i)) std::abort();
        }
    }
    return 0;
}
