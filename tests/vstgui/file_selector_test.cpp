// What the file selector asks the system's dialog for, and which answers it takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/files/FileSystemOps.h"
#include "framework/files/PathRules.h"
#include "platform/vstgui/cfileselector.h"

#if defined(_WIN32)
#include <windows.h>
#include <shobjidl.h>

#include "platform/vstgui/win32/FileDialogWin32.h"
#endif

namespace {

using namespace VSTGUI;

// The selector comes from create with a reference that this test gives back through forget. No
// dialog runs in between, so what is checked is the request that the setters build up.
TEST(FileSelector, TheRequestKeepsTitleTypesAndDefault) {
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    selector->setTitle("Load Zarvo Program");
    selector->setAllowMultiFileSelection(true);
    selector->addFileExtension(CFileExtension("Program", "fxp"));
    // No listed type has this extension yet, so making it the default also appends it, as entry 1
    // behind "fxp".
    selector->setDefaultExtension(CFileExtension("Bank", ".fxb"));
    // "FXP" matches entry 0 without regard to case, so the default moves back to 0 and the list
    // stays at two entries. A comparison that minded the case would have appended a third.
    selector->setDefaultExtension(CFileExtension("Program", "FXP"));
    const CNewFileSelector::Request& request = selector->getRequest();
    EXPECT_EQ(request.title, "Load Zarvo Program");
    ASSERT_EQ(request.extensions.size(), 2u);
    EXPECT_STREQ(request.extensions[1].getExtension(), "fxb") << "the dot goes";
    EXPECT_EQ(request.defaultExtension, 0) << "an extension already listed is found again, whatever its case";
    // Before any dialog has answered there are no files, and asking for index 0 gives a null
    // pointer instead of reading past an empty list.
    EXPECT_EQ(selector->getNumSelectedFiles(), 0);
    EXPECT_EQ(selector->getSelectedFile(0), nullptr);
    // The request is a reference into the selector, so nothing may read it after this release.
    selector->forget();
}

// dialogCommand builds a list of arguments and starts nothing. Quotes, semicolons, "$HOME" and
// spaces come out exactly as they went in, because an argument that is one list element needs no
// shell quoting; adding quotes would make them part of the title or path.
TEST(FileSelector, DialogProgramsGetEveryValueAsOneArgument) {
    CNewFileSelector::Request request;
    request.style = CNewFileSelector::kSelectSaveFile;
    request.title = "Save \"it\"; rm -rf ~";
    request.initialDirectory = "/home/me/My Sounds";
    request.defaultSaveName = "Pad $HOME.fxp";
    request.extensions.emplace_back("Program", "fxp");
    // The pointer carries a window number, not an address. It is printed in decimal for the dialog
    // program: 0x3a00007 is 928 * 65536 + 7 = 60817415.
    request.parentWindow = reinterpret_cast<void*>(uintptr_t(0x3a00007));
    // For this program an option and its value share one argument. Folder and suggested name are
    // joined with a slash into a single path, and the file type is listed in lower and upper case
    // so that both spellings match the filter.
    const auto zenity = CNewFileSelector::dialogCommand(request, "/usr/bin/zenity");
    EXPECT_EQ(zenity, (std::vector<std::string>{"/usr/bin/zenity", "--file-selection", "--attach=60817415",
                                                "--title=Save \"it\"; rm -rf ~", "--save", "--confirm-overwrite",
                                                "--filename=/home/me/My Sounds/Pad $HOME.fxp",
                                                "--file-filter=Program | *.fxp *.FXP"}));
    // The style is all that changes in the request. The save name and the file type are still set,
    // yet neither reaches a folder dialog's command, and the start folder gains a closing slash.
    // This program takes an option and its value as two arguments.
    request.style = CNewFileSelector::kSelectDirectory;
    const auto kdialog = CNewFileSelector::dialogCommand(request, "/usr/bin/kdialog");
    EXPECT_EQ(kdialog, (std::vector<std::string>{"/usr/bin/kdialog", "--attach", "60817415", "--title",
                                                 "Save \"it\"; rm -rf ~", "--getexistingdirectory",
                                                 "/home/me/My Sounds/"}));
    // Without a parent the attach option is left out altogether, not passed empty, so the title
    // moves up to index 2.
    request.parentWindow = nullptr;
    const auto unattached = CNewFileSelector::dialogCommand(request, "/usr/bin/zenity");
    EXPECT_EQ(unattached[1], "--file-selection");
    EXPECT_EQ(unattached[2], "--title=Save \"it\"; rm -rf ~") << "no parent, no --attach";
}

// Every answer is checked against the request, whichever dialog gave it.
TEST(FileSelector, AnswersAreTakenOnlyWhenTheyFitTheRequest) {
    // The paths have to exist on disk, since checkAnswer tells files from folders by looking. The
    // whole tree hangs under this one folder so that the last two calls can remove it.
    const std::string base = std::filesystem::temp_directory_path().string() + pathSeparator() + "zarvo-answer-" +
                             std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    // Deeper than 260 characters, with a name beyond ASCII.
    std::string deep = base;
    // Six levels of a separator and 50 letters give 6 * 51 = 306 characters, which is past 260
    // whatever the temporary folder is called.
    for (int i = 0; i < 6; ++i) deep += pathSeparator() + std::string(50, char('a' + i));
    deep += pathSeparator() + std::string("\xc3\xa9t\xc3\xa9");
    ASSERT_TRUE(fsops::makeFolders(deep));
    const std::string file = deep + pathSeparator() + "Pad.fxp";
    ASSERT_TRUE(fsops::replaceFileAtomically(file, "x", 1));
    // This guards the premise: with a shorter path the checks below would pass without having
    // tried a long one.
    ASSERT_GT(file.size(), 300u);

    // A request left at its defaults asks for one existing file, so no style has to be set here.
    CNewFileSelector::Request open;
    CNewFileSelector::Request save;
    save.style = CNewFileSelector::kSelectSaveFile;
    CNewFileSelector::Request folder;
    folder.style = CNewFileSelector::kSelectDirectory;
    std::string why;
    EXPECT_TRUE(CNewFileSelector::checkAnswer(open, {file}, why)) << why;
    EXPECT_TRUE(CNewFileSelector::checkAnswer(save, {file}, why)) << "replacing a file is the dialog's question";
    // A save answer may name a file that does not exist yet, as long as its folder does. The check
    // before it shows that an existing file is accepted as well.
    EXPECT_TRUE(CNewFileSelector::checkAnswer(save, {deep + pathSeparator() + "New.fxp"}, why)) << why;
    EXPECT_TRUE(CNewFileSelector::checkAnswer(folder, {deep}, why)) << why;
    // The same two paths that passed above are now given to the other style: what counts is
    // whether the entry on disk is of the kind asked for.
    EXPECT_FALSE(CNewFileSelector::checkAnswer(open, {deep}, why));
    EXPECT_FALSE(CNewFileSelector::checkAnswer(folder, {file}, why));
    EXPECT_FALSE(CNewFileSelector::checkAnswer(save, {deep}, why)) << "a folder is no file to save";
    // A bare name is refused because it would depend on the current directory of the process.
    EXPECT_FALSE(CNewFileSelector::checkAnswer(open, {"Pad.fxp"}, why));
    // The path is taken literally and nothing is trimmed, so whoever reads a dialog program's
    // output has to cut the line ending before this check.
    EXPECT_FALSE(CNewFileSelector::checkAnswer(open, {file + "\n"}, why));
    EXPECT_FALSE(CNewFileSelector::checkAnswer(open, {file, file}, why)) << "one file was asked for";
    // Changing this one setting makes the refused pair acceptable, so it was the number of answers
    // that failed before; naming a file twice is no reason to refuse.
    open.allowMultiple = true;
    EXPECT_TRUE(CNewFileSelector::checkAnswer(open, {file, file}, why)) << why;
    // The folder is emptied first and then removed itself.
    fsops::removeContents(base);
    fsops::removeEntry(base);
}

#if defined(_WIN32)
// win32FileDialogOptions turns a request into plain values without opening a dialog. One request
// is altered from step to step, so settings made early, such as the save name, are still there for
// the later styles.
TEST(FileSelectorWin32, EachStyleAsksTheCommonItemDialogForItsOptions) {
    CNewFileSelector::Request request;
    request.title = "Load Zarvo Bank";
    request.initialDirectory = "C:/Users/me/Zarvo Sounds";
    request.defaultSaveName = "Pad.fxb";
    request.extensions = {CFileExtension("Bank", "fxb"), CFileExtension("", "fxp")};
    // The request counts types from 0 while the dialog counts from 1, so default 1 becomes filter
    // index 2.
    request.defaultExtension = 1;
    const Win32FileDialogOptions open = win32FileDialogOptions(request);
    EXPECT_FALSE(open.save);
    // Masking limits the comparison to the named bits; other flags may be set without failing the
    // test.
    EXPECT_EQ(open.flags & (FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR),
              unsigned(FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR));
    EXPECT_EQ(open.flags & (FOS_ALLOWMULTISELECT | FOS_PICKFOLDERS), 0u);
    EXPECT_EQ(open.title, L"Load Zarvo Bank");
    EXPECT_EQ(open.folder, L"C:\\Users\\me\\Zarvo Sounds");
    EXPECT_EQ(open.fileName, L"") << "only a save dialog offers a name";
    ASSERT_EQ(open.filters.size(), 2u);
    EXPECT_EQ(open.filters[0], (std::pair<std::wstring, std::wstring>{L"Bank", L"*.fxb"}));
    EXPECT_EQ(open.filters[1], (std::pair<std::wstring, std::wstring>{L"fxp", L"*.fxp"})) << "no description: the type";
    EXPECT_EQ(open.filterIndex, 2u);

    request.allowMultiple = true;
    EXPECT_NE(win32FileDialogOptions(request).flags & FOS_ALLOWMULTISELECT, 0u);

    request.style = CNewFileSelector::kSelectSaveFile;
    // Multiple selection is still switched on in the request from the step above, so the cleared
    // flag below shows that the save style overrules it.
    const Win32FileDialogOptions save = win32FileDialogOptions(request);
    EXPECT_TRUE(save.save);
    EXPECT_NE(save.flags & FOS_OVERWRITEPROMPT, 0u);
    EXPECT_EQ(save.flags & FOS_ALLOWMULTISELECT, 0u);
    EXPECT_EQ(save.fileName, L"Pad.fxb");
    // The extension comes from the default type, entry 1, and not from the suggested name, which
    // ends in "fxb".
    EXPECT_EQ(save.defaultExtension, L"fxp");

    request.style = CNewFileSelector::kSelectDirectory;
    const Win32FileDialogOptions folder = win32FileDialogOptions(request);
    EXPECT_NE(folder.flags & FOS_PICKFOLDERS, 0u);
    EXPECT_TRUE(folder.filters.empty()) << "a folder dialog shows no file types";

    // Text beyond the ANSI code page and beyond 260 characters stays whole.
    request.initialDirectory = "C:\\" + std::string(300, 'a') + "\\\xc3\xa9t\xc3\xa9";
    // The expected length is 3 for the drive, 300 letters, 1 backslash and 3 wide characters. The
    // last part is five bytes of UTF-8, so a conversion byte by byte would give 309 instead of
    // 307.
    const std::wstring longFolder = win32FileDialogOptions(request).folder;
    EXPECT_EQ(longFolder.size(), 3u + 300u + 1u + 3u);
    EXPECT_EQ(longFolder.substr(longFolder.size() - 3), L"\x00e9t\x00e9");
}

// Cancels the dialog the thread shows, once it is up.
VOID CALLBACK cancelShownDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    // The timer has no window, so this runs from the dialog's own message loop. A tick that comes
    // before the dialog is up finds nothing and leaves the timer going for another try.
    bool found = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM cancelled) -> BOOL {
            // The zeroed buffer reads as an empty string should the class name not be delivered.
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            // "#32770" is the window class of the system's dialogs. Returning TRUE goes on to the
            // thread's next window.
            if (std::wstring(name) != L"#32770") return TRUE;
            // Posting lets this callback return first; the dialog then handles the message in its
            // loop as if Cancel had been pressed.
            PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            *reinterpret_cast<bool*>(cancelled) = true;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    // The number handed to the callback has to be used, as the system picks it for a timer without
    // a window.
    if (found) KillTimer(nullptr, timer);
}

TEST(FileSelectorWin32, ACancelledDialogAnswersNothing) {
    // The timer must be started before run, which does not return until the dialog has closed.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, cancelShownDialog);
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    selector->setTitle("Load Zarvo Program");
    selector->addFileExtension(CFileExtension("Program", "fxp"));
    int answers = 0;
    const bool shown = selector->run([&](CNewFileSelector* s) {
        ++answers;
        EXPECT_EQ(s->getNumSelectedFiles(), 0);
    });
    // This matters when no dialog appeared and the callback never stopped the timer. Stopping it a
    // second time merely fails.
    KillTimer(nullptr, timer);
    if (!shown) GTEST_SKIP() << "no dialog here: " << selector->getError();
    EXPECT_EQ(answers, 1) << "a modal dialog has answered when run returns";
    // Cancelling is an answer with no files, not an error.
    EXPECT_EQ(selector->getError(), "");
    EXPECT_FALSE(selector->isRunning());
    selector->forget();
}
#endif

}  // namespace
