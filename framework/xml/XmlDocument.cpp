// The XML tree: documents, lookups, editing and freeing.
#include "framework/xml/XmlDocument.h"

#include "framework/xml/XmlInternal.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace xmlint {

// Builds, searches, edits and frees a tree whose children hang on three kinds of link kept in
// step: nextInDocument joins a parent's children by offset, nextSameName joins those of one name,
// and nextGroup joins the first of each name. firstChild starts both the document list and the
// group list, and groupTail is used on a group's head. Parsed children come in through
// appendParsedChild; edits go through linkChild and unlinkFromParent. Strings are borrowed unless
// a flag or mark says they are owned.
char kEmptyText[1] = {0};

namespace {

// Set by xmlCut: the element keeps its parent link but is no longer among its children.
constexpr uint16_t kDetached = 0x200;

const char* nameOf(const XMLNode* element) { return element->name ? element->name : ""; }

bool isDocumentRoot(const XMLNode* element) { return (element->flags & XML_DOCUMENT_ROOT) != 0; }

// Ordered by the offset of their first element, the same-name chains in document order: the
// name groups are an index over the document order, so they can always be rebuilt from it.
void rebuildGroups(XMLNode* parent) {
    // Old links must go first: the loop below walks nextGroup from the first child and would
    // otherwise follow stale ones.
    for (XMLNode* c = parent->firstChild; c; c = c->nextInDocument) {
        c->nextSameName = nullptr;
        c->nextGroup = nullptr;
        c->groupTail = nullptr;
    }
    XMLNode* lastHead = nullptr;
    // For children a, b, a the first a and the b become heads, and the second a is hung behind the
    // first.
    for (XMLNode* c = parent->firstChild; c; c = c->nextInDocument) {
        XMLNode* head = parent->firstChild;
        while (head && head != c && std::strcmp(nameOf(head), nameOf(c)) != 0) head = head->nextGroup;
        if (head && head != c) {
            head->groupTail->nextSameName = c;
            head->groupTail = c;
        } else {
            c->groupTail = c;
            if (lastHead) lastHead->nextGroup = c;
            lastHead = c;
        }
    }
}

// Puts a child at its offset in document order and in the name groups without a full rebuild.
// Among equal offsets the new child comes last.
void linkChild(XMLNode* parent, XMLNode* child, std::size_t offset) {
    child->offset = offset;
    child->parent = parent;
    child->nextSameName = nullptr;
    child->nextGroup = nullptr;
    child->nextInDocument = nullptr;
    child->groupTail = child;
    child->flags &= static_cast<uint16_t>(~kDetached);

    XMLNode* first = parent->firstChild;
    if (!first) {
        parent->firstChild = parent->lastChild = child;
        return;
    }
    // Document order: after the last child whose offset is not above the new one.
    const bool becomesFirst = offset < first->offset;
    if (becomesFirst) {
        child->nextInDocument = first;
        parent->firstChild = child;
    } else if (parent->lastChild->offset <= offset) {
        parent->lastChild->nextInDocument = child;
        parent->lastChild = child;
    } else {
        XMLNode* p = first;
        while (p->nextInDocument && p->nextInDocument->offset <= offset) p = p->nextInDocument;
        child->nextInDocument = p->nextInDocument;
        p->nextInDocument = child;
    }

    // Name groups: the head list starts at the old first child.
    const char* name = nameOf(child);
    XMLNode* previousHead = nullptr;
    XMLNode* head = first;
    while (head && std::strcmp(nameOf(head), name) != 0) {
        previousHead = head;
        head = head->nextGroup;
    }
    // The name's head stays and only its chain changes. With a at 0 and 9, a new a at 4 lands
    // between them and groupTail stays on the one at 9.
    if (head && head->offset <= offset) {
        child->groupTail = nullptr;
        XMLNode* tail = head->groupTail;
        if (tail->offset <= offset) {
            tail->nextSameName = child;
            head->groupTail = child;
        } else {
            XMLNode* p = head;
            while (p->nextSameName && p->nextSameName->offset <= offset) p = p->nextSameName;
            child->nextSameName = p->nextSameName;
            p->nextSameName = child;
        }
        return;
    }
    XMLNode* listStart = first;
    // Example: a at 0 and b at 5, with a new b at 2. The old b leaves the group list and is
    // chained behind the new one, which takes over its groupTail and is then linked after a.
    if (head) {
        // The old head of this name now follows the new one in its chain.
        if (previousHead)
            previousHead->nextGroup = head->nextGroup;
        else
            listStart = head->nextGroup;
        child->nextSameName = head;
        child->groupTail = head->groupTail;
        head->nextGroup = nullptr;
        head->groupTail = nullptr;
    }
    // A new first child must also be the first head, because xmlChild starts its walk over the
    // groups at firstChild.
    if (becomesFirst || !listStart || listStart->offset > offset) {
        child->nextGroup = listStart;
    } else {
        XMLNode* p = listStart;
        while (p->nextGroup && p->nextGroup->offset <= offset) p = p->nextGroup;
        child->nextGroup = p->nextGroup;
        p->nextGroup = child;
    }
}

}  // namespace

