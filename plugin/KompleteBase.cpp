/*
 * Sorts a vendor-specific call by the high 16 bits of its index and answers by the low 16. One
 * family describes the size and flag of a sub-code, one writes the data into the caller's memory
 * and one confirms a size; a sub-code must agree across all three. Anything unrecognised yields 0.
 * notifyHost goes the other way, building an index in a family of its own for the host.
 */
#include "plugin/KompleteBase.h"

#include <cstring>

namespace {

constexpr uint32_t kFamilyMask = 0xFFFF0000u;
constexpr uint32_t kDataFamily = 0x4E490000u;     // 'NI': delivers the data
constexpr uint32_t kDescribeFamily = 0x4E690000u; // 'Ni': size and flag of each sub-code
constexpr uint32_t kConfirmFamily = 0x6E690000u;  // 'ni': confirms a size
constexpr uint32_t kNotifyFamily = 0x4B490000u;   // 'KI': calls to the host

// The record {64-bit size, byte flag}.
void describe(void* ptr, int64_t size, uint8_t flag) {
    if (!ptr) return;
    // Copied as bytes, since the caller's pointer need not be aligned for a 64-bit integer; nine
    // bytes are written in all.
    std::memcpy(ptr, &size, sizeof size);
    static_cast<uint8_t*>(ptr)[sizeof size] = flag;
}

}  // namespace

int32_t CKompleteBase::canDo(char* text) { return text && std::strcmp(text, "NKSCallbacks") == 0 ? 1 : 0; }

intptr_t CKompleteBase::vendorSpecific(int32_t index, intptr_t value, void* ptr, float) {
    // The index 0x4E49000D splits into family 0x4E490000 and code 13.
    const uint32_t family = uint32_t(index) & kFamilyMask;
    const uint32_t code = uint32_t(index) & 0xFFFFu;
    if (family == kDataFamily) {
        if (!ptr) return 0;
        switch (code) {
        case 12:
        case 13: {
            const int32_t zero = 0;
            std::memcpy(ptr, &zero, sizeof zero);
            return 1;
        }
        case 28:
            *static_cast<uint8_t*>(ptr) = 1;
            return 1;
        case 32: {
            const int64_t one = 1;
            std::memcpy(ptr, &one, sizeof one);
            return 1;
        }
        default:
            return 0;
        }
    }
    if (family == kDescribeFamily) {
        switch (code) {
        case 12:
            describe(ptr, 4, 0);
            return 1;
        case 13:
            describe(ptr, 4, 1);
            return 1;
        case 28:
            describe(ptr, 1, 0);
            return 1;
        case 32:
            describe(ptr, 8, 1);
            return 1;
        default:
            return 0;
        }
    }
    if (family == kConfirmFamily) {
        // Only the sub-codes described with flag 1 are confirmed, each with exactly its described
        // size.
        if (code == 13) return ptr && value == 4 ? 1 : 0;
        if (code == 32) return ptr && value == 8 ? 1 : 0;
    }
    return 0;
}

bool CKompleteBase::notifyHost(int32_t code, void* ptr, intptr_t value) {
    if (!hostCallback_ || hostCanDo("NIMKPIVendorSpecificCallbacks") == 0) return false;
    const auto index = int32_t(kNotifyFamily | (uint32_t(code) & 0xFFFFu));
    return hostCallback_(getEffect(), audioMasterVendorSpecific, index, value, ptr, 0.0f) == 1;
}
