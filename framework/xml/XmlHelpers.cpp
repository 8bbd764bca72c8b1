// Attribute readers and writers over the XML document model.
#include "framework/xml/XmlHelpers.h"

#include "framework/core/Expression.h"
#include "framework/core/TextUtils.h"
#include "framework/files/NativeFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Allocates with malloc because the model releases the strings it owns with free. The text must
// not be null; the result is null when memory runs out.
char* copyString(const char* text) {
    const std::size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// The element takes ownership of both copies.
void setOwnedAttribute(XMLNode* element, const char* name, const char* value) {
    char* nameCopy = copyString(name);
    char* valueCopy = copyString(value);
    // Either both copies reach the element or neither does. Freeing the one that failed is
    // harmless, since free accepts null, and the attribute is then simply not written.
    if (!nameCopy || !valueCopy) {
        std::free(nameCopy);
        std::free(valueCopy);
        return;
    }
    // The flag covers the next xmlSetAttribute, so the two calls must stay adjacent and in this
    // order. Without it the element would not own the copies made here.
    xmlSetFlag(element, XML_TAKE_STRINGS);
    xmlSetAttribute(element, nameCopy, valueCopy);
}

// Full precision: a value written by xmlWriteFloat reads back as the same float.
bool readNumber(XMLNode* element, const char* name, double& value) {
    const char* text = xmlAttribute(element, name);
    if (!text) return false;
    value = evaluateExpressionExact(text);
    return true;
}

// The tokens of a number list.
bool listTokens(XMLNode* element, const char* name, std::vector<std::string>& tokens) {
    tokens.clear();
    const char* text = xmlAttribute(element, name);
    if (!text) return false;
    tokenize(text, tokens, " ,:", "", "\"", "\\");
    return true;
}

}  // namespace

void xmlFreeDocument(XMLRoot* document) { xmlFree(document); }

XMLNode* xmlFindChild(XMLNode* element, const char* name) { return xmlChild(element, name); }

XMLNode* xmlFirstChild(XMLNode* element) { return element ? element->firstChild : nullptr; }

XMLNode* xmlNextSibling(XMLNode* element) { return element ? element->nextInDocument : nullptr; }

XMLNode* xmlParent(XMLNode* element) { return element ? element->parent : nullptr; }

bool xmlReadString(XMLNode* element, const char* name, std::string& text) {
    const char* value = xmlAttribute(element, name);
    if (!value) return false;
    text = value;
    return true;
}

bool xmlReadInt(XMLNode* element, const char* name, int32_t& value) {
    double number;
    if (!readNumber(element, name, number)) return false;
    // Not-a-number is tested first because it fails every comparison below and would otherwise
    // reach the cast. The two range tests precede the cast because converting an out-of-range
    // double is undefined: 3e9 gives 2147483647, while -2.9 is in range and gives -2.
    if (std::isnan(number))
        value = 0;
    else if (number >= 2147483647.0)
        value = INT32_MAX;
    else if (number <= -2147483648.0)
        value = INT32_MIN;
    else
        value = static_cast<int32_t>(number);  // toward zero
    return true;
}

bool xmlReadFloat(XMLNode* element, const char* name, float& value) {
    double number;
    if (!readNumber(element, name, number)) return false;
    value = static_cast<float>(number);
    return true;
}

bool xmlReadDouble(XMLNode* element, const char* name, double& value) { return readNumber(element, name, value); }

bool xmlReadBool(XMLNode* element, const char* name, bool& value) {
    const char* text = xmlAttribute(element, name);
    if (!text) return false;
    value = compareNoCase(text, "true") == 0 || compareNoCase(text, "yes") == 0 || compareNoCase(text, "on") == 0 ||
            std::strcmp(text, "1") == 0;
    return true;
}

bool xmlReadDoubleList(XMLNode* element, const char* name, std::vector<double>& values) {
    values.clear();
    std::vector<std::string> tokens;
    if (!listTokens(element, name, tokens)) return false;
    for (const std::string& token : tokens) {
        // A token with any other character is dropped whole, so the list can be shorter than the
        // attribute's token list: "1,2px,3.5" gives 1 and 3.5.
        if (token.find_first_not_of("+-.Ee0123456789") != std::string::npos) continue;
        // Decimal numbers never depend on the host's numeric locale.
        values.push_back(parseDecimal(token.c_str()));
    }
    return true;
}

bool xmlReadByteList(XMLNode* element, const char* name, std::vector<uint8_t>& values) {
    values.clear();
    std::vector<std::string> tokens;
    if (!listTokens(element, name, tokens)) return false;
    // Base 0 lets the prefix choose the radix: "0x1F" gives 31 and "010" gives 8. The cast keeps
    // the low byte, so "300" gives 44. Text that is no number still adds a 0, unlike in the double
    // list, so positions are kept.
    for (const std::string& token : tokens) {
        // Negative values wrap as in two's complement, so "-1" keeps the low byte 255.
        values.push_back(static_cast<uint8_t>(std::strtoull(token.c_str(), nullptr, 0)));
    }
    return true;
}

XMLNode* xmlAppendNamedChild(XMLNode* element, const char* name) {
    if (!element || !name) return nullptr;
    char* copy = copyString(name);
    if (!copy) return nullptr;
    // The offset is the length of the parent's present text, which puts the child behind all of
    // it: with the text "ab" the offset is 2.
    XMLNode* child = xmlAddChild(element, copy, std::strlen(element->text ? element->text : ""));
    // The name is a copy made here, so the child must be marked to free it.
    xmlSetFlag(child, XML_NAME_OWNED);
    return child;
}

void xmlWriteString(XMLNode* element, const char* name, const char* text) {
    // An empty text returns before anything is touched, so an attribute already there keeps its
    // old value.
    if (!element || !name || !text || !*text) return;
    setOwnedAttribute(element, name, text);
}

void xmlWriteInt(XMLNode* element, const char* name, int32_t value) {
    if (!element || !name) return;
    // The longest value, "-2147483648", needs 12 bytes with its NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%li", static_cast<long>(value));
    setOwnedAttribute(element, name, text);
}

void xmlWriteFloat(XMLNode* element, const char* name, float value) {
    if (!element || !name) return;
    // The largest float has 39 digits before the point; with sign, point, eight decimals and NUL
    // that makes 50 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%8.8f", static_cast<double>(value));
    // Zeros are cut only behind a decimal point, so those of a whole number survive: 10 becomes
    // "10.00000000", then "10." and finally "10", while 1.5 ends as "1.5".
    if (std::strchr(text, '.')) {
        std::size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == '0') text[--n] = 0;
        if (n > 0 && text[n - 1] == '.') text[--n] = 0;
    }
    setOwnedAttribute(element, name, text);
}

int xmlSaveFile(XMLNode* document, const char* path) {
    if (!document || !path) return EOF;
    // Serialising comes before opening, so a failure here leaves the file unopened.
    char* text = xmlToString(document);
    if (!text) return EOF;
    std::FILE* file = nativefile::openStream(path, "w");
    if (!file) {
        std::free(text);
        return EOF;
    }
    const std::size_t length = std::strlen(text);
    const bool written = std::fwrite(text, 1, length, file) == length;
    std::free(text);
    // Buffered bytes may reach the file only now, so the result of closing counts too. The stream
    // is closed after a short write as well.
    const int closed = std::fclose(file);
    // A short write is a failure even when closing succeeds.
    return written ? closed : EOF;
}
