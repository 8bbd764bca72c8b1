#include "parameters/Parameter.h"

#include "parameters/ParameterDefinition.h"
#include "parameters/ParameterType.h"

Parameter::Parameter(ParameterType* type) : type_(type ? type : &defaultParameterType()) {
    type_->retain();
    value_.store(type_->getDefault(), std::memory_order_relaxed);
}

Parameter::~Parameter() { type_->release(); }

void Parameter::setType(ParameterType* type) {
    if (!type) return;
    type->retain();
    type_->release();
    type_ = type;
    value_.store(type_->getDefault(), std::memory_order_relaxed);
}

ParameterType* Parameter::getType() const { return type_; }

void Parameter::setValue(float value) { value_.store(value, std::memory_order_relaxed); }

float Parameter::getValue() const { return value_.load(std::memory_order_relaxed); }

void Parameter::setAuxInt(int32_t value) { auxInt_.store(value, std::memory_order_relaxed); }

int32_t Parameter::getAuxInt() const { return auxInt_.load(std::memory_order_relaxed); }

void Parameter::setText(const std::string& text) {
    if (text_)
        *text_ = text;
    else if (!text.empty())
        text_ = std::make_unique<std::string>(text);
}

const std::string& Parameter::getText() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
}

bool Parameter::isTextValued() const { return type_->isTextValued(); }

Parameter& sharedFallbackParameter() {
    // The fallback's type ignores range and name changes: a stray setMin on an index nobody
    // holds must not change what every other instance reads. Never destroyed, since
    // handlers of any instance may answer with it until the process ends.
    static Parameter* const fallback = [] {
        auto* type = new DefaultParameterType();
        auto* parameter = new Parameter(type);
        type->release();
        return parameter;
    }();
    return *fallback;
}
