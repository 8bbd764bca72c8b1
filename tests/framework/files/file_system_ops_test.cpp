// Changes to the file tree that must be safe against what is already there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "TempHome.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/NativeFile.h"

namespace {

int entriesIn(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(TempHome::fsPath(folder), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

TEST(ReplaceFileAtomically, WritesWholeFilesAndLeavesNothingBeside) {
    TempHome temp;
    const std::string folder = temp.path("Bänke");
    ASSERT_TRUE(TempHome::makeFolder(folder));
    const std::string path = folder + "/Bank.fxb";

    const std::string first(100000, 'a');
    ASSERT_TRUE(fsops::replaceFileAtomically(path, first.data(), first.size()));
    EXPECT_EQ(TempHome::read(path), first);
    const std::string second = "second";
    ASSERT_TRUE(fsops::replaceFileAtomically(path, second.data(), second.size()));
    EXPECT_EQ(TempHome::read(path), second);
    ASSERT_TRUE(fsops::replaceFileAtomically(path, nullptr, 0));
    EXPECT_EQ(TempHome::read(path), "");
    EXPECT_EQ(entriesIn(folder), 1);

    // Refused: nothing written anywhere.
    EXPECT_FALSE(fsops::replaceFileAtomically(temp.path("Missing/Bank.fxb"), "x", 1));
    EXPECT_FALSE(TempHome::exists(temp.path("Missing")));
    EXPECT_FALSE(fsops::replaceFileAtomically(path, nullptr, 3));
    EXPECT_FALSE(fsops::replaceFileAtomically("", "x", 1));
    EXPECT_EQ(TempHome::read(path), "");
}

TEST(ReplaceFileAtomically, AFolderInTheWayStaysAndNoTemporaryFileIsLeft) {
    TempHome temp;
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib")));
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib/Bank.fxb")));
    ASSERT_TRUE(TempHome::write(temp.path("Lib/Bank.fxb/inside"), "keep"));
    EXPECT_FALSE(fsops::replaceFileAtomically(temp.path("Lib/Bank.fxb"), "x", 1));
    EXPECT_EQ(TempHome::read(temp.path("Lib/Bank.fxb/inside")), "keep");
    EXPECT_EQ(entriesIn(temp.path("Lib")), 1);
}

#ifndef _WIN32
TEST(ReplaceFileAtomically, ALinkAtThePathIsReplacedNeverWrittenThrough) {
    TempHome temp;
    ASSERT_TRUE(TempHome::write(temp.path("elsewhere"), "precious"));
    ASSERT_EQ(::symlink(temp.path("elsewhere").c_str(), temp.path("Bank.fxb").c_str()), 0);
    ASSERT_TRUE(fsops::replaceFileAtomically(temp.path("Bank.fxb"), "new", 3));
    EXPECT_EQ(TempHome::read(temp.path("elsewhere")), "precious");
    EXPECT_EQ(TempHome::read(temp.path("Bank.fxb")), "new");
    EXPECT_FALSE(std::filesystem::is_symlink(TempHome::fsPath(temp.path("Bank.fxb"))));
}
#endif

}  // namespace

namespace {

TEST(FileIdentity, EveryPathToAnEntryGivesItsIdentity) {
    TempHome temp;
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib")));
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib/Pads")));
    ASSERT_TRUE(TempHome::write(temp.path("Lib/a.fxp"), "a"));
    nativefile::Identity lib, again, pads, file;
    ASSERT_TRUE(nativefile::identity(temp.path("Lib"), lib));
    ASSERT_TRUE(nativefile::identity(temp.path("Lib/Pads/.."), again));
    ASSERT_TRUE(nativefile::identity(temp.path("Lib/Pads"), pads));
    ASSERT_TRUE(nativefile::identity(temp.path("Lib/a.fxp"), file));
    EXPECT_EQ(lib, again);
    EXPECT_FALSE(lib == pads);
    EXPECT_FALSE(lib == file);
    nativefile::Identity missing;
    EXPECT_FALSE(nativefile::identity(temp.path("Lib/none"), missing));
    EXPECT_FALSE(nativefile::identity("", missing));
#ifndef _WIN32
    ASSERT_EQ(::symlink(temp.path("Lib").c_str(), temp.path("Link").c_str()), 0);
    nativefile::Identity linked;
    ASSERT_TRUE(nativefile::identity(temp.path("Link"), linked));
    EXPECT_EQ(linked, lib);
#endif
}

}  // namespace
