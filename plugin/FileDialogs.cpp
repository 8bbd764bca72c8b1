// File dialogs, bank and program files chosen by the user, the plug-in's folder and the data
// files beside it, the library folders and the preferences in the registry.
#include "plugin/PlugIn.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "editor/core/CEditor.h"
#include "editor/core/EmbeddedFiles.h"
#include "framework/core/TextUtils.h"
#include "framework/files/CFile.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/PathRules.h"
#include "framework/files/PathUtils.h"
#include "framework/system/ModulePath.h"
#include "framework/system/Preferences.h"
#include "framework/xml/XmlHelpers.h"
#include "library/FolderScanThread.h"
#include "library/LibraryFolders.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterType.h"
#include "parameters/XMLParameterReader.h"
#include "parameters/ZarvoProgram.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/cmessagebox.h"
#include "plugin/FileDialog.h"
#include "plugin/PresetFiles.h"

namespace {

constexpr const char* kPreferencesKey = "SOFTWARE\\Vardeko\\5e71a4d93b";
// Numbering starts at 1: "File Browser 1", "File Browser 2" and so on, read back until the first
// number that is missing.
constexpr const char* kFolderValueFormat = "File Browser %u";
constexpr const char* kExportFolderValue = "Export Folder";
constexpr const char* kParameterFileName = "zarvo.xml";
constexpr const char* kDefaultBankName = "Zarvo Bank";

// Programs of one name (several edited "Init" programs) saved into one folder would replace each
// other's file: a name this save used already is numbered, compared without case as some file
// systems compare.
std::string unusedFileName(const std::string& name, std::set<std::string>& used) {
    // A failed insert leaves the set as it was, so the loop tries the next number. Three programs
    // called "Init" become "Init", "Init 2" and "Init 3"; a later one really named "init 2"
    // becomes "init 2 2".
    std::string candidate = name;
    for (int n = 2; !used.insert(toLowerCase(candidate)).second; ++n) candidate = name + " " + std::to_string(n);
    return candidate;
}

std::string folderValueName(unsigned n) {
    // The text before the number takes 13 characters, a 32-bit number at most 10 and the
    // terminator one, so 24 of the 32 are used at most.
    char name[32];
    std::snprintf(name, sizeof name, kFolderValueFormat, n);
    return name;
}

bool folderExists(const std::string& path) {
    CFile folder(path);
    return !path.empty() && folder.existsOnDisk() && folder.isFolder();
}

// The text before the last separator; the whole text when it has none or only at its start.
std::string folderOf(const std::string& path) { return textBeforeLastOf(path, "/\\"); }

// A name that stays one plain file name inside the folder it is saved in.
bool isPlainName(const std::string& name) {
    // The dot names would mean the folder itself or its parent. A zero byte is refused as well,
    // because loadDataFile passes names on through c_str(), where the text would end early and
    // mean another file.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(pathSeparators()) == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

// --- data files beside the plug-in ----------------------------------------------------------

std::string PlugIn::getPlugInFolder() {
    // The result keeps its trailing separator, so that loadDataFile can append a name directly. A
    // module path without a separator gives the process's current folder.
    const std::string module = getModulePath();
    const std::size_t slash = module.find_last_of(pathSeparators());
    if (slash == std::string::npos) return "./";
    return module.substr(0, slash + 1);
}

// The plug-in carries the layout document itself; other data files lie beside it.
XMLRoot* PlugIn::loadDataFile(const std::string& name) {
    if (!isPlainName(name)) return nullptr;
    // An embedded document wins over a file of the same name beside the plug-in, which is then not
    // looked at.
    if (XMLRoot* embedded = findEmbeddedOnly(name.c_str())) return embedded;
    const std::string path = getPlugInFolder() + name;
    CFile file(path);
    if (!file.existsOnDisk() || file.isFolder()) return nullptr;
    return xmlParseFile(path.c_str());
}

void PlugIn::readParameterDefinitions() {
    XMLRoot* document = loadDataFile(kParameterFileName);
    // With no document the reader is not run, and the definitions stay as they were.
    if (!document) return;
    parameterReader_->readDocument(document, "");
    xmlFreeDocument(document);
}

// --- files chosen by the user -------------------------------------------------------------

bool PlugIn::loadFile(const std::string& path, bool, const std::vector<uint32_t>* acceptedIds) {
    // The preset reader goes first and the library's bank reader gets what it declines.
    // acceptedIds narrows the first attempt only, and the unnamed flag is ignored: the caller's
    // wish for a program or a bank does not decide how the file is read.
    if (path.empty()) return false;
    if (loadPresetFile(this, path, acceptedIds)) return true;
    return library_->loadBankFile(*this, path, textAfterLastOf(path, "/"));
}

bool PlugIn::saveFile(bool isProgram, const std::string& path, std::string* whyNot) {
    return savePresetFile(this, isProgram, path, whyNot);
}

void PlugIn::setLastFolder(const std::string& folder) { lastFolder_ = folder; }

bool PlugIn::runFileSelector(int32_t mode, const std::string& title, const std::vector<CodecFileType>& fileTypes,
                             const std::string& folder, FileSelectorDone done, const std::string& fileName) {
    // With no file types no dialog is opened and done never runs, so callers must look at the
    // return value too. Even a folder request has to bring one type.
    if (fileTypes.empty()) return false;
    FileDialogRequest request;
    // Modes other than saving and choosing a folder open files; kOpenFiles differs from them only
    // by allowing several.
    request.style = mode == kSaveFile        ? FileDialogRequest::kSelectSaveFile
                    : mode == kChooseFolder ? FileDialogRequest::kSelectDirectory
                                            : FileDialogRequest::kSelectFile;
    request.allowMultiple = mode == kOpenFiles;
    request.title = title;
    request.initialDirectory = folder;
    request.fileName = fileName;
    request.types = fileTypes;
    CEditor* view = productEditor();
    request.frame = view ? view->getFrame() : nullptr;
    // A cancelled dialog reports the folder it started in, so callers can store the folder they
    // get without first asking whether anything was chosen. When choosing a folder the path is
    // itself that folder; otherwise it is the first file's parent.
    return runFileDialog(request, [mode, folder, done = std::move(done)](const std::vector<std::string>& paths) {
        if (paths.empty())
            done(paths, folder);
        else
            done(paths, mode == kChooseFolder ? paths.front() : folderOf(paths.front()));
    });
}

void PlugIn::collectFileTypes(uint32_t flags, std::vector<CodecFileType>& fileTypes) {
    library_->getFileTypes(flags, fileTypes);
}

void PlugIn::withProgramSelected(int32_t program, const std::function<void()>& work) {
    // The work sees the program selected for it, and a MIDI change meanwhile is not undone.
    const SelectionHold hold(*this);
    // The old number is kept before the switch and restored after the work, still under the hold.
    // When the wanted program is already current, neither setProgram call happens.
    const int32_t remembered = curProgram;
    if (program != remembered) setProgram(program);
    work();
    if (program != remembered) setProgram(remembered);
}

bool PlugIn::loadWithDialog(bool isProgram, CommandDone done) {
    std::vector<CodecFileType> types;
    const uint32_t programs = CodecFlags::kCanLoad | CodecFlags::kProgram;
    const uint32_t banks = CodecFlags::kCanLoad | CodecFlags::kBank;
    // Both kinds are offered, the one asked for first, because the first type in the list becomes
    // the dialog's default.
    collectFileTypes(isProgram ? programs : banks, types);
    collectFileTypes(isProgram ? banks : programs, types);
    // The answer may come after the user has moved to another program, so the file goes into the
    // one that was current when the dialog was opened.
    const int32_t target = curProgram;
    return runFileSelector(kOpenFile, isProgram ? "Load Zarvo Program" : "Load Zarvo Bank", types, lastFolder_,
                           [this, isProgram, target, done](const std::vector<std::string>& paths, const std::string& folder) {
                               lastFolder_ = folder;
                               bool loaded = false;
                               if (!paths.empty())
                                   withProgramSelected(target, [&] { loaded = loadFile(paths.front(), isProgram); });
                               // A cancelled dialog and a file that could not be loaded both
                               // report false here.
                               if (done) done(loaded);
                           });
}

// Returns an empty string when there is no user library path or its folders cannot be made;
// saveWithDialog then opens its dialog without a starting folder.
std::string PlugIn::makeUserLibrary() {
    const std::string folder = userLibraryFolder();
    if (folder.empty() || !fsops::makeFolders(folder)) return std::string();
    FolderScanThread* scanner = library_->getFolderScanThread();
    // Without a scanner the folder counts as known, which keeps the null pointer from being used
    // below. Otherwise a root with the same path prevents a second entry.
    bool known = !scanner;
    for (const PresetLibrary::Root& root : library_->getRootFolders()) known = known || root.path == folder;
    // A browser that has read the library already reads the new scan folder too.
    if (!known && scanner->addRootFolder(folder, kUserLibraryLabel, false) && scanner->hasStarted()) scanner->start();
    return folder;
}

bool PlugIn::saveWithDialog(bool isProgram, CommandDone done) {
    const CodecFileType type = isProgram ? CodecFileType{"Program", "fxp", ""} : CodecFileType{"Bank", "fxb", ""};
    // Fixed when the dialog opens, so that the proposed name and the program written belong
    // together even if the selection changes before the answer.
    const int32_t target = curProgram;
    std::string name = kDefaultBankName;
    if (isProgram) {
        // One more than the longest program name, for the terminator.
        char programName[kVstMaxProgNameLen + 1] = {};
        getProgramNameIndexed(0, target, programName);
        name = CFile::makeLegalFileName(programName);
        // A name with nothing left that a file may be called falls back to the number counted from
        // 1: index 4 proposes "Program 5".
        if (name.empty()) name = std::string("Program ").append(std::to_string(target + 1));
    } else if (!bankFileName_.empty()) {
        name = bankFileName_;
    }
    // makeUserLibrary runs only while no last folder is remembered, so the first save starts in
    // the user library, creating it if necessary.
    return runFileSelector(
        kSaveFile, isProgram ? "Save Zarvo Program" : "Save Zarvo Bank", {type},
        lastFolder_.empty() ? makeUserLibrary() : lastFolder_,
        [this, isProgram, target, type, done](const std::vector<std::string>& paths, const std::string& folder) {
            lastFolder_ = folder;
            bool saved = false;
            if (paths.size() == 1) {
                std::string path = paths.front();
                // The extension is settled before the existence check, the save and any message,
                // so that all of them speak of the same file.
                replaceExtension(path, type.extension);
                lastFolder_ = folderOf(path);
                // This has to be asked before saving: afterwards a new file would look like one
                // that was there before, and the failure message depends on the difference.
                const bool replacing = CFile(path).existsOnDisk();
                std::string whyNot;
                withProgramSelected(target, [&] { saved = saveFile(isProgram, path, &whyNot); });
                if (!saved) tellSaveFailed(isProgram ? "the program" : "the bank", path, 1, whyNot, replacing);
                // Saving "/banks/Live.fxb" remembers "Live", and the next bank dialog proposes
                // "Live.fxb". A failed save keeps the earlier name.
                if (saved && !isProgram) bankFileName_ = textAfterLastOf(textBeforeLastOf(path, "."), pathSeparators());
            }
            if (done) done(saved);
        },
        name + "." + type.extension);
}

// Builds one sentence from what was saved, the file, the cause and the state things are left in.
// files counts the failures, while path and whyNot describe the first of them.
void PlugIn::tellSaveFailed(const std::string& what, const std::string& path, int32_t files, const std::string& whyNot,
                            bool replacing) {
    const std::string folder = folderOf(path);
    // The writer's sentence ("The disk is full.") as the end of the panel's one.
    std::string reason = whyNot;
    // "The disk is full." becomes "the disk is full", ready to follow a colon. Only a plain A to Z
    // is lowered, and an empty reason is left alone because back() needs a character.
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = char(reason[0] - 'A' + 'a');
    // The test is for a prefix, and it reads whyNot because reason has already lost its capital
    // and full stop.
    const bool savedUnsynced = whyNot.rfind(fsops::kSavedNotSynced, 0) == 0;
    // A missing folder is named before any other cause, whatever the writer said. A bare refusal
    // gets a general hint in brackets, since there is no reason to quote.
    std::string why;
    if (!folderExists(folder))
        why = "the folder \"" + folder + "\" does not exist";
    else if (savedUnsynced)
        why = reason;
    else
        why = "the system refused to write in \"" + folder + "\"" +
              (reason.empty() ? " (it may be read-only, full, or no place for files)" : ": " + reason);
    // An unsynced save is checked first, because then the file may have been written and neither
    // of the other two endings would be true.
    const char* unchanged = savedUnsynced ? "Save again before relying on the file; the programs in Zarvo are unchanged."
                            : replacing   ? "The file already there is unchanged, and so are the programs in Zarvo."
                                          : "Nothing was written there; the programs in Zarvo are unchanged.";
    const std::string file = std::string("\"").append(textAfterLastOf(path, pathSeparators())).append("\"");
    // With three failures this reads: Could not save 3 programs, the first as "BA - Deep.fxp": and
    // then the cause.
    tellUser("Could not save " + what + (files > 1 ? ", the first as " : " as ") + file + ": " + why + ". " + unchanged);
}

void PlugIn::tellUser(const std::string& text) {
    // The text is kept before the box is shown, and the box also works without an editor, with a
    // null frame.
    lastMessage_ = text;
    CEditor* view = productEditor();
    VSTGUI::CMessageBox::show(view ? view->getFrame() : nullptr, kMessageIconWarning, kMessageButtonsOk, "Zarvo", text);
}

bool PlugIn::saveProgramsToFolder(const std::vector<int32_t>& programs, CommandDone done) {
    // The type serves only to get past runFileSelector, which refuses an empty list; the files get
    // their extension further down.
    return runFileSelector(
        kChooseFolder, "Select Folder to save Programs", {{"Program", "fxp", ""}}, lastFolder_,
        [this, programs, done](const std::vector<std::string>& paths, const std::string& folder) {
            lastFolder_ = folder;
            int32_t saved = 0, failed = 0;
            std::string firstFailed, firstWhyNot;
            bool firstReplacing = false;
            // Starts empty for each save, so numbering separates only the programs of this batch.
            // A file left in the folder by an earlier save is replaced, not numbered around.
            std::set<std::string> used;
            if (paths.size() == 1) {
                // Each file is written from the program selected for it: a MIDI change in between
                // would put another program's values under its name.
                const SelectionHold hold(*this);
                for (int32_t program : programs) {
                    // A number without a program is skipped and counts neither as saved nor as
                    // failed.
                    if (!programAt(program)) continue;
                    // saveFile and getProgramName work on the current program, so the selection
                    // must come before both.
                    setProgram(program);
                    char category[8] = {};
                    getProgramCategory(program, category);
                    char name[kVstMaxProgNameLen] = {};
                    getProgramName(name);
                    // Names and categories may hold anything: the file name keeps inside the folder.
                    std::string fileName = CFile::makeLegalFileName(std::string(category) + " - " + name);
                    if (fileName.empty()) fileName = "Program " + std::to_string(program + 1);
                    // Two programs "Deep" in category "BA" give "BA - Deep.fxp" and "BA - Deep
                    // 2.fxp", provided the legal form changes nothing.
                    const std::string path = folder + "/" + unusedFileName(fileName, used) + ".fxp";
                    const bool replacing = CFile(path).existsOnDisk();
                    std::string whyNot;
                    if (saveFile(true, path, &whyNot)) {
                        // Only the first failure keeps its path and reason; later ones just raise
                        // the count, so a full disk brings one message rather than one per
                        // program.
                        ++saved;
                    } else if (failed++ == 0) {
                        firstFailed = path;
                        firstWhyNot = whyNot;
                        firstReplacing = replacing;
                    }
                }
            }
            if (failed > 0)
                tellSaveFailed(failed == 1 ? "the program" : std::to_string(failed) + " programs", firstFailed, failed,
                               firstWhyNot, firstReplacing);
            // True as soon as one file was written, even if others failed.
            if (done) done(saved > 0);
        });
}

void PlugIn::loadFilesIntoPrograms(const std::string& folder, const std::string& suffix,
                                   const std::vector<std::string>& names, int32_t first) {
    // Each file goes into the program selected for it, and the one shown before comes back: a
    // MIDI change in between would take a file and then be undone.
    const SelectionHold hold(*this);
    const int32_t remembered = curProgram;
    // A negative start means the first program.
    int32_t target = std::max(first, 0);
    for (const std::string& name : names) {
        if (target >= kZarvoNumPrograms) break;
        if (!isPlainName(name + suffix)) continue;  // a name never leads out of the folder
        // The number advances before loading, so a file that fails to load still uses up its
        // program, while a name refused above does not. Starting at 10 with A, B and C: if B is
        // refused, C goes to 11; if B merely fails to load, C goes to 12.
        setProgram(target++);
        // folder is joined as it stands and must therefore end with a separator.
        loadFile(folder + name + suffix, true);
    }
    setProgram(remembered);
}

// --- library folders and preferences ---------------------------------------------------------

void PlugIn::addFixedLibraryRoots() {
    if (FolderScanThread* scanner = library_->getFolderScanThread()) addStandardLibraryFolders(*scanner);
}

void PlugIn::loadBrowserFolders() {
    // Opening the key would create it: a user who never changed a setting has none.
    if (!Preferences::keyExists(kPreferencesKey, false)) {
        // Taken even when nothing was read: saveBrowserFolders compares against it, and without it
        // an untouched plug-in would create the key on saving.
        loadedSettings_ = settingsState();
        return;
    }
    Preferences preferences;
    preferences.open(kPreferencesKey, false);
    for (int32_t i = 0; i < preferenceHandler_->size(); ++i) {
        const int32_t index = kControlModeIndex + i;
        ParameterType* type = preferenceHandler_->getParameterType(index);
        // The name is what a value is stored under, so a preference without one cannot be kept.
        if (!type || type->getName().empty()) continue;
        // The form follows the type: two steps are stored as a bool, other stepped ranges above 1
        // as a whole number, the rest as a normalised float. saveBrowserFolders makes the same
        // tests in the same order; changing one side alone would leave stored values unreadable.
        if (type->getStep() == 2.0f) {
            // Starts from the current value, and the preference is set only when a stored one was
            // found, so missing entries keep their defaults.
            bool value = preferenceHandler_->getBoolValue(index);
            if (preferences.readBool(type->getName(), value)) preferenceHandler_->setValue(index, value ? 1.0f : 0.0f);
        } else if (type->getMax() > 1.0f && type->getStep() > 0.0f) {
            int32_t value = preferenceHandler_->getIntValue(index);
            if (preferences.readInt(type->getName(), value)) preferenceHandler_->setValue(index, float(value));
        } else {
            float value = preferenceHandler_->getNormalised(index);
            if (preferences.readFloat(type->getName(), value)) preferenceHandler_->setNormalised(index, value);
        }
    }
    std::string exportFolder;
    if (preferences.readString(kExportFolderValue, exportFolder) && !exportFolder.empty()) exportFolder_ = exportFolder;
    // The first missing number ends the list. A folder that no longer exists is passed over
    // without ending it, so those after it are still added.
    for (unsigned n = 1;; ++n) {
        std::string path;
        if (!preferences.readString(folderValueName(n), path)) break;
        if (folderExists(path)) library_->addRootFolder(path, "", false);
    }
    // Taken last, so that what was just loaded does not count as a change.
    loadedSettings_ = settingsState();
}

// One text holding everything saveBrowserFolders would write, so two states compare as strings.
// The roots pass the same filter as there: neither the two built-in labels nor folders that are
// missing at the moment.
std::string PlugIn::settingsState() {
    std::string state;
    for (int32_t i = 0; i < preferenceHandler_->size(); ++i) {
        char exact[32];  // every bit of the value: "%a" loses none
        std::snprintf(exact, sizeof exact, "%a\n", double(preferenceHandler_->getNormalised(kControlModeIndex + i)));
        state += exact;
    }
    state += exportFolder_ + '\n';
    for (const PresetLibrary::Root& root : library_->getRootFolders())
        if (root.label != kLocalLibraryLabel && root.label != kUserLibraryLabel && folderExists(root.path))
            state += settingsPathFromDisplay(root.path) + '\n';
    return state;
}

void PlugIn::saveBrowserFolders() {
    // Unchanged settings leave the store untouched, including entries for folders that are
    // currently missing, such as those on an unplugged drive. Once something differs the list is
    // written anew without them.
    if (settingsState() == loadedSettings_) return;
    Preferences preferences;
    preferences.open(kPreferencesKey, false);
    if (preferences.getFilePath().empty()) return;
    for (int32_t i = 0; i < preferenceHandler_->size(); ++i) {
        const int32_t index = kControlModeIndex + i;
        ParameterType* type = preferenceHandler_->getParameterType(index);
        if (!type || type->getName().empty()) continue;
        if (type->getStep() == 2.0f)
            preferences.writeBool(type->getName(), preferenceHandler_->getBoolValue(index));
        else if (type->getMax() > 1.0f && type->getStep() > 0.0f)
            preferences.writeInt(type->getName(), preferenceHandler_->getIntValue(index));
        else
            preferences.writeFloat(type->getName(), preferenceHandler_->getNormalised(index));
    }
    // An empty export folder is not written, so a stored one stays; loading ignores an empty one
    // likewise.
    if (!exportFolder_.empty()) preferences.writeString(kExportFolderValue, exportFolder_);
    // The number advances only for folders really written, which keeps the list free of gaps. If
    // four were stored and two remain, 1 and 2 are overwritten, 3 and 4 deleted by the loop below,
    // and the missing 5 ends it.
    unsigned n = 1;
    for (const PresetLibrary::Root& root : library_->getRootFolders()) {
        if (root.label == kLocalLibraryLabel || root.label == kUserLibraryLabel) continue;
        if (!folderExists(root.path)) continue;
        preferences.writeString(folderValueName(n++), settingsPathFromDisplay(root.path));
    }
    // The values after the last one written go, as far as they run without a gap: values
    // beyond a gap are never read, and must not become readable when a later list is longer.
    for (std::string path; preferences.readString(folderValueName(n), path); ++n)
        preferences.deleteValue(folderValueName(n));
}

void PlugIn::notify(Broadcaster*, const char* message, int32_t, int32_t, float, void* data) {
    if (message != kMsgSelectionChanged || !data) return;
    // A selection that could not be loaded leaves the editor's name and list, and the current
    // program, as they are.
    if (!library_->loadSelection(*this, data)) return;
    updateEditorParameter(InternalId::ProgramName);
    updateEditorParameter(InternalId::ProgramList);
    // curProgram is read after the load and selected again even if its number is the same, so the
    // newly loaded contents go through the ordinary program change.
    setProgram(curProgram);
}
