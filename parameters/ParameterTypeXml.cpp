// A parameter type as an element of the parameter-definition file.
#include "parameters/ParameterType.h"

#include "framework/xml/XmlHelpers.h"

#include <climits>

// Values go through the virtual setters, so a DefaultParameterType takes the part from the element
// and keeps its range, names and index. False means a null element; missing attributes still give
// true.
bool ParameterType::readXML(XMLNode* element, const std::string& sectionName, int32_t offset) {
    if (!element) return false;
    std::string text;
    if (xmlReadString(element, "Name", text)) setName(sectionName + "/" + text);
    int32_t number = 0;
    if (xmlReadInt(element, "Part", number)) setPart(number);
    if (xmlReadInt(element, "Index", number)) {
        // Added in 64 bits and then clamped, so the sum cannot wrap: 2147483640 with offset 10
        // becomes 2147483647.
        const int64_t index = int64_t(number) + offset;
        setIndex(index > INT_MAX ? INT_MAX : index < INT_MIN ? INT_MIN : int32_t(index));
    }
    if (xmlReadString(element, "ShortName", text)) setShortName(text);
    if (xmlReadString(element, "TinyName", text)) setTinyName(text);
    if (xmlReadString(element, "Label", text)) setLabel(text);
    float value = 0.0f;
    if (xmlReadFloat(element, "Min", value)) setMin(value);
    if (xmlReadFloat(element, "Max", value)) setMax(value);
    if (xmlReadFloat(element, "Step", value)) setStep(value);
    if (xmlReadFloat(element, "Default", value)) setDefault(value);
    return true;
}

bool ParameterType::writeXML(XMLNode* element, const std::string& sectionName, int32_t offset) const {
    if (!element) return false;
    std::string name = getName();
    const std::string prefix = sectionName + "/";
    // Cuts through the last occurrence of the prefix: with section "Part", "Synth/Part/Cutoff" is
    // written as "Cutoff". A name without the prefix is written whole.
    const std::size_t found = name.rfind(prefix);
    if (found != std::string::npos) name.erase(0, found + prefix.size());
    xmlWriteString(element, "Name", name.c_str());
    xmlWriteInt(element, "Part", getPart());
    // Takes off the offset that readXML adds: index 130 with offset 100 is written as 30, and
    // reading it with the same offset gives 130 again.
    xmlWriteInt(element, "Index", int32_t(int64_t(getIndex()) - offset));
    xmlWriteString(element, "ShortName", getShortName().c_str());
    xmlWriteString(element, "TinyName", getTinyName().c_str());
    xmlWriteString(element, "Label", getLabel().c_str());
    xmlWriteFloat(element, "Min", getMin());
    xmlWriteFloat(element, "Max", getMax());
    xmlWriteFloat(element, "Step", getStep());
    xmlWriteFloat(element, "Default", getDefault());
    return true;
}