// Appends without comparing offsets, so they must not decrease from call to call. groups belongs
// to one parent: its map finds the head of a name without a walk over the siblings, and lastHead
// is where a new name is linked on.
XMLNode* appendParsedChild(XMLNode* parent, char* name, std::size_t offset, ParsedGroups& groups) {
    XMLNode* child = new XMLNode;
    child->name = name ? name : kEmptyText;
    child->text = kEmptyText;
    child->offset = offset;
    child->parent = parent;
    if (parent->lastChild)
        parent->lastChild->nextInDocument = child;
    else
        parent->firstChild = child;
    parent->lastChild = child;
    const auto [entry, isNew] = groups.heads.emplace(nameOf(child), child);
    if (isNew) {
        child->groupTail = child;
        if (groups.lastHead) groups.lastHead->nextGroup = child;
        groups.lastHead = child;
    } else {
        XMLNode* head = entry->second;
        head->groupTail->nextSameName = child;
        head->groupTail = child;
    }
    return child;
}

namespace {

// After xmlCut an element still has a parent but is not among its children. The parent is not
// dereferenced here.
bool isLinked(const XMLNode* element) {
    return element->parent && !(element->flags & kDetached) && !isDocumentRoot(element);
}

void freeOwnedStrings(XMLNode* n) {
    freeAttributes(n->attributes);
    if (n->flags & XML_TEXT_OWNED) std::free(n->text);
    if (n->flags & XML_NAME_OWNED) std::free(n->name);
}

// The built-in entities point at static arrays and are not owned, so they are passed over. A
// sourceLengthMarker of -1 says that the document has to free its source text.
void freeDocumentState(XMLRoot* doc) {
    for (XMLEntity& entity : doc->entities.list) {
        if (entity.owned) {
            std::free(entity.name);
            std::free(entity.value);
        }
    }
    for (XMLElementDefaults& element : doc->attributeDefaults)
        for (XMLAttributeDefault& attribute : element.attributes)
            if (attribute.owned) std::free(attribute.value);
    if (doc->sourceLengthMarker == -1) std::free(doc->source);
    std::free(doc->converted);
}

void freeOne(XMLNode* n) {
    freeOwnedStrings(n);
    if (isDocumentRoot(n)) {
        XMLRoot* doc = static_cast<XMLRoot*>(n);
        freeDocumentState(doc);
        delete doc;
    } else {
        delete n;
    }
}

}  // namespace

void freeAttributes(std::vector<XMLAttribute>& attributes) {
    for (XMLAttribute& a : attributes) {
        if (a.mark & XML_ATTR_NAME_OWNED) std::free(a.name);
        if (a.mark & XML_ATTR_VALUE_OWNED) std::free(a.value);
    }
    attributes.clear();
}

XMLRoot* newDocument() {
    static char lt[] = "lt;", gt[] = "gt;", quot[] = "quot;", apos[] = "apos;", amp[] = "amp;";
    // The values are character references because decode scans a replacement again. In &amp;lt;
    // the entity becomes &#38;lt;, whose reference yields a plain & that is not rescanned, so the
    // text ends as &lt; and not as <.
    static char ltValue[] = "&#60;", gtValue[] = "&#62;", quotValue[] = "&#34;", aposValue[] = "&#39;",
                ampValue[] = "&#38;";
    XMLRoot* doc = new XMLRoot;
    doc->flags = XML_DOCUMENT_ROOT;
    doc->name = kEmptyText;
    doc->text = kEmptyText;
    doc->current = doc;
    addEntity(doc->entities, {lt, ltValue, false});
    addEntity(doc->entities, {gt, gtValue, false});
    addEntity(doc->entities, {quot, quotValue, false});
    addEntity(doc->entities, {apos, aposValue, false});
    addEntity(doc->entities, {amp, ampValue, false});
    return doc;
}

// Climbs the parent links, so it also works for an element taken out with xmlCut. A tree without a
// document root at its top gives null.
XMLRoot* documentOf(XMLNode* element) {
    if (!element) return nullptr;
    while (element->parent) element = element->parent;
    return isDocumentRoot(element) ? static_cast<XMLRoot*>(element) : nullptr;
}

