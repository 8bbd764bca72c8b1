// Turns a parameter value into the text shown to the user. Types read from the
// parameter-definition file carry one; the built-in types format by display kind instead.
#pragma once

#include "framework/core/RefCountObject.h"

#include <cstdint>
#include <string>
#include <vector>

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

// Whole numbers: "%li" of (int)(value + offset + 0.5).
class DisplayConverterInt : public DisplayConverter {
public:
    using DisplayConverter::DisplayConverter;

    std::string valueToText(float value) const override;
    // The number read from the text, less the offset; the current value when none is read.
    float textToValue(float current, const std::string& text) const override;
    float getMaxValue() const override { return 1e20f; }
    virtual void setOffset(float offset) { offset_ = offset; }

private:
    float offset_ = 0.0f;
};

// Named values by position: entry (int)(value + 0.5) gives the text.
class DisplayConverterList : public DisplayConverter {
public:
    struct Entry {
        int64_t position = 0;
        int64_t value = 0;
        std::string name;
    };

    using DisplayConverter::DisplayConverter;

    // The name at the position; the empty text outside the list.
    std::string valueToText(float value) const override;
    // The position of the first entry named like the text (ASCII case ignored); the current
    // value when none is.
    float textToValue(float current, const std::string& text) const override;
    float getMaxValue() const override { return float(entries_.size()); }
    virtual void clear() { entries_.clear(); }
    // Grows the list to position + 1 entries when needed (new ones empty); value -1 stands for
    // the position. A negative position or one beyond the list's limit is ignored.
    virtual void setEntry(int64_t position, const std::string& name, int64_t value);

    std::size_t size() const { return entries_.size(); }
    const Entry& entry(std::size_t position) const { return entries_[position]; }

    // The most entries a list holds: files name positions, and a wild one must not take
    // the memory of the process.
    static constexpr int64_t kMaxEntries = 65536;

private:
    std::vector<Entry> entries_;
};
