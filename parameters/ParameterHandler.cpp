#include "parameters/ParameterHandler.h"

#include "parameters/BigEndian.h"
#include "parameters/FxpHeader.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ValueConversion.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {
// Far above the largest handler (a program's 2010); a stray index must not allocate gigabytes.
constexpr int32_t kMaxPositions = 1 << 16;
}  // namespace

ParameterHandler::ParameterHandler() = default;

ParameterHandler::ParameterHandler(ParameterTypeSet* typeSet, int32_t part, int64_t indexOffset,
                                   const std::string& sectionName, const std::string& category) {
    init(typeSet, part, indexOffset, sectionName, category);
}

ParameterHandler::ParameterHandler(const ParameterHandler& other) : Listener(), Broadcaster() { assign(other); }

ParameterHandler::~ParameterHandler() {
    parameters_.clear();
    releasePool();
}

void ParameterHandler::ParameterRelease::operator()(Parameter* parameter) const {
    if (pooled)
        parameter->~Parameter();  // the storage goes with the pool
    else
        delete parameter;
}

void ParameterHandler::releasePool() {
    if (pool_) std::allocator<Parameter>().deallocate(pool_, poolCapacity_);
    pool_ = nullptr;
    poolCapacity_ = poolUsed_ = 0;
}

void ParameterHandler::notify(Broadcaster* sender, const char* message, int32_t first, int32_t second, float amount,
                              void* data) {
    notifyListeners(sender, message, first, second, amount, data);
}

ParameterHandler* ParameterHandler::findHandler(int32_t, int32_t) { return this; }

void ParameterHandler::clear() {
    parameters_.clear();
    releasePool();
}

int32_t ParameterHandler::size() const { return ownSize(); }

Parameter* ParameterHandler::addParameter(ParameterType* type) {
    if (poolUsed_ < poolCapacity_) return place(new (pool_ + poolUsed_++) Parameter(type), true);
    return insertParameter(new Parameter(type));
}

Parameter* ParameterHandler::insertParameter(Parameter* parameter) { return place(parameter, false); }

Parameter* ParameterHandler::place(Parameter* parameter, bool pooled) {
    if (!parameter) return nullptr;
    const int32_t index = parameter->getType()->getIndex();
    if (index < 0 || index >= kMaxPositions) {  // no sensible position; refuse rather than grow without bound
        ParameterRelease{pooled}(parameter);
        return nullptr;
    }
    const auto position = std::size_t(index);
    if (position >= parameters_.size()) parameters_.resize(position + 1);
    parameters_[position] = ParameterSlot(parameter, ParameterRelease{pooled});
    parameter->addListener(this);
    return parameter;
}

void ParameterHandler::init(ParameterTypeSet* typeSet, int32_t part, int64_t indexOffset,
                            const std::string& sectionName, const std::string& category) {
    typeSet_ = typeSet;
    part_ = part;
    indexOffset_ = indexOffset;
    sectionName_ = sectionName;
    category_ = category;
    if (!typeSet || typeSet->types().empty()) return;
    const int32_t last = typeSet->types().rbegin()->first;
    if (last >= 0 && last < kMaxPositions) parameters_.reserve(std::max(parameters_.size(), std::size_t(last) + 1));
    if (!pool_) {
        poolCapacity_ = typeSet->types().size();
        pool_ = std::allocator<Parameter>().allocate(poolCapacity_);
    }
    for (const auto& [index, type] : typeSet->types()) addParameter(type);
}

ParameterTypeSet* ParameterHandler::getTypeSet() const { return typeSet_; }

void ParameterHandler::setName(const std::string& name) { name_ = name; }

const std::string& ParameterHandler::getName() const { return name_; }

void ParameterHandler::setValue(int32_t index, float plain) {
    Parameter* p = getParameter(index);
    p->setValue(clampToRange(*p->getType(), plain));
}

float ParameterHandler::getValue(int32_t index) const { return getParameter(index)->getValue(); }

void ParameterHandler::setNormalised(int32_t index, float normalised) {
    setValue(index, normalisedToPlain(index, normalised));
}

float ParameterHandler::getNormalised(int32_t index) const { return plainToNormalised(index, getValue(index)); }

int32_t ParameterHandler::getIntValue(int32_t index) const { return roundToInt(getValue(index)); }

bool ParameterHandler::getBoolValue(int32_t index) const { return getValue(index) >= 0.5f; }

