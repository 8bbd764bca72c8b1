/*
 * Finds embedded resources in a linked list of registered tables and falls back to the module's
 * own resources when no table has a match. Both findResource forms search through findEntry, and
 * loadResource copies what they find. The list has no lock, so it relies on tables being
 * registered before other threads look anything up.
 */
#include "framework/system/Resources.h"

#include <cstring>

#include "framework/core/TextUtils.h"

namespace {

// Zero-initialised before any static constructor runs, so registration order does not matter.
ResourceTable* gTables = nullptr;

bool parseNumber(const std::string& text, uint32_t& id) {
    // At most ten digits pass, so the 64-bit sum cannot overflow; #4294967296 is refused below and
    // is then looked up as an ordinary name.
    if (text.size() < 2 || text[0] != '#' || text.size() > 11) return false;
    uint64_t value = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (value > 0xFFFFFFFFu) return false;
    id = static_cast<uint32_t>(value);
    return true;
}

template <class Match>
ResourceData findEntry(const std::string& type, Match match) {
    for (const ResourceTable* table = gTables; table; table = table->next)
        for (std::size_t i = 0; i < table->count; ++i) {
            const ResourceEntry& entry = table->entries[i];
            if (compareNoCase(entry.type, type) == 0 && match(entry)) return {entry.data, entry.size};
        }
    return {};
}

std::unique_ptr<uint8_t[]> copyOf(ResourceData resource, std::size_t& size) {
    size = 0;
    if (!resource) return nullptr;
    // An empty resource still gets a non-null buffer with size 0, which tells it apart from an
    // absent one.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[resource.size ? resource.size : 1]);
    std::memcpy(buffer.get(), resource.data, resource.size);
    size = resource.size;
    return buffer;
}

}  // namespace

void registerResourceTable(ResourceTable* table) {
    if (!table) return;
    // The table is linked in, not copied, so it must outlive all lookups, and it goes in once: its
    // single next field cannot hold two places. Going in front, it hides equal entries of earlier
    // tables.
    table->next = gTables;
    gTables = table;
}

ResourceData findResource(const std::string& name, const std::string& type) {
    uint32_t id = 0;
    if (parseNumber(name, id)) return findResource(id, type);
    // Numbered entries have a null name, so that is tested before comparing.
    const ResourceData found =
        findEntry(type, [&](const ResourceEntry& entry) { return entry.name && compareNoCase(entry.name, name) == 0; });
    return found ? found : findModuleResource(name, type);
}

ResourceData findResource(uint32_t id, const std::string& type) {
    const ResourceData found = findEntry(type, [&](const ResourceEntry& entry) { return !entry.name && entry.id == id; });
    return found ? found : findModuleResource(id, type);
}

std::unique_ptr<uint8_t[]> loadResource(const std::string& name, const std::string& type, std::size_t& size) {
    return copyOf(findResource(name, type), size);
}

std::unique_ptr<uint8_t[]> loadResource(uint32_t id, const std::string& type, std::size_t& size) {
    return copyOf(findResource(id, type), size);
}
