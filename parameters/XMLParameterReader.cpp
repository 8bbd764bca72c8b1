/*
 * Turns a parameter-definition tree into parameter types and value lists, and writes both back as
 * XML. Reading is one recursive walk, readLevel, which carries a name prefix and an index offset
 * down through sections and parts and adds a type for each parameter it accepts. A parameter
 * naming a list only records that name under its index; the walk joins type and list as a level
 * ends. Sections are not stored, so writing rebuilds them from the slashes in the type names.
 */
#include "parameters/XMLParameterReader.h"

#include <climits>
#include <cstring>
#include <vector>

#include "framework/core/TextUtils.h"
#include "framework/xml/XmlHelpers.h"
#include "parameters/DisplayConverter.h"
#include "parameters/ParameterType.h"

namespace {

bool named(XMLNode* element, const char* name) { return element && element->name && std::strcmp(element->name, name) == 0; }

// The result of xmlReadString is dropped here, so a caller that must know whether the attribute
// exists, as with "Uses", calls it directly.
std::string attribute(XMLNode* element, const char* name) {
    std::string text;
    xmlReadString(element, name, text);
    return text;
}

// Saturates instead of wrapping, since offsets come from the document and add up over nested
// levels: INT_MAX plus 1 stays INT_MAX.
int32_t addOffset(int32_t a, int32_t b) {
    const int64_t sum = int64_t(a) + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : int32_t(sum);
}

}  // namespace

// Does not go through clear(), so the owner is not told of destruction.
XMLParameterReader::~XMLParameterReader() { releaseLists(); }

// The map is emptied by the swap before the first release, so lists_ never holds a pointer already
// given up.
void XMLParameterReader::releaseLists() {
    std::map<std::string, DisplayConverterList*> lists;
    lists.swap(lists_);
    for (auto& [name, list] : lists) list->release();
}

// The assignments must go too, or old list names would be applied to whatever types the next
// document puts at those indices. The owner is told last, when the reader is already empty.
void XMLParameterReader::clear() {
    ParameterTypeSet::clear();
    releaseLists();
    listAssignments_.clear();
    if (owner_) owner_->parameterReaderCleared(*this);
}

// With a section name the definitions add to those already held, and indices already taken keep
// their types. The three passes share one element budget. The last pass meets "Lists" and
// "Parameters" again but enters neither, as readLevel descends only into parts and sections.
void XMLParameterReader::readDocument(XMLNode* root, const std::string& sectionName) {
    if (!root) return;
    if (sectionName.empty()) clear();
    elementBudget_ = kMaxElementsRead;
    if (XMLNode* lists = xmlFindChild(root, "Lists")) readLevel(lists, "", 0, 0);
    if (XMLNode* parameters = xmlFindChild(root, "Parameters")) readLevel(parameters, "", 0, 0);
    readLevel(root, sectionName, 0, 0);
}

// Clears nothing and starts a fresh budget.
void XMLParameterReader::readSection(XMLNode* element, const std::string& sectionName, int32_t indexOffset) {
    elementBudget_ = kMaxElementsRead;
    readLevel(element, sectionName, indexOffset, 0);
}

void XMLParameterReader::readLevel(XMLNode* element, const std::string& sectionName, int32_t offset, int depth) {
    if (!element || depth >= kMaxDepth) return;
    for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
        // Children of unknown kinds count as well. Once spent, the budget stays below zero, so
        // enclosing levels also stop at their next child.
        if (--elementBudget_ < 0) return;
        const std::string name = attribute(child, "Name");
        const std::string fullName = sectionName.empty() ? name : sectionName + "/" + name;
        if (named(child, "Part")) {
            int32_t partOffset = 0;
            xmlReadInt(child, "IndexOffset", partOffset);
            partOffset = addOffset(offset, partOffset);
            std::string uses;
            // A part with "Uses" takes its content from the siblings of that name, read under its
            // own name and offset; its own children and the sibling's "IndexOffset" are ignored.
            if (xmlReadString(child, "Uses", uses)) {
                for (XMLNode* sibling = xmlFirstChild(element); sibling; sibling = xmlNextSibling(sibling)) {
                    if (named(sibling, "Part") && attribute(sibling, "Name") == uses)
                        readLevel(sibling, fullName, partOffset, depth + 1);
                }
            } else {
                readLevel(child, fullName, partOffset, depth + 1);
            }
        } else if (named(child, "Section")) {
            int32_t sectionOffset = 0;
            xmlReadInt(child, "IndexOffset", sectionOffset);
            readLevel(child, fullName, addOffset(offset, sectionOffset), depth + 1);
        } else if (named(child, "Parameter")) {
            int32_t index = 0;
            if (!xmlReadInt(child, "Index", index)) continue;
            const int32_t g = addOffset(offset, index);
            if (g < size()) {
                // An index whose type has an empty name still counts as free.
                const ParameterType* held = getType(g);
                if (held && !held->getName().empty()) continue;  // the first definition of an index wins
            }
            const std::string listName = attribute(child, "List");
            auto* type = new ParameterType();
            type->setController(-1);
            type->readXML(child, sectionName, offset);
            // Keeps names distinct by adding the global index: a second "Volume" at index 507
            // becomes "Volume_507".
            if (containsName(type->getName())) type->setName(type->getName() + "_" + std::to_string(g));
            addType(type);
            type->release();
            if (!listName.empty()) listAssignments_[g] = listName;
        } else if (named(child, "List")) {
            // The first list of a name wins, and the reference from new stays with lists_ until
            // releaseLists.
            if (lists_.count(name)) continue;
            auto* list = new DisplayConverterList(name);
            readList(child, *list);
            lists_[name] = list;
        }
    }
    // Joining this late lets a parameter name a list defined after it. Nested levels go over the
    // same map repeatedly, so types already joined are skipped.
    for (const auto& [index, listName] : listAssignments_) {
        auto found = lists_.find(listName);
        ParameterType* type = getType(index);
        if (found != lists_.end() && type && type->getDisplayConverter() != found->second)
            type->setDisplayConverter(found->second);
    }
}

