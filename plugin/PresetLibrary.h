// What the plug-in asks of the preset library: its root folders, its file-type codecs, and
// loading files and library entries into the plug-in or into one program. The plug-in holds
// one, served by the library's folder scanner and codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/CodecFileType.h"

class FolderScanThread;
class PlugIn;
class ZarvoProgram;

class PresetLibrary {
public:
    virtual ~PresetLibrary() = default;

    // UI thread: a folder as a root of the library; false when it is one already. An empty
    // label shows the folder's own name.
    virtual bool addRootFolder(const std::string& path, const std::string& label, bool renamable) = 0;
    // The roots in order: path and label.
    struct Root {
        std::string path;
        std::string label;
    };
    virtual std::vector<Root> getRootFolders() = 0;
    // Appends the file types of the codecs the flags select.
    virtual void getFileTypes(uint32_t flags, std::vector<CodecFileType>& types) = 0;
    // The first codec that takes the file loads it into the plug-in; false when none did.
    virtual bool loadBankFile(PlugIn& plugIn, const std::string& path, const std::string& fileName) = 0;
    // The same into one program.
    virtual bool loadProgramFile(ZarvoProgram& program, const std::string& path, const std::string& fileName) = 0;
    // The default program codec's extension ("fxp") and its image of a program (a program
    // file without the current-program byte); null when there is no program codec.
    virtual std::string getDefaultProgramExtension() = 0;
    virtual std::unique_ptr<uint8_t[]> saveProgram(ZarvoProgram& program, std::size_t& size) = 0;
    // A library path (a root's path, then names below it) loaded into one program; false
    // when it names nothing that holds a program.
    virtual bool loadProgramFromLibraryPath(const std::string& path, ZarvoProgram& program) = 0;
    // UI thread: whether loading the path into a program (a file, or with libraryPath a library
    // path) could take anything. False means the load would answer false and leave the program
    // alone, so a caller need not prepare one.
    virtual bool mayLoadProgram(const std::string&, bool) { return true; }
    // The library browser's opened row (a CFileBrowserNode) loaded into the plug-in: a program
    // into the current program, a bank into the plug-in; false when nothing was loaded.
    virtual bool loadSelection(PlugIn& plugIn, void* row) = 0;
    // The scanner that owns the library tree, for the editor's browser; null when the library
    // has none.
    virtual FolderScanThread* getFolderScanThread() { return nullptr; }
};

// The library with the plug-in's own bank (.fxb) and program (.fxp) codecs for its unique ID,
// and no scan folders yet. Lets the library load into the plug-in (PlugInLink).
std::unique_ptr<PresetLibrary> createPresetLibrary(uint32_t uniqueId);
