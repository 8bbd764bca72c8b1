// Navigation, attribute readers and writers over the XML document model, as the layout
// reader and the parameter-definition file use them. Numeric readers evaluate the attribute
// as an arithmetic expression. All run on the user-interface thread (the readers share the
// expression evaluator).
#pragma once

#include "framework/xml/XmlDocument.h"

#include <cstdint>
#include <string>
#include <vector>

void xmlFreeDocument(XMLRoot* document);

XMLNode* xmlFindChild(XMLNode* element, const char* name);
XMLNode* xmlFirstChild(XMLNode* element);
XMLNode* xmlNextSibling(XMLNode* element);
XMLNode* xmlParent(XMLNode* element);

// Readers: true and the output set when the attribute exists; otherwise false and the output
// keeps its value.
bool xmlReadString(XMLNode* element, const char* name, std::string& text);
// Truncated toward zero, limited to the 32-bit range (not-a-number gives 0).
bool xmlReadInt(XMLNode* element, const char* name, int32_t& value);
bool xmlReadFloat(XMLNode* element, const char* name, float& value);
bool xmlReadDouble(XMLNode* element, const char* name, double& value);
// "true", "yes", "on" or "1" in any case give true; any other text false (still found).
bool xmlReadBool(XMLNode* element, const char* name, bool& value);
// Number lists: tokens separated by blanks, commas and colons (a double quote groups, a
// backslash escapes). Doubles: tokens of "+-.Ee0123456789" only, read in the C locale, others
// skipped. Bytes: C integer literals (decimal, 0x hexadecimal, 0 octal; other text 0), low
// 8 bits kept. True when the attribute exists; the list is emptied first either way.
bool xmlReadDoubleList(XMLNode* element, const char* name, std::vector<double>& values);
bool xmlReadByteList(XMLNode* element, const char* name, std::vector<uint8_t>& values);

// Writers: the element owns copies of the name and the value.
XMLNode* xmlAppendNamedChild(XMLNode* element, const char* name);
void xmlWriteString(XMLNode* element, const char* name, const char* text);  // nothing for an empty text
void xmlWriteInt(XMLNode* element, const char* name, int32_t value);
void xmlWriteFloat(XMLNode* element, const char* name, float value);        // "%8.8f", trailing zeros cut

// Writes the serialised document as text; 0 when the whole file was written and closed.
int xmlSaveFile(XMLNode* document, const char* path);
