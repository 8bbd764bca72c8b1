// The tools take file names in any script from their command line: a plug-in, a bundle and an
// output in a folder whose name is not ASCII (on Windows main's arguments cannot spell them; the
// tools read the wide command line).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunTool.h"

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
const char* const kSuffix = ".exe";
#else
const char* const kSuffix = "";
#endif

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

struct UnicodeCase {
    const char* tool;
    fs::path input;       // copied into the folder under the name below
    const char8_t* name;  // the input's name there
    std::vector<std::string> options;
};

TEST(UnicodePaths, ToolsLoadAndWriteInFoldersNamedInAnyScript) {
    TempFolder dir("zarvo_unicode_paths");
    const fs::path folder = dir.path() / u8"Plug-ins Unicode" / u8"Zarvö 音楽 é€";
    fs::create_directories(folder);
    const UnicodeCase cases[] = {
        {"zarvo-render", ZARVO_PLUGIN_PATH, u8"Zarvö 音.dll", {"--demo", "--rate", "22050"}},
        {"zarvo-aax-host", ZARVO_AAX_BUNDLE_PATH, u8"Zarvö 音.aaxplugin", {"--block", "2048", "--rate", "22050"}},
    };
    for (const UnicodeCase& c : cases) {
        SCOPED_TRACE(c.tool);
        const fs::path tool = fs::path(ZARVO_TOOLS_DIR) / (std::string(c.tool) + kSuffix);
        if (!fs::exists(tool)) continue;  // a tool this system's build does not make
        const fs::path input = folder / c.name;
        fs::copy(c.input, input, fs::copy_options::recursive);
        const fs::path out = folder / u8"démo 音.wav";
        std::vector<std::string> args = {utf8(tool), utf8(input)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--out", utf8(out)});
        const ToolResult r = runTool(args, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(fs::exists(out)) << r.output;
        EXPECT_GT(fs::exists(out) ? fs::file_size(out) : 0, 1000u);
        fs::remove(out);
    }
}

}  // namespace
