/*
 * Exercises the file object and the launch functions against real files in a temporary home made
 * anew for each test. Entries are mostly prepared and inspected through TempHome, so that CFile is
 * not checked by means of itself. A CFile carries a path, possibly an open file, and a status that
 * many calls overwrite, getters included, so the order of the checks within a test matters.
 * Expected paths come in two forms: storedForm() as kept inside the object and shownForm() as
 * handed out. Links, descriptors, permissions, trash and long paths have tests for their own
 * platform.
 */
#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cmath>

#include "TempHome.h"
#include "framework/files/CFile.h"
#include "framework/files/ShellLaunch.h"
#include "framework/system/ModulePath.h"

namespace {

class CFileTest : public ::testing::Test {
protected:
    std::string at(const std::string& relative) const { return temp.path(relative); }
    // As the file object hands the path out.
    std::string shown(const std::string& relative) const { return shownForm(temp.path(relative)); }
    // Built and destroyed with the fixture, so names used in one test are free again in the next.
    TempHome temp;
};

#ifndef _WIN32
// Counts the entries of /proc/self/fd. The figure includes "." and ".." and the descriptor that
// reads the folder, so it is useful for comparing two counts and not by itself.
int openDescriptorCount() {
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder)) ++count;
        ::closedir(folder);
    }
    return count;
}
#endif

TEST_F(CFileTest, ProbesCreatesAndReportsThePartsOfItsPath) {
    ASSERT_TRUE(TempHome::makeFolder(at("Presets")));
    ASSERT_TRUE(TempHome::write(at("Presets/My.fxp"), "data"));

    CFile file(at("Presets/My.fxp"), CFile::kMustExist);
    EXPECT_EQ(file.getStatus(), CFile::kStatusOk);
    EXPECT_STREQ(file.getWidePath(), storedForm(at("Presets/My.fxp")).c_str());
    EXPECT_EQ(file.getPath(), shown("Presets/My.fxp"));
    EXPECT_EQ(file.getFileName(false), "My");
    EXPECT_EQ(file.getFileName(true), "My.fxp");
    EXPECT_EQ(file.getFolderPath(), shown("Presets"));
    EXPECT_EQ(file.getExtension(), "fxp");

    CFile missing(at("Presets/None.fxp"), CFile::kMustExist);
    // A failed probe drops the path, which is why getWidePath() gives null, and must not create
    // the file.
    EXPECT_EQ(missing.getStatus(), CFile::kStatusOpenFailed);
    EXPECT_EQ(missing.getWidePath(), nullptr);
    EXPECT_FALSE(TempHome::exists(at("Presets/None.fxp")));

    // This mode creates a missing file, empty, and leaves an existing one in place.
    CFile created(at("Presets/New.fxp"), CFile::kOpenAlways);
    EXPECT_EQ(created.getStatus(), CFile::kStatusOk);
    EXPECT_TRUE(created.existsOnDisk());
    EXPECT_EQ(created.getSize(), 0u);

    CFile fresh;
    // The status has to be read before the path: asking an object without a path for it returns ""
    // and sets kStatusNoPath, as the last line shows.
    EXPECT_EQ(fresh.getStatus(), CFile::kStatusNotSet);
    EXPECT_EQ(fresh.getPath(), "");
    EXPECT_EQ(fresh.getStatus(), CFile::kStatusNoPath);
}

#ifndef _WIN32
// Callback for nftw(), where a result other than 0 stops the walk. lchown() changes a link itself
// and not its target. The ids are the ones the probe switches to afterwards, so the folder stays
// writable for it.
int giveToNobody(const char* path, const struct stat*, int, struct FTW*) {
    return ::lchown(path, 65534, 65534) == 0 ? 0 : 1;
}

