// Decoding of XML text, attribute and entity values, and UTF-16 input.
#include "framework/xml/XmlInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace xmlint {

namespace {

// Length of a well-formed character reference at p ("&#...;" or "&#x...;") and its code point;
// 0 when it is malformed or names no character (0, a surrogate, above 0x10FFFF).
std::size_t characterReference(const char* p, std::size_t available, uint32_t* codePoint) {
    std::size_t i = 2;
    const bool hex = i < available && p[i] == 'x';
    if (hex) ++i;
    const std::size_t digitsStart = i;
    uint32_t value = 0;
    bool tooLarge = false;
    for (; i < available; ++i) {
        const char c = p[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        value = value * (hex ? 16u : 10u) + digit;
        if (value > 0x10FFFF) {
            tooLarge = true;
            value = 0x110000;  // keeps the accumulator from wrapping
        }
    }
    if (i == digitsStart || i >= available || p[i] != ';') return 0;
    if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return i + 1;
}

void normaliseSpaces(char* text, std::size_t* length) {
    std::size_t w = 0;
    bool pendingSpace = false;
    for (std::size_t r = 0; r < *length; ++r) {
        if (text[r] == ' ') {
            pendingSpace = w > 0;
            continue;
        }
        if (pendingSpace) text[w++] = ' ';
        pendingSpace = false;
        text[w++] = text[r];
    }
    text[w] = 0;
    *length = w;
}

// Bytes that end a reference name without being part of it.
bool endsReferenceName(char c) {
    return c == ';' || c == '&' || c == '%' || c == '<' || c == '>' || c == '"' || c == '\'' || c == 0 || isSpace(c);
}

}  // namespace

// Every replacement costs its length plus one, so that neither growth nor an endless chain
// of references can outrun the document's budget.
bool chargeBudget(XMLRoot* doc, std::size_t bytes) {
    if (bytes > doc->entityBudget) {
        doc->entityBudget = 0;
        return false;
    }
    doc->entityBudget -= bytes;
    return true;
}

// Bytes alone let values of nothing expand millions of times at no charge; every expansion
// also costs one of a fixed number of references.
bool chargeReference(XMLRoot* doc) {
    if (doc->referenceBudget == 0) return false;
    --doc->referenceBudget;
    return true;
}

void addEntity(XMLEntitySet& set, XMLEntity entity) {
    const std::size_t length = std::strlen(entity.name);
    set.list.push_back(entity);
    if (length < 2 || entity.name[length - 1] != ';') return;
    const std::string_view name(entity.name, length - 1);
    for (char c : name)
        if (endsReferenceName(c)) return;
    set.firstByName.emplace(name, set.list.size() - 1);
}

std::size_t referenceNameLength(const char* text, std::size_t available) {
    std::size_t n = 0;
    while (n < available && !endsReferenceName(text[n])) ++n;
    return n > 0 && n < available && text[n] == ';' ? n : 0;
}

const XMLEntity* findEntity(const XMLEntitySet& set, std::string_view name) {
    const auto found = set.firstByName.find(name);
    return found == set.firstByName.end() ? nullptr : &set.list[found->second];
}

std::size_t utf8Encode(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

bool utf16ToUtf8(const unsigned char* bytes, std::size_t length, char** result, std::size_t* resultLength) {
    if (length < 2) return false;
    bool bigEndian;
    if (bytes[0] == 0xFE && bytes[1] == 0xFF)
        bigEndian = true;
    else if (bytes[0] == 0xFF && bytes[1] == 0xFE)
        bigEndian = false;
    else
        return false;
    if (length % 2 != 0) return false;
    auto unitAt = [&](std::size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(bytes[i]) << 8 | bytes[i + 1]) : (uint32_t(bytes[i + 1]) << 8 | bytes[i]);
    };
    // A unit gives at most 3 bytes, a surrogate pair 4.
    char* out = static_cast<char*>(std::malloc((length - 2) / 2 * 3 + 1));
    if (!out) return false;
    std::size_t w = 0;
    for (std::size_t i = 2; i < length; i += 2) {
        uint32_t unit = unitAt(i);
        if (unit == 0) break;  // the text ends at a NUL character
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            std::free(out);
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const uint32_t low = i + 3 < length ? unitAt(i + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                std::free(out);
                return false;
            }
            unit = (((unit & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
            i += 2;
        }
        w += utf8Encode(unit, out + w);
    }
    out[w] = 0;
    *result = out;
    *resultLength = w;
    return true;
}

Decoded decode(XMLRoot* doc, char* s, std::size_t length, DecodeMode mode,
               const XMLEntitySet* parameterEntities) {
    // Line ends: CR LF and a lone CR both become LF.
    std::size_t w = 0;
    for (std::size_t r = 0; r < length; ++r) {
        char c = s[r];
        if (c == '\r') {
            c = '\n';
            if (r + 1 < length && s[r + 1] == '\n') ++r;
        }
        s[w++] = c;
    }
    length = w;
    s[length] = 0;
    if (mode == DecodeMode::CData) return {s, length, false, true};

    static const XMLEntitySet kNoEntities;
    const bool entityValue = mode == DecodeMode::EntityValue;
    const XMLEntitySet& entities =
        entityValue ? (parameterEntities ? *parameterEntities : kNoEntities) : doc->entities;
    const char referenceMark = entityValue ? '%' : '&';
    const bool attribute = mode == DecodeMode::AttributeCdata || mode == DecodeMode::AttributeOther;

    // A gap buffer: decoded output grows from the front, the input still to scan sits at
    // [r, end). An entity's value is put back in front of the input, so references inside
    // it expand too; the output never overtakes the input.
    char* buffer = s;
    std::size_t capacity = length + 1;
    bool owned = false;
    std::size_t out = 0, r = 0, end = length;
    while (r < end) {
        char c = buffer[r];
        if (c == '&' && r + 1 < end && buffer[r + 1] == '#') {
            uint32_t cp;
            if (std::size_t n = characterReference(buffer + r, end - r, &cp)) {
                // A reference is never shorter than the bytes it stands for.
                out += utf8Encode(cp, buffer + out);
                r += n;
                continue;
            }
        }
        if (c == referenceMark) {
            const std::size_t nameLength = referenceNameLength(buffer + r + 1, end - r - 1);
            const XMLEntity* entity =
                nameLength ? findEntity(entities, std::string_view(buffer + r + 1, nameLength)) : nullptr;
            if (entity) {
                const std::size_t valueLength = std::strlen(entity->value);
                if (!chargeReference(doc) || !chargeBudget(doc, valueLength + 1)) {
                    if (owned) std::free(buffer);
                    setError(doc, nullptr, "entity expansion too large");
                    return {nullptr, 0, false, false};
                }
                r += 2 + nameLength;
                if (r - out < valueLength) {
                    const std::size_t rest = end - r;
                    const std::size_t needed = out + valueLength + rest + 1;
                    const std::size_t newCapacity = std::max(needed + 64, capacity * 2);
                    char* bigger = static_cast<char*>(std::malloc(newCapacity));
                    if (!bigger) {
                        if (owned) std::free(buffer);
                        setError(doc, nullptr, "entity expansion too large");
                        return {nullptr, 0, false, false};
                    }
                    std::memcpy(bigger, buffer, out);
                    std::memcpy(bigger + newCapacity - 1 - rest, buffer + r, rest);
                    if (owned) std::free(buffer);
                    buffer = bigger;
                    capacity = newCapacity;
                    owned = true;
                    r = newCapacity - 1 - rest;
                    end = newCapacity - 1;
                }
                r -= valueLength;
                std::memmove(buffer + r, entity->value, valueLength);
                continue;
            }
        }
        if (attribute && isSpace(c)) c = ' ';
        buffer[out++] = c;
        ++r;
    }
    buffer[out] = 0;
    if (mode == DecodeMode::AttributeOther) normaliseSpaces(buffer, &out);
    return {buffer, out, owned, true};
}

}  // namespace xmlint
