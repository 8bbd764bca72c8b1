/*
 * Checks CFileIterator against folders built on disk under a TempHome. A shared helper drives an
 * iterator from first through next until one answers false, and returns what it saw as a map, so
 * the first test can compare a whole listing without depending on its order. The second test calls
 * first and next directly, since there the bare answer or a single path is what counts.
 */
#include <algorithm>
#include <map>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "TempHome.h"
#include "framework/files/CFile.h"
#include "framework/files/CFileIterator.h"

namespace {

// name -> isFolder of every reported entry, checking each full path on the way.
std::map<std::string, bool> collect(CFileIterator& iterator, const std::string& folder) {
    std::map<std::string, bool> found;
    std::string path, name;
    bool isFolder = false;
    // first both starts the walk and delivers an entry, so its answer guards the body too: a
    // folder with nothing to report gives an empty map.
    for (bool more = iterator.first(path, name, isFolder); more; more = iterator.next(path, name, isFolder)) {
        EXPECT_EQ(path, folder + pathSeparator() + name);
        // Assigning to the map would silently merge an entry reported twice, so repeats are caught
        // before the name goes in.
        EXPECT_FALSE(found.count(name)) << name;
        found[name] = isFolder;
    }
    return found;
}

TEST(FileIterator, ReportsVisibleFilesAndFoldersOnly) {
    TempHome temp;
    const std::string lib = temp.path("Lib");
    ASSERT_TRUE(TempHome::makeFolder(lib));
    ASSERT_TRUE(TempHome::makeFolder(lib + "/Pads"));
    ASSERT_TRUE(TempHome::makeFolder(lib + "/.git"));
    ASSERT_TRUE(TempHome::write(lib + "/Bank.fxb", "b"));
    ASSERT_TRUE(TempHome::write(lib + "/.hidden", "h"));
    ASSERT_TRUE(TempHome::write(lib + "/Wärme ♪.fxp", "w"));
    // The whole map is compared, so .git or .hidden turning up fails the test just as a lost
    // Bank.fxb does.
    std::map<std::string, bool> expected = {{"Bank.fxb", false}, {"Pads", true}, {"Wärme ♪.fxp", false}};
#ifdef _WIN32
    // Hidden and system entries are not shown either.
    for (const char* name : {"/Hidden.fxp", "/System.fxp"}) ASSERT_TRUE(TempHome::write(lib + name, "h"));
    ASSERT_TRUE(::SetFileAttributesW(TempHome::fsPath(lib + "/Hidden.fxp").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(::SetFileAttributesW(TempHome::fsPath(lib + "/System.fxp").c_str(), FILE_ATTRIBUTE_SYSTEM));
#else
    // Links are reported as what they point to.
    ASSERT_EQ(::symlink((lib + "/Pads").c_str(), (lib + "/PadsLink").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent", (lib + "/Broken").c_str()), 0);
    expected["PadsLink"] = true;
    // With no target there is nothing to call a folder, yet the link is still expected in the
    // listing, as a non-folder.
    expected["Broken"] = false;
#endif

    CFileIterator iterator(lib);
    EXPECT_EQ(collect(iterator, lib), expected);
    // first restarts the walk.
    EXPECT_EQ(collect(iterator, lib), expected);

    // A full path is usable as a stored file path.
    std::string path, name;
    bool isFolder = false;
    ASSERT_TRUE(iterator.first(path, name, isFolder));
    CFile file(path);
    EXPECT_TRUE(file.existsOnDisk());
    EXPECT_EQ(file.getFileName(true), name);
    EXPECT_EQ(iterator.close(), 0);
    // Entries were still left when the walk was closed, so next has to stop here and not carry on
    // from the old position.
    EXPECT_FALSE(iterator.next(path, name, isFolder));
}

TEST(FileIterator, EmptyMissingAndDotOnlyFoldersReportNothing) {
    TempHome temp;
    std::string path, name;
    bool isFolder = false;
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Empty")));
    CFileIterator empty(temp.path("Empty"));
    EXPECT_FALSE(empty.first(path, name, isFolder));

    CFileIterator missing(temp.path("Missing"));
    EXPECT_FALSE(missing.first(path, name, isFolder));
    // A caller that ignores the failed first must still get a plain false from next.
    EXPECT_FALSE(missing.next(path, name, isFolder));

    ASSERT_TRUE(TempHome::makeFolder(temp.path("Dots")));
    ASSERT_TRUE(TempHome::write(temp.path("Dots/.a"), ""));
    CFileIterator dots(temp.path("Dots"));
    EXPECT_FALSE(dots.first(path, name, isFolder));

    // A trailing "/" is not doubled.
    ASSERT_TRUE(TempHome::write(temp.path("Empty/x"), ""));
    // Empty now holds x, and the path must come out as Empty/x, the same as without the slash.
    CFileIterator slash(temp.path("Empty") + "/");
    ASSERT_TRUE(slash.first(path, name, isFolder));
    EXPECT_EQ(path, temp.path("Empty/x"));
}

}  // namespace
