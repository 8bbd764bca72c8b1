// links: zarvo_parameters
// Program chunks from hosts and files: the readers never read or report past their data,
// and never write outside the program.
#include "parameters/FxpHeader.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ZarvoProgram.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly size bytes, so that reading past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t* bytes = copy.empty() ? nullptr : copy.data();

    sharedFallbackParameter().setValue(1.0f);
    static ZarvoProgram* const program = createZarvoProgram();
    if (program->readProgramChunk(bytes, size) > size) std::abort();
    if (sharedFallbackParameter().getValue() != 1.0f) std::abort();
    if (program->getValue(1) != 9.0f && bytes) std::abort();

    // A handler with a text value between two floats.
    static ParameterTypeSet* const set = [] {
        auto* s = new ParameterTypeSet();
        s->createType(0, 0, "A", "", 0, 0, 0, 1);
        s->createType(0, 1, "Text", "", 2, 0, 0, 0);
        s->createType(0, 2, "B", "", 0, 0, -10, 10);
        return s;
    }();
    ParameterHandler handler(set, 0, 0, "", "");
    if (handler.readProgramChunk(bytes, size) > size) std::abort();
    std::vector<uint8_t> out(handler.writeProgramChunk(nullptr, 0, true));
    if (handler.writeProgramChunk(out.data(), out.size(), true) != out.size()) std::abort();

    FxpHeader header;
    if (readProgramHeader(bytes, size, header) > size) std::abort();
    return 0;
}