// 0 when a file this user may only read passes the probe of the path setters.
int probeReadOnlyFile(const std::string& root) {
    // The order is fixed: files can be given away, and the group changed, only while the process
    // is still root, so setuid() comes last. An ordinary user skips all of this. The result 2
    // means that the preparation failed, as opposed to 1 for a probe that refused the file.
    if (::geteuid() == 0 &&
        (::nftw(root.c_str(), giveToNobody, 16, FTW_PHYS) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 2;
    const std::string path = root + "/readonly.fxp";
    if (!TempHome::write(path, "x") || ::chmod(path.c_str(), 0444) != 0) return 2;
    CFile file(path, CFile::kMustExist);
    CFile again(path, CFile::kOpenAlways);
    return file.getStatus() == CFile::kStatusOk && again.getStatus() == CFile::kStatusOk ? 0 : 1;
}

TEST_F(CFileTest, ReadOnlyFilesPassTheProbe) {
    // Run as an ordinary user: root may write anything.
    EXPECT_EXIT(std::_Exit(probeReadOnlyFile(temp.root())), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(CFileTest, CreatesOnlyTheLastFolderLevel) {
    CFile folder(at("Lib"), CFile::kCreateFolder);
    EXPECT_EQ(folder.getStatus(), CFile::kStatusOk);
    EXPECT_TRUE(folder.isFolder());
    // A folder that already exists counts as success.
    CFile again(at("Lib"), CFile::kCreateFolder);
    EXPECT_EQ(again.getStatus(), CFile::kStatusOk);
    // "Missing" is not created on the way: the call fails and the path is dropped.
    CFile deep(at("Missing/Lib"), CFile::kCreateFolder);
    EXPECT_EQ(deep.getStatus(), CFile::kStatusOpenFailed);
    EXPECT_FALSE(deep.hasPath());
}

TEST_F(CFileTest, JoinsUnderParentAndSpecialFolders) {
    CFile parent(at("Lib"), CFile::kCreateFolder);
    CFile child;
    child.setPathIn(&parent, "Bank.fxb", CFile::kOpenAlways, CFile::kAccessWrite);
    EXPECT_EQ(child.getPath(), shown("Lib/Bank.fxb"));
    // Joins the parent's path and a name for which no file exists, and returns the stored form.
    EXPECT_EQ(child.makeWidePath(&parent, "x"), storedForm(at("Lib/x")));
}

#ifndef _WIN32
TEST_F(CFileTest, SpecialFoldersFollowTheBaseDirectoryConventions) {
    // The temporary folder ends with "/": no doubled separator.
    CFile staged(CFile::kTemporary, "Stage", CFile::kCreateFolder);
    // A plain join would give "//Stage", since the temporary folder's own path ends with a
    // separator.
    EXPECT_EQ(staged.getPath(), temp.tmp() + "/Stage");
    CFile underParentPath(temp.tmp() + "/", "x.bin", CFile::kOpenAlways);
    EXPECT_EQ(underParentPath.getPath(), temp.tmp() + "/x.bin");

    // This kind ends with "/", while the ones below do not, so callers must not add a separator
    // blindly.
    EXPECT_EQ(CFile::getSpecialFolderPath(CFile::kTemporary), temp.tmp() + "/");
    EXPECT_EQ(CFile::getSpecialFolderPath(CFile::kUserData), temp.home() + "/.local/share");
    EXPECT_EQ(CFile::getSpecialFolderPath(CFile::kUserData2), temp.home() + "/.local/share");
    EXPECT_EQ(CFile::getSpecialFolderPath(CFile::kUserDocuments), temp.home() + "/Documents");
    EXPECT_EQ(CFile::getSpecialFolderPath(CFile::kAllUsersData), temp.root() + "/all-users");
    // An unknown kind gives an empty path; the one kind known to be unsupported throws instead.
    EXPECT_EQ(CFile::getSpecialFolderPath(99), "");
    try {
        CFile::getSpecialFolderPath(CFile::kUnsupportedFolder);
        ADD_FAILURE() << "kind 7 must throw";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Not supported on Windows");
    }

    // A missing home leaves the user folders unknown: nothing lands in the working folder.
    temp.set("XDG_DATA_HOME", "relative/ignored");
    // A base directory that is not absolute is passed over in favour of the default below the home
    // folder.
    EXPECT_EQ(CFile::getSpecialFolderPath(CFile::kUserData), temp.home() + "/.local/share");
    temp.set("ZARVO_ALL_USERS_DATA", "relative/ignored");
    EXPECT_EQ(CFile::getSpecialFolderPath(CFile::kAllUsersData), "/usr/local/share");
}
#endif

TEST_F(CFileTest, ReadsWritesSeeksAndReportsWithoutAnOpenFile) {
    CFile file(at("data.bin"), CFile::kOpenAlways);
    char buffer[16] = {};
    // Without an open file isEOF() says true and sets kStatusNotOpen, so a loop that reads until
    // the end stops.
    EXPECT_TRUE(file.isEOF());
    EXPECT_EQ(file.getStatus(), CFile::kStatusNotOpen);
    EXPECT_EQ(file.read(buffer, 4), 0u);
    EXPECT_EQ(file.getStatus(), CFile::kStatusNotOpen);
    EXPECT_EQ(file.truncate(), CFile::kStatusNotOpen);

    ASSERT_EQ(file.open(CFile::kAccessWrite), CFile::kStatusOk);
    // Five bytes, the closing zero included, which is what lets the buffer be compared as a C
    // string after reading.
    EXPECT_EQ(file.write("Test", 5), 5u);
    EXPECT_EQ(file.tell(), 5);
    EXPECT_EQ(file.getSize(), 5u);
    file.close();
    // The size is available for a closed file too.
    EXPECT_EQ(file.getSize(), 5u);

    ASSERT_EQ(file.open(CFile::kAccessRead), CFile::kStatusOk);
    // Asking for more than is left returns what there is, and the status stays good.
    EXPECT_EQ(file.read(buffer, 10), 5u);
    EXPECT_STREQ(buffer, "Test");
    EXPECT_EQ(file.getStatus(), CFile::kStatusOk);
    EXPECT_EQ(file.read(buffer, 10), 0u);  // at the end: nothing, no error
    EXPECT_EQ(file.getStatus(), CFile::kStatusOk);
    EXPECT_FALSE(file.isEOF());
    // The origin comes first and the offset second, with 0 for the start, 1 for the current
    // position and 2 for the end. In this file of 5 bytes the calls give 0+1 = 1, 5-2 = 3 and 3-1
    // = 2.
    EXPECT_EQ(file.seek(0, 1), 1u);
    EXPECT_EQ(file.seek(2, -2), 3u);
    EXPECT_EQ(file.seek(1, -1), 2u);
    // The file is open for reading: nothing is written, and the cause is found in the status.
    EXPECT_EQ(file.write("x", 1), 0u);  // read-only
    EXPECT_EQ(file.getStatus(), CFile::kStatusWriteError);
    file.close();

    uint64_t size = 0;
    ASSERT_EQ(file.open(CFile::kAccessRead), CFile::kStatusOk);
    // The buffer belongs to the caller and stays valid after close(); its length comes back
    // through the argument.
    std::unique_ptr<uint8_t[]> all = file.readAll(size);
    file.close();
    ASSERT_TRUE(all);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all.get()), 4), "Test");

    ASSERT_EQ(file.open(CFile::kAccessWrite), CFile::kStatusOk);
    // Directly after opening the position is 0, so the file is cut to nothing.
    EXPECT_EQ(file.truncate(), CFile::kStatusOk);
    file.close();
    EXPECT_EQ(file.getSize(), 0u);
    ASSERT_EQ(file.open(CFile::kAccessRead), CFile::kStatusOk);
    // An empty file gives null, just as a caller might expect of an error, and resets the size,
    // which still held 5.
    EXPECT_EQ(file.readAll(size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(CFileTest, OpenRefusesFoldersAndMissingPathsWithoutCreating) {
    // Without a mode the constructor keeps the path and does not look at the disk, so the object
    // exists although the file does not.
    CFile missing(at("nothing.bin"));
    EXPECT_EQ(missing.open(CFile::kAccessWrite), CFile::kStatusOpenFailed);
    // open() returned the error but left the stored status alone; a caller has to look at the
    // return value.
    EXPECT_EQ(missing.getStatus(), CFile::kStatusNotSet);  // not stored
    EXPECT_FALSE(TempHome::exists(at("nothing.bin")));
    EXPECT_TRUE(missing.isFolder());
    EXPECT_EQ(missing.getSize(), 0u);

    CFile folder(at("Lib"), CFile::kCreateFolder);
    EXPECT_EQ(folder.open(CFile::kAccessRead), CFile::kStatusOpenFailed);
    EXPECT_EQ(folder.getSize(), 0u);

    CFile none;
    EXPECT_EQ(none.open(CFile::kAccessRead), CFile::kStatusNoPath);
    // Closing reports the missing path as well, instead of passing quietly.
    EXPECT_EQ(none.close(), CFile::kStatusNoPath);
}

#ifndef _WIN32
TEST_F(CFileTest, ResetAndDestructionCloseTheDescriptor) {
    // The baseline; whatever the test program has open already is part of it.
    const int before = openDescriptorCount();
    {
        CFile file(at("a.bin"), CFile::kOpenAlways);
        ASSERT_EQ(file.open(CFile::kAccessWrite), CFile::kStatusOk);
        EXPECT_EQ(openDescriptorCount(), before + 1);
        // reset() closes the file, drops the path and returns the object to its initial status.
        EXPECT_EQ(file.reset(), 0);
        EXPECT_EQ(openDescriptorCount(), before);
        EXPECT_FALSE(file.hasPath());
        EXPECT_EQ(file.getStatus(), CFile::kStatusNotSet);

        CFile other(at("a.bin"), CFile::kMustExist);
        ASSERT_EQ(other.open(CFile::kAccessRead), CFile::kStatusOk);
        CFile copy(other);  // copies the path only
        EXPECT_EQ(copy.getPath(), other.getPath());
        // A read of nothing is enough to show that the copy has no open file.
        EXPECT_EQ(copy.read(nullptr, 0), 0u);
        EXPECT_EQ(copy.getStatus(), CFile::kStatusNotOpen);
        // The one extra descriptor is that of `other`. Had the copy shared it, destroying both
        // objects would close it twice.
        EXPECT_EQ(openDescriptorCount(), before + 1);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}
#endif

TEST_F(CFileTest, MakesLegalAndUniqueNames) {
    EXPECT_EQ(CFile::makeLegalFileName("..a:b?c. "), "a_b_c.");
    // Each of the nine characters that Windows does not allow in names becomes one underscore, on
    // every platform.
    EXPECT_EQ(CFile::makeLegalFileName("<>:\"/\\|?*"), "_________");
    EXPECT_EQ(CFile::makeLegalFileName("Pad..."), "Pad");
    // Nothing may be left of a name, so callers have to be ready for an empty result.
    EXPECT_EQ(CFile::makeLegalFileName("..."), "");
    EXPECT_EQ(CFile::makeLegalFileName("Wärme/Kälte"), "Wärme_Kälte");

    ASSERT_TRUE(TempHome::write(at("Preset.fxp"), ""));
    ASSERT_TRUE(TempHome::write(at("Preset 1.fxp"), ""));
    // The number goes before the extension. The plain name and number 1 are taken, so 2 is the
    // first one free, and the bare name is returned without its folder.
    EXPECT_EQ(CFile::makeUniqueName(temp.root(), "Preset.fxp"), "Preset 2.fxp");
    EXPECT_EQ(CFile::makeUniqueName(temp.root(), "Other.fxp"), "Other.fxp");
    ASSERT_TRUE(TempHome::write(at("Notes"), ""));
    EXPECT_EQ(CFile::makeUniqueName(temp.root(), "Notes"), "Notes 1");

    // A file that cannot be opened, or a folder, still takes its name.
    ASSERT_TRUE(TempHome::makeFolder(at("Pads")));
    EXPECT_EQ(CFile::makeUniqueName(temp.root(), "Pads"), "Pads 1");
#ifndef _WIN32
    ASSERT_TRUE(TempHome::write(at("Locked.fxp"), ""));
    ::chmod(at("Locked.fxp").c_str(), 0);
    // Trying to open the file would fail for an ordinary user and make the name look free.
    EXPECT_EQ(CFile::makeUniqueName(temp.root(), "Locked.fxp"), "Locked 1.fxp");
    // The link's target does not exist, so a check that follows links would call this name free
    // too.
    ASSERT_EQ(::symlink("/nonexistent/target", at("Dangling.fxp").c_str()), 0);
    EXPECT_EQ(CFile::makeUniqueName(temp.root(), "Dangling.fxp"), "Dangling 1.fxp");
#endif

    CFile folder(temp.root());
    EXPECT_EQ(CFile::makeUniqueNameIn(&folder, "Preset.fxp"), "Preset 2.fxp");
}

TEST_F(CFileTest, RenamesKeepingTheExtensionAndCase) {
    ASSERT_TRUE(TempHome::write(at("Old.fxp"), "x"));
    CFile file(at("Old.fxp"), CFile::kMustExist);
    // With the second argument true, a new name without an extension gets the old one. With the
    // third true, a number is added when the name is taken.
    EXPECT_EQ(file.rename("New", true, false), CFile::kStatusOk);
    EXPECT_EQ(file.getPath(), shown("New.fxp"));
    EXPECT_TRUE(TempHome::exists(at("New.fxp")));
    EXPECT_FALSE(TempHome::exists(at("Old.fxp")));

    // An extension given in the new name takes precedence over the old one.
    EXPECT_EQ(file.rename("New.txt", true, false), CFile::kStatusOk);
    EXPECT_EQ(file.getFileName(true), "New.txt");

    EXPECT_EQ(file.rename("New.txt", false, true), CFile::kStatusOk);  // own name: no number
    EXPECT_EQ(file.getFileName(true), "New.txt");
    // On a file system that ignores case the new name already exists, as this very file, and must
    // not count as taken.
    EXPECT_EQ(file.rename("NEW.txt", false, true), CFile::kStatusOk);  // only the case changes
    EXPECT_EQ(file.getFileName(true), "NEW.txt");

    ASSERT_TRUE(TempHome::write(at("Taken.txt"), "keep"));
    EXPECT_EQ(file.rename("Taken", true, true), CFile::kStatusOk);
    EXPECT_EQ(file.getFileName(true), "Taken 1.txt");
    // Numbering is off, so the taken name makes the call fail. The other file keeps its content,
    // and this object keeps its path.
    EXPECT_EQ(file.rename("Taken", true, false), CFile::kStatusRenameFailed);  // never replaces
    EXPECT_EQ(TempHome::read(at("Taken.txt")), "keep");
    EXPECT_EQ(file.getFileName(true), "Taken 1.txt");

    // The new name passes through the same replacement of illegal characters as
    // makeLegalFileName().
    EXPECT_EQ(file.rename("a:b", true, false), CFile::kStatusOk);
    EXPECT_EQ(file.getFileName(true), "a_b.txt");
}

TEST_F(CFileTest, CopiesAndMovesWithoutReplacing) {
    ASSERT_TRUE(TempHome::makeFolder(at("A")));
    ASSERT_TRUE(TempHome::makeFolder(at("B")));
    ASSERT_TRUE(TempHome::write(at("A/Sound.fxp"), "sound"));
    CFile file(at("A/Sound.fxp"), CFile::kMustExist);

    // An empty name keeps the file's own. The result is a new object for the copy, owned by the
    // caller, or null on failure, while the source object stays where it is.
    std::unique_ptr<CFile> copy = file.copyTo(at("B"), "");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getPath(), shown("B/Sound.fxp"));
    EXPECT_EQ(TempHome::read(at("B/Sound.fxp")), "sound");
    EXPECT_EQ(file.copyTo(at("B"), ""), nullptr);  // target exists
    EXPECT_TRUE(file.copyTo(at("B"), "Second.fxp"));
    // A read-only file (Win32: the read-only attribute) copies into a usable file object.
    std::filesystem::permissions(TempHome::fsPath(at("A/Sound.fxp")), std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    std::unique_ptr<CFile> readOnly = file.copyTo(at("B"), "ReadOnly.fxp");
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->getStatus(), CFile::kStatusOk);
    EXPECT_EQ(readOnly->getPath(), shown("B/ReadOnly.fxp"));

    // A refused move leaves the object on its old path; a successful one makes it follow the file,
    // as the lines after it show.
    EXPECT_FALSE(file.moveTo(at("B"), ""));  // target exists
    EXPECT_EQ(file.getPath(), shown("A/Sound.fxp"));
    EXPECT_TRUE(file.moveTo(at("B"), "Moved.fxp"));
    EXPECT_EQ(file.getPath(), shown("B/Moved.fxp"));
    EXPECT_FALSE(TempHome::exists(at("A/Sound.fxp")));

    CFile missing(at("A/None.fxp"));
    EXPECT_EQ(missing.copyTo(at("B"), ""), nullptr);
}

TEST_F(CFileTest, NamesWithNonLatinCharactersSurviveEveryOperation) {
    // Cyrillic, a symbol, German letters and a Chinese character all take several bytes in UTF-8,
    // so cutting, joining or converting a path in the wrong place would change the name.
    const std::string folderName = "Клавиши ♪";
    const std::string fileName = "Größe 音.fxp";
    ASSERT_TRUE(TempHome::makeFolder(at(folderName)));
    CFile folder(at(folderName), CFile::kCreateFolder);
    CFile file(at(folderName), fileName, CFile::kOpenAlways);
    ASSERT_EQ(file.getStatus(), CFile::kStatusOk);
    EXPECT_EQ(file.getFileName(true), fileName);
    EXPECT_EQ(file.getFileName(false), "Größe 音");
    EXPECT_EQ(file.getExtension(), "fxp");
    EXPECT_TRUE(TempHome::exists(at(folderName + "/" + fileName)));

    std::unique_ptr<CFile> copy = file.copyTo(at(folderName), "Kopie é.fxp");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(TempHome::exists(at(folderName + "/Kopie é.fxp")));
    EXPECT_EQ(copy->rename("Ünïcödé", true, true), CFile::kStatusOk);
    EXPECT_EQ(copy->getFileName(true), "Ünïcödé.fxp");
    // As with copyTo(), an empty name keeps the current one.
    EXPECT_TRUE(copy->moveTo(temp.root(), ""));
    EXPECT_TRUE(TempHome::exists(at("Ünïcödé.fxp")));
    // The original still lies in the folder, so the copy's name needs the number, placed before
    // the extension and behind the multi-byte characters.
    EXPECT_EQ(CFile::makeUniqueNameIn(&folder, fileName), "Größe 音 1.fxp");
}

#ifndef _WIN32
TEST_F(CFileTest, CommonPathAndSamePath) {
    CFile file(std::string("/A/B/c.fxp"));
    // Whole components are compared, so the result ends at a folder boundary.
    EXPECT_EQ(file.getCommonPath("/A/D"), "/A");
    // Two absolute paths that share no folder give "", not "/".
    EXPECT_EQ(file.getCommonPath("/X/Y"), "");
    EXPECT_EQ(file.getCommonPath("/A/B/c.fxp"), "/A/B/c.fxp");
    CFile relative(std::string("A/B/c.fxp"));
    // Empty components are passed over: the doubled slash does not end the match.
    EXPECT_EQ(relative.getCommonPath("A//B/d"), "A/B");

    CFile same(std::string("/A/B/c.fxp"));
    CFile other(std::string("/A/B/C.fxp"));
    EXPECT_TRUE(file.isSamePath(&same));
    EXPECT_FALSE(file.isSamePath(&other));
    CFile none;
    // An object without a path equals nothing, not even itself.
    EXPECT_FALSE(none.isSamePath(&none));
}

TEST_F(CFileTest, FileNameOfFolderPaths) {
    CFile folder(std::string("/x/Pads/"));
    // With a separator at the end, the last component keeps it and the folder path is empty.
    EXPECT_EQ(folder.getFileName(true), "Pads/");
    EXPECT_EQ(folder.getFolderPath(), "");
    CFile bare(std::string("Bank.fxb"));
    // In a path without a separator the extension is left on, although it was asked to be dropped.
    EXPECT_EQ(bare.getFileName(false), "Bank.fxb");
    EXPECT_EQ(bare.getFolderPath(), "");
    CFile atRoot(std::string("/Bank.fxb"));
    // For a file directly under the root the separator is the folder, so it must not be cut off.
    EXPECT_EQ(atRoot.getFolderPath(), "/");
}
#else
TEST_F(CFileTest, CommonPathAndSamePath) {
    CFile file(std::string("\\\\?\\C:\\A\\B\\c.fxp"));
    // Both kinds of slash are accepted, the long-path prefix is left out of the comparison, and
    // the result is written with forward slashes.
    EXPECT_EQ(file.getCommonPath("C:/A/D"), "C:/A");
    EXPECT_EQ(file.getCommonPath("D:\\A"), "");
    EXPECT_EQ(file.getCommonPath("C:\\A\\B\\c.fxp"), "C:/A/B/c.fxp");

    CFile same(std::string("\\\\?\\C:\\A\\B\\c.fxp"));
    CFile other(std::string("\\\\?\\C:\\A\\B\\C.fxp"));
    EXPECT_TRUE(file.isSamePath(&same));
    // The comparison is exact on Windows too: paths that differ in case are not the same here.
    EXPECT_FALSE(file.isSamePath(&other));
}

TEST_F(CFileTest, PathsAreStoredLongAndHandedOutWithout) {
    CFile file(std::string("C:/Zarvo-no-such-folder-4711/My.fxp"), CFile::kOpenAlways);
    // The file would be created, but its folder is missing, and that is not created along with it.
    EXPECT_EQ(file.getStatus(), CFile::kStatusOpenFailed);
    CFile stored(std::string("\\\\?\\C:\\Presets\\My.fxp"));
    EXPECT_EQ(stored.getPath(), "C:\\Presets\\My.fxp");
    EXPECT_EQ(stored.getFileName(false), "My");
    EXPECT_EQ(stored.getFolderPath(), "C:\\Presets");
    EXPECT_EQ(stored.getExtension(), "fxp");
    CFile folder(std::string("\\\\?\\C:\\x\\Pads\\"));
    EXPECT_EQ(folder.getFileName(true), "Pads\\");
    EXPECT_EQ(folder.getFolderPath(), "");

    // A path far beyond the old 260-character limit is created, written, read and removed.
    std::string deep = at("");
    // Each level has to be made by itself, as this mode creates just the last one. Eight levels of
    // 41 characters add 328 to the temporary folder's own length, well past 260.
    for (int level = 0; level < 8; ++level) {
        deep += std::string(40, static_cast<char>('a' + level)) + "/";
        CFile made(deep, CFile::kCreateFolder);
        ASSERT_EQ(made.getStatus(), CFile::kStatusOk) << deep.size();
    }
    CFile longFile(deep + "Bank.fxb", CFile::kOpenAlways);
    ASSERT_EQ(longFile.getStatus(), CFile::kStatusOk);
    // rfind() with position 0 can match at the start alone, so this checks for the prefix.
    EXPECT_EQ(std::string(longFile.getWidePath()).rfind("\\\\?\\", 0), 0u);
    EXPECT_GT(longFile.getPath().size(), 300u);
    ASSERT_EQ(longFile.open(CFile::kAccessWrite), CFile::kStatusOk);
    EXPECT_EQ(longFile.write("long", 4), 4u);
    longFile.close();
    EXPECT_EQ(longFile.getSize(), 4u);
    // The first of the eight levels, so removing it has to reach down through paths that are
    // longer than the old limit.
    CFile top(at(std::string(40, 'a')));
    EXPECT_EQ(top.removeRecursively(), 0);
    EXPECT_EQ(top.getStatus(), CFile::kStatusOk);
    EXPECT_FALSE(TempHome::exists(at(std::string(40, 'a'))));
}
#endif

TEST_F(CFileTest, TimesOfFilesAndOfFoldersOrMissingPaths) {
    ASSERT_TRUE(TempHome::write(at("t.bin"), "t"));
    CFile file(at("t.bin"), CFile::kMustExist);
    double creation = 0, modification = 0, access = 0;
    file.getTimes(creation, modification, access);
    // 2020-01-01 and 2100-01-01 in milliseconds since 1900.
    EXPECT_GT(modification, 3786825600000.0);
    // The bounds are whole days: 43829 days from 1900 to 2020 and 73049 to 2100, each times
    // 86,400,000 milliseconds.
    EXPECT_LT(modification, 6311433600000.0);
    EXPECT_GT(creation, 3786825600000.0);
    EXPECT_GT(access, 3786825600000.0);
    EXPECT_FALSE(file.getModificationDate().empty());

    CFile folder(temp.root());
    // Folders and missing paths give this negative constant and not 0, so code that asks whether a
    // time is known has to compare with it.
    EXPECT_EQ(folder.getModificationTime(), -CFile::kBaseInstantMs);
    CFile missing(at("none"));
    EXPECT_EQ(missing.getCreationTime(), -CFile::kBaseInstantMs);
    CFile none;
    double untouched = 42;
    // Without a path none of the three outputs is written, so callers should set them beforehand.
    none.getTimes(untouched, untouched, untouched);
    EXPECT_EQ(untouched, 42);
    EXPECT_EQ(none.getStatus(), CFile::kStatusNoPath);

#ifndef _WIN32
    // Fixes the date format, which otherwise follows the user's locale.
    temp.set("LC_ALL", "C");
    // 2000-01-01 00:00 UTC in the C locale's short date.
    EXPECT_EQ(CFile::formatDate(3155673600000.0), "01/01/00");
#else
    // 2000-01-01 00:00 UTC in the user's short date: the year is there, whatever the order.
    EXPECT_NE(CFile::formatDate(3155673600000.0).find("00"), std::string::npos);
#endif
    // Times no calendar holds give no text.
    for (double ms : {1e300, -1e300, std::nan(""), HUGE_VAL}) EXPECT_EQ(CFile::formatDate(ms), "") << ms;
}

TEST_F(CFileTest, RemovesFilesAndFoldersButNeverFollowsLinks) {
    ASSERT_TRUE(TempHome::write(at("gone.bin"), ""));
    CFile file(at("gone.bin"), CFile::kMustExist);
    EXPECT_EQ(file.remove(), CFile::kStatusOk);
    // After removal the object no longer names anything. The path is dropped even when the removal
    // fails, as the next case shows.
    EXPECT_FALSE(file.hasPath());
    EXPECT_FALSE(TempHome::exists(at("gone.bin")));
    CFile missing(at("gone.bin"));
    EXPECT_EQ(missing.remove(), CFile::kStatusDeleteFailed);
    EXPECT_FALSE(missing.hasPath());

    // Outside: must survive everything below.
    ASSERT_TRUE(TempHome::makeFolder(at("Outside")));
    ASSERT_TRUE(TempHome::write(at("Outside/keep.txt"), "keep"));

    ASSERT_TRUE(TempHome::makeFolder(at("Tree")));
    ASSERT_TRUE(TempHome::makeFolder(at("Tree/Sub")));
    ASSERT_TRUE(TempHome::write(at("Tree/Sub/a.fxp"), ""));
    ASSERT_TRUE(TempHome::write(at("Tree/b.fxp"), ""));
#ifndef _WIN32
    // One link leads to a folder and one to a file, at different depths. Deleting through either
    // would destroy keep.txt, which is checked after the tree is gone.
    ASSERT_EQ(::symlink(at("Outside").c_str(), at("Tree/LinkToOutside").c_str()), 0);
    ASSERT_EQ(::symlink(at("Outside/keep.txt").c_str(), at("Tree/Sub/LinkToFile").c_str()), 0);
#endif

    CFile tree(at("Tree"), CFile::kCreateFolder);
    EXPECT_EQ(tree.removeRecursively(), 0);
    // The return value does not tell whether everything went; that is in the status, so both are
    // checked.
    EXPECT_EQ(tree.getStatus(), CFile::kStatusOk);
    EXPECT_FALSE(TempHome::exists(at("Tree")));
    EXPECT_EQ(TempHome::read(at("Outside/keep.txt")), "keep");

#ifndef _WIN32
    // A link to a folder is removed as a link, also when its path ends with "/" (which
    // would name the folder it points to).
    ASSERT_EQ(::symlink(at("Outside").c_str(), at("FolderLink").c_str()), 0);
    CFile link(at("FolderLink"));
    EXPECT_EQ(link.removeRecursively(), 0);
    EXPECT_FALSE(TempHome::exists(at("FolderLink")));
    EXPECT_EQ(TempHome::read(at("Outside/keep.txt")), "keep");
    ASSERT_EQ(::symlink(at("Outside").c_str(), at("FolderLink").c_str()), 0);
    // The slash makes the system resolve the link, so this would empty the outside folder unless
    // the path is recognised as a link first.
    EXPECT_EQ(CFile::removeContents(at("FolderLink") + "/"), 0);
    EXPECT_EQ(TempHome::read(at("Outside/keep.txt")), "keep");
    CFile slashed(at("FolderLink") + "/");
    EXPECT_EQ(slashed.removeRecursively(), 0);
    EXPECT_EQ(slashed.getStatus(), CFile::kStatusOk);
    EXPECT_FALSE(TempHome::exists(at("FolderLink")));
    EXPECT_EQ(TempHome::read(at("Outside/keep.txt")), "keep");
#endif
    ASSERT_TRUE(TempHome::makeFolder(at("Slashed")));
    ASSERT_TRUE(TempHome::write(at("Slashed/x"), ""));
    CFile slashedFolder(at("Slashed") + "/");
    // The care taken with slashes for links must not stop a real folder from being removed.
    EXPECT_EQ(slashedFolder.removeRecursively(), 0);
    EXPECT_EQ(slashedFolder.getStatus(), CFile::kStatusOk);
    EXPECT_FALSE(TempHome::exists(at("Slashed")));

    // Hidden entries stay, and so does their folder.
    ASSERT_TRUE(TempHome::makeFolder(at("Hidden")));
    ASSERT_TRUE(TempHome::write(at("Hidden/.secret"), ""));
    ASSERT_TRUE(TempHome::write(at("Hidden/visible"), ""));
    CFile hidden(at("Hidden"));
    // Returns 0 although the folder stays: the hidden file is passed over, the folder is therefore
    // not empty, and the failure appears in the status.
    EXPECT_EQ(hidden.removeRecursively(), 0);
    EXPECT_EQ(hidden.getStatus(), CFile::kStatusDeleteFailed);
    EXPECT_TRUE(TempHome::exists(at("Hidden/.secret")));
    EXPECT_FALSE(TempHome::exists(at("Hidden/visible")));

    ASSERT_TRUE(TempHome::write(at("plain.bin"), ""));
    CFile plain(at("plain.bin"));
    // On something that is not a folder the call returns 1 and deletes nothing.
    EXPECT_EQ(plain.removeRecursively(), 1);
    EXPECT_TRUE(TempHome::exists(at("plain.bin")));
}

#ifndef _WIN32
TEST_F(CFileTest, MovesToTheTrashWithAnInfoRecord) {
    const std::string name = "Alte Klänge.fxb";
    ASSERT_TRUE(TempHome::write(at(name), "bank"));
    CFile file(at(name), CFile::kMustExist);
    EXPECT_EQ(file.moveToRecycleBin(), CFile::kStatusOk);
    EXPECT_FALSE(file.hasPath());
    EXPECT_FALSE(TempHome::exists(at(name)));

    // The trash of the test's own home, laid out as the desktop convention has it: the item goes
    // to files/ and a record of the same name plus .trashinfo to info/.
    const std::string trash = temp.home() + "/.local/share/Trash";
    EXPECT_EQ(TempHome::read(trash + "/files/" + name), "bank");
    std::string info = TempHome::read(trash + "/info/" + name + ".trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The record holds the original path in percent-encoded form: the blank becomes %20 and the
    // two bytes of ä become %C3%A4.
    EXPECT_NE(info.find("Alte%20Kl%C3%A4nge.fxb\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);

    // A second item of the same name gets a name of its own; folders go too.
    ASSERT_TRUE(TempHome::makeFolder(at(name)));
    ASSERT_TRUE(TempHome::write(at(name + "/inside"), "x"));
    CFile folder(at(name));
    EXPECT_EQ(folder.moveToRecycleBin(), CFile::kStatusOk);
    // The first item keeps its name, the second gets ".2" before the extension. The record has to
    // carry the same new name, since the name is what ties the two together.
    EXPECT_EQ(TempHome::read(trash + "/files/Alte Klänge.2.fxb/inside"), "x");
    EXPECT_TRUE(TempHome::exists(trash + "/info/Alte Klänge.2.fxb.trashinfo"));
}
#else
TEST_F(CFileTest, MovesToTheRecycleBin) {
    const std::string name = "Alte Klänge.fxb";
    ASSERT_TRUE(TempHome::write(at(name), "bank"));
    CFile file(at(name), CFile::kMustExist);
    EXPECT_EQ(file.moveToRecycleBin(), CFile::kStatusOk);
    EXPECT_FALSE(file.hasPath());
    // The content of the bin itself is not looked at; that the file has left its place is what
    // counts here.
    EXPECT_FALSE(TempHome::exists(at(name)));

    // The same name once more, now as a folder with content, must go as well.
    ASSERT_TRUE(TempHome::makeFolder(at(name)));
    ASSERT_TRUE(TempHome::write(at(name + "/inside"), "x"));
    CFile folder(at(name));
    EXPECT_EQ(folder.moveToRecycleBin(), CFile::kStatusOk);
    EXPECT_FALSE(TempHome::exists(at(name)));
}
#endif

TEST_F(CFileTest, AFailedMoveToTheTrashIsReportedAndKeepsThePath) {
    CFile missing(at("not-there.fxp"));
    EXPECT_EQ(missing.moveToRecycleBin(), CFile::kStatusDeleteFailed);
    EXPECT_EQ(missing.getStatus(), CFile::kStatusDeleteFailed);
    // Unlike remove(), a failed move to the trash keeps the path, so the caller still knows which
    // file it was about.
    EXPECT_TRUE(missing.hasPath());

    CFile none;
    EXPECT_EQ(none.moveToRecycleBin(), CFile::kStatusNoPath);
}

#ifndef _WIN32
TEST_F(CFileTest, RevealAndLinksGoToXdgOpenAsArguments) {
    std::vector<std::vector<std::string>> launches;
    // The handler takes the place of starting a program: it records the arguments and reports
    // success, so no window opens during the test.
    setLaunchHandlerForTesting([&](const std::vector<std::string>& argv) {
        launches.push_back(argv);
        return true;
    });
    CFile file(std::string("/Lib/My Sounds/a b.fxp"));
    file.reveal();
    EXPECT_TRUE(openWebLink("https://example.com/a?b=c"));
    EXPECT_TRUE(openWebLink("HTTP://example.com"));
    // Links are limited to http and https, in either case of letters, and may not contain a blank.
    // Anything else is refused before the handler is called.
    EXPECT_FALSE(openWebLink("file:///etc/passwd"));
    EXPECT_FALSE(openWebLink("javascript:alert(1)"));
    EXPECT_FALSE(openWebLink("https://example.com/a b"));
    // The folder to open is "-rf", which xdg-open would read as an option; "./" in front keeps it
    // a path.
    EXPECT_TRUE(revealInFileManager("-rf/x"));
    // The handler refers to a local variable, so it has to go before the first ASSERT, which may
    // leave the function early.
    setLaunchHandlerForTesting(nullptr);

    ASSERT_EQ(launches.size(), 4u);
    // The containing folder is opened, and its path travels as one argument, blank included, with
    // no quoting.
    EXPECT_EQ(launches[0], (std::vector<std::string>{"xdg-open", "/Lib/My Sounds"}));
    EXPECT_EQ(launches[1], (std::vector<std::string>{"xdg-open", "https://example.com/a?b=c"}));
    EXPECT_EQ(launches[3], (std::vector<std::string>{"xdg-open", "./-rf"}));
}

TEST(ShellLaunch, StartsProgramsWithoutAShell) {
    EXPECT_TRUE(launchProgram({"true"}));
    // A program that cannot be started must be reported to the caller, not just fail in the
    // background.
    EXPECT_FALSE(launchProgram({"zarvo-no-such-program-here"}));
    EXPECT_FALSE(launchProgram({}));
}
#else
TEST_F(CFileTest, RevealGoesToExplorerAndLinksToTheShell) {
    std::vector<std::vector<std::string>> launches;
    setLaunchHandlerForTesting([&](const std::vector<std::string>& argv) {
        launches.push_back(argv);
        return true;
    });
    CFile file(std::string("\\\\?\\C:\\Lib\\My Sounds, old\\a b.fxp"));
    file.reveal();
    EXPECT_TRUE(openWebLink("https://example.com/a?b=c"));
    EXPECT_FALSE(openWebLink("file:///C:/Windows/win.ini"));
    EXPECT_FALSE(openWebLink("https://example.com/a b"));
    // The path is placed between quotes in the argument, so one that contains a quote itself is
    // refused.
    EXPECT_FALSE(revealInFileManager("C:\\a\"b"));
    setLaunchHandlerForTesting(nullptr);

    ASSERT_EQ(launches.size(), 2u);
    // Explorer gets the path without the long-path prefix. The quotes keep the comma in the folder
    // name from being read as the end of an argument.
    EXPECT_EQ(launches[0], (std::vector<std::string>{"explorer.exe", "/e,/select,\"C:\\Lib\\My Sounds, old\\a b.fxp\""}));
    EXPECT_EQ(launches[1], (std::vector<std::string>{"open", "https://example.com/a?b=c"}));
}

TEST(ShellLaunch, StartsProgramsWithoutAShell) {
    // This test program itself, asked for no tests; arguments with blanks and quotes pass whole.
    EXPECT_TRUE(launchProgram({getModulePath(), "--gtest_filter=No \"such\" test", "C:\\a b\\"}));
    EXPECT_FALSE(launchProgram({"zarvo-no-such-program-here"}));
    EXPECT_FALSE(launchProgram({}));
}
#endif

}  // namespace
