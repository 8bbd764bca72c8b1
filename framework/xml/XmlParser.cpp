// Parsing XML text in place into a document, with the internal DTD's entities and
// attribute defaults; reading documents from files, descriptors and streams.
#include "framework/xml/XmlDocument.h"

#include "framework/files/NativeFile.h"
#include "framework/xml/XmlInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace xmlint {

namespace {

// What entity references may add to a document: generous for real documents, small enough
// that nested definitions cannot blow up.
constexpr std::size_t kEntityBudgetBase = 8u << 20;
// Scales the allowance with the size of the input, on top of the fixed base; parse adds the two
// up.
constexpr std::size_t kEntityBudgetPerByte = 8;
// How many references may be expanded: every reference written in the text (at least three
// bytes, "&a;") plus a fixed allowance for references nested in entity values, so that a
// document is refused after a few milliseconds of expanding, however little each one adds
// (documents written by people nest a few hundred at most).
constexpr std::size_t kReferenceBudgetBase = 1u << 12;
constexpr std::size_t kBytesPerWrittenReference = 3;

// The length is compared first, so memcmp never reads past end even when the literal is longer
// than what remains.
bool startsWith(const char* p, const char* end, const char* literal) {
    const std::size_t n = std::strlen(literal);
    return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, literal, n) == 0;
}

// An empty range gives null, so callers may pass a start that already equals end, as happens when
// a quote is the last byte of the text.
char* findByte(char* p, char* end, char c) {
    return p < end ? static_cast<char*>(std::memchr(p, c, static_cast<std::size_t>(end - p))) : nullptr;
}

// Searches by length rather than for a NUL, because the parser writes NULs into the buffer as it
// goes and the caller's buffer need not end with one.
char* findSequence(char* p, char* end, const char* sequence) {
    const std::size_t n = std::strlen(sequence);
    if (p >= end) return nullptr;
    const std::size_t at = std::string_view(p, static_cast<std::size_t>(end - p)).find(std::string_view(sequence, n));
    return at == std::string_view::npos ? nullptr : p + at;
}

char* skipSpace(char* p, char* end) {
    while (p < end && isSpace(*p)) ++p;
    return p;
}

