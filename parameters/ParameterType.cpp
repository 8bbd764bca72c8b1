/*
 * Describes one parameter: range, step, default, texts, numbering and flags, plus an optional
 * converter between values and text. Most setters are plain stores without checks, so keeping min,
 * max and default consistent is up to the caller. The type holds one reference on its converter,
 * taken when it is set or copied and given back on replacement or destruction. All types share one
 * process-wide counter, raised whenever a type is made or destroyed or its min, max or step is
 * set, so that a result derived from ranges can be recognised as outdated by comparing counts.
 */
#include "parameters/ParameterType.h"

#include "parameters/DisplayConverter.h"

#include <atomic>
#include <cstdio>

namespace {
// Table records may leave a text null, and building a std::string from a null pointer is
// undefined, so null becomes an empty text.
std::string textOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

std::atomic<uint64_t> g_rangeGeneration{0};

// Relaxed order keeps the count itself exact across threads but does not order the range fields
// written before it.
void rangeChanged() { g_rangeGeneration.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

uint64_t ParameterType::rangeGeneration() { return g_rangeGeneration.load(std::memory_order_relaxed); }

ParameterType::ParameterType() { rangeChanged(); }

// Copies the record's texts, so the type doesn't depend on the record afterwards. Tiny name, flags
// and converter aren't taken from it.
ParameterType::ParameterType(const ParameterDefinition& record)
    : min_(record.min),
      max_(record.max),
      step_(record.steps),
      default_(record.defaultValue),
      userData_(record.userData),
      part_(record.part),
      index_(record.index),
      controller_(record.controller),
      group_(record.group),
      kind_(record.kind),
      name_(textOrEmpty(record.name)),
      shortName_(textOrEmpty(record.shortName)),
      label_(textOrEmpty(record.label)) {
    rangeChanged();
}

// The copy shares the converter instead of cloning it, hence the extra reference taken below.
// Flags are not inherited: a copy starts with all bits clear.
ParameterType::ParameterType(const ParameterType& other)
    : RefCountObject(other),
      min_(other.min_),
      max_(other.max_),
      step_(other.step_),
      default_(other.default_),
      userData_(other.userData_),
      part_(other.part_),
      index_(other.index_),
      controller_(other.controller_),
      group_(other.group_),
      kind_(other.kind_),
      flags_(0),
      converter_(other.converter_),
      name_(other.name_),
      shortName_(other.shortName_),
      tinyName_(other.tinyName_),
      label_(other.label_) {
    if (converter_) converter_->retain();
    rangeChanged();
}

// The default comes before min and max in the argument order, and is stored without being limited
// to them.
ParameterType::ParameterType(int32_t part, int32_t index, const std::string& name, const std::string& label,
                             uint64_t userData, float defaultValue, float min, float max)
    : min_(min),
      max_(max),
      default_(defaultValue),
      userData_(userData),
      part_(part),
      index_(index),
      name_(name),
      label_(label) {
    rangeChanged();
}

ParameterType::~ParameterType() {
    if (converter_) converter_->release();
    // Counted as well because a later type may be allocated at the same address, where a pointer
    // comparison alone would not show the change.
    rangeChanged();
}

void ParameterType::setMin(float value) {
    min_ = value;
    rangeChanged();
}
void ParameterType::setMax(float value) {
    max_ = value;
    rangeChanged();
}
void ParameterType::setGroup(uint8_t group) { group_ = group; }
uint8_t ParameterType::getGroup() const { return group_; }
void ParameterType::setStep(float value) {
    step_ = value;
    rangeChanged();
}
// Leaves the range counter alone, since the default does not affect min, max or step.
void ParameterType::setDefault(float value) { default_ = value; }
float ParameterType::getDefault() const { return default_; }
void ParameterType::setIndex(int32_t index) { index_ = index; }
int32_t ParameterType::getIndex() const { return index_; }
void ParameterType::setPart(int32_t part) { part_ = part; }
int32_t ParameterType::getPart() const { return part_; }
void ParameterType::setName(const std::string& name) { name_ = name; }
const std::string& ParameterType::getName() const { return name_; }
void ParameterType::setShortName(const std::string& name) { shortName_ = name; }
const std::string& ParameterType::getShortName() const { return shortName_; }
void ParameterType::setTinyName(const std::string& name) { tinyName_ = name; }
const std::string& ParameterType::getTinyName() const { return tinyName_; }
void ParameterType::setLabel(const std::string& label) { label_ = label; }
const std::string& ParameterType::getLabel() const { return label_; }
void ParameterType::setUserData(uint64_t userData) { userData_ = userData; }
uint64_t ParameterType::getUserData() const { return userData_; }
void ParameterType::setController(int32_t controller) { controller_ = controller; }
int32_t ParameterType::getController() const { return controller_; }

// Null is accepted and returns the type to the plain number format of valueToText.
void ParameterType::setDisplayConverter(DisplayConverter* converter) {
    if (converter) converter->retain();  // first, in case it is the one already held
    if (converter_) converter_->release();
    converter_ = converter;
}

DisplayConverter* ParameterType::getDisplayConverter() const { return converter_; }
int32_t ParameterType::getKind() const { return kind_; }
uint32_t ParameterType::getFlags() const { return flags_; }
void ParameterType::setFlags(uint32_t flags) { flags_ = flags; }
bool ParameterType::getFlagBit0() const { return (flags_ & 1u) != 0; }
// Touches its own bit only: flags 3 switched off here become 2, so bit 1 survives.
void ParameterType::setFlagBit0(bool on) { flags_ = on ? (flags_ | 1u) : (flags_ & ~1u); }
bool ParameterType::getFlagBit1() const { return (flags_ & 2u) != 0; }
void ParameterType::setFlagBit1(bool on) { flags_ = on ? (flags_ | 2u) : (flags_ & ~2u); }

std::string ParameterType::valueToText(float value) const {
    if (converter_) return converter_->valueToText(value);
    char text[64];
    // At least five characters wide, padded on the left: 3.14159 gives " 3.14", 123.456 gives
    // "123.46". Even the largest float needs only 42 characters, so 64 suffice.
    std::snprintf(text, sizeof text, "%5.2f", double(value));
    return text;
}

float ParameterType::textToValue(float current, const std::string& text) const {
    // Without a converter the text is ignored and the current value comes back unchanged.
    return converter_ ? converter_->textToValue(current, text) : current;
}

DefaultParameterType& defaultParameterType() {
    // Never destroyed: parameters of leaked or late-destroyed handlers may still point at it.
    static DefaultParameterType* const type = new DefaultParameterType();
    return *type;
}
