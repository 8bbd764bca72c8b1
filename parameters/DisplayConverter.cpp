/*
 * Turns parameter values into display text and typed text back into values. Integers add an offset
 * on the way out and subtract it on the way in; lists use the rounded value as an index into their
 * entries. Text that yields no value returns the current one, so a failed entry changes nothing.
 */
#include "parameters/DisplayConverter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/core/TextUtils.h"
#include "parameters/ValueConversion.h"

float DisplayConverter::textToValue(float current, const std::string&) const { return current; }

std::string DisplayConverter::getName() const { return name_; }

void DisplayConverter::setName(const std::string& name) { name_ = name; }

std::string DisplayConverterInt::valueToText(float value) const {
    char text[32];
    std::snprintf(text, sizeof text, "%li", long(truncateToInt(double(value) + double(offset_) + 0.5)));
    return text;
}

float DisplayConverterInt::textToValue(float current, const std::string& text) const {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    // strtod also accepts "inf" and "nan", so the finite check turns those away along with text
    // that holds no number.
    if (end == begin || !std::isfinite(number)) return current;
    return float(number - double(offset_));
}

std::string DisplayConverterList::valueToText(float value) const {
    // Negated because NaN fails every ordered comparison; -0.3 still rounds to entry 0.
    if (!(double(value) + 0.5 >= 0.0)) return std::string();  // negative and NaN
    const int64_t position = truncateToInt(double(value) + 0.5);
    if (position < 0 || uint64_t(position) >= entries_.size()) return std::string();
    return entries_[std::size_t(position)].name;
}

float DisplayConverterList::textToValue(float current, const std::string& text) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (compareNoCase(entries_[i].name, text) == 0) return float(i);
    }
    return current;
}

void DisplayConverterList::setEntry(int64_t position, const std::string& name, int64_t value) {
    if (position < 0 || position >= kMaxEntries) return;
    // Setting position 5 in an empty list makes six entries, the first five unnamed.
    if (uint64_t(position) >= entries_.size()) entries_.resize(std::size_t(position) + 1);
    entries_[std::size_t(position)] = {position, value == -1 ? position : value, name};
}
