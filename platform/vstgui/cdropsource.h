// Drag data: the items of a drag (files as UTF-8 paths, texts, other bytes), read through
// CDragContainer and built through CDropSource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vstgui/cbase.h"

namespace VSTGUI {

class CDragContainer : public CBaseObject {
public:
    enum Type : int32_t { kFile = 0, kText, kUnicodeText, kUnknown = -1, kError = -2 };

    virtual int32_t getCount() const = 0;
    // The item's bytes and size; null (type kError) past the end.
    virtual const void* getItem(int32_t index, int32_t& size, int32_t& type) const = 0;
    // Walks the items: first() starts again, next() goes on; null at the end.
    const void* first(int32_t& size, int32_t& type);
    const void* next(int32_t& size, int32_t& type);
    int32_t getType(int32_t index) const;

protected:
    int32_t iterator_ = 0;
};

class CDropSource : public CDragContainer {
public:
    CDropSource() = default;
    // One first item.
    CDropSource(const void* data, int32_t size, Type type);

    // Appends a copy of the bytes: a file is a NUL-terminated UTF-8 path, a text its bytes
    // (with the terminating NUL when the caller counts it).
    bool add(const void* data, int32_t size, Type type);

    int32_t getCount() const override { return static_cast<int32_t>(items_.size()); }
    const void* getItem(int32_t index, int32_t& size, int32_t& type) const override;

private:
    struct Item {
        std::vector<uint8_t> bytes;
        Type type;
    };
    std::vector<Item> items_;
};

}  // namespace VSTGUI
