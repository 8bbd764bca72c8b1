// Writing an element and its subtree back to XML text.
#include "framework/xml/XmlDocument.h"

#include "framework/xml/XmlInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

using namespace xmlint;

// Stops at length or at the first NUL, whichever comes first. Tab, newline and quote become
// references only in attribute values, where a parser would turn literal whitespace into spaces
// and a bare quote would end the value. A carriage return is escaped in text too, since XML
// parsers read a literal one as a line feed.
void encode(std::string& out, const char* text, std::size_t length, bool attribute) {
    for (std::size_t i = 0; i < length && text[i]; ++i) {
        const char c = text[i];
        switch (c) {
        case '\t':
            if (attribute) out += "&#x9;"; else out += c;
            break;
        case '\n':
            if (attribute) out += "&#xA;"; else out += c;
            break;
        case '\r':
            out += "&#xD;";
            break;
        case '"':
            if (attribute) out += "&quot;"; else out += c;
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

void writeAttribute(std::string& out, const char* name, const char* value) {
    out += ' ';
    out += name;
    out += "=\"";
    encode(out, value, std::strlen(value), true);
    out += '"';
}

const char* nameOf(const XMLNode* element) { return element->name ? element->name : ""; }

void writeStartTag(std::string& out, XMLNode* element, XMLRoot* doc) {
    out += '<';
    out += nameOf(element);
    const std::vector<XMLAttribute>& list = element->attributes;
    // Only the first attribute of each name counts; a set keeps long lists linear.
    std::unordered_set<std::string_view> seen;
    // Up to 16 attributes, comparing each with those before it costs at most 120 strcmp calls and
    // needs no hashing. The set holds views into the attribute names, not copies.
    const bool useSet = list.size() > 16;
    for (std::size_t i = 0; i < list.size(); ++i) {
        bool duplicate = false;
        if (useSet) {
            duplicate = !seen.insert(list[i].name).second;
        } else {
            for (std::size_t j = 0; j < i && !duplicate; ++j) duplicate = std::strcmp(list[j].name, list[i].name) == 0;
        }
        if (!duplicate) writeAttribute(out, list[i].name, list[i].value ? list[i].value : "");
    }
    const char* name = nameOf(element);
    // The comparison is by pointer, not by text: a declared default is written only when the
    // lookup yields the declaration's own value, so an attribute already written from the list is
    // not repeated.
    if (const XMLElementDefaults* defaults = findDefaults(doc, name, std::strlen(name))) {
        for (const XMLAttributeDefault& declared : defaults->attributes)
            if (declared.value && xmlAttribute(element, declared.attribute.c_str()) == declared.value)
                writeAttribute(out, declared.attribute.c_str(), declared.value);
    }
    out += '>';
}

void writeEndTag(std::string& out, const XMLNode* element) {
    // An element named like a comment body comes out as a comment line.
    if (out.size() >= 3 && out.compare(out.size() - 3, 3, "-->") == 0) {
        // The newline also keeps the parent's end tag from being dropped: the output no longer
        // ends in "-->" when the parent closes.
        out += '\n';
        return;
    }
    out += "</";
    out += nameOf(element);
    out += '>';
}

// The mark selects which instructions go out: '<' puts a newline after each, '>' one before, so
// they stay off the root element's lines. marks and texts run in parallel, sharing the index.
void writeInstructions(std::string& out, const XMLRoot* doc, char mark) {
    for (const XMLInstructions& entry : doc->instructions) {
        for (std::size_t i = 0; i < entry.marks.size(); ++i) {
            if (entry.marks[i] != mark) continue;
            const char* text = entry.texts[i];
            if (mark == '>') out += '\n';
            out += "<?";
            out += entry.target;
            if (*text) out += ' ';
            out += text;
            out += "?>";
            if (mark == '<') out += '\n';
        }
    }
}

// Children interleave with their parent's text by offset. Iterative, so deep documents
// cannot exhaust the stack.
void writeElement(std::string& out, XMLNode* top, XMLRoot* doc) {
    // An element whose start tag is out but whose end tag is not. position is how much of its text
    // has been written, next the child to write after that.
    struct Frame {
        XMLNode* element;
        XMLNode* next;
        std::size_t position;
        std::size_t textLength;
    };
    std::vector<Frame> stack;
    // A childless element is finished here and never pushed; one with children waits on the stack
    // for the loop below.
    auto open = [&](XMLNode* element) {
        writeStartTag(out, element, doc);
        const char* text = element->text ? element->text : "";
        if (element->firstChild) {
            stack.push_back({element, element->firstChild, 0, std::strlen(text)});
        } else {
            encode(out, text, std::strlen(text), false);
            writeEndTag(out, element);
        }
    };
    open(top);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const char* text = frame.element->text ? frame.element->text : "";
        if (XMLNode* child = frame.next) {
            frame.next = child->nextInDocument;
            // With text "abcd" and children at offsets 1 and 3, the output is a, child, bc, child,
            // then d from the final branch. An offset past the end is cut to the text length, and
            // one not beyond position writes no text.
            const std::size_t until = std::min(child->offset, frame.textLength);
            if (until > frame.position) {
                encode(out, text + frame.position, until - frame.position, false);
                frame.position = until;
            }
            open(child);  // may grow the stack; frame is not used after this
        } else {
            encode(out, text + frame.position, frame.textLength - frame.position, false);
            // Taken before the pop, which ends the life of frame.
            XMLNode* element = frame.element;
            stack.pop_back();
            writeEndTag(out, element);
        }
    }
}

// The copy comes from malloc, so it is released with free; null means the allocation failed.
char* copyOut(const std::string& text) {
    char* result = static_cast<char*>(std::malloc(text.size() + 1));
    if (result) std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

}  // namespace

// A null or unnamed element gives an empty string rather than null. Processing instructions
// accompany only the document root, so a subtree is written without them.
char* xmlToString(XMLNode* element) {
    std::string out;
    if (element && element->name && element->name[0]) {
        XMLRoot* doc = documentOf(element);
        const bool isRoot = (element->flags & XML_DOCUMENT_ROOT) != 0;
        if (isRoot) writeInstructions(out, doc, '<');
        writeElement(out, element, doc);
        if (isRoot) writeInstructions(out, doc, '>');
    }
    return copyOut(out);
}
