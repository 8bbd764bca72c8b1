// Parameter types read from a parameter-definition document ("zarvo.xml") and written back:
// sections and parts give names and index offsets, "Parameter" elements become types,
// "List" elements value lists that the types naming them show their values with.
// User-interface thread.
#pragma once

#include "parameters/ParameterTypeSet.h"

#include <cstdint>
#include <map>
#include <string>

class DisplayConverterList;
struct XMLNode;

class XMLParameterReader : public ParameterTypeSet {
public:
    // Told when the reader is cleared.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void parameterReaderCleared(XMLParameterReader& reader) = 0;
    };

    XMLParameterReader() = default;
    explicit XMLParameterReader(Owner* owner) : owner_(owner) {}
    ~XMLParameterReader() override;

    // The set's clear, then the lists and the list assignments; tells the owner.
    void clear() override;
    virtual void setOwner(Owner* owner) { owner_ = owner; }
    // Reads the document's "Lists", its "Parameters" and the definitions under the root
    // itself; an empty section name starts from an empty reader. Nothing for a null root.
    virtual void readDocument(XMLNode* root, const std::string& sectionName);
    virtual void readSection(XMLNode* element, const std::string& sectionName, int32_t indexOffset);
    virtual void readList(XMLNode* element, DisplayConverterList& list);
    // Appends a "Lists" element with every list, then the parameters. The text plays no part.
    virtual bool writeLists(XMLNode* root, const std::string& text);
    // Appends a "Parameters" element with one "Parameter" per type, in index order, inside
    // "Section" elements made from the type's name.
    virtual bool writeParameters(XMLNode* root);
    virtual bool writeList(XMLNode* parent, DisplayConverterList& list);
    virtual DisplayConverterList* findList(const std::string& name) const;

    // Documents nested deeper than this, or asking to read more elements than this (parts
    // that use each other's content multiply), are read only that far.
    static constexpr int kMaxDepth = 64;
    static constexpr int64_t kMaxElementsRead = 1 << 17;

private:
    void readLevel(XMLNode* element, const std::string& sectionName, int32_t indexOffset, int depth);
    void releaseLists();

    std::map<std::string, DisplayConverterList*> lists_;
    Owner* owner_ = nullptr;
    std::map<int32_t, std::string> listAssignments_;
    int64_t elementBudget_ = 0;
};
