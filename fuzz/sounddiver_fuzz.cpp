// links: zarvo_framework
// The SoundDiver library reader on arbitrary bytes: never reads outside the block, and a
// library it accepts is written, read back and written again to the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/iff/SoundDiverFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SoundDiverFile file;
    const int64_t taken = file.readFromBuffer(data, size);
    if (taken < 0 || static_cast<uint64_t>(taken) > size) std::abort();
    if (taken == 0) {
        if (!file.items.empty()) std::abort();
        return 0;
    }
    std::vector<uint8_t> once;
    if (!file.writeToBuffer(once)) std::abort();
    SoundDiverFile back;
    if (back.readFromBuffer(once.data(), once.size()) != static_cast<int64_t>(once.size())) std::abort();
    if (back.items.size() != file.items.size()) std::abort();
    for (size_t i = 0; i < file.items.size(); ++i) {
        const SoundDiverItemChunk& a = *file.items[i];
        const SoundDiverItemChunk& b = *back.items[i];
        if (a.text1 != b.text1 || a.text2 != b.text2 || a.text5 != b.text5 || a.text6 != b.text6 ||
            a.numbers != b.numbers || !(a.dataBlock == b.dataBlock) || a.number != b.number) {
            std::abort();
        }
    }
    std::vector<uint8_t> twice;
    if (!back.writeToBuffer(twice) || twice != once) std::abort();
    return 0;
}
