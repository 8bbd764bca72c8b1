// links: zarvo_parameters
// Parameter-definition documents: no crash or hang, and what the reader took is written
// out and read back to the same set of types.
#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlHelpers.h"
#include "parameters/ParameterType.h"
#include "parameters/XMLParameterReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XMLRoot* document = xmlParseCopy(reinterpret_cast<const char*>(data), size);
    if (!document) return 0;
    auto* reader = new XMLParameterReader();
    reader->readDocument(document, "");
    xmlFreeDocument(document);

    XMLRoot* written = xmlNew("Device");
    reader->writeLists(written, "");
    char* text = xmlToString(written);
    xmlFreeDocument(written);
    if (text) {
        XMLRoot* again = xmlParseCopy(text, std::strlen(text));
        std::free(text);
        auto* second = new XMLParameterReader();
        second->readDocument(again, "");
        xmlFreeDocument(again);
        // Every index the first reader holds comes back (unless its name nests deeper than
        // a reader goes).
        for (const auto& [index, type] : reader->types()) {
            const auto depth = std::count(type->getName().begin(), type->getName().end(), '/');
            if (depth < XMLParameterReader::kMaxDepth - 2 && !second->getType(index)) std::abort();
        }
        second->release();
    }
    reader->release();
    return 0;
}
