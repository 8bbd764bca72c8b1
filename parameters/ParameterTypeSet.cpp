/*
 * Keeps reference-counted parameter types reachable by index and by name, and hands out a
 * position-indexed snapshot of them. Additions go through addType(), which takes the set's
 * reference and drops the cached layout. A layout holds references of its own, so it outlasts
 * clear(). layoutMutex_ covers the cached layout pointer but not changes to the maps, so adding or
 * clearing must not overlap lookups or layout().
 */
#include "parameters/ParameterTypeSet.h"

#include "parameters/ParameterType.h"

ParameterTypeSet::ParameterTypeSet(const ParameterDefinition* records, int count) { addDefinitions(records, count); }

ParameterTypeSet::~ParameterTypeSet() { clear(); }

ParameterLayout::~ParameterLayout() {
    for (ParameterType* type : types)
        if (type) type->release();
}

const std::vector<uint32_t>* ParameterLayout::positionsNamed(const std::string& name) const {
    // Concurrent first lookups wait for one build; later ones read the map without a lock. The
    // types vector must be complete by then, as positions filled afterwards would not be entered.
    std::call_once(namesMade_, [this] {
        for (std::size_t position = 0; position < types.size(); ++position)
            if (types[position]) byName_[types[position]->getName()].push_back(uint32_t(position));
    });
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : &found->second;
}

std::shared_ptr<const ParameterLayout> ParameterTypeSet::layout(int32_t maxPositions) const {
    std::lock_guard<std::mutex> lock(layoutMutex_);
    if (auto shared = layout_.lock()) return shared;
    auto made = std::make_shared<ParameterLayout>();
    for (const auto& [key, type] : byIndex_) {
        const int32_t index = type->getIndex();
        if (index < 0 || index >= maxPositions) continue;
        if (std::size_t(index) >= made->types.size()) made->types.resize(std::size_t(index) + 1, nullptr);
        ParameterType*& slot = made->types[std::size_t(index)];
        type->retain();
        // Two map keys can meet in one slot if a type's index was changed after it was added; the
        // higher key wins and the slot still owns one reference.
        if (slot) slot->release();
        slot = type;
    }
    layout_ = made;
    return made;
}

void ParameterTypeSet::forgetLayout() {
    std::lock_guard<std::mutex> lock(layoutMutex_);
    layout_.reset();
}

void ParameterTypeSet::clear() {
    forgetLayout();
    std::vector<ParameterType*> held;
    // The members are emptied before the first release, so the set holds no pointer to a type that
    // is being deleted.
    held.swap(held_);
    byIndex_.clear();
    byName_.clear();
    // Release in reverse order of adding.
    for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->release();
}

int ParameterTypeSet::size() const { return int(byIndex_.size()); }

ParameterType* ParameterTypeSet::getType(int32_t index) const {
    auto it = byIndex_.find(index);
    return it == byIndex_.end() ? nullptr : it->second;
}

void ParameterTypeSet::addType(ParameterType* type) {
    if (!type) return;
    forgetLayout();
    type->retain();
    held_.push_back(type);
    byIndex_[type->getIndex()] = type;
    byName_.emplace(type->getName(), type);
}

ParameterType* ParameterTypeSet::createType(int32_t part, int32_t index, const std::string& name,
                                            const std::string& label, uint64_t userData, float defaultValue,
                                            float min, float max) {
    auto* type = new ParameterType(part, index, name, label, userData, defaultValue, min, max);
    type->setIndex(index);
    addType(type);
    // Gives up the creating reference. The returned pointer is borrowed and lasts until clear()
    // unless the caller retains it.
    type->release();
    return type;
}

void ParameterTypeSet::addDefinitions(const ParameterDefinition* records, int count) {
    if (!records) return;
    for (int i = 0; i < count && records[i].name; ++i) {
        auto* type = new ParameterType(records[i]);
        addType(type);
        type->release();
    }
}

void ParameterTypeSet::copyFrom(const ParameterTypeSet& other) {
    if (&other == this) return;
    // Walks the index map, so types whose index was taken over by a later one are not copied.
    for (const auto& [index, type] : other.byIndex_) {
        auto* copy = new ParameterType(*type);
        addType(copy);
        copy->release();
    }
}

int32_t ParameterTypeSet::findIndexByName(int32_t part, const std::string& name) const {
    // Nameless types are entered under the empty name, so searching for it would match an
    // arbitrary one of them.
    if (name.empty()) return kIndexNotFound;
    auto [first, last] = byName_.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (it->second->getPart() == part) return it->second->getIndex();
    return kIndexNotFound;
}
