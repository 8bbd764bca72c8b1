// zarvo-bankgen: builds the factory bank "default.fxb" from readable program descriptions
// (one file per program, named with its program number first: 001-init.txt).
//   zarvo-bankgen <output.fxb> <description.txt>...
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/bankgen/ProgramText.h"

namespace {
const char* kUsage = "usage: zarvo-bankgen <output.fxb> <description.txt>...\n";
}  // namespace

int main(int argc, char** argv) {
    // Options are read before anything is written: a mistyped option must not become the bank's name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "zarvo-bankgen: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<DescribedProgram> programs;
    for (int i = 2; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        std::ostringstream text;
        text << file.rdbuf();
        programs.push_back({programNumberOf(argv[i]), argv[i], text.str()});
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!buildFactoryBank(programs, image, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu programs described, %zu bytes\n", argv[1], programs.size(), image.size());
    return 0;
}
