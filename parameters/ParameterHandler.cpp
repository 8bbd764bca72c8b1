/*
 * Keeps a run of parameters as an atomic float array beside the types of a layout, with inserted
 * parameters held as separate objects that win over the array at their position. An access by
 * index first tries the leading stretch of positions that the arrays alone serve; otherwise the
 * index is resolved to a Slot, and one that nobody holds ends at the shared fallback parameter.
 * init builds the arrays and clear drops them, and both discard the parameter objects handed out
 * for array positions before the storage those refer to. A changed array value renews a version
 * number that is unique in the process. Programs are read and written as big-endian normalised
 * floats and zero-terminated texts, in position order.
 */
#include "parameters/ParameterHandler.h"

#include "parameters/BigEndian.h"
#include "parameters/FxpHeader.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ValueConversion.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace {
// Far above the largest handler (a program's 2010); a stray index must not allocate gigabytes.
constexpr int32_t kMaxPositions = 1 << 16;

// The object handed out for a position of a handler's value arrays: reads and writes go to
// the arrays, so the handler and every holder of the object see one value.
class ArrayParameter final : public Parameter {
public:
    // Binds to the handler's own array element and text map, so the object must not outlive
    // either. The base class also stores the type's default in a value of its own, which the
    // overrides below leave unread.
    ArrayParameter(ParameterType* type, ParameterHandler& owner, std::atomic<float>& value,
                   std::map<std::size_t, std::string>& texts, std::size_t position)
        : Parameter(type), owner_(owner), value_(value), texts_(texts), position_(position) {}

    // Compares bit patterns rather than floats: writing the same NaN again counts as no change,
    // while going from 0.0 to -0.0 counts as one. The value is stored as given; clamping is done
    // by the handler's index-based setters.
    void setValue(float value) override {
        if (std::bit_cast<uint32_t>(value_.load(std::memory_order_relaxed)) == std::bit_cast<uint32_t>(value)) return;
        value_.store(value, std::memory_order_relaxed);
        owner_.noteValuesChanged();
    }
    float getValue() const override { return value_.load(std::memory_order_relaxed); }
    // An empty text is stored as no entry at all, so the map holds only texts with content and
    // getText answers a missing entry with an empty string.
    void setText(const std::string& text) override {
        if (text.empty())
            texts_.erase(position_);
        else
            texts_[position_] = text;
    }
    const std::string& getText() const override {
        static const std::string empty;
        auto it = texts_.find(position_);
        return it == texts_.end() ? empty : it->second;
    }
    // The handler's description fixes the type of its positions.
    void setType(ParameterType*) override {}

private:
    ParameterHandler& owner_;
    std::atomic<float>& value_;
    std::map<std::size_t, std::string>& texts_;
    // Counted from the start of the handler's arrays, without the index offset, so a later
    // setIndexOffset leaves existing objects pointing at the right value.
    std::size_t position_;
};

// The last version handed out in the process, and the renewals finished.
std::atomic<uint64_t> g_lastValuesVersion{0};
std::atomic<uint64_t> g_valuesRenewals{0};

