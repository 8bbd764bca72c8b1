// links: zarvo_plugin
// Sound dumps as a standard MIDI file or raw system-exclusive data: no crash, nothing read
// past the data, and every bank made whole. A bank is two megabytes, which the sanitizers
// map and fault in afresh for each input that makes one.
#include "plugin/SoundDumpConverter.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    SoundDumpConverter converter(data && size ? data[0] & 0x7F : 0);
    converter.convertData(file.empty() ? nullptr : file.data(), file.size(), "fuzz");
    for (const SoundDumpConverter::Bank& bank : converter.banks()) {
        if (bank.records.size() != SoundDumpConverter::kBankSize) std::abort();
        if (bank.block.size() != SoundDumpConverter::kBankSize * (SoundDumpConverter::kRecordSize + 17)) std::abort();
        if (bank.converted < 1 || bank.converted > SoundDumpConverter::kDumpsPerBank) std::abort();
    }
    return 0;
}
