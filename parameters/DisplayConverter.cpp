#include "parameters/DisplayConverter.h"

float DisplayConverter::textToValue(float current, const std::string&) const { return current; }

std::string DisplayConverter::getName() const { return name_; }

void DisplayConverter::setName(const std::string& name) { name_ = name; }