// The name comes with its length and need not end in a NUL.
const XMLElementDefaults* findDefaults(const XMLRoot* doc, const char* element, std::size_t length) {
    if (!doc) return nullptr;
    for (const XMLElementDefaults& d : doc->attributeDefaults)
        if (d.element.size() == length && std::memcmp(d.element.data(), element, length) == 0) return &d;
    return nullptr;
}

const XMLAttributeDefault* findAttributeDefault(const XMLElementDefaults* defaults, const char* attribute,
                                                std::size_t length) {
    if (!defaults) return nullptr;
    for (const XMLAttributeDefault& a : defaults->attributes)
        if (a.attribute.size() == length && std::memcmp(a.attribute.data(), attribute, length) == 0) return &a;
    return nullptr;
}

void setError(XMLRoot* doc, const char* position, const char* format, ...) {
    if (!doc || doc->error[0]) return;
    int line = 1;
    if (position && doc->textStart && position >= doc->textStart && position <= doc->textEnd)
        for (const char* p = doc->textStart; p < position; ++p)
            if (*p == '\n') ++line;
    int used = std::snprintf(doc->error, sizeof doc->error, "[error near line %d]: ", line);
    if (used < 0 || static_cast<std::size_t>(used) >= sizeof doc->error) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(doc->error + used, sizeof doc->error - static_cast<std::size_t>(used), format, args);
    va_end(args);
}

}  // namespace xmlint

using namespace xmlint;

// The name is kept by pointer, here and in xmlAddChild, so it must outlive the element or be
// handed over with XML_NAME_OWNED.
XMLRoot* xmlNew(const char* name) {
    XMLRoot* doc = newDocument();
    doc->name = name ? const_cast<char*>(name) : kEmptyText;
    doc->sawStartTag = true;
    return doc;
}

XMLNode* xmlChild(XMLNode* element, const char* name) {
    if (!element || !name) return nullptr;
    for (XMLNode* head = element->firstChild; head; head = head->nextGroup)
        if (std::strcmp(nameOf(head), name) == 0) return head;
    return nullptr;
}

// Counts along the same-name chain from element itself: 0 is element, and a number past the end
// gives null.
XMLNode* xmlIndex(XMLNode* element, int n) {
    if (n < 0) return nullptr;
    for (; element && n > 0; --n) element = element->nextSameName;
    return element;
}

// The arguments are pairs of a name and an int index, ended by a null or empty name or by a
// negative index. xmlGet(doc, "a", 1, "b", -1) takes the second a and then its first b. A step
// that finds nothing ends the walk with null.
XMLNode* xmlGet(XMLNode* element, ...) {
    va_list args;
    va_start(args, element);
    while (element) {
        const char* name = va_arg(args, const char*);
        if (!name || !*name) break;
        int index = va_arg(args, int);
        element = xmlChild(element, name);
        if (index < 0) break;
        element = xmlIndex(element, index);
    }
    va_end(args);
    return element;
}

// An attribute on the element wins over the default declared for its element name. Without a
// document the lookups pass the null along.
const char* xmlAttribute(XMLNode* element, const char* name) {
    if (!element || !name) return nullptr;
    for (const XMLAttribute& a : element->attributes)
        if (std::strcmp(a.name, name) == 0) return a.value;
    const char* elementName = nameOf(element);
    const XMLElementDefaults* defaults = findDefaults(documentOf(element), elementName, std::strlen(elementName));
    const XMLAttributeDefault* declared = findAttributeDefault(defaults, name, std::strlen(name));
    return declared ? declared->value : nullptr;
}

// Without a match the caller gets a list holding just a null, so a loop that runs to the null ends
// at once.
const char* const* xmlProcessingInstructions(XMLNode* element, const char* target) {
    static const char* const kNone[1] = {nullptr};
    XMLRoot* doc = documentOf(element);
    if (!doc || !target) return kNone;
    for (const XMLInstructions& entry : doc->instructions)
        if (entry.target == target) return entry.texts.data();
    return kNone;
}

const char* xmlError(XMLNode* element) {
    XMLRoot* doc = documentOf(element);
    return doc ? doc->error : "";
}

XMLNode* xmlAddChild(XMLNode* parent, const char* name, std::size_t offset) {
    if (!parent) return nullptr;
    XMLNode* child = new XMLNode;
    child->name = name ? const_cast<char*>(name) : kEmptyText;
    child->text = kEmptyText;
    linkChild(parent, child, offset);
    return child;
}

XMLNode* xmlInsert(XMLNode* element, XMLNode* newParent, std::size_t offset) {
    if (!element || !newParent || isDocumentRoot(element)) return nullptr;
    // An element can never become its own ancestor.
    for (XMLNode* p = newParent; p; p = p->parent)
        if (p == element) return nullptr;
    // linkChild overwrites the sibling links, so the old parent has to let go of the element
    // first.
    if (isLinked(element)) xmlCut(element);
    linkChild(newParent, element, offset);
    return element;
}

