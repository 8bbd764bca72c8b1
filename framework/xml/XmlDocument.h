// A small XML document model with a plain function interface. Parsing works in place:
// names, attribute values and texts point into the parsed buffer wherever decoding did not
// have to make them longer. All strings are NUL-terminated UTF-8; strings the model frees
// (owned names, values and texts, the result of xmlToString) are allocated with malloc.
//
// Documents share nothing writable, so different documents may be used on different threads;
// one document must not be used by two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Element flags.
constexpr uint16_t XML_NAME_OWNED = 0x80;    // the name is freed with the element
constexpr uint16_t XML_TEXT_OWNED = 0x40;    // the text is freed with the element
constexpr uint16_t XML_TAKE_STRINGS = 0x20;  // the next xmlSetAttribute owns the strings it is given
constexpr uint16_t XML_DOCUMENT_ROOT = 0x100;  // set by the model on the element of an XMLRoot

// Attribute ownership marks.
constexpr uint8_t XML_ATTR_NAME_OWNED = 0x80;
constexpr uint8_t XML_ATTR_VALUE_OWNED = 0x40;

struct XMLAttribute {
    char* name;
    char* value;
    uint8_t mark;  // ownership bits; a plain space for strings that lie in the source
};

struct XMLNode {
    char* name = nullptr;                   // "" for the root of a parse before its first start tag
    std::vector<XMLAttribute> attributes;   // in document order; read through xmlAttribute
    char* text = nullptr;                   // character data directly inside, concatenated
    std::size_t offset = 0;                 // bytes of the parent's text that precede this element
    XMLNode* nextSameName = nullptr;
    XMLNode* nextGroup = nullptr;           // only on the first element of each name
    XMLNode* nextInDocument = nullptr;
    XMLNode* firstChild = nullptr;          // heads the document order and the name groups
    XMLNode* parent = nullptr;
    uint16_t flags = 0;

    // Bookkeeping that keeps appending linear.
    std::size_t textLength = 0;
    std::size_t textCapacity = 0;   // room of an owned, growable text buffer; 0 otherwise
    XMLNode* lastChild = nullptr;   // the tail of the document order
    XMLNode* groupTail = nullptr;   // on a group head: the last element of its same-name chain
};

struct XMLEntity {
    char* name;   // with its terminating ";"
    char* value;
    bool owned;   // name and value were allocated for this document
};

// Entities in declaration order; a reference finds the first declaration of its name.
struct XMLEntitySet {
    std::vector<XMLEntity> list;
    std::unordered_map<std::string_view, std::size_t> firstByName;  // names without their ";"
    std::unordered_set<std::string> forwardNames;  // referenced by a value before being declared
};

struct XMLAttributeDefault {
    std::string attribute;
    char* value;  // null: declared without a default (values are still normalised)
    bool owned;
    char type;    // ' ' CDATA, '*' any other declared type
};

struct XMLElementDefaults {
    std::string element;
    std::vector<XMLAttributeDefault> attributes;
};

struct XMLInstructions {
    std::string target;
    std::vector<const char*> texts;  // ended by a null entry
    std::vector<char> marks;         // '<' met before the root element was opened, '>' after
};

// A document: its root element followed by the parser state.
struct XMLRoot : XMLNode {
    XMLNode* current = nullptr;     // insertion point while parsing
    char* source = nullptr;
    long sourceLengthMarker = 0;    // -1: the document owns the source buffer
    char* converted = nullptr;      // UTF-8 copy of a UTF-16 input
    char* textStart = nullptr;
    char* textEnd = nullptr;
    XMLEntitySet entities;
    std::vector<XMLElementDefaults> attributeDefaults;
    std::vector<XMLInstructions> instructions;
    uint16_t standalone = 0;
    char error[128] = {};
    bool sawStartTag = false;
    std::size_t entityBudget = 0;   // bytes entity references may still produce
    std::size_t referenceBudget = 0;  // entity references that may still be expanded
};

// Parsing. Every call below may run on any thread (one document per thread).
// Parses the buffer in place; it stays the caller's and must outlive the document. Never null.
XMLRoot* xmlParseString(char* text, std::size_t length);
// Copies the text first; the document owns the copy.
XMLRoot* xmlParseCopy(const char* text, std::size_t length);
// Null when the file cannot be opened or read.
XMLRoot* xmlParseFile(const char* path);
// Reads an open descriptor to its end (not closed here); null for a negative descriptor.
XMLRoot* xmlParseDescriptor(int fd);
// Reads an open stream to its end; null when it cannot be read or memory runs out.
XMLRoot* xmlParseStream(std::FILE* stream);
// A new document whose root element has this name (not copied).
XMLRoot* xmlNew(const char* name);

// Lookups; all accept null and then return null.
XMLNode* xmlChild(XMLNode* element, const char* name);
XMLNode* xmlIndex(XMLNode* element, int n);
// Pairs of (const char* name, int index) ended by a null or empty name.
XMLNode* xmlGet(XMLNode* element, ...);
const char* xmlAttribute(XMLNode* element, const char* name);
// Instruction texts of that target, ended by a null entry; never null.
const char* const* xmlProcessingInstructions(XMLNode* element, const char* target);
// The document's error text; "" for null or a document without error.
const char* xmlError(XMLNode* element);

// Editing.
XMLNode* xmlAddChild(XMLNode* parent, const char* name, std::size_t offset);
XMLNode* xmlInsert(XMLNode* element, XMLNode* newParent, std::size_t offset);
XMLNode* xmlCut(XMLNode* element);
void xmlSetText(XMLNode* element, char* text);
void xmlSetAttribute(XMLNode* element, char* name, char* value);
XMLNode* xmlSetFlag(XMLNode* element, uint16_t flags);

// A new malloc'ed text of the element and its subtree; "" for null or a nameless element.
char* xmlToString(XMLNode* element);

// Frees the element, its subtree and the elements after it in its parent's document order;
// on a document root also everything the document owns.
void xmlFree(XMLNode* element);
