// Typed values under one named key.
// POSIX: a preferences file per key: "SOFTWARE\Vardeko\5e71a4d93b" is
// $XDG_CONFIG_HOME/Vardeko/5e71a4d93b (per user) or <first of $XDG_CONFIG_DIRS, else
// /etc/xdg>/Vardeko/5e71a4d93b (per machine). Every write replaces the file atomically
// (temporary file and rename).
// Win32: the registry key below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; names and texts are
// UTF-8 here and UTF-16 in the registry.
// One object belongs to one thread.
#pragma once

#include <cstdint>
#include <string>

class Preferences {
public:
    // Value types as queryValue reports them.
    enum ValueType : uint32_t { kTypeString = 1, kTypeDword = 4 };

    Preferences() = default;
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;
    virtual ~Preferences();

    // Opens (creating its folders or the key) the key. A per-machine key that may not be written
    // falls back to the user's; on any other failure no key is open and every value call fails.
    virtual void open(const std::string& keyPath, bool machineWide);
    // False when no key was open.
    virtual bool close();
    // Deletes the key (its file; a registry key without sub-keys): 0, or the system's error
    // number. Nothing for an empty key path.
    virtual int deleteKey();
    virtual void deleteValue(const std::string& name);
    virtual bool writeBool(const std::string& name, bool value);
    // A failed read leaves value as it was (callers preload defaults).
    virtual bool readBool(const std::string& name, bool& value);
    virtual bool writeInt(const std::string& name, int32_t value);
    virtual bool readInt(const std::string& name, int32_t& value);
    // Stored as the float's 32 bits.
    virtual bool writeFloat(const std::string& name, float value);
    virtual bool readFloat(const std::string& name, float& value);
    virtual bool writeString(const std::string& name, const std::string& text);
    // The whole text, however long.
    virtual bool readString(const std::string& name, std::string& text);
    // type kTypeString (data up to its first zero) or kTypeDword (4 bytes); null data deletes.
    virtual bool setValue(const std::string& name, uint32_t type, const void* data, uint32_t size);
    // size: the buffer's size in, the value's size out (also when the buffer is too small,
    // which fails). Strings come with their terminating zero.
    virtual bool queryValue(const std::string& name, uint32_t& type, void* data, uint32_t& size);

    // Where the open key lives (its file, or its registry path); empty when none is open.
    const std::string& getFilePath() const { return filePath_; }

    // Where keyPath below the chosen root lives; empty when the key path is not usable.
    static std::string filePathForKey(const std::string& keyPath, bool machineWide);
    // Whether the key has been written before; asks without creating anything, unlike open.
    static bool keyExists(const std::string& keyPath, bool machineWide);

private:
    std::string keyPath_;
    bool machineWide_ = false;
    std::string filePath_;
    uintptr_t key_ = 0;  // the open registry key (Win32)
};