char* copyString(const char* text, std::size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

// Whether the value reaches the new entity again, directly or through declared entities:
// 1 yes, 0 no, -1 when the document's entity budget ran out on the way. Only a name that a
// value referred to before it was declared can close a circle through other entities; for
// any other name the value itself is all there is to read. Otherwise each declared value is
// visited once and paid for from the budget.
int refersBack(XMLRoot* doc, XMLEntitySet& set, std::string_view newName, const char* value, char mark) {
    // A name declared again keeps its first declaration; the new one is never expanded.
    if (findEntity(set, newName)) return 0;
    const std::size_t valueLength = std::strlen(value);
    // Looks at the value's own references first. A declared name is passed over, the new name
    // itself is a direct circle, and any undeclared name is remembered, because a later
    // declaration of it might close a circle.
    for (const char* c = std::strchr(value, mark); c; c = std::strchr(c + 1, mark)) {
        const std::size_t available = valueLength - static_cast<std::size_t>(c + 1 - value);
        const std::size_t n = referenceNameLength(c + 1, available);
        if (n == 0) continue;
        const std::string_view name(c + 1, n);
        if (findEntity(set, name)) continue;
        if (name == newName) return 1;
        set.forwardNames.emplace(name);
    }
    // No earlier value mentioned this name, so no declared entity can lead back to it and the walk
    // below is not needed.
    if (set.forwardNames.count(std::string(newName)) == 0) return 0;

    // Walks the declared entities with an explicit stack, so deep nesting costs no call stack.
    // Suppose a was declared as "&b;", which recorded b as a forward name, and b is now declared
    // as "&a;". The walk reads "&a;", finds a and pushes its value "&b;"; there b is still
    // undeclared and equals the new name, so the result is 1.
    std::vector<bool> visited(set.list.size(), false);
    std::vector<const char*> pending{value};
    while (!pending.empty()) {
        const char* v = pending.back();
        pending.pop_back();
        const std::size_t length = std::strlen(v);
        // The extra byte makes even an empty value cost something. In the example of a and b each
        // value of three bytes takes four from the budget.
        if (!chargeBudget(doc, length + 1)) return -1;
        for (const char* c = std::strchr(v, mark); c; c = std::strchr(c + 1, mark)) {
            const std::size_t n = referenceNameLength(c + 1, length - static_cast<std::size_t>(c + 1 - v));
            if (n == 0) continue;
            const std::string_view name(c + 1, n);
            if (const XMLEntity* entity = findEntity(set, name)) {
                // findEntity returns a pointer into the list, so the difference is the entity's
                // index. This holds because nothing is added to the set during the walk.
                const std::size_t index = static_cast<std::size_t>(entity - set.list.data());
                if (!visited[index]) {
                    visited[index] = true;
                    pending.push_back(entity->value);
                }
            } else if (name == newName) {
                return 1;
            }
        }
    }
    return 0;
}

// Splits the instruction at its first white space into target and text, both left in the buffer,
// which needs a NUL at end before the call. The "xml" declaration is not stored; it only supplies
// the standalone setting.
void addProcessingInstruction(XMLRoot* doc, char* text, char* end) {
    char* target = text;
    char* p = target;
    while (p < end && !isSpace(*p)) ++p;
    // An instruction that consists of a target alone gets this empty string as its text.
    char* instruction = end;  // the NUL that ends the text
    if (p < end) {
        *p = 0;
        instruction = skipSpace(p + 1, end);
    }
    if (std::strcmp(target, "xml") == 0) {
        if (char* s = findSequence(instruction, end, "standalone")) {
            // Steps over the ten letters of "standalone", then over spaces, equals signs and
            // quotes, so standalone="yes" and standalone = 'yes' both arrive at the y. Any other
            // value leaves the setting at 0, which makes parseDtd stop at a parameter reference.
            s += 10;
            while (s < end && (isSpace(*s) || *s == '=' || *s == '"' || *s == '\'')) ++s;
            if (startsWith(s, end, "yes")) doc->standalone = 1;
        }
        return;
    }
    XMLInstructions* entry = nullptr;
    for (XMLInstructions& e : doc->instructions)
        if (e.target == target) entry = &e;
    if (!entry) {
        // A new entry starts with just the closing null, so the list is terminated from the
        // beginning.
        doc->instructions.push_back({target, {nullptr}, {}});
        entry = &doc->instructions.back();
    }
    // Inserting before the last entry keeps the closing null last. Marks has no such entry, so its
    // index matches that of the text.
    entry->texts.insert(entry->texts.end() - 1, instruction);
    entry->marks.push_back(doc->sawStartTag ? '>' : '<');
}

// Drives one pass over the text. run finds each piece of markup and hands tags to startTag and
// endTag, the internal subset to parseDtd, and character data to appendText. The insertion point
// lives in the document's current: openElement moves it down, an end tag or an empty element moves
// it up, and it becomes null once the root is closed. The first error stored in the document ends
// the parse, leaving the tree built so far.
class Parser {
public:
    Parser(XMLRoot* doc, char* end) : doc_(doc), end_(end) {}

    void run(char* p);

private:
    // Reads as NUL beyond the text, so callers can look one or two bytes ahead without a bounds
    // check; a NUL matches none of the characters they test for.
    char at(const char* p) const { return p < end_ ? *p : 0; }
    char* startTag(char* lt);
    char* endTag(char* lt);
    bool openElement(char* name, std::vector<XMLAttribute>& attributes);

    // Internal subset.
    bool parseDtd(char* p, char* end);
    char* entityDeclaration(char* p, char* end, XMLEntitySet& parameters);
    char* attributeListDeclaration(char* p, char* end);

    XMLRoot* doc_;
    char* end_;
    std::unordered_map<XMLNode*, ParsedGroups> groups_;  // per parent, while this parse runs
};

// Each round handles one piece of markup beginning at lt, then appends the text up to the next "<"
// before that one is handled. This order is what makes an element's offset right. Anything before
// the first "<" is skipped.
void Parser::run(char* p) {
    char* lt = findByte(p, end_, '<');
    if (!lt) {
        setError(doc_, end_, "root tag missing");
        return;
    }
    for (;;) {
        char* q = lt + 1;
        char* close = nullptr;  // the byte that ends the markup
        if (isNameStart(at(q))) {
            close = startTag(lt);
        } else if (at(q) == '/') {
            close = endTag(lt);
        } else if (startsWith(q, end_, "!--")) {
            // The first "--" must be the one that closes the comment; a "--" followed by anything
            // but ">" is reported as unclosed.
            char* dashes = findSequence(q + 3, end_, "--");
            if (!dashes || at(dashes + 2) != '>') {
                setError(doc_, lt, "unclosed <!--");
                return;
            }
            close = dashes + 2;
        } else if (startsWith(q, end_, "![CDATA[")) {
            char* start = q + 8;
            // Everything up to "]]>" is data, markup characters included. The NUL goes over the
            // first bracket, and close moves on to the ">".
            char* stop = findSequence(start, end_, "]]>");
            if (!stop) {
                setError(doc_, lt, "unclosed <![CDATA[");
                return;
            }
            *stop = 0;
            if (!appendText(doc_, doc_->current, start, static_cast<std::size_t>(stop - start), DecodeMode::CData))
                return;
            close = stop + 2;
        } else if (startsWith(q, end_, "!DOCTYPE")) {
            char* subset = nullptr;
            char* subsetEnd = nullptr;
            // Until a "[" appears, a ">" ends the declaration. Inside the subset only a "]"
            // followed by optional space and ">" does, so the ">" of each inner declaration and a
            // "]" standing elsewhere are passed over.
            for (char* r = q + 8; r < end_ && !close; ++r) {
                if (!subset) {
                    if (*r == '[')
                        subset = r + 1;
                    else if (*r == '>')
                        close = r;
                } else if (*r == ']') {
                    char* t = skipSpace(r + 1, end_);
                    if (t < end_ && *t == '>') {
                        subsetEnd = r;
                        close = t;
                    }
                }
            }
            if (!close) {
                setError(doc_, lt, "unclosed <!DOCTYPE");
                return;
            }
            if (subset) {
                *subsetEnd = 0;
                if (!parseDtd(subset, subsetEnd)) return;
            }
        } else if (at(q) == '?') {
            // Only "?>" ends an instruction; a question mark followed by something else is stepped
            // over and stays in the text.
            char* mark = q + 1;
            while ((mark = findByte(mark, end_, '?')) && at(mark + 1) != '>') ++mark;
            if (!mark) {
                setError(doc_, lt, "unclosed <?");
                return;
            }
            *mark = 0;
            addProcessingInstruction(doc_, q + 1, mark);
            close = mark + 1;
        } else {
            setError(doc_, lt, "unexpected <");
            return;
        }
        // startTag and endTag return null only after an error has been set, by them or by decode.
        if (!close) return;
        *close = 0;
        // Overwriting the closing byte and the next "<" with NULs gives the text between them the
        // terminator decode requires. The overwritten "<" is not read again, since the next round
        // starts behind lt.
        p = close + 1;
        lt = findByte(p, end_, '<');
        if (!lt) break;  // text that no markup follows is dropped
        if (lt > p) {
            *lt = 0;
            if (!appendText(doc_, doc_->current, p, static_cast<std::size_t>(lt - p), DecodeMode::Text)) return;
        }
    }
    // A current element left at the end means the root was never closed, or never opened if no
    // start tag was seen.
    if (doc_->current) {
        if (!doc_->sawStartTag)
            setError(doc_, end_, "root tag missing");
        else
            setError(doc_, end_, "unclosed tag <%s>", doc_->current->name);
    }
}

// Returns the position of the closing ">" or null on error. Names and values are terminated in
// place, so a delimiter may be overwritten only after it has been examined. The collected
// attributes may own decoded values, so each error exit after the first attribute has to release
// them.
char* Parser::startTag(char* lt) {
    if (!doc_->current) {
        setError(doc_, lt, "markup outside of root element");
        return nullptr;
    }
    char* name = lt + 1;
    char* q = name;
    while (q < end_ && !isSpace(*q) && *q != '/' && *q != '>') ++q;
    const std::size_t nameLength = static_cast<std::size_t>(q - name);
    while (q < end_ && isSpace(*q)) *q++ = 0;

    std::vector<XMLAttribute> attributes;
    const XMLElementDefaults* defaults = nullptr;
    bool defaultsLooked = false;
    while (q < end_ && *q != '/' && *q != '>') {
        if (!defaultsLooked) {
            // The declared defaults are looked up at the first attribute only, so a tag without
            // attributes costs no search.
            defaults = findDefaults(doc_, name, nameLength);
            defaultsLooked = true;
        }
        char* attributeName = q;
        while (q < end_ && !isSpace(*q) && *q != '=' && *q != '/' && *q != '>') ++q;
        char* attributeNameEnd = q;
        // An attribute without a quoted value shares this static empty string. The plain space
        // mark keeps it from being freed.
        char* value = kEmptyText;
        uint8_t mark = ' ';
        const char after = at(q);
        if (after == '=' || isSpace(after)) {
            char* r = q;
            while (r < end_ && (isSpace(*r) || *r == '=')) ++r;
            *attributeNameEnd = 0;
            const char quote = at(r);
            if (quote == '"' || quote == '\'') {
                char* start = r + 1;
                // The search runs to the matching quote, so a value may hold "<", ">" or the other
                // kind of quote.
                char* stop = findByte(start, end_, quote);
                if (!stop) {
                    freeAttributes(attributes);
                    setError(doc_, r, "missing %c", quote);
                    return nullptr;
                }
                *stop = 0;
                const XMLAttributeDefault* declared = findAttributeDefault(
                    defaults, attributeName, static_cast<std::size_t>(attributeNameEnd - attributeName));
                // The declared type picks the normalisation; an attribute with no declaration is
                // treated as CDATA.
                const DecodeMode mode = declared && declared->type == '*' ? DecodeMode::AttributeOther
                                                                         : DecodeMode::AttributeCdata;
                Decoded decoded = decode(doc_, start, static_cast<std::size_t>(stop - start), mode, nullptr);
                if (!decoded.ok) {
                    freeAttributes(attributes);
                    return nullptr;
                }
                value = decoded.text;
                if (decoded.owned) mark = XML_ATTR_VALUE_OWNED;
                q = stop + 1;
            } else {
                // No quoted value follows, so what stands here is read as the next attribute: in
                // <a b c="1"> b gets the empty value and the loop goes on at c.
                q = r;
            }
        }
        attributes.push_back({attributeName, value, mark});
        q = skipSpace(q, end_);
    }
    // For "/>" the NUL over the slash ends a name that touches it, as in <a/>. The element is
    // opened and closed at once by moving back to its parent, which is null for the root.
    if (at(q) == '/') {
        if (at(q + 1) != '>') {
            freeAttributes(attributes);
            setError(doc_, q, "missing >");
            return nullptr;
        }
        *q = 0;
        if (!openElement(name, attributes)) return nullptr;
        doc_->current = doc_->current->parent;
        return q + 1;
    }
    if (at(q) == '>') {
        *q = 0;
        return openElement(name, attributes) ? q : nullptr;
    }
    freeAttributes(attributes);
    setError(doc_, q, "missing >");
    return nullptr;
}

bool Parser::openElement(char* name, std::vector<XMLAttribute>& attributes) {
    XMLNode* current = doc_->current;
    XMLNode* element;
    // The first start tag names the document object itself instead of creating a node, so the root
    // element and the document are the same object.
    if (!doc_->sawStartTag) {
        element = doc_;
        element->name = name;
        doc_->sawStartTag = true;
    } else {
        // The parent's text length so far becomes the child's offset. In <a>ab<c/>d</a> the text
        // "ab" was appended before c is opened, so c gets offset 2, and "d" later extends the text
        // to "abd".
        element = appendParsedChild(current, name, current->textLength, groups_[current]);
    }
    element->attributes = std::move(attributes);
    doc_->current = element;
    return true;
}

char* Parser::endTag(char* lt) {
    char* name = lt + 2;
    char* q = name;
    while (q < end_ && !isSpace(*q) && *q != '>') ++q;
    char* nameEnd = q;
    q = skipSpace(q, end_);
    // This must be checked before the name is terminated, because without white space nameEnd is
    // the ">" itself.
    if (at(q) != '>') {
        setError(doc_, q, "missing >");
        return nullptr;
    }
    *nameEnd = 0;
    XMLNode* current = doc_->current;
    // Fails when the root is already closed, when another element is open, or when no start tag
    // was seen. In the last case the current name is empty, and without the test for that "</>"
    // would match it.
    if (!current || !current->name[0] || std::strcmp(current->name, name) != 0) {
        setError(doc_, lt, "unexpected closing tag </%s>", name);
        return nullptr;
    }
    doc_->current = current->parent;
    return q;
}

// Scans for the next "<" or "%" and lets the matching handler return where to go on. A null
// position ends the reading, but the result depends only on whether an error is set: an unfinished
// entity declaration just ends the subset, while a malformed attribute list fails the document.
bool Parser::parseDtd(char* p, char* end) {
    XMLEntitySet parameters;
    while (p && p < end) {
        char* r = p;
        while (r < end && *r != '<' && *r != '%') ++r;
        if (r >= end) break;
        if (*r == '%') {
            // Parameter references are not expanded at this level. A standalone document steps
            // over them; otherwise the rest of the subset is left unread, without an error.
            if (!doc_->standalone) break;
            p = r + 1;
        } else if (startsWith(r, end, "<!ENTITY")) {
            p = entityDeclaration(r, end, parameters);
        } else if (startsWith(r, end, "<!ATTLIST")) {
            p = attributeListDeclaration(r, end);
        } else if (startsWith(r, end, "<!--")) {
            char* stop = findSequence(r + 4, end, "-->");
            p = stop ? stop + 3 : nullptr;
        } else if (startsWith(r, end, "<?")) {
            char* stop = findSequence(r + 2, end, "?>");
            if (stop) {
                *stop = 0;
                addProcessingInstruction(doc_, r + 2, stop);
                p = stop + 2;
            } else {
                p = nullptr;
            }
        } else {
            // Other declarations, such as element types, are skipped up to their next ">".
            char* stop = findByte(r + 1, end, '>');
            p = stop ? stop + 1 : nullptr;
        }
    }
    // Parameter entities live only while the subset is read.
    for (XMLEntity& entity : parameters.list) {
        // Both strings can be freed without looking at the owned mark, because entityDeclaration
        // allocates them for every entity it adds.
        std::free(entity.name);
        std::free(entity.value);
    }
    return doc_->error[0] == 0;
}

// Reads one declaration starting at "<!ENTITY". A "%" before the name selects the parameter set,
// which lives in parseDtd; otherwise the entity goes into the document's set and is available to
// text and attributes.
char* Parser::entityDeclaration(char* p, char* end, XMLEntitySet& parameters) {
    char* t = skipSpace(p + 8, end);
    bool parameter = false;
    if (t < end && *t == '%') {
        parameter = true;
        t = skipSpace(t + 1, end);
    }
    char* name = t;
    while (t < end && !isSpace(*t)) ++t;
    if (t >= end) return nullptr;
    const std::size_t nameLength = static_cast<std::size_t>(t - name);
    t = skipSpace(t, end);
    const char quote = t < end ? *t : 0;
    if (quote != '"' && quote != '\'') {
        char* stop = findByte(t, end, '>');
        return stop ? stop + 1 : nullptr;  // external: not read
    }
    char* start = t + 1;
    char* stop = findByte(start, end, quote);
    if (!stop) return nullptr;
    *stop = 0;
    Decoded decoded =
        decode(doc_, start, static_cast<std::size_t>(stop - start), DecodeMode::EntityValue, &parameters);
    if (!decoded.ok) return nullptr;
    // A value decoded in place is copied, so name and value are both separate allocations, as the
    // owned mark set below promises.
    char* value = decoded.owned ? decoded.text : copyString(decoded.text, decoded.length);
    // Two extra bytes hold the ";" and the NUL: a name of two letters takes four bytes.
    char* entityName = static_cast<char*>(std::malloc(nameLength + 2));
    if (!value || !entityName) {
        std::free(value);
        std::free(entityName);
        return nullptr;
    }
    std::memcpy(entityName, name, nameLength);
    entityName[nameLength] = ';';
    entityName[nameLength + 1] = 0;
    XMLEntitySet& set = parameter ? parameters : doc_->entities;
    // The view leaves out the ";", since references are looked up by the bare name. The mark is
    // the character that starts a reference to this kind of entity.
    const int circular = refersBack(doc_, set, std::string_view(entityName, nameLength), value, parameter ? '%' : '&');
    if (circular != 0) {
        if (circular > 0)
            setError(doc_, name, "circular entity declaration &%s", entityName);
        else
            setError(doc_, name, "entity expansion too large");
        std::free(value);
        std::free(entityName);
        return nullptr;
    }
    addEntity(set, {entityName, value, true});
    // Goes on right behind the closing quote. The ">" needs no handling, as parseDtd skips ahead
    // to the next "<" or "%".
    return stop + 1;
}

// Records what startTag needs to know about an element's attributes. For <!ATTLIST a b (x|y) "x">
// the entry for a receives attribute b with type '*' and the value "x". Default values may lie in
// the parsed buffer, so that must stay alive with the document.
char* Parser::attributeListDeclaration(char* p, char* end) {
    char* t = skipSpace(p + 9, end);
    char* element = t;
    while (t < end && !isSpace(*t) && *t != '>') ++t;
    if (t == element || t >= end) {
        setError(doc_, p, "unclosed <!ATTLIST");
        return nullptr;
    }
    if (*t == '>') return t + 1;
    const std::string elementName(element, static_cast<std::size_t>(t - element));
    XMLElementDefaults* entry = nullptr;
    // Several lists for the same element are merged into one entry. The pointer stays valid during
    // the loop below, because only the entry's own attributes grow there.
    for (XMLElementDefaults& d : doc_->attributeDefaults)
        if (d.element == elementName) entry = &d;
    if (!entry) {
        doc_->attributeDefaults.push_back({elementName, {}});
        entry = &doc_->attributeDefaults.back();
    }
    for (;;) {
        t = skipSpace(t, end);
        if (t >= end) {
            setError(doc_, p, "unclosed <!ATTLIST");
            return nullptr;
        }
        if (*t == '>') return t + 1;
        char* attribute = t;
        while (t < end && !isSpace(*t) && *t != '>') ++t;
        if (t >= end || !isSpace(*t)) {
            setError(doc_, attribute, "malformed <!ATTLIST");
            return nullptr;
        }
        const std::string attributeName(attribute, static_cast<std::size_t>(t - attribute));
        t = skipSpace(t, end);
        char type = '*';
        if (startsWith(t, end, "CDATA")) {
            type = ' ';
            t += 5;
        } else {
            // After NOTATION the list of names in parentheses is handled like an enumeration. The
            // position stops on the ")", which is then skipped together with the white space
            // behind it.
            if (startsWith(t, end, "NOTATION")) t = skipSpace(t + 8, end);
            if (t < end && *t == '(') {
                t = findByte(t, end, ')');
                if (!t) {
                    setError(doc_, attribute, "malformed <!ATTLIST");
                    return nullptr;
                }
            } else {
                while (t < end && !isSpace(*t)) ++t;
            }
        }
        while (t < end && (isSpace(*t) || *t == ')')) ++t;
        // A fixed value is stored like an ordinary default; nothing records that it was fixed.
        if (startsWith(t, end, "#FIXED")) t = skipSpace(t + 6, end);
        const char c = t < end ? *t : 0;
        if (c == '#') {
            while (t < end && !isSpace(*t) && *t != '>') ++t;
            // Without a default only the normalisation of other types is worth recording.
            if (type == '*') entry->attributes.push_back({attributeName, nullptr, false, type});
        } else if (c == '"' || c == '\'') {
            char* start = t + 1;
            char* stop = findByte(start, end, c);
            if (!stop) {
                setError(doc_, attribute, "malformed <!ATTLIST");
                return nullptr;
            }
            *stop = 0;
            const DecodeMode mode = type == '*' ? DecodeMode::AttributeOther : DecodeMode::AttributeCdata;
            Decoded decoded = decode(doc_, start, static_cast<std::size_t>(stop - start), mode, nullptr);
            if (!decoded.ok) return nullptr;
            // The decoded text is handed over together with its ownership, so it must not be freed
            // here.
            entry->attributes.push_back({attributeName, decoded.text, decoded.owned, type});
            t = stop + 1;
        } else {
            setError(doc_, attribute, "malformed <!ATTLIST");
            return nullptr;
        }
    }
}

// Prepares the document and runs the parser over the text. Failures are reported only through the
// document's error, so callers always have a document to return.
void parse(XMLRoot* doc, char* text, std::size_t length) {
    doc->source = text;
    if (!text || length == 0) {
        setError(doc, nullptr, "root tag missing");
        return;
    }
    const unsigned char first = static_cast<unsigned char>(text[0]);
    // Neither byte can occur in UTF-8, so either one in first place is taken as the start of a
    // UTF-16 byte-order mark.
    if (first == 0xFE || first == 0xFF) {
        char* converted = nullptr;
        std::size_t convertedLength = 0;
        if (!utf16ToUtf8(reinterpret_cast<unsigned char*>(text), length, &converted, &convertedLength)) {
            setError(doc, nullptr, "invalid UTF-16");
            return;
        }
        // The tree will point into the converted copy, so the document has to keep it. From here
        // on the text and its length are those of the copy, while source still names the original
        // buffer.
        doc->converted = converted;
        text = converted;
        length = convertedLength;
    }
    // The text ends at its first NUL byte.
    length = strnlen(text, length);
    doc->textStart = text;
    doc->textEnd = text + length;
    // Limiting the length before multiplying keeps the sum within size_t for any input. A text of
    // 3000 bytes may gain 8388608 + 24000 bytes from entities, and its reference budget is 4096 +
    // 1000 = 5096.
    doc->entityBudget = kEntityBudgetBase + std::min(length, (SIZE_MAX - kEntityBudgetBase) / kEntityBudgetPerByte) *
                                                kEntityBudgetPerByte;
    doc->referenceBudget = kReferenceBudgetBase + length / kBytesPerWrittenReference;
    Parser(doc, text + length).run(text);
}

// Reads a stream to its end into a malloc'ed, NUL-terminated buffer.
template <class Read>
bool readAll(Read read, char** buffer, std::size_t* length) {
    // Capacity does not count the byte kept for the final NUL, which is why each allocation asks
    // for one more: 1025 bytes, then 2049. Doubling keeps the total copying proportional to the
    // input.
    std::size_t capacity = 1024, used = 0;
    char* data = static_cast<char*>(std::malloc(capacity + 1));
    if (!data) return false;
    for (;;) {
        if (used == capacity) {
            // The old block survives a failed realloc, so its pointer is kept until the result is
            // known and the block can still be freed.
            char* bigger = static_cast<char*>(std::realloc(data, capacity * 2 + 1));
            if (!bigger) {
                std::free(data);
                return false;
            }
            data = bigger;
            capacity *= 2;
        }
        // The reader returns a byte count, zero at the end of input and a negative number on
        // failure. There is always room for at least one byte here, so a zero cannot come from a
        // full buffer.
        const long got = read(data + used, capacity - used);
        if (got < 0) {
            std::free(data);
            return false;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    data[used] = 0;
    *buffer = data;
    *length = used;
    return true;
}

// Takes over a malloc'ed buffer. The marker makes the document its owner even when parsing failed,
// because the names and texts read before the error still point into it.
XMLRoot* parseOwned(char* buffer, std::size_t length) {
    XMLRoot* doc = newDocument();
    parse(doc, buffer, length);
    doc->source = buffer;
    doc->sourceLengthMarker = -1;
    return doc;
}

XMLRoot* parseStream(std::FILE* stream) {
    char* buffer = nullptr;
    std::size_t length = 0;
    const bool ok = readAll(
        [stream](char* into, std::size_t room) -> long {
            const std::size_t got = std::fread(into, 1, room, stream);
            // fread gives zero both at the end and on an error, so the stream's error flag has to
            // tell them apart.
            if (got == 0 && std::ferror(stream)) return -1;
            return static_cast<long>(got);
        },
        &buffer, &length);
    return ok ? parseOwned(buffer, length) : nullptr;
}

}  // namespace

bool appendText(XMLRoot* doc, XMLNode* element, char* text, std::size_t length, DecodeMode mode) {
    // Text outside the root element, where no named element is open, is dropped without an error
    // and without being decoded.
    if (!element || !element->name || !element->name[0] || length == 0) return true;
    Decoded decoded = decode(doc, text, length, mode, nullptr);
    if (!decoded.ok) return false;
    if (decoded.length == 0) {
        // Text that decodes to nothing leaves the element unchanged, but its buffer may still be a
        // new allocation.
        if (decoded.owned) std::free(decoded.text);
        return true;
    }
    // The first piece is taken over without copying, so an element with a single run of plain text
    // keeps pointing into the source. Capacity 0 marks such a text as not growable, which forces
    // the next piece into a buffer of its own.
    if (element->textLength == 0) {
        if (element->flags & XML_TEXT_OWNED) std::free(element->text);
        element->text = decoded.text;
        element->textLength = decoded.length;
        element->textCapacity = decoded.owned ? decoded.length + 1 : 0;
        if (decoded.owned)
            element->flags |= XML_TEXT_OWNED;
        else
            element->flags &= static_cast<uint16_t>(~XML_TEXT_OWNED);
        return true;
    }
    // Text around child elements is collected in one growing buffer.
    const std::size_t needed = element->textLength + decoded.length + 1;
    if (element->textCapacity < needed) {
        // With "ab" in the source and "cd" arriving, 2 + 2 + 1 = 5 bytes are needed and the
        // capacity is 0, so 64 are allocated. A later need of 70 doubles that to 128.
        const std::size_t capacity = std::max<std::size_t>({needed, element->textCapacity * 2, 64});
        char* bigger;
        // Only a buffer with a capacity may be passed to realloc; a text lying in the source was
        // not allocated by itself and has to be copied.
        if (element->textCapacity > 0) {
            bigger = static_cast<char*>(std::realloc(element->text, capacity));
        } else {
            bigger = static_cast<char*>(std::malloc(capacity));
            if (bigger) {
                std::memcpy(bigger, element->text, element->textLength);
                if (element->flags & XML_TEXT_OWNED) std::free(element->text);
            }
        }
        if (!bigger) {
            if (decoded.owned) std::free(decoded.text);
            setError(doc, text, "out of memory");
            return false;
        }
        element->text = bigger;
        element->textCapacity = capacity;
        element->flags |= XML_TEXT_OWNED;
    }
    std::memcpy(element->text + element->textLength, decoded.text, decoded.length);
    element->textLength += decoded.length;
    // The terminator is written after each append, so the copying above can leave out the old one.
    element->text[element->textLength] = 0;
    if (decoded.owned) std::free(decoded.text);
    return true;
}

}  // namespace xmlint

using namespace xmlint;

// The ownership marker keeps its 0 here, so the buffer remains the caller's. It must be writable,
// since parsing puts terminators into it and decodes in place.
XMLRoot* xmlParseString(char* text, std::size_t length) {
    XMLRoot* doc = newDocument();
    parse(doc, text, length);
    return doc;
}

XMLRoot* xmlParseCopy(const char* text, std::size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return nullptr;
    // A null text with length 0 is accepted because memcpy, which must not be given a null
    // pointer, is skipped. The result is then a document with the error for a missing root.
    if (length) std::memcpy(copy, text, length);
    copy[length] = 0;
    return parseOwned(copy, length);
}

XMLRoot* xmlParseFile(const char* path) {
    if (!path) return nullptr;
    std::FILE* file = nativefile::openStream(path, "r");
    if (!file) return nullptr;
    XMLRoot* doc = parseStream(file);
    // The stream can be closed at once, as the document holds its own buffer with everything that
    // was read.
    std::fclose(file);
    return doc;
}

XMLRoot* xmlParseDescriptor(int fd) {
    if (fd < 0) return nullptr;
    char* buffer = nullptr;
    std::size_t length = 0;
    const bool ok = readAll(
        [fd](char* into, std::size_t room) -> long {
            for (;;) {
                const ssize_t got = ::read(fd, into, room);
                // A read interrupted by a signal before any data arrived is repeated; any other
                // failure is passed on as a negative count and makes readAll give up.
                if (got >= 0 || errno != EINTR) return static_cast<long>(got);
            }
        },
        &buffer, &length);
    return ok ? parseOwned(buffer, length) : nullptr;
}

XMLRoot* xmlParseStream(std::FILE* stream) {
    return stream ? parseStream(stream) : nullptr;
}
