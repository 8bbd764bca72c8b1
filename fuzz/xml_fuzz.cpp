// links: zarvo_framework
// Parses arbitrary bytes as XML, walks and edits the tree, writes it, and checks that a
// written document reads back to the same text.
#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string write(XMLNode* element) {
    char* text = xmlToString(element);
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

void walk(XMLNode* root) {
    std::vector<XMLNode*> pending{root};
    int visited = 0;
    while (!pending.empty() && visited++ < 10000) {
        XMLNode* e = pending.back();
        pending.pop_back();
        for (const XMLAttribute& a : e->attributes) {
            if (xmlAttribute(e, a.name) == nullptr) std::abort();
        }
        if (e->firstChild && xmlChild(e, e->firstChild->name) == nullptr) std::abort();
        for (XMLNode* c = e->firstChild; c; c = c->nextInDocument) {
            if (c->parent != e) std::abort();
            pending.push_back(c);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> buffer(data, data + size);  // exact size: no spare byte after the text
    XMLRoot* doc = xmlParseString(buffer.data(), buffer.size());
    walk(doc);
    const bool parsed = xmlError(doc)[0] == 0;
    const std::string once = write(doc);

    // Written text reads back to itself. Names ending in "--" are written as comments, and
    // attribute names declared in a DTD need not be writable: both are left out.
    if (parsed && once.find("--") == std::string::npos && doc->attributeDefaults.empty()) {
        XMLRoot* again = xmlParseCopy(once.data(), once.size());
        if (xmlError(again)[0] != 0 || write(again) != once) std::abort();
        xmlFreeDocument(again);
    }

    // Edit: move the first child to the end, add a child and attributes, cut and free one.
    if (XMLNode* first = xmlFirstChild(doc)) {
        xmlInsert(xmlCut(first), doc, SIZE_MAX);
        XMLNode* added = xmlAppendNamedChild(doc, "added");
        xmlWriteInt(added, "n", 1);
        xmlWriteString(added, "s", "x");
        walk(doc);
        XMLNode* second = xmlNextSibling(xmlFirstChild(doc));
        if (second) xmlFree(xmlCut(second));
        walk(doc);
        write(doc);
    }
    xmlFreeDocument(doc);
    return 0;
}
