// Turns a parameter value into the text shown to the user. Types read from the
// parameter-definition file carry one; the built-in types format by display kind instead.
#pragma once

#include "framework/RefCountObject.h"

#include <string>

class DisplayConverter : public RefCountObject {
public:
    DisplayConverter() = default;
    explicit DisplayConverter(std::string name) : name_(std::move(name)) {}

    virtual std::string valueToText(float value) const = 0;
    // No converter reads text back; the plug-in's typed entry matches value texts instead.
    // The base answers the current value unchanged.
    virtual float textToValue(float current, const std::string& text) const;
    virtual float getMaxValue() const = 0;
    virtual std::string getName() const;
    virtual void setName(const std::string& name);

private:
    std::string name_;
};
