#include "parameters/ValueArrays.h"

#include <new>

#include "parameters/Pages.h"

namespace {

constexpr std::size_t kSlotBytes = 8192;  // a program's values
// Arrays this small or smaller stay on the heap: a slot would waste most of itself.
constexpr std::size_t kHeapBytes = kSlotBytes / 2;

// Set as the shared slots go at the process's end; arrays released later are left to the system.
bool slotsGone = false;

struct Slots : WholePageSlots {
    Slots() : WholePageSlots(kSlotBytes) {}
    ~Slots() { slotsGone = true; }
};

Slots& slots() {
    static Slots shared;
    return shared;
}

bool pooled(std::size_t count) {
    return count * sizeof(std::atomic<float>) > kHeapBytes && count * sizeof(std::atomic<float>) <= kSlotBytes;
}

}  // namespace

void ValueArrayRelease::operator()(std::atomic<float>* values) const {
    if (!values) return;
    if (pooled(count)) {
        if (!slotsGone) slots().give(values);
    } else {
        delete[] values;
    }
}

ValueArray makeValueArray(std::size_t count) {
    if (!pooled(count)) return ValueArray(new std::atomic<float>[count](), ValueArrayRelease{count});
    auto* values = static_cast<std::atomic<float>*>(slots().take());
    for (std::size_t i = 0; i < count; ++i) new (values + i) std::atomic<float>(0.0f);
    return ValueArray(values, ValueArrayRelease{count});
}