// fetch_add returns the number before the addition, so the first call yields 1. No two calls share
// a number, which lets a version tell handlers apart as well as states of one handler.
uint64_t newValuesVersion() { return g_lastValuesVersion.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

ParameterHandler::ParameterHandler() : valuesVersion_(newValuesVersion()) {}

ParameterHandler::ParameterHandler(ParameterTypeSet* typeSet, int32_t part, int64_t indexOffset,
                                   const std::string& sectionName, const std::string& category)
    : valuesVersion_(newValuesVersion()) {
    init(typeSet, part, indexOffset, sectionName, category);
}

// The bases are built anew instead of copied, so listeners registered on the other handler are not
// taken over. assign then finds an empty handler and builds the arrays through init when the other
// has any.
ParameterHandler::ParameterHandler(const ParameterHandler& other)
    : Listener(), Broadcaster(), valuesVersion_(newValuesVersion()) {
    assign(other);
}

// The acquire pairs with the release in noteValuesChanged: a thread that sees a new count also
// sees the version stored before it.
uint64_t ParameterHandler::valuesRenewals() { return g_valuesRenewals.load(std::memory_order_acquire); }

// The order matters: the version is stored before the count is raised. Reversed, a reader could
// see the new count, find the old version still in place and take the handler for unchanged.
void ParameterHandler::noteValuesChanged() {
    valuesVersion_.store(newValuesVersion(), std::memory_order_release);
    g_valuesRenewals.fetch_add(1, std::memory_order_release);
}

// The value goes in before the version is released, so a thread that acquires the new version also
// sees the value. Callers clamp beforehand, and position must lie within the arrays.
void ParameterHandler::storeValue(std::size_t position, float value) {
    std::atomic<float>& stored = values_[position];
    if (std::bit_cast<uint32_t>(stored.load(std::memory_order_relaxed)) == std::bit_cast<uint32_t>(value)) return;
    stored.store(value, std::memory_order_relaxed);
    noteValuesChanged();
}

ParameterHandler::~ParameterHandler() = default;

// The handler listens to its inserted parameters and to the objects made by viewAt; what they
// broadcast is passed on to its own listeners with the original sender.
void ParameterHandler::notify(Broadcaster* sender, const char* message, int32_t first, int32_t second, float amount,
                              void* data) {
    notifyListeners(sender, message, first, second, amount, data);
}

ParameterHandler* ParameterHandler::findHandler(int32_t, int32_t) { return this; }

void ParameterHandler::clear() {
    // The views hold references into values_ and texts_, so they go before either is emptied.
    views_.clear();
    inserted_.clear();
    texts_.clear();
    values_.reset();
    layout_.reset();
    positions_ = 0;
    arrayPositions_ = 0;
    noteValuesChanged();
}

int32_t ParameterHandler::size() const { return ownSize(); }

Parameter* ParameterHandler::addParameter(ParameterType* type) { return insertParameter(new Parameter(type)); }

// Takes ownership even when it refuses: an index out of range deletes the parameter and returns
// null. The position comes from the type's own index, without the handler's index offset, and a
// parameter inserted there earlier is destroyed.
Parameter* ParameterHandler::insertParameter(Parameter* parameter) {
    if (!parameter) return nullptr;
    const int32_t index = parameter->getType()->getIndex();
    if (index < 0 || index >= kMaxPositions) {  // no sensible position; refuse rather than grow without bound
        delete parameter;
        return nullptr;
    }
    const auto position = std::size_t(index);
    // Destroys the object handed out for this position, so pointers obtained from getParameter for
    // it become invalid here.
    views_.erase(position);
    inserted_[position].reset(parameter);
    positions_ = std::max(positions_, position + 1);
    // The direct path ends where an inserted parameter sits. With 501 array positions, an insert
    // at 10 leaves positions 0 to 9 on it; 11 to 500 keep their array values but are reached
    // through ownSlot.
    arrayPositions_ = std::min(arrayPositions_, position);
    parameter->addListener(this);
    return parameter;
}

// A null or empty type set changes only the identifying fields and leaves existing values alone.
// Otherwise the arrays are replaced, which invalidates pointers obtained from valueArray, arrayRun
// or getParameter's array objects.
void ParameterHandler::init(ParameterTypeSet* typeSet, int32_t part, int64_t indexOffset,
                            const std::string& sectionName, const std::string& category) {
    typeSet_ = typeSet;
    part_ = part;
    indexOffset_ = indexOffset;
    sectionName_ = sectionName;
    category_ = category;
    if (!typeSet || typeSet->types().empty()) return;
    views_.clear();
    texts_.clear();
    layout_ = typeSet->layout(kMaxPositions);
    const std::size_t count = layout_->types.size();
    values_ = makeValueArray(count);
    // Plain pointers: every instance runs this for each of its programs, and unoptimised
    // (sanitized) builds would call an accessor per value.
    ParameterType* const* types = layout_->types.data();
    std::atomic<float>* values = values_.get();
    // Must come before countArrayPositions, which would otherwise stop at an inserted parameter
    // that is about to give way.
    if (!inserted_.empty())
        for (std::size_t position = 0; position < count; ++position)
            if (types[position]) inserted_.erase(position);  // the set's own type takes the position
    for (std::size_t position = 0; position < count; ++position)
        if (types[position]) values[position].store(types[position]->getDefault(), std::memory_order_relaxed);
    // Inserted parameters past the layout survive, so the larger extent counts: one at position
    // 600 beside a layout of 501 keeps positions_ at 601.
    positions_ = std::max(positions_, count);
    countArrayPositions();
    noteValuesChanged();
}

// Counts the unbroken run from position 0 that has a type and no inserted parameter. With types at
// 0, 1, 2 and 4 the result is 3, and position 4 is found through ownSlot. Below this count, code
// may use layout_ and values_ without further checks.
void ParameterHandler::countArrayPositions() {
    const std::size_t size = layout_->types.size();
    ParameterType* const* types = layout_->types.data();
    std::size_t count = 0;
    if (inserted_.empty())
        while (count < size && types[count]) ++count;
    else
        while (count < size && types[count] && !inserted_.count(count)) ++count;
    arrayPositions_ = count;
}

ParameterTypeSet* ParameterHandler::getTypeSet() const { return typeSet_; }

void ParameterHandler::setName(const std::string& name) { name_ = name; }

const std::string& ParameterHandler::getName() const { return name_; }

void ParameterHandler::setValue(int32_t index, float plain) {
    const std::size_t position = arrayPosition(index);
    if (position < arrayPositions_) {
        storeValue(position, clampToRange(*layout_->types[position], plain));
        return;
    }
    const Slot slot = findSlot(index);
    setSlotValue(slot, clampToRange(*slot.type, plain));
}

float ParameterHandler::getValue(int32_t index) const {
    const std::size_t position = arrayPosition(index);
    if (position < arrayPositions_) return values_[position].load(std::memory_order_relaxed);
    return slotValue(findSlot(index));
}

// Clamps after the conversion, so an input outside the normalised range still ends within the
// type's limits. The slower path gets the same clamp from setValue.
void ParameterHandler::setNormalised(int32_t index, float normalised) {
    const std::size_t position = arrayPosition(index);
    if (position < arrayPositions_) {
        const ParameterType& type = *layout_->types[position];
        storeValue(position, clampToRange(type, ::normalisedToPlain(type, normalised)));
        return;
    }
    setValue(index, normalisedToPlain(index, normalised));
}

float ParameterHandler::getNormalised(int32_t index) const {
    const std::size_t position = arrayPosition(index);
    if (position < arrayPositions_)
        return ::plainToNormalised(*layout_->types[position], values_[position].load(std::memory_order_relaxed));
    return plainToNormalised(index, getValue(index));
}

int32_t ParameterHandler::getIntValue(int32_t index) const { return roundToInt(getValue(index)); }

// Tests the plain value, not the normalised one: 0.5 reads as true, 0.49 as false.
bool ParameterHandler::getBoolValue(int32_t index) const { return getValue(index) >= 0.5f; }

float ParameterHandler::normalisedToPlain(int32_t index, float normalised) const {
    return ::normalisedToPlain(*getParameterType(index), normalised);
}

float ParameterHandler::plainToNormalised(int32_t index, float plain) const {
    return ::plainToNormalised(*getParameterType(index), plain);
}

std::string ParameterHandler::getDisplayText(int32_t index) const {
    return valueToText(index, getNormalised(index));
}

// Cuts the text to fit and terminates it: with capacity 4, "12.5 dB" becomes "12." and the zero.
// The value is normalised, as getDisplayText passes it.
void ParameterHandler::getDisplayTextInto(int32_t index, float value, char* buffer, std::size_t capacity) const {
    if (!buffer || capacity == 0) return;
    const std::string text = valueToText(index, value);
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::string ParameterHandler::valueToText(int32_t index, float value) const {
    return getParameterType(index)->valueToText(value);
}

float ParameterHandler::textToValue(int32_t index, float current, const std::string& text) const {
    return getParameterType(index)->textToValue(current, text);
}

// The range, step, default and name setters act on the type, which handlers built on the same
// layout share, so a change shows in those too. Values already stored are not clamped again here.
void ParameterHandler::setMin(int32_t index, float value) { getParameterType(index)->setMin(value); }
float ParameterHandler::getMin(int32_t index) const { return getParameterType(index)->getMin(); }
void ParameterHandler::setMax(int32_t index, float value) { getParameterType(index)->setMax(value); }
float ParameterHandler::getMax(int32_t index) const { return getParameterType(index)->getMax(); }
void ParameterHandler::setStep(int32_t index, float value) { getParameterType(index)->setStep(value); }
float ParameterHandler::getStep(int32_t index) const { return getParameterType(index)->getStep(); }
void ParameterHandler::setDefault(int32_t index, float value) { getParameterType(index)->setDefault(value); }
float ParameterHandler::getDefault(int32_t index) const { return getParameterType(index)->getDefault(); }

void ParameterHandler::resetToDefaults() {
    for (std::size_t position = 0; position < positions_; ++position) {
        // Stores directly instead of through storeValue, so that a reset of hundreds of array
        // values renews the version once at the end rather than once per value.
        if (position < arrayPositions_ && !layout_->types[position]->isTextValued()) {
            values_[position].store(layout_->types[position]->getDefault(), std::memory_order_relaxed);
            continue;
        }
        // ownSlot rather than findSlot, so a gap gives no type and is skipped; findSlot would
        // answer with the shared fallback and reset that.
        const Slot slot = ownSlot(int32_t(indexOffset_ + int64_t(position)));
        if (!slot.type) continue;
        if (slot.type->isTextValued())
            setSlotText(slot, std::string());
        else
            setSlotValue(slot, slot.type->getDefault());
    }
    noteValuesChanged();
}

void ParameterHandler::resetToDefault(int32_t index) {
    const Slot slot = findSlot(index);
    setSlotValue(slot, slot.type->getDefault());
}

void ParameterHandler::setParameterName(int32_t index, const std::string& name) {
    getParameterType(index)->setName(name);
}
const std::string& ParameterHandler::getParameterName(int32_t index) const {
    return getParameterType(index)->getName();
}
void ParameterHandler::setTinyName(int32_t index, const std::string& name) {
    getParameterType(index)->setTinyName(name);
}
const std::string& ParameterHandler::getTinyName(int32_t index) const {
    return getParameterType(index)->getTinyName();
}
void ParameterHandler::setLabel(int32_t index, const std::string& label) {
    getParameterType(index)->setLabel(label);
}
const std::string& ParameterHandler::getLabel(int32_t index) const {
    return getParameterType(index)->getLabel();
}

// Returns a slot without a type when this handler holds nothing at the index. A found slot has
// either object set, for an inserted parameter, or owner and position, for an array value. With
// offset 501, index 500 gives -1, which as an unsigned number exceeds any extent.
ParameterHandler::Slot ParameterHandler::ownSlot(int32_t index) const {
    // Unsigned, so indices below the offset fall outside too.
    const auto position = uint64_t(int64_t(index) - indexOffset_);
    Slot slot;
    if (position >= positions_) return slot;
    if (!inserted_.empty()) {
        auto it = inserted_.find(std::size_t(position));
        if (it != inserted_.end()) {
            slot.object = it->second.get();
            slot.type = slot.object->getType();
            return slot;
        }
    }
    // Inserted parameters can stretch positions_ beyond the layout or over gaps in it, so both the
    // layout's length and the type are checked.
    if (layout_ && position < layout_->types.size() && layout_->types[std::size_t(position)]) {
        slot.type = layout_->types[std::size_t(position)];
        // Writes through a slot are the handler's own, made by its non-const operations.
        slot.owner = const_cast<ParameterHandler*>(this);
        slot.position = std::size_t(position);
    }
    return slot;
}

// Takes a position counted from 0, not an index. Below arrayPositions_ no inserted parameter can
// exist, so the map lookup in ownSlot can be skipped.
ParameterHandler::Slot ParameterHandler::chunkSlot(int32_t position) const {
    if (std::size_t(position) >= arrayPositions_) return findSlot(int32_t(indexOffset_ + position));
    Slot slot;
    slot.type = layout_->types[std::size_t(position)];
    slot.owner = const_cast<ParameterHandler*>(this);
    slot.position = std::size_t(position);
    return slot;
}

ParameterHandler::Slot ParameterHandler::findSlot(int32_t index) const {
    const Slot slot = ownSlot(index);
    return slot.type ? slot : fallbackSlot();
}

ParameterHandler::Slot ParameterHandler::fallbackSlot() {
    Slot slot;
    slot.object = &sharedFallbackParameter();
    slot.type = slot.object->getType();
    return slot;
}

float ParameterHandler::slotValue(const Slot& slot) {
    return slot.object ? slot.object->getValue() : slot.owner->values_[slot.position].load(std::memory_order_relaxed);
}

void ParameterHandler::setSlotValue(const Slot& slot, float value) {
    if (slot.object)
        slot.object->setValue(value);
    else
        slot.owner->storeValue(slot.position, value);
}

// The reference may point into the owner's map, so it holds only until that text is erased or
// changed.
const std::string& ParameterHandler::slotText(const Slot& slot) {
    if (slot.object) return slot.object->getText();
    static const std::string empty;
    auto it = slot.owner->texts_.find(slot.position);
    return it == slot.owner->texts_.end() ? empty : it->second;
}

void ParameterHandler::setSlotText(const Slot& slot, const std::string& text) {
    if (slot.object)
        slot.object->setText(text);
    else if (text.empty())
        slot.owner->texts_.erase(slot.position);
    else
        slot.owner->texts_[slot.position] = text;
}

// Makes the object on first request and returns the same one until init, clear or an insert at the
// position drops it. The position must have a type in the layout.
Parameter* ParameterHandler::viewAt(std::size_t position) const {
    std::unique_ptr<Parameter>& view = views_[position];
    if (!view) {
        auto* self = const_cast<ParameterHandler*>(this);
        view = std::make_unique<ArrayParameter>(layout_->types[position], *self, self->values_[position],
                                                self->texts_, position);
        view->addListener(self);
    }
    return view.get();
}

Parameter* ParameterHandler::getParameter(int32_t index) const {
    const Slot slot = findSlot(index);
    return slot.object ? slot.object : slot.owner->viewAt(slot.position);
}

ParameterType* ParameterHandler::getParameterType(int32_t index) const {
    const std::size_t position = arrayPosition(index);
    return position < arrayPositions_ ? layout_->types[position] : findSlot(index).type;
}

// The limit is tested by subtraction, so a large count cannot wrap around. With offset 0 and 501
// array positions, first 500 with count 1 passes, while count 2 gives null. The pointer lasts
// until init or clear replaces the array.
const std::atomic<float>* ParameterHandler::valueArray(int32_t first, int32_t count) const {
    const auto position = uint64_t(int64_t(first) - indexOffset_);
    if (count < 0 || position > arrayPositions_ || uint64_t(count) > arrayPositions_ - position) return nullptr;
    return values_.get() + position;
}

// On false the output arguments stay untouched. Writes through values bypass storeValue, so they
// are not clamped and do not renew the version; noteValuesChanged does that.
bool ParameterHandler::arrayRun(int32_t first, int32_t count, std::atomic<float>*& values,
                                ParameterType* const*& types) const {
    const auto position = uint64_t(int64_t(first) - indexOffset_);
    if (count < 0 || position > arrayPositions_ || uint64_t(count) > arrayPositions_ - position) return false;
    values = values_.get() + position;
    types = layout_->types.data() + position;
    return true;
}

int32_t ParameterHandler::ownFindIndexByName(int32_t part, const std::string& name) const {
    // Definition rows may have an empty name, so an empty search must not match one of them.
    if (name.empty()) return kIndexNotFound;
    // The editor looks up every control's name: the array positions through the layout's names
    // (a pass over every position per control was a sixth of a panel's build), the rest in turn.
    if (arrayPositions_ > 0) {
        if (const std::vector<uint32_t>* named = layout_->positionsNamed(name)) {
            for (const uint32_t position : *named) {
                // Stopping here relies on the positions being listed in ascending order; later
                // ones belong to the loop below, which also takes inserted parameters into
                // account.
                if (position >= arrayPositions_) break;
                // A handler with part -1 spans several parts, so each type tells its own;
                // otherwise the handler's part applies to all its positions.
                const int32_t ownerPart = part_ == -1 ? layout_->types[position]->getPart() : part_;
                if (ownerPart == part) return int32_t(indexOffset_ + int64_t(position));
            }
        }
    }
    for (std::size_t position = arrayPositions_; position < positions_; ++position) {
        const ParameterType* type = ownSlot(int32_t(indexOffset_ + int64_t(position))).type;
        if (!type) continue;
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

// The upper bound is exclusive: offset 2004 with size 6 owns 2004 to 2009.
bool ParameterHandler::ownsIndex(int32_t index) const {
    return index >= indexOffset_ && index < indexOffset_ + size();
}

int32_t ParameterHandler::getPart() const { return part_; }

void ParameterHandler::setPart(int32_t part) { part_ = part; }

// Returns the number of bytes used up, so a caller can step to the next program. Data without a
// header is read as bare values from the first byte. When the data ends early, the remaining
// parameters keep what they had.
std::size_t ParameterHandler::readProgramChunk(const uint8_t* data, std::size_t dataSize) {
    if (!data) return 0;
    FxpHeader header;
    const std::size_t headerLength = readProgramHeader(data, dataSize, header);
    if (headerLength == 0 && programHeaderLength(data, dataSize) != 0) return dataSize;  // a header cut short: refuse
    // A header's byteSize bounds the block: values past it belong to whatever follows.
    std::size_t end = dataSize;
    // byteSize leaves out the first 8 bytes of the header, hence the 8: a byteSize of 2000 ends
    // the block at 2008, or at the end of the data if that comes first. The sum is made in 64 bits
    // so that a huge byteSize cannot wrap to a small end.
    if (headerLength != 0 && header.byteSize != 0) end = std::min<uint64_t>(dataSize, uint64_t(header.byteSize) + 8);
    if (headerLength != 0) setName(header.prgName);

    std::size_t position = headerLength;
    const int32_t n = size();
    for (int32_t i = 0; i < n && position < end; ++i) {
        const int32_t index = int32_t(indexOffset_ + i);
        const Slot slot = findSlot(index);
        if (slot.type->isTextValued()) {
            const auto* text = data + position;
            const auto* terminator = static_cast<const uint8_t*>(std::memchr(text, 0, end - position));
            if (!terminator) break;  // the text runs past the block
            setSlotText(slot, std::string(reinterpret_cast<const char*>(text), std::size_t(terminator - text)));
            // Steps over the terminator as well: "Lead" at 100 puts the next value at 105.
            position += std::size_t(terminator - text) + 1;
        } else {
            if (end - position < 4) break;
            setNormalised(index, readBigEndianFloat(data + position));
            position += 4;
        }
    }
    // A sized block is used up whole, even if it holds more or fewer values than this handler, so
    // the next program is found where the header says.
    if (headerLength != 0 && header.byteSize != 0) return end;
    return position;
}

// Without a buffer it returns the length needed; with one that is too small it returns 0 and
// writes nothing. Three numbers and one empty text without a header take 3 * 4 + 1 = 13 bytes.
std::size_t ParameterHandler::writeProgramChunk(uint8_t* buffer, std::size_t capacity, bool withHeader) const {
    const int32_t n = size();
    std::size_t length = withHeader ? kFxProgramChunkHeaderSize : 0;
    for (int32_t i = 0; i < n; ++i) {
        const Slot slot = chunkSlot(i);
        // Measured with strlen, as in the writing loop, so a text containing a zero byte is cut at
        // the same place in both passes and the lengths agree.
        length += slot.type->isTextValued() ? std::strlen(slotText(slot).c_str()) + 1 : 4;
    }
    if (!buffer || capacity == 0) return length;
    if (capacity < length) return 0;

    std::size_t position = 0;
    if (withHeader) position = writeProgramHeader(buffer, name_.c_str(), uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        // A bank chunk writes a quarter of a million values: the array positions need no lookup.
        const Slot slot = chunkSlot(i);
        if (slot.type->isTextValued()) {
            const char* text = slotText(slot).c_str();
            const std::size_t textLength = std::strlen(text) + 1;
            std::memcpy(buffer + position, text, textLength);
            position += textLength;
        } else {
            writeBigEndianFloat(buffer + position, ::plainToNormalised(*slot.type, slotValue(slot)));
            position += 4;
        }
    }
    // The sizes go in last, when the final position is known.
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

// Copies values, texts and identifying fields. Listeners, properties and inserted parameter
// objects are not taken over; a position for which this handler has no type is skipped.
void ParameterHandler::assign(const ParameterHandler& other) {
    if (&other == this) return;
    // With the same type set and extent the arrays are kept, so views and array pointers stay
    // valid and only the contents change.
    if (typeSet_ != other.typeSet_ || positions_ != other.positions_) {
        clear();
        init(other.typeSet_, other.part_, other.indexOffset_, other.sectionName_, other.category_);
    }
    if (layout_ && layout_ == other.layout_ && inserted_.empty() && other.inserted_.empty()) {
        // Both hold everything in arrays of one description: copy the arrays.
        const std::size_t count = layout_->types.size();
        std::atomic<float>* values = values_.get();
        const std::atomic<float>* from = other.values_.get();
        // Readers may meet a mix of old and new values during the copy, but no torn one. The
        // version is renewed once, after the last store.
        for (std::size_t position = 0; position < count; ++position)
            values[position].store(from[position].load(std::memory_order_relaxed), std::memory_order_relaxed);
        texts_ = other.texts_;
        noteValuesChanged();
    } else {
        // The extents can still differ after init, since parameters inserted into the other
        // handler are not recreated here.
        const std::size_t count = std::min(positions_, other.positions_);
        for (std::size_t position = 0; position < count; ++position) {
            // Each side uses its own offset, so values are matched by position even when the two
            // handlers cover different index ranges.
            const Slot target = ownSlot(int32_t(indexOffset_ + int64_t(position)));
            const Slot source = other.ownSlot(int32_t(other.indexOffset_ + int64_t(position)));
            if (!target.type || !source.type) continue;
            if (target.type->isTextValued())
                setSlotText(target, slotText(source));
            else
                setSlotValue(target, slotValue(source));
        }
    }
    name_ = other.name_;
    // The audio thread finds values through these while it reads a program another thread may be
    // assigning: rewritten only when they differ, which a program of the same bank never does.
    if (part_ != other.part_) part_ = other.part_;
    if (indexOffset_ != other.indexOffset_) indexOffset_ = other.indexOffset_;
    sectionName_ = other.sectionName_;
    category_ = other.category_;
    userData_ = other.userData_;
}
