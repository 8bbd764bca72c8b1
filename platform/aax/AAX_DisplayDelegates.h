// How a parameter's real value is written as text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

template <typename T>
class AAX_IDisplayDelegate {
public:
    virtual ~AAX_IDisplayDelegate() = default;
    virtual std::unique_ptr<AAX_IDisplayDelegate> Clone() const = 0;
    // Writes into size bytes (always terminated); false when nothing fits.
    virtual bool ValueToString(T value, char* text, int32_t size) const = 0;
};

// A number with Precision decimals, followed by Spacing blanks.
template <typename T, int32_t Precision = 2, int32_t Spacing = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    std::unique_ptr<AAX_IDisplayDelegate<T>> Clone() const override {
        return std::make_unique<AAX_CNumberDisplayDelegate>(*this);
    }
    bool ValueToString(T value, char* text, int32_t size) const override {
        if (!text || size <= 0) return false;
        std::snprintf(text, size_t(size), "%.*f%*s", int(Precision), double(value), int(Spacing), "");
        return true;
    }
};

// One text for off, another for on.
template <typename T>
class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    AAX_CBinaryDisplayDelegate(const char* falseString, const char* trueString) : false_(falseString), true_(trueString) {}

    std::unique_ptr<AAX_IDisplayDelegate<T>> Clone() const override {
        return std::make_unique<AAX_CBinaryDisplayDelegate>(*this);
    }
    bool ValueToString(T value, char* text, int32_t size) const override {
        if (!text || size <= 0) return false;
        std::snprintf(text, size_t(size), "%s", value ? true_ : false_);
        return true;
    }

private:
    const char* false_;  // texts with static storage
    const char* true_;
};
