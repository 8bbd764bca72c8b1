// File lists in drags between programs: what is taken from a uri-list and what is refused.
#include <gtest/gtest.h>

#include "framework/clipboard/UriList.h"

namespace {

using urilist::fileUriList;
using urilist::pathsFromUriList;

// One row of the table: `list` goes in as received, `taken` is the expected return value, and
// `paths` is the expected content of the output vector afterwards, which is empty for a refused
// list.
struct UriCase {
    const char* name;
    const char* list;
    bool taken;
    std::vector<std::string> paths;
};

class UriList : public ::testing::TestWithParam<UriCase> {};

TEST_P(UriList, TakesLocalFilesOnlyAndAllOrNone) {
    const UriCase& c = GetParam();
    // The vector starts filled so that a call which merely appends, or returns early without
    // emptying it, fails: the refused rows and the empty list expect {}.
    std::vector<std::string> paths{"left over"};
    EXPECT_EQ(pathsFromUriList(c.list, "studio", paths), c.taken);
    EXPECT_EQ(paths, c.paths);
}

const UriCase kCases[] = {
    {"Plain", "file:///home/a/Pad.fxp\r\n", true, {"/home/a/Pad.fxp"}},
    {"SeveralWithoutFinalLineEnd", "file:///a.fxp\r\nfile:///b.fxb", true, {"/a.fxp", "/b.fxb"}},
    {"LineFeedsOnly", "file:///a.fxp\nfile:///b.fxb\n", true, {"/a.fxp", "/b.fxb"}},
    {"CommentsAndBlankLinesSkipped", "# from a file manager\r\n\r\nfile:///a.fxp\r\n", true, {"/a.fxp"}},
    {"Escapes", "file:///My%20Sounds/B%C3%A4ss%25.fxp\r\n", true, {"/My Sounds/B\xC3\xA4ss%.fxp"}},
    {"Localhost", "file://localhost/a.fxp\r\n", true, {"/a.fxp"}},
    {"ThisMachine", "file://studio/a.fxp\r\n", true, {"/a.fxp"}},
    {"SchemeInCapitals", "FILE:///a.fxp\r\n", true, {"/a.fxp"}},
    {"Empty", "", true, {}},
    {"AnotherMachine", "file://server/a.fxp\r\n", false, {}},
    {"WebAddress", "https://example.com/a.fxp\r\n", false, {}},
    {"OneBadEntrySpoilsTheList", "file:///a.fxp\r\nsmb://server/b.fxp\r\n", false, {}},
    {"BareName", "a.fxp\r\n", false, {}},
    {"NoPath", "file://\r\n", false, {}},
    {"ShortEscape", "file:///a%2\r\n", false, {}},
    {"BadEscape", "file:///a%zz.fxp\r\n", false, {}},
    {"EscapedNul", "file:///a%00.fxp\r\n", false, {}},
};

// Row names become part of the test names, so they must be unique and made of letters, digits or
// underscores. The prefix makes this suite Cases/UriList, apart from the plain UriList test below.
INSTANTIATE_TEST_SUITE_P(Cases, UriList, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UriCase>& info) { return std::string(info.param.name); });

TEST(UriList, PathsGoOutAsFileUrisAndComeBackUnchanged) {
    const std::vector<std::string> paths{"/tmp/Zarvo/Pad.fxp", "/tmp/My Sounds/50% #1 B\xC3\xA4ss?.fxp"};
    const std::string list = fileUriList(paths);
    EXPECT_EQ(list.substr(0, list.find("\r\n")), "file:///tmp/Zarvo/Pad.fxp");
    // The characters that would change the meaning of a URI are escaped along with the non-ASCII
    // bytes: "%" gives %25, "#" gives %23, "?" gives %3F, and the two bytes of ä give %C3%A4.
    EXPECT_NE(list.find("file:///tmp/My%20Sounds/50%25%20%231%20B%C3%A4ss%3F.fxp\r\n"), std::string::npos);
    std::vector<std::string> back;
    // An empty host name is enough here because the written URIs name no host.
    EXPECT_TRUE(pathsFromUriList(list, "", back));
    EXPECT_EQ(back, paths);
}

}  // namespace
