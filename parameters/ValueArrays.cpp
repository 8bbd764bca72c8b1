#include "parameters/ValueArrays.h"

#include <mutex>
#include <new>
#include <vector>

#include "parameters/WholePages.h"

namespace {

constexpr std::size_t kSlotBytes = 8192;  // a program's values
constexpr std::size_t kRunBytes = std::size_t(2) << 20;
constexpr std::size_t kSlotsPerRun = kRunBytes / kSlotBytes;
// Arrays this small or smaller stay on the heap: a slot would waste most of itself.
constexpr std::size_t kHeapBytes = kSlotBytes / 2;

// Set as the shared runs go at the process's end; arrays released later are left to the system.
bool runsGone = false;

struct Run {
    unsigned char* pages = nullptr;
    std::size_t fresh = 0;  // slots handed out at least once, from the start of the run
    std::size_t used = 0;
    std::vector<void*> freed;
};

class Runs {
public:
    ~Runs() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Arrays still held (by other statics) keep their run: they are released after this.
        for (Run& run : runs_)
            if (run.used == 0) freeWholePages(run.pages, kRunBytes);
        runsGone = true;
    }

    void* take() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Run& run : runs_) {
            if (!run.freed.empty()) {
                void* slot = run.freed.back();
                run.freed.pop_back();
                ++run.used;
                return slot;
            }
            if (run.fresh < kSlotsPerRun) {
                ++run.used;
                return run.pages + kSlotBytes * run.fresh++;
            }
        }
        Run& run = runs_.emplace_back();
        run.pages = static_cast<unsigned char*>(allocateWholePages(kRunBytes));
        run.freed.reserve(kSlotsPerRun);
        run.used = run.fresh = 1;
        return run.pages;
    }

    void give(void* slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto* address = static_cast<unsigned char*>(slot);
        for (auto run = runs_.begin(); run != runs_.end(); ++run) {
            if (address < run->pages || address >= run->pages + kRunBytes) continue;
            run->freed.push_back(slot);
            // One empty run stays, so that a program made and dropped again and again (a
            // scratch copy) does not map and fill 2 MB each time.
            if (--run->used == 0 && runs_.size() > 1) {
                freeWholePages(run->pages, kRunBytes);
                runs_.erase(run);
            }
            return;
        }
    }

private:
    std::mutex mutex_;
    std::vector<Run> runs_;
};

Runs& runs() {
    static Runs shared;
    return shared;
}

bool pooled(std::size_t count) {
    return count * sizeof(std::atomic<float>) > kHeapBytes && count * sizeof(std::atomic<float>) <= kSlotBytes;
}

}  // namespace

void ValueArrayRelease::operator()(std::atomic<float>* values) const {
    if (!values) return;
    if (pooled(count)) {
        if (!runsGone) runs().give(values);
    } else {
        delete[] values;
    }
}

ValueArray makeValueArray(std::size_t count) {
    if (!pooled(count)) return ValueArray(new std::atomic<float>[count](), ValueArrayRelease{count});
    auto* values = static_cast<std::atomic<float>*>(runs().take());
    for (std::size_t i = 0; i < count; ++i) new (values + i) std::atomic<float>(0.0f);
    return ValueArray(values, ValueArrayRelease{count});
}
