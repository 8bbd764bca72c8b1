// The COM-like base of every object that crosses between an AAX host and a plug-in: interface
// identifiers, reference counting, interface queries, and the count of live objects that tells
// the host whether the module may be unloaded.
#pragma once

#include <atomic>
#include <cstdint>

struct acfUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
using acfIID = acfUID;

constexpr bool operator==(const acfUID& a, const acfUID& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i]) return false;
    return true;
}

using ACFRESULT = int32_t;
constexpr ACFRESULT ACF_OK = 0;
constexpr ACFRESULT ACF_E_NOINTERFACE = static_cast<ACFRESULT>(0x80004002u);

class IACFUnknown {
public:
    // Any thread: on success *out holds the interface with one more reference.
    virtual ACFRESULT QueryInterface(const acfIID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    // Any thread: the object deletes itself when the last reference goes.
    virtual uint32_t Release() = 0;

protected:
    ~IACFUnknown() = default;
};

// What ACFRegisterPlugin hands back to the host.
class IACFPluginDefinition : public IACFUnknown {
protected:
    ~IACFPluginDefinition() = default;
};

constexpr acfIID IID_IACFUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr acfIID IID_IACFPluginDefinition = {0x00EEF015, 0x7FD0, 0x11D6, {0x84, 0x85, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};

// Reference count and live-object count of every ACF object this module makes. Concrete
// classes derive from their interface and from this, and answer AddRef/Release through it.
class CACFUnknown {
public:
    CACFUnknown(const CACFUnknown&) = delete;
    CACFUnknown& operator=(const CACFUnknown&) = delete;

    // Any thread: objects of this module alive now (0: the module may be unloaded).
    static int32_t GetActiveObjectCount();

protected:
    // Any thread: made with one reference, which belongs to whoever made it.
    CACFUnknown();
    virtual ~CACFUnknown();

    uint32_t InternalAddRef();
    uint32_t InternalRelease();

private:
    std::atomic<uint32_t> refCount_{1};
};
