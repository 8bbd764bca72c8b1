#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "RunTool.h"
#include "tests/framework/RequireTools.h"

namespace {

ToolResult validate(const std::vector<std::string>& options, const std::string& plugin, const TempFolder& home,
                    bool foreign = false) {
    std::vector<std::string> args = {ZARVO_VALIDATE_BIN, "--seed", "7"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(plugin);
    return runTool(args, home.path(), foreign);
}

bool has(const ToolResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// The test plug-in has no category, no typed entry and ignores MIDI program changes.
const char* kTestVstGaps = "info,param-text,chunk-program-change";

TEST(Validator, PassesAWellBehavedPluginAndSaysWhatWasSkipped) {
    TempFolder home("zarvo_validate_good");
    const ToolResult r = validate({"--skip", kTestVstGaps}, testVst("good"), home);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(has(r, "SKIP info (--skip)")) << r.output;
    EXPECT_TRUE(has(r, "PASS processing")) << r.output;
    EXPECT_TRUE(has(r, "PASS realtime")) << r.output;
    EXPECT_TRUE(has(r, "PASS chunk")) << r.output;
    EXPECT_TRUE(has(r, "3 skipped: info, param-text, chunk-program-change")) << r.output;
}

TEST(Validator, AMissingFeatureFailsUnlessSkipped) {
    TempFolder home("zarvo_validate_gaps");
    const ToolResult r = validate({}, testVst("good"), home);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(has(r, "FAIL param-text")) << r.output;
    EXPECT_TRUE(has(r, "typed entry (effString2Parameter) is refused for every parameter")) << r.output;
    EXPECT_TRUE(has(r, "FAIL chunk-program-change")) << r.output;
    EXPECT_TRUE(has(r, "FAIL info")) << r.output;
    EXPECT_TRUE(has(r, "0 skipped")) << r.output;
}

TEST(Validator, ReportsAPluginThatCannotLoadInEveryTest) {
    TempFolder home("zarvo_validate_null");
    const ToolResult r = validate({}, testVst("null_entry"), home);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(has(r, "cannot load the plug-in: the plug-in's entry returned no effect")) << r.output;
    EXPECT_TRUE(has(r, "0 passed, 16 failed")) << r.output;
}

TEST(Validator, SurvivesAPluginThatCrashes) {
    TempFolder home("zarvo_validate_crash");
    const ToolResult r = validate({}, testVst("crash_process"), home);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(has(r, "FAIL processing")) << r.output;
    EXPECT_TRUE(has(r, "PASS info") || has(r, "FAIL info")) << r.output;
    EXPECT_TRUE(has(r, " failed: ")) << r.output;  // the summary still comes
}

TEST(Validator, HandsAPluginWithoutInputsAValidInputArray) {
    // The plug-in has no inputs but reads the first one, as some do; a null array crashes it.
    TempFolder home("zarvo_validate_inputs");
    const ToolResult r = validate({"--skip", kTestVstGaps}, testVst("reads_inputs"), home);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(has(r, "PASS process-before-resume")) << r.output;
    EXPECT_TRUE(has(r, "PASS processing")) << r.output;
}

TEST(Validator, RefusesUnknownTestNamesAndBadArguments) {
    TempFolder home("zarvo_validate_args");
    EXPECT_EQ(validate({"--skip", "chunks"}, testVst("good"), home).exitCode, 2);
    EXPECT_TRUE(has(validate({"--skip", "chunk,"}, testVst("good"), home), "no test is named \"\""));
    EXPECT_EQ(runTool({ZARVO_VALIDATE_BIN}, home.path()).exitCode, 2);
    const ToolResult missing = runTool({ZARVO_VALIDATE_BIN, (home.path() / "none.so").string()}, home.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(has(missing, "cannot read")) << missing.output;
    const ToolResult list = runTool({ZARVO_VALIDATE_BIN, "--list"}, home.path());
    EXPECT_EQ(list.exitCode, 0);
    for (const char* name : {"open-close", "processing", "automation", "chunk", "chunk-program-change", "editor",
                             "realtime", "param-threads", "param-text", "process-before-resume"})
        EXPECT_TRUE(has(list, std::string(name) + " ")) << name;
}

// Every test name but one, for --skip, read from the validator's own list.
std::string allTestsBut(const std::string& kept, const TempFolder& home) {
    const ToolResult list = runTool({ZARVO_VALIDATE_BIN, "--list"}, home.path());
    std::string skips;
    size_t start = 0;
    while (start < list.output.size()) {
        const size_t end = list.output.find('\n', start);
        const std::string line = list.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string name = line.substr(0, line.find(' '));
        if (!name.empty() && name != kept) skips += (skips.empty() ? "" : ",") + name;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return skips;
}

TEST(Validator, EndsATestThatHangsWithItsSignalsBlocked) {
    // The plug-in blocks SIGALRM and never returns from its render: only the validator
    // itself can end the test, and the run goes on to its summary.
    TempFolder home("zarvo_validate_hangs");
    const ToolResult r = validate({"--timeout", "1", "--skip", allTestsBut("processing", home)}, testVst("hangs"), home);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(has(r, "FAIL processing")) << r.output;
    EXPECT_TRUE(has(r, "timed out after 1 s")) << r.output;
    EXPECT_TRUE(has(r, "0 passed, 1 failed: processing")) << r.output;
}

struct FaultCase {
    const char* variant;  // a test plug-in built with one fault
    const char* test;     // the validator test that must find it
    std::vector<const char*> messages;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.variant; }

class ValidatorFindsTheFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ValidatorFindsTheFault, InItsTest) {
    TempFolder home(std::string("zarvo_validate_fault_") + GetParam().variant);
    const std::string test = GetParam().test;
    const std::string skips = allTestsBut(test, home);
    ASSERT_FALSE(skips.empty());
    const ToolResult faulty = validate({"--skip", skips}, testVst(GetParam().variant), home);
    EXPECT_EQ(faulty.exitCode, 1) << faulty.output;
    EXPECT_TRUE(has(faulty, "FAIL " + test)) << faulty.output;
    for (const char* message : GetParam().messages) EXPECT_TRUE(has(faulty, message)) << faulty.output;
    // The same test passes the plug-in without the fault.
    const ToolResult good = validate({"--skip", skips}, testVst("good"), home);
    EXPECT_EQ(good.exitCode, 0) << good.output;
    EXPECT_TRUE(has(good, "PASS " + test)) << good.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ValidatorFindsTheFault,
    testing::Values(
        FaultCase{"allocates", "realtime", {"memory allocations or releases inside processReplacing/processEvents"}},
        FaultCase{"locks", "realtime", {"lock calls inside processReplacing/processEvents", "pthread_mutex_lock"}},
        FaultCase{"syscall", "realtime", {"system calls inside processReplacing/processEvents", "write from"}},
        // Distributions build plug-ins with _FORTIFY_SOURCE: fprintf arrives as __fprintf_chk.
        FaultCase{"logs", "realtime", {"system calls inside processReplacing/processEvents", "__fprintf_chk"}},
        FaultCase{"waits", "realtime", {"lock calls inside processReplacing/processEvents", "sem_timedwait"}},
        FaultCase{"chunk_ignored", "chunk", {"bank chunk: after restoring it parameter", "program chunk: after restoring it"}},
        FaultCase{"chunk_unstable", "chunk", {"bank chunk: a second effGetChunk after the restore differs"}},
        FaultCase{"race_nan", "param-threads", {"processing while another thread changes parameters", "NaN samples"}},
        FaultCase{"no_release", "processing", {"still sounding 10 s after the release"}}),
    [](const auto& info) { return std::string(info.param.variant); });

// A fault a foreign plug-in shows only under some thread timings: its test may pass, and when
// it fails, every line the validator reports for it must match the known report.
struct TimingFault {
    const char* test;
    const char* report;  // a regular expression for each "  - " line of a failure
};

struct DebianCase {
    const char* file;
    const char* skips;  // each with the fault the validator always finds in that plug-in
    std::vector<TimingFault> timingFaults;
};

void PrintTo(const DebianCase& c, std::ostream* os) { *os << c.file; }

// One test's lines of a validator report: its PASS/FAIL line and the "  - " lines below it.
struct TestReport {
    bool found = false;
    bool passed = false;
    std::vector<std::string> messages;
};

TestReport reportOf(const std::string& output, const std::string& test) {
    TestReport report;
    std::istringstream lines(output);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind("PASS " + test + " ", 0) == 0 || line.rfind("FAIL " + test + " ", 0) == 0) {
            report.found = inside = true;
            report.passed = line[0] == 'P';
        } else if (inside && line.rfind("  - ", 0) == 0) {
            report.messages.push_back(line);
        } else {
            inside = false;
        }
    }
    return report;
}

class ValidatorOnDebianPlugins : public testing::TestWithParam<DebianCase> {};

TEST_P(ValidatorOnDebianPlugins, PassesWithItsKnownFaultsSkipped) {
    const std::string plugin = debianPlugin(GetParam().file);
    if (plugin.empty()) ZARVO_SKIP_WITHOUT_TOOL(std::string(GetParam().file) + " is not installed");
    TempFolder home("zarvo_validate_debian");
    const ToolResult r = validate({"--skip", GetParam().skips}, plugin, home, true);
    int knownFailures = 0;
    for (const TimingFault& fault : GetParam().timingFaults) {
        const TestReport report = reportOf(r.output, fault.test);
        ASSERT_TRUE(report.found) << fault.test << "\n" << r.output;
        if (report.passed) continue;
        ++knownFailures;
        ASSERT_FALSE(report.messages.empty()) << r.output;
        for (const std::string& message : report.messages)
            EXPECT_TRUE(std::regex_search(message, std::regex(fault.report))) << "not the known fault: " << message;
    }
    EXPECT_EQ(r.exitCode, knownFailures ? 1 : 0) << r.output;
    EXPECT_TRUE(has(r, std::to_string(knownFailures) + " failed")) << r.output;
}

// Reading a report: a known timing fault is accepted only with its own message.
TEST(ValidatorReport, SplitsTheReportByTest) {
    const std::string output =
        "PASS processing (0.1 s)\n"
        "FAIL param-threads (1.7 s)\n"
        "  - processing while another thread changes parameters: 1 subnormal samples (first: ...)\n"
        "PASS chunk (0.2 s)\n"
        "1 passed, 1 failed: param-threads, 0 skipped\n";
    const TestReport threads = reportOf(output, "param-threads");
    EXPECT_TRUE(threads.found);
    EXPECT_FALSE(threads.passed);
    ASSERT_EQ(threads.messages.size(), 1u);
    EXPECT_NE(threads.messages[0].find("subnormal samples"), std::string::npos);
    EXPECT_TRUE(reportOf(output, "chunk").passed);
    EXPECT_TRUE(reportOf(output, "chunk").messages.empty());
    EXPECT_FALSE(reportOf(output, "editor").found);
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, ValidatorOnDebianPlugins,
    testing::Values(
        // amsynth 1.13: crashes on an out-of-range parameter index (bounds), allocates and lets
        // subnormals out while rendering (realtime, programs), its bank chunk does not restore
        // the values it saved (chunk, chunk-program-change). On a loaded two-core machine it
        // also lets a subnormal sample out while another thread changes its parameters
        // ("1 subnormal samples (first: subnormal at output 1, sample 2533 ...)").
        DebianCase{"amsynth_vst.so", "editor,param-text,bounds,realtime,programs,chunk,chunk-program-change",
                   {{"param-threads",
                     "^  - processing while another thread changes parameters: [0-9]+ subnormal samples "
                     "\\(first: subnormal "}}},
        // ZynAddSubFX 3.0.6 aborts on blocks that are not a multiple of 8 (processing).
        DebianCase{"ZynAddSubFX.so", "editor,param-text,processing", {}},
        DebianCase{"Kars-vst.so", "editor,param-text", {}},
        DebianCase{"Nekobi-vst.so", "editor,param-text", {}},
        DebianCase{"MVerb-vst.so", "editor,param-text", {}},
        DebianCase{"3BandEQ-vst.so", "editor,param-text", {}}),
    [](const auto& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