void XMLParameterReader::readList(XMLNode* element, DisplayConverterList& list) {
    int64_t previous = 0;
    for (XMLNode* entry = xmlFirstChild(element); entry; entry = xmlNextSibling(entry)) {
        if (!named(entry, "Entry")) continue;
        const std::string name = attribute(entry, "Name");
        int32_t index = 0;
        // An entry without "Index" follows the one before, and "Value" defaults to the position:
        // after index 5 comes 6 with value 6, while a first entry without one lands at 1. In 64
        // bits, the step past INT_MAX cannot overflow.
        const int64_t position = xmlReadInt(entry, "Index", index) ? int64_t(index) : previous + 1;
        int32_t value = 0;
        const int64_t entryValue = xmlReadInt(entry, "Value", value) ? int64_t(value) : position;
        list.setEntry(position, name, entryValue);
        previous = position;
    }
}

bool XMLParameterReader::writeLists(XMLNode* root, const std::string&) {
    XMLNode* lists = xmlAppendNamedChild(root, "Lists");
    for (auto& [name, list] : lists_) writeList(lists, *list);
    writeParameters(root);
    return true;
}

bool XMLParameterReader::writeParameters(XMLNode* root) {
    XMLNode* parameters = xmlAppendNamedChild(root, "Parameters");
    for (const auto& [index, type] : types()) {
        const std::string& name = type->getName();
        std::vector<std::string> components;
        tokenize(name, components, "/", "", "\"", "\\");
        XMLNode* level = parameters;
        // All components but the last are sections: "A/B/C" goes into section B inside section A.
        for (std::size_t i = 0; i + 1 < components.size(); ++i) {
            XMLNode* section = nullptr;
            // Sections already made at this level are reused, so types sharing a prefix end up
            // together even when their indices lie apart.
            for (XMLNode* child = xmlFirstChild(level); child; child = xmlNextSibling(child)) {
                if (named(child, "Section") && attribute(child, "Name") == components[i]) {
                    section = child;
                    break;
                }
            }
            if (!section) {
                section = xmlAppendNamedChild(level, "Section");
                xmlWriteString(section, "Name", components[i].c_str());
            }
            level = section;
        }
        const std::size_t slash = name.rfind('/');
        const std::string path = slash == std::string::npos ? name : name.substr(0, slash);
        type->writeXML(xmlAppendNamedChild(level, "Parameter"), path, 0);
    }
    return true;
}

bool XMLParameterReader::writeList(XMLNode* parent, DisplayConverterList& list) {
    XMLNode* element = xmlAppendNamedChild(parent, "List");
    xmlWriteString(element, "Name", list.getName().c_str());
    const auto count = int32_t(list.size());
    for (int32_t i = 0; i < count; ++i) {
        XMLNode* entry = xmlAppendNamedChild(element, "Entry");
        xmlWriteString(entry, "Name", list.valueToText(float(i)).c_str());
        xmlWriteInt(entry, "Index", i);
        xmlWriteInt(entry, "Value", i);
    }
    return true;
}

// The pointer carries no reference of its own; the reader gives its reference up in clear() or on
// destruction.
DisplayConverterList* XMLParameterReader::findList(const std::string& name) const {
    auto found = lists_.find(name);
    return found == lists_.end() ? nullptr : found->second;
}
