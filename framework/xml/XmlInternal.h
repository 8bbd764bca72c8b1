// Shared between the XML model's parser, tree and writer; not for other users.
#pragma once

#include "framework/xml/XmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xmlint {

enum class DecodeMode { Text, AttributeCdata, AttributeOther, EntityValue, CData };

struct Decoded {
    char* text;
    std::size_t length;
    bool owned;  // a new malloc'ed buffer; otherwise the input buffer itself
    bool ok;     // false: the entity budget ran out, the document's error is set
};

// White space of names and markup: space, tab, CR, LF.
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool isNameStart(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

extern char kEmptyText[1];

// Decodes text[0..length) in place (text[length] must be NUL). Parameter entities are used
// in the entity-value mode, the document's entities in the text and attribute modes.
Decoded decode(XMLRoot* doc, char* text, std::size_t length, DecodeMode mode,
               const XMLEntitySet* parameterEntities);

// Adds an entity. A name that no reference can spell (empty, or holding a byte that ends a
// reference name) is kept but never found.
void addEntity(XMLEntitySet& set, XMLEntity entity);
// Length of the reference name at text (the bytes after "&" or "%"): it runs to a ";" and
// holds no white space, "&", "%", "<", ">" or quote, so finding it costs its own length only.
// 0 when text starts no such name.
std::size_t referenceNameLength(const char* text, std::size_t available);
// The first declaration of the name (without its ";"), or null.
const XMLEntity* findEntity(const XMLEntitySet& set, std::string_view name);
// Takes bytes from the document's entity budget; false (budget gone) when it holds fewer.
bool chargeBudget(XMLRoot* doc, std::size_t bytes);
// Takes one expansion from the document's reference budget; false when none is left.
bool chargeReference(XMLRoot* doc);

// UTF-8 bytes of a code point up to 0x10FFFF into out (room for 4); returns the count.
std::size_t utf8Encode(uint32_t codePoint, char* out);

// Converts a text that starts with a UTF-16 byte-order mark; false for a lone surrogate,
// an odd byte count or an incomplete mark. The result is malloc'ed and NUL-terminated.
bool utf16ToUtf8(const unsigned char* bytes, std::size_t length, char** result, std::size_t* resultLength);

// Sets the document's error unless one is set already; position is inside the parsed text or null.
void setError(XMLRoot* doc, const char* position, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

XMLRoot* newDocument();
XMLRoot* documentOf(XMLNode* element);
const XMLElementDefaults* findDefaults(const XMLRoot* doc, const char* element, std::size_t length);
const XMLAttributeDefault* findAttributeDefault(const XMLElementDefaults* defaults, const char* attribute,
                                                std::size_t length);
// The name groups of one parent as parsing builds them: the head of each name and the last
// head, so that appending a child never walks the group list.
struct ParsedGroups {
    std::unordered_map<std::string_view, XMLNode*> heads;
    XMLNode* lastHead = nullptr;
};
// Parsing only: appends a new child after every child of parent, all of which were appended
// here with the same groups and offsets not above this one.
XMLNode* appendParsedChild(XMLNode* parent, char* name, std::size_t offset, ParsedGroups& groups);
// Appends decoded character data to the element's text (the parser's xmlAppendText).
bool appendText(XMLRoot* doc, XMLNode* element, char* text, std::size_t length, DecodeMode mode);
void freeAttributes(std::vector<XMLAttribute>& attributes);

}  // namespace xmlint
