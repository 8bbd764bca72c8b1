// A collection of parameter types found by index or by name.
#pragma once

#include "parameters/ParameterDefinition.h"
#include "framework/core/RefCountObject.h"

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class ParameterType;

// A set's types by position (a type's index), for handlers that keep plain arrays of values:
// built once per set and shared read-only by every handler made from it. Holds a reference
// to each type, so a handler's types outlive changes to the set.
struct ParameterLayout {
    ParameterLayout() = default;
    ParameterLayout(const ParameterLayout&) = delete;
    ParameterLayout& operator=(const ParameterLayout&) = delete;
    ~ParameterLayout();

    std::vector<ParameterType*> types;  // null where the set has no type

    // Any thread: the positions whose type has this name, in order, or null. Made at the first
    // lookup (a panel looks up every control's name); a type's name is set before a set takes it.
    const std::vector<uint32_t>* positionsNamed(const std::string& name) const;

private:
    mutable std::once_flag namesMade_;
    mutable std::unordered_map<std::string, std::vector<uint32_t>> byName_;
};

// "Not found" answer of every name lookup.
inline constexpr int32_t kIndexNotFound = INT_MAX;

class ParameterTypeSet : public RefCountObject {
public:
    using IndexMap = std::map<int32_t, ParameterType*>;

    ParameterTypeSet() = default;
    ParameterTypeSet(const ParameterDefinition* records, int count);
    ParameterTypeSet(const ParameterTypeSet&) = delete;
    ~ParameterTypeSet() override;

    // Releases every type the set holds and empties both maps.
    virtual void clear();
    virtual int size() const;
    virtual ParameterType* getType(int32_t index) const;
    // Enters the type under its index (replacing an earlier entry there, which stays
    // findable by name) and under its name; retains it.
    virtual void addType(ParameterType* type);
    // A new type from these values with the given index, added; the set holds the only reference.
    virtual ParameterType* createType(int32_t part, int32_t index, const std::string& name, const std::string& label,
                                      uint64_t userData, float defaultValue, float min, float max);
    // One type per record, at most count, stopping at the first record with a null name.
    virtual void addDefinitions(const ParameterDefinition* records, int count);
    // Adds a copy of every type of the other set, in index order; nothing when other is this set.
    virtual void copyFrom(const ParameterTypeSet& other);
    // Index of the first type with exactly this name and this part; kIndexNotFound otherwise.
    virtual int32_t findIndexByName(int32_t part, const std::string& name) const;

    // Whether any type held has exactly this name (whatever its part).
    bool containsName(const std::string& name) const { return byName_.count(name) != 0; }

    // The types in index order.
    const IndexMap& types() const { return byIndex_; }

    // Any thread but the audio thread: the types by position, indices from 0 up to
    // maxPositions - 1 (others are left out). Made at the first call after a change and
    // shared while any handler holds it.
    std::shared_ptr<const ParameterLayout> layout(int32_t maxPositions) const;

private:
    void forgetLayout();

    // Handlers of instances opened on different threads may ask at once.
    mutable std::mutex layoutMutex_;
    mutable std::weak_ptr<const ParameterLayout> layout_;
    IndexMap byIndex_;
    std::multimap<std::string, ParameterType*> byName_;
    // One reference per type ever added, also for types replaced in the index map,
    // so that the name map never points at a deleted type.
    std::vector<ParameterType*> held_;
};
