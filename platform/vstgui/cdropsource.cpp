/*
 * Keeps the items of a drag as owned byte copies and hands them out by index or in a walk. The
 * walk's position lives in the container, so two readers walking the same one move each other
 * along.
 */
#include "platform/vstgui/cdropsource.h"

namespace VSTGUI {

const void* CDragContainer::first(int32_t& size, int32_t& type) {
    iterator_ = 0;
    return next(size, type);
}

const void* CDragContainer::next(int32_t& size, int32_t& type) {
    // The position advances only when an item is found, so further calls at the end keep returning
    // null.
    const void* item = getItem(iterator_, size, type);
    if (item) ++iterator_;
    return item;
}

int32_t CDragContainer::getType(int32_t index) const {
    int32_t size = 0, type = kError;
    getItem(index, size, type);
    return type;
}

CDropSource::CDropSource(const void* data, int32_t size, Type type) { add(data, size, type); }

bool CDropSource::add(const void* data, int32_t size, Type type) {
    if (size < 0 || (size > 0 && !data)) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    items_.push_back({std::vector<uint8_t>(bytes, bytes + size), type});
    return true;
}

const void* CDropSource::getItem(int32_t index, int32_t& size, int32_t& type) const {
    if (index < 0 || index >= getCount()) {
        size = 0;
        type = kError;
        return nullptr;
    }
    const Item& item = items_[static_cast<std::size_t>(index)];
    size = static_cast<int32_t>(item.bytes.size());
    type = item.type;
    // An empty item needs a non-null pointer too: null means past the end and would stop next()
    // before the items behind it.
    static const uint8_t kEmpty = 0;
    return item.bytes.empty() ? &kEmpty : item.bytes.data();
}

}  // namespace VSTGUI