float ParameterHandler::normalisedToPlain(int32_t index, float normalised) const {
    return ::normalisedToPlain(*getParameter(index)->getType(), normalised);
}

float ParameterHandler::plainToNormalised(int32_t index, float plain) const {
    return ::plainToNormalised(*getParameter(index)->getType(), plain);
}

std::string ParameterHandler::getDisplayText(int32_t index) const {
    return valueToText(index, getNormalised(index));
}

void ParameterHandler::getDisplayTextInto(int32_t index, float value, char* buffer, std::size_t capacity) const {
    if (!buffer || capacity == 0) return;
    const std::string text = valueToText(index, value);
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::string ParameterHandler::valueToText(int32_t index, float value) const {
    return getParameter(index)->getType()->valueToText(value);
}

float ParameterHandler::textToValue(int32_t index, float current, const std::string& text) const {
    return getParameter(index)->getType()->textToValue(current, text);
}

void ParameterHandler::setMin(int32_t index, float value) { getParameter(index)->getType()->setMin(value); }
float ParameterHandler::getMin(int32_t index) const { return getParameter(index)->getType()->getMin(); }
void ParameterHandler::setMax(int32_t index, float value) { getParameter(index)->getType()->setMax(value); }
float ParameterHandler::getMax(int32_t index) const { return getParameter(index)->getType()->getMax(); }
void ParameterHandler::setStep(int32_t index, float value) { getParameter(index)->getType()->setStep(value); }
float ParameterHandler::getStep(int32_t index) const { return getParameter(index)->getType()->getStep(); }
void ParameterHandler::setDefault(int32_t index, float value) { getParameter(index)->getType()->setDefault(value); }
float ParameterHandler::getDefault(int32_t index) const { return getParameter(index)->getType()->getDefault(); }

void ParameterHandler::resetToDefaults() {
    for (const auto& p : parameters_) {
        if (!p) continue;
        if (p->isTextValued())
            p->setText(std::string());
        else
            p->setValue(p->getType()->getDefault());
    }
}

void ParameterHandler::resetToDefault(int32_t index) {
    Parameter* p = getParameter(index);
    p->setValue(p->getType()->getDefault());
}

void ParameterHandler::setParameterName(int32_t index, const std::string& name) {
    getParameter(index)->getType()->setName(name);
}
const std::string& ParameterHandler::getParameterName(int32_t index) const {
    return getParameter(index)->getType()->getName();
}
void ParameterHandler::setTinyName(int32_t index, const std::string& name) {
    getParameter(index)->getType()->setTinyName(name);
}
const std::string& ParameterHandler::getTinyName(int32_t index) const {
    return getParameter(index)->getType()->getTinyName();
}
void ParameterHandler::setLabel(int32_t index, const std::string& label) {
    getParameter(index)->getType()->setLabel(label);
}
const std::string& ParameterHandler::getLabel(int32_t index) const {
    return getParameter(index)->getType()->getLabel();
}

Parameter* ParameterHandler::ownParameterAt(std::size_t position) const {
    return position < parameters_.size() ? parameters_[position].get() : nullptr;
}

Parameter* ParameterHandler::ownParameter(int32_t index) const {
    // Unsigned, so indices below the offset fall outside too.
    const auto position = uint64_t(int64_t(index) - indexOffset_);
    Parameter* p = position < parameters_.size() ? parameters_[std::size_t(position)].get() : nullptr;
    return p ? p : &sharedFallbackParameter();
}

Parameter* ParameterHandler::getParameter(int32_t index) const { return ownParameter(index); }

int32_t ParameterHandler::ownFindIndexByName(int32_t part, const std::string& name) const {
    if (name.empty()) return kIndexNotFound;
    for (std::size_t position = 0; position < parameters_.size(); ++position) {
        const Parameter* p = parameters_[position].get();
        if (!p) continue;
        const ParameterType* type = p->getType();
        const int32_t ownerPart = part_ == -1 ? type->getPart() : part_;
        if (ownerPart == part && type->getName() == name) return int32_t(indexOffset_ + int64_t(position));
    }
    return kIndexNotFound;
}

int32_t ParameterHandler::findIndexByName(int32_t part, const std::string& name) const {
    return ownFindIndexByName(part, name);
}

int64_t ParameterHandler::getIndexOffset() const { return indexOffset_; }

void ParameterHandler::setIndexOffset(int64_t indexOffset) { indexOffset_ = indexOffset; }

bool ParameterHandler::ownsIndex(int32_t index) const {
    return index >= indexOffset_ && index < indexOffset_ + size();
}

int32_t ParameterHandler::getPart() const { return part_; }

void ParameterHandler::setPart(int32_t part) { part_ = part; }

std::size_t ParameterHandler::readProgramChunk(const uint8_t* data, std::size_t dataSize) {
    if (!data) return 0;
    FxpHeader header;
    const std::size_t headerLength = readProgramHeader(data, dataSize, header);
    if (headerLength == 0 && programHeaderLength(data, dataSize) != 0) return dataSize;  // a header cut short: refuse
    // A header's byteSize bounds the block: values past it belong to whatever follows.
    std::size_t end = dataSize;
    if (headerLength != 0 && header.byteSize != 0) end = std::min<uint64_t>(dataSize, uint64_t(header.byteSize) + 8);
    if (headerLength != 0) setName(header.prgName);

    std::size_t position = headerLength;
    const int32_t n = size();
    for (int32_t i = 0; i < n && position < end; ++i) {
        const int32_t index = int32_t(indexOffset_ + i);
        Parameter* p = getParameter(index);
        if (p->isTextValued()) {
            const auto* text = data + position;
            const auto* terminator = static_cast<const uint8_t*>(std::memchr(text, 0, end - position));
            if (!terminator) break;  // the text runs past the block
            p->setText(std::string(reinterpret_cast<const char*>(text), std::size_t(terminator - text)));
            position += std::size_t(terminator - text) + 1;
        } else {
            if (end - position < 4) break;
            setNormalised(index, readBigEndianFloat(data + position));
            position += 4;
        }
    }
    if (headerLength != 0 && header.byteSize != 0) return end;
    return position;
}

std::size_t ParameterHandler::writeProgramChunk(uint8_t* buffer, std::size_t capacity, bool withHeader) const {
    const int32_t n = size();
    std::size_t length = withHeader ? kFxProgramChunkHeaderSize : 0;
    for (int32_t i = 0; i < n; ++i) {
        const Parameter* p = getParameter(int32_t(indexOffset_ + i));
        length += p->isTextValued() ? std::strlen(p->getText().c_str()) + 1 : 4;
    }
    if (!buffer || capacity == 0) return length;
    if (capacity < length) return 0;

    std::size_t position = 0;
    if (withHeader) position = writeProgramHeader(buffer, name_.c_str(), uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = int32_t(indexOffset_ + i);
        const Parameter* p = getParameter(index);
        if (p->isTextValued()) {
            const char* text = p->getText().c_str();
            const std::size_t textLength = std::strlen(text) + 1;
            std::memcpy(buffer + position, text, textLength);
            position += textLength;
        } else {
            writeBigEndianFloat(buffer + position, getNormalised(index));
            position += 4;
        }
    }
    if (withHeader) patchProgramSizes(buffer, position);
    return position;
}

void ParameterHandler::setUserData(int64_t userData) { userData_ = userData; }

int64_t ParameterHandler::getUserData() const { return userData_; }

std::string ParameterHandler::getProperty(const std::string& key) const {
    auto it = properties_.find(key);
    return it == properties_.end() ? std::string() : it->second;
}

void ParameterHandler::setProperty(const std::string& key, const std::string& value) { properties_[key] = value; }

void ParameterHandler::copyProperties(PropertyMap& map) const {
    if (&map == &properties_) return;
    map = properties_;
}

void ParameterHandler::assign(const ParameterHandler& other) {
    if (&other == this) return;
    if (typeSet_ != other.typeSet_ || parameters_.size() != other.parameters_.size()) {
        clear();
        init(other.typeSet_, other.part_, other.indexOffset_, other.sectionName_, other.category_);
    }
    const std::size_t count = std::min(parameters_.size(), other.parameters_.size());
    for (std::size_t position = 0; position < count; ++position) {
        Parameter* target = parameters_[position].get();
        const Parameter* source = other.parameters_[position].get();
        if (!target || !source) continue;
        if (target->isTextValued())
            target->setText(source->getText());
        else
            target->setValue(source->getValue());
    }
    name_ = other.name_;
    part_ = other.part_;
    indexOffset_ = other.indexOffset_;
    sectionName_ = other.sectionName_;
    category_ = other.category_;
    userData_ = other.userData_;
}
