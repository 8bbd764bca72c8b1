// One parameter's definition at run time: range, steps, default, names, controller,
// display kind and an optional display converter. Reference counted.
#pragma once

#include "parameters/ParameterDefinition.h"
#include "framework/core/RefCountObject.h"

#include <cstdint>
#include <string>

class DisplayConverter;
struct XMLNode;

class ParameterType : public RefCountObject {
public:
    // part 0, index 0, empty texts, controller -1, range 0..1, continuous, default 1.
    ParameterType();
    explicit ParameterType(const ParameterDefinition& record);
    // Shares the other's converter with a further reference.
    ParameterType(const ParameterType& other);
    ParameterType(int32_t part, int32_t index, const std::string& name, const std::string& label, uint64_t userData,
                  float defaultValue, float min, float max);
    ParameterType& operator=(const ParameterType&) = delete;
    ~ParameterType() override;

    // Moves whenever any type's range or step is set, and whenever a type is made or goes:
    // tables made from types' ranges are made again once it moved. Any thread.
    static uint64_t rangeGeneration();

    // The range and step are read for every value a host or program sets: final and inline,
    // so the conversions read them without a call.
    virtual void setMin(float value);
    virtual float getMin() const final { return min_; }
    virtual void setMax(float value);
    virtual float getMax() const final { return max_; }
    virtual void setGroup(uint8_t group);
    virtual uint8_t getGroup() const;
    virtual void setStep(float value);
    virtual float getStep() const final { return step_; }
    virtual void setDefault(float value);
    virtual float getDefault() const;
    virtual void setIndex(int32_t index);
    virtual int32_t getIndex() const;
    virtual void setPart(int32_t part);
    virtual int32_t getPart() const;
    virtual void setName(const std::string& name);
    virtual const std::string& getName() const;
    virtual void setShortName(const std::string& name);
    virtual const std::string& getShortName() const;
    virtual void setTinyName(const std::string& name);
    virtual const std::string& getTinyName() const;
    virtual void setLabel(const std::string& label);
    virtual const std::string& getLabel() const;
    virtual void setUserData(uint64_t userData);
    virtual uint64_t getUserData() const;
    virtual void setController(int32_t controller);
    virtual int32_t getController() const;
    // Releases the converter held, then holds the given one (retained) or none.
    virtual void setDisplayConverter(DisplayConverter* converter);
    virtual DisplayConverter* getDisplayConverter() const;
    virtual int32_t getKind() const;
    virtual uint32_t getFlags() const;
    virtual void setFlags(uint32_t flags);
    virtual bool getFlagBit0() const;
    virtual void setFlagBit0(bool on);
    virtual bool getFlagBit1() const;
    virtual void setFlagBit1(bool on);
    // The converter's text, else "%5.2f" of the value.
    virtual std::string valueToText(float value) const;
    // The converter's reading of the text; without a converter the current value stays.
    virtual float textToValue(float current, const std::string& text) const;

    // The parameter-definition file: a "Parameter" element's attributes into the type (Name
    // becomes sectionName + "/" + Name; Index + offset the index; absent attributes leave
    // the values), and the type back into an element (Name relative to sectionName).
    virtual bool readXML(XMLNode* element, const std::string& sectionName, int32_t offset);
    virtual bool writeXML(XMLNode* element, const std::string& sectionName, int32_t offset) const;

    bool isTextValued() const { return getUserData() == kTextValuedUserData; }
    bool isUnbounded() const { return getMin() == kUnboundedMin || getMax() == kUnboundedMax; }

protected:
    // What value conversions read comes first, in the cache line of the object's start: a
    // program change reads the range of hundreds of types on the audio thread.
    float min_ = 0.0f;
    float max_ = 1.0f;
    float step_ = 0.0f;
    float default_ = 1.0f;
    uint64_t userData_ = 0;
    int32_t part_ = 0;
    int32_t index_ = 0;
    int32_t controller_ = -1;
    uint8_t group_ = 0;
    int32_t kind_ = 0;
    uint32_t flags_ = 0;
    DisplayConverter* converter_ = nullptr;
    std::string name_;
    std::string shortName_;
    std::string tinyName_;
    std::string label_;
};

// A type whose range, names, default, index and converter cannot be changed; the
// fallback for parameters made without a type.
class DefaultParameterType : public ParameterType {
public:
    DefaultParameterType() = default;

    void setMin(float) override {}
    void setMax(float) override {}
    void setStep(float) override {}
    void setDefault(float) override {}
    void setIndex(int32_t) override {}
    void setName(const std::string&) override {}
    void setShortName(const std::string&) override {}
    void setTinyName(const std::string&) override {}
    void setLabel(const std::string&) override {}
    void setDisplayConverter(DisplayConverter*) override {}
    float textToValue(float current, const std::string&) const override { return current; }
};

// The process-wide type of parameters made without one.
DefaultParameterType& defaultParameterType();
