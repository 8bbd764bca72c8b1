// A parameter whose real value has the type T (float or bool), with its taper and display.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/aax/AAX_DisplayDelegates.h"
#include "platform/aax/AAX_IController.h"
#include "platform/aax/AAX_IParameter.h"
#include "platform/aax/AAX_TaperDelegates.h"

// Holds one value in real units and converts to and from the normalised range through its own
// clone of the taper. With an automation delegate, SetNormalizedValue stores nothing: it sends a
// request between a touch and a release, and the value changes only when UpdateNormalizedValue is
// called. Without a delegate it stores at once. The value is atomic because it is read and written
// from different threads; the other members have no such protection.
template <typename T>
class AAX_CParameter : public AAX_IParameter {
public:
    static constexpr uint32_t kDefaultSteps = 128;

    // Main thread.
    AAX_CParameter(AAX_CParamID id, const char* name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                   const AAX_IDisplayDelegate<T>& display, bool automatable)
        : id_(id ? id : ""),
          name_(name ? name : ""),
          default_(defaultValue),
          value_(defaultValue),
          taper_(taper.Clone()),
          display_(display.Clone()),
          automatable_(automatable) {}

    AAX_CParamID Identifier() const override { return id_.c_str(); }
    const char* Name() const override { return name_.c_str(); }
    bool Automatable() const override { return automatable_; }
    void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) override { delegate_ = delegate; }

    void SetNormalizedValue(double value) override {
        if (!delegate_) {
            UpdateNormalizedValue(value);
            return;
        }
        Touch();
        // Until the host answers, GetNormalizedValue still returns the old value.
        delegate_->PostSetValueRequest(Identifier(), AAX_ClampNormalized(value));
        Release();
    }
    void UpdateNormalizedValue(double value) override {
        // Relaxed order is enough because no other data is published through this value. The input
        // is not clamped here, so the range rests on the caller and the taper.
        value_.store(taper_->NormalizedToReal(value), std::memory_order_relaxed);
    }
    double GetNormalizedValue() const override { return taper_->RealToNormalized(value_.load(std::memory_order_relaxed)); }
    // The default is kept in real units, so it passes through the same taper as the current value
    // and the two can be compared.
    double GetNormalizedDefaultValue() const override { return taper_->RealToNormalized(default_); }

    bool GetValueAsFloat(float* value) const override {
        // Decided at compile time: a bool parameter refuses the float getter and a float one
        // refuses the bool getter. A caller can thus try both to learn the kind, as the packet
        // dispatcher does.
        if constexpr (std::is_same_v<T, bool>) {
            return false;
        } else {
            if (!value) return false;
            *value = static_cast<float>(value_.load(std::memory_order_relaxed));
            return true;
        }
    }
    bool GetValueAsBool(bool* value) const override {
        if constexpr (std::is_same_v<T, bool>) {
            if (!value) return false;
            *value = value_.load(std::memory_order_relaxed);
            return true;
        } else {
            return false;
        }
    }
    bool GetValueString(char* text, int32_t size) const override {
        return display_->ValueToString(value_.load(std::memory_order_relaxed), text, size);
    }

    void SetNumberOfSteps(uint32_t steps) override { steps_ = steps; }
    uint32_t GetNumberOfSteps() const override { return steps_; }
    void SetType(AAX_EParameterType type) override { type_ = type; }
    AAX_EParameterType GetType() const override { return type_; }

    void Touch() override {
        if (delegate_) delegate_->PostTouchRequest(Identifier());
    }
    void Release() override {
        if (delegate_) delegate_->PostReleaseRequest(Identifier());
    }

private:
    // The parameter manager's map keys are views of this text, so it must not change while the
    // parameter is held there.
    std::string id_;
    std::string name_;
    T default_;
    std::atomic<T> value_;  // written by the host's answers while the editor reads it
    std::unique_ptr<AAX_ITaperDelegate<T>> taper_;
    std::unique_ptr<AAX_IDisplayDelegate<T>> display_;
    bool automatable_;
    // Not owned; the manager sets it back to null when it unregisters the parameter.
    AAX_IAutomationDelegate* delegate_ = nullptr;
    uint32_t steps_ = kDefaultSteps;
    AAX_EParameterType type_ = AAX_eParameterType_Continuous;
};
