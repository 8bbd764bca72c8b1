// One parameter value bound to its type: a float plain value, or a text for text-valued types.
#pragma once

#include "framework/core/Broadcaster.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class ParameterType;

class Parameter : public Broadcaster {
public:
    // Without a type the parameter uses the process-wide default type. Takes the type's default.
    explicit Parameter(ParameterType* type = nullptr);
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;
    ~Parameter() override;

    // User-interface thread. None: nothing happens; else holds the new type and takes its default.
    virtual void setType(ParameterType* type);
    virtual ParameterType* getType() const;
    // Any thread: stores the value unchanged (no clamping, no notification), untorn.
    virtual void setValue(float value);
    virtual float getValue() const;
    virtual void setAuxInt(int32_t value);
    virtual int32_t getAuxInt() const;
    // User-interface thread only.
    virtual void setText(const std::string& text);
    virtual const std::string& getText() const;

    bool isTextValued() const;

private:
    ParameterType* type_;
    std::atomic<float> value_;
    std::atomic<int32_t> auxInt_{0};
    std::unique_ptr<std::string> text_;  // only text-valued parameters ever hold one
};

// The one parameter that answers every index a handler does not hold, shared by all
// instances in the process: range 0..1, continuous, default and first value 1.
Parameter& sharedFallbackParameter();
