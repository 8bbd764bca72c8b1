// The parameter-definition file "zarvo.xml" written from the definition reader.
#include "plugin/Zarvo.h"

#include <cstring>

#include "framework/xml/XmlHelpers.h"
#include "parameters/XMLParameterReader.h"

namespace {

constexpr const char* kParameterFileName = "zarvo.xml";

// Removes every direct child of that name, so that what is appended is what a reader finds.
void removeChildren(XMLNode* root, const char* name) {
    while (XMLNode* child = xmlFindChild(root, name)) {
        xmlCut(child);
        xmlFree(child);
    }
}

}  // namespace

bool Zarvo::exportParameterDefinitions() {
    XMLRoot* document = loadDataFile(kParameterFileName);
    if (!document) document = xmlNew("Device");
    if (!document) return false;
    XMLNode* root = document;
    if (!xmlAttribute(root, "Name")) xmlWriteString(root, "Name", "Zarvo");
    // A reader takes the first "Lists" and "Parameters": earlier exports make way for this one.
    removeChildren(root, "Lists");
    removeChildren(root, "Parameters");
    getParameterReader().writeLists(root, "");
    const int result = xmlSaveFile(root, (getPlugInFolder() + kParameterFileName).c_str());
    xmlFreeDocument(document);
    return result == 0;
}
