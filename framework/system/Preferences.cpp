// Preferences: the typed values, the same on every system (the store is in posix/ and win32/).
#include "framework/system/Preferences.h"

#include <cstring>
#include <vector>

// Virtual dispatch stops at this class in a destructor, so an override of close() in a subclass is
// not reached from here.
Preferences::~Preferences() { close(); }

void Preferences::deleteValue(const std::string& name) { setValue(name, kTypeString, nullptr, 0); }

bool Preferences::writeBool(const std::string& name, bool value) { return writeInt(name, value ? 1 : 0); }

bool Preferences::readBool(const std::string& name, bool& value) {
    // Preloading the caller's value lets a failed readInt hand it back unchanged.
    int32_t number = value ? 1 : 0;
    bool ok = readInt(name, number);
    value = number != 0;
    return ok;
}

bool Preferences::writeInt(const std::string& name, int32_t value) {
    return setValue(name, kTypeDword, &value, sizeof value);
}

bool Preferences::readInt(const std::string& name, int32_t& value) {
    uint32_t type = 0, size = sizeof value;
    // Read into a local first, so that a missing value or one of another type leaves the caller's
    // default alone.
    int32_t read = 0;
    if (!queryValue(name, type, &read, size) || type != kTypeDword) return false;
    value = read;
    return true;
}

bool Preferences::readFloat(const std::string& name, float& value) {
    uint32_t type = 0, size = sizeof value;
    float read = 0;
    if (!queryValue(name, type, &read, size) || type != kTypeDword) return false;
    value = read;
    return true;
}

bool Preferences::writeString(const std::string& name, const std::string& text) {
    // The size counts the terminating zero: "hi" is passed as 3 bytes, and an empty text as 1 byte
    // with non-null data, which stores it instead of deleting the value.
    return setValue(name, kTypeString, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

bool Preferences::readString(const std::string& name, std::string& text) {
    uint32_t type = 0, size = 0;
    // First the size, then the whole value.
    queryValue(name, type, nullptr, size);
    // The size query's result is not checked; type and size, preset to 0, tell whether there is a
    // text.
    if (type != kTypeString || size == 0) return false;
    std::vector<char> buffer(size);
    if (!queryValue(name, type, buffer.data(), size) || type != kTypeString) return false;
    // strnlen stays inside the buffer even when the stored text has no terminating zero.
    text.assign(buffer.data(), ::strnlen(buffer.data(), size));
    return true;
}

