// zarvo-sounddump: converts sound dumps of the maker's hardware synthesizer (a standard MIDI
// file or a raw file of system-exclusive messages) into Zarvo bank files, 100 sounds a bank.
//   zarvo-sounddump [--manufacturer <id>] <dump.mid | dump.syx>...
// Banks are written beside each input as "<name> converted Bank A.fxb", B, ...
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugin/PresetFiles.h"
#include "plugin/SoundDumpConverter.h"

namespace {

const char* kUsage =
    "usage: zarvo-sounddump [--manufacturer <id>] <dump.mid | dump.syx>...\n"
    "  --manufacturer  MIDI manufacturer byte a dump must carry (default 0x7D)\n";

int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "zarvo-sounddump: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    uint8_t manufacturer = SoundDumpConverter::kDefaultManufacturer;
    int converted = 0, failed = 0, inputs = 0;
    // Help and unknown options are answered before any input is converted.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--manufacturer") {
            ++i;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--manufacturer") {
            if (i + 1 >= argc) return usage("--manufacturer needs a byte");
            char* end = nullptr;
            errno = 0;
            const long id = std::strtol(argv[++i], &end, 0);
            if (errno || !end || *end || id < 0 || id > 0x7F) return usage("--manufacturer needs a byte from 0 to 0x7F");
            manufacturer = uint8_t(id);
            continue;
        }
        ++inputs;
        SoundDumpConverter converter(manufacturer);
        if (!converter.convertFile(arg)) {
            std::fprintf(stderr, "zarvo-sounddump: %s cannot be read\n", arg.c_str());
            ++failed;
            continue;
        }
        if (converter.banks().empty()) std::printf("%s: no sound dumps found\n", arg.c_str());
        for (const SoundDumpConverter::Bank& bank : converter.banks()) {
            const std::vector<uint8_t> file = soundDumpBankFile(bank);
            std::string whyNot;
            if (!writeFileAtomically(bank.fileName, file.data(), file.size(), &whyNot)) {
                std::fprintf(stderr, "zarvo-sounddump: %s cannot be written: %s\n", bank.fileName.c_str(), whyNot.c_str());
                ++failed;
                continue;
            }
            std::printf("%s: %d sounds\n", bank.fileName.c_str(), bank.converted);
            converted += bank.converted;
        }
    }
    if (inputs == 0) return usage("no input file");
    std::printf("%d sounds converted\n", converted);
    return failed ? 1 : 0;
}