// Takes a linked element out of its parent's child list: alone, or with every sibling after it.
static void unlinkFromParent(XMLNode* element, bool withFollowers) {
    XMLNode* parent = element->parent;
    XMLNode* previous = nullptr;
    XMLNode* c = parent->firstChild;
    while (c && c != element) {
        previous = c;
        c = c->nextInDocument;
    }
    if (!c) return;
    // With followers, element keeps its nextInDocument, and xmlFree walks that chain to free them.
    XMLNode* rest = withFollowers ? nullptr : element->nextInDocument;
    if (previous)
        previous->nextInDocument = rest;
    else
        parent->firstChild = rest;
    if (withFollowers || parent->lastChild == element) parent->lastChild = previous;
    if (!withFollowers) element->nextInDocument = nullptr;
    // Removing a head can hand its group to the next of the same name and change the order of the
    // groups.
    rebuildGroups(parent);
}

// The element keeps its subtree and its parent pointer, so documentOf still finds the document.
// Freeing the document no longer reaches it; it needs xmlInsert or an xmlFree of its own.
XMLNode* xmlCut(XMLNode* element) {
    if (!element) return nullptr;
    if (isLinked(element)) unlinkFromParent(element, false);
    element->nextSameName = nullptr;
    element->nextGroup = nullptr;
    element->nextInDocument = nullptr;
    element->groupTail = nullptr;
    if (element->parent) element->flags |= kDetached;
    return element;
}

// Keeps the text by pointer and drops ownership. To hand over a malloc'd text, set XML_TEXT_OWNED
// after this call; set before, the flag would apply to the old text, which is then freed here.
void xmlSetText(XMLNode* element, char* text) {
    if (!element) return;
    if ((element->flags & XML_TEXT_OWNED) && element->text != text) std::free(element->text);
    element->flags &= static_cast<uint16_t>(~XML_TEXT_OWNED);
    element->text = text ? text : kEmptyText;
    element->textLength = std::strlen(element->text);
    element->textCapacity = 0;
}

// Adds, replaces or, with a null value, removes an attribute. XML_TAKE_STRINGS hands name and
// value over for this one call and is cleared even if nothing gets stored.
void xmlSetAttribute(XMLNode* element, char* name, char* value) {
    if (!element || !name) return;
    const bool take = (element->flags & XML_TAKE_STRINGS) != 0;
    element->flags &= static_cast<uint16_t>(~XML_TAKE_STRINGS);
    std::vector<XMLAttribute>& list = element->attributes;
    std::size_t i = 0;
    while (i < list.size() && std::strcmp(list[i].name, name) != 0) ++i;
    if (i == list.size()) {
        if (!value) {
            if (take) std::free(name);  // handed over, but nothing keeps it
            return;
        }
        uint8_t mark = take ? (XML_ATTR_NAME_OWNED | XML_ATTR_VALUE_OWNED) : ' ';
        list.push_back({name, value, mark});
        return;
    }
    XMLAttribute& found = list[i];
    // The list keeps the name it has, so a second copy handed over is freed at once.
    if (take && name != found.name) std::free(name);
    if ((found.mark & XML_ATTR_VALUE_OWNED) && found.value != value) std::free(found.value);
    if (!value) {
        if (found.mark & XML_ATTR_NAME_OWNED) std::free(found.name);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    found.value = value;
    // Ownership follows the new value, while the bit for the name is left alone.
    found.mark = static_cast<uint8_t>(take ? (found.mark | XML_ATTR_VALUE_OWNED)
                                           : (found.mark & ~XML_ATTR_VALUE_OWNED));
    if (found.mark == 0) found.mark = ' ';
}

XMLNode* xmlSetFlag(XMLNode* element, uint16_t flags) {
    if (!element) return nullptr;
    // The document-root bit belongs to the model.
    element->flags |= static_cast<uint16_t>(flags & ~(XML_DOCUMENT_ROOT | kDetached));
    return element;
}

void xmlFree(XMLNode* element) {
    if (!element) return;
    // Freeing a child that is still linked takes it and its followers out of the parent first,
    // so the rest of the document stays intact.
    if (isLinked(element)) unlinkFromParent(element, true);
    // Iterative, so that neither deep nesting nor long sibling chains exhaust the stack.
    std::vector<XMLNode*> pending{element};
    while (!pending.empty()) {
        XMLNode* n = pending.back();
        pending.pop_back();
        // Both links are read before freeOne deletes the node. A cut element has no next sibling,
        // so only its own subtree goes.
        if (n->nextInDocument) pending.push_back(n->nextInDocument);
        if (n->firstChild) pending.push_back(n->firstChild);
        freeOne(n);
    }
}
