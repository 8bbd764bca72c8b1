// zarvo-ratecheck run on the plug-in with a bank of its own: the bank is what is checked, and a
// file that is not a bank renders nothing and fails rather than checking the factory bank.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RunTool.h"

namespace {

const std::string kRateCheck = std::string(ZARVO_TOOLS_DIR) + "/zarvo-ratecheck";

TEST(RateCheckTool, ChecksTheBankItIsGivenAndFailsOnOneItCannotLoad) {
    TempFolder dir("zarvo_ratecheck");
    const auto run = [&](const std::string& bank) {
        return runTool({kRateCheck, ZARVO_PLUGIN_PATH, "--rates", "44100,48000", "--programs", "1", "--bank", bank},
                       dir.path());
    };
    ToolResult r = run(ZARVO_FACTORY_BANK);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("0 renderings fail"), std::string::npos) << r.output;

    const std::filesystem::path text = dir.path() / "notes.fxb";
    std::ofstream(text) << "not a bank\n";
    r = run(text.string());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("not a VST bank"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FAIL not rendered"), std::string::npos) << r.output;
}

}  // namespace
