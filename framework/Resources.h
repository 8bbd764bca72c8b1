// Resources embedded into the module at build time (cmake: zarvo_embed_resources), looked up
// by type and by name or number, without regard to ASCII case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ResourceEntry {
    const char* type;  // e.g. "BANK", "PNG"
    const char* name;  // e.g. "DEFAULT.FXB"; null for a numbered resource
    uint32_t id;       // the number when name is null
    const unsigned char* data;
    std::size_t size;
};

struct ResourceTable {
    const ResourceEntry* entries;
    std::size_t count;
    ResourceTable* next;
};

// Static initialisation of the module that carries the table (the generated source calls it).
void registerResourceTable(ResourceTable* table);

// Any thread. The entry, or null. A name "#<digits>" asks for that number.
const ResourceEntry* findResource(const std::string& name, const std::string& type);
const ResourceEntry* findResource(uint32_t id, const std::string& type);

// Any thread. A new copy of the resource owned by the caller, and its size; null and 0 when absent.
std::unique_ptr<uint8_t[]> loadResource(const std::string& name, const std::string& type, std::size_t& size);
std::unique_ptr<uint8_t[]> loadResource(uint32_t id, const std::string& type, std::size_t& size);
