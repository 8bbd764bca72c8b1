// Resources of the module that holds this code, looked up by type and by name or number, without
// regard to ASCII case. POSIX: tables embedded at build time (cmake: zarvo_embed_resources) and
// tables registered at run time. Win32: the same registered tables, then the module's own
// Windows resources (made by windres from the same list).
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

// The bytes of a found resource, read-only and alive as long as the module; data is null when
// there is none.
struct ResourceData {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// Static initialisation of the module that carries the table (the generated source calls it).
void registerResourceTable(ResourceTable* table);

// Any thread. The resource, or none. A name "#<digits>" asks for that number.
ResourceData findResource(const std::string& name, const std::string& type);
ResourceData findResource(uint32_t id, const std::string& type);

// Any thread. A new copy of the resource owned by the caller, and its size; null and 0 when absent.
std::unique_ptr<uint8_t[]> loadResource(const std::string& name, const std::string& type, std::size_t& size);
std::unique_ptr<uint8_t[]> loadResource(uint32_t id, const std::string& type, std::size_t& size);

// The system's side: the module's own resources (Win32); none on POSIX, where the build puts
// them into registered tables.
ResourceData findModuleResource(const std::string& name, const std::string& type);
ResourceData findModuleResource(uint32_t id, const std::string& type);
