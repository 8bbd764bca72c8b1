/*
 * Runs every command-line tool of the build with a help option and with an unknown one, and checks
 * the exit code, the usage text and that no file appears. The tool's name is the test parameter:
 * it gives the path of the program, the name expected after "usage:" and the name of the test. A
 * tool added to the build is covered once it is in the list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunTool.h"

namespace {

#if defined(_WIN32)
const char* const kSuffix = ".exe";
#else
const char* const kSuffix = "";
#endif

// Every tool the build makes, each found where the README says: in build/tools/.
const char* const kTools[] = {
    "zarvo-render", "zarvo-inspect", "zarvo-analyze", "zarvo-wavcompare", "zarvo-bankgen", "zarvo-sounddump",
    "zarvo-shot", "zarvo-osccheck",
#if !defined(_WIN32)
    "zarvo-validate", "zarvo-bankcheck", "zarvo-aax-host", "zarvo-imagecompare", "zarvo-ratecheck",
#endif
};

class ToolOptions : public testing::TestWithParam<const char*> {
protected:
    std::filesystem::path tool() const { return std::filesystem::path(ZARVO_TOOLS_DIR) / (std::string(GetParam()) + kSuffix); }
};

// Help and mistakes are answered from the command line alone: the folder holding the run's
// arguments stays empty.
TEST_P(ToolOptions, HelpPrintsTheUsageAndUnknownOptionsAreRefused) {
    ASSERT_TRUE(std::filesystem::exists(tool())) << tool();
    TempFolder dir("zarvo_tool_options");
    const std::filesystem::path named = dir.path() / "named.out";
    struct Run {
        std::vector<std::string> args;
        int exitCode;
    };
    // Each long option comes alone and after a file name, so it has to be noticed before the tool
    // acts on that name.
    const Run runs[] = {
        {{"--help"}, 0},
        {{"-h"}, 0},
        {{named.string(), "--help"}, 0},
        {{"--bogus"}, 2},
        {{named.string(), "--bogus"}, 2},
    };
    for (const Run& run : runs) {
        std::vector<std::string> args = {tool().string()};
        args.insert(args.end(), run.args.begin(), run.args.end());
        const ToolResult r = runTool(args, dir.path());
        const std::string shown = run.args.back();
        EXPECT_EQ(r.exitCode, run.exitCode) << shown << ": " << r.output;
        EXPECT_NE(r.output.find("usage: " + std::string(GetParam())), std::string::npos) << shown << ": " << r.output;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << shown << " wrote into " << dir.path();
        // Where the option stands alone, this looks for a file called "--help" in the test's
        // current directory, which a tool taking the option for an output name could leave.
        EXPECT_FALSE(std::filesystem::exists(run.args.front())) << shown << " wrote " << run.args.front();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolOptions, testing::ValuesIn(kTools), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

}  // namespace
