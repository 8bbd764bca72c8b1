// The plug-in's preset library: the folder scanner with the program and bank codecs of the
// plug-in's unique ID, and the link through which the library loads into the plug-in.
#include "plugin/PresetLibrary.h"

#include "framework/core/TextUtils.h"
#include "framework/files/CFile.h"
#include "framework/files/PathUtils.h"
#include "library/CFileBrowserNode.h"
#include "library/FXBCodec.h"
#include "library/FXPCodec.h"
#include "library/FolderScanThread.h"
#include "library/LibraryNodes.h"
#include "library/PlugInLink.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/PlugIn.h"
#include "plugin/PresetFiles.h"

namespace {

void linkLibraryToPlugIns() {
    PlugInLink link;
    link.currentProgram = [](PlugIn* plugIn) { return plugIn->getCurrentProgram(); };
    link.applyPresetFile = [](PlugIn* plugIn, const uint8_t* data, std::size_t size) {
        return applyPresetFile(plugIn, data, size);
    };
    setPlugInLink(link);
}

class ScannerPresetLibrary : public PresetLibrary {
public:
    explicit ScannerPresetLibrary(uint32_t uniqueId) : scanner_(new FolderScanThread) {
        // Program codec first, bank codec second, both defaults; the scanner keeps the only reference.
        auto* programs = new FXPCodec(int32_t(uniqueId));
        auto* banks = new FXBCodec(int32_t(uniqueId));
        scanner_->addCodec(programs, true);
        scanner_->addCodec(banks, true);
        programs->release();
        banks->release();
    }
    // Stops a running pass and waits for it, then frees the tree and the codecs.
    ~ScannerPresetLibrary() override { scanner_->release(); }

    bool addRootFolder(const std::string& path, const std::string& label, bool renamable) override {
        return scanner_->addRootFolder(path, label, renamable);
    }

    std::vector<Root> getRootFolders() override {
        std::vector<Root> roots;
        auto lock = scanner_->lockTree();
        for (int32_t i = 0; i < scanner_->getChildCount(); ++i) {
            CNode* folder = scanner_->getChild(i);
            auto* file = dynamic_cast<CFile*>(folder);
            // The label as given, not the folder name shown in its place.
            if (file && file->hasPath()) roots.push_back({file->getPath(), folder->CNode::getName()});
        }
        return roots;
    }

    void getFileTypes(uint32_t flags, std::vector<CodecFileType>& types) override {
        scanner_->getFileTypes(int32_t(flags), types);
    }

    bool loadBankFile(PlugIn& plugIn, const std::string& path, const std::string& fileName) override {
        return scanner_->loadBankFile(&plugIn, path, fileName) != 0;
    }

    bool loadProgramFile(ZarvoProgram& program, const std::string& path, const std::string& fileName) override {
        return scanner_->loadProgramFile(&program, path, fileName) != 0;
    }

    std::string getDefaultProgramExtension() override {
        PresetCodec* codec = scanner_->getDefaultProgramCodec();
        return codec ? codec->getDefaultExtension() : std::string();
    }

    std::unique_ptr<uint8_t[]> saveProgram(ZarvoProgram& program, std::size_t& size) override {
        uint64_t written = 0;
        std::unique_ptr<uint8_t[]> image = scanner_->saveProgram(&program, written);
        size = std::size_t(written);
        return image;
    }

    bool loadProgramFromLibraryPath(const std::string& path, ZarvoProgram& program) override {
        BaseNode* node = nullptr;
        std::string file, name;
        if (!findLibraryPath(path, node, file, name)) return false;
        return node ? node->loadProgram(&program) != 0 : loadProgramFile(program, file, name);
    }

    bool mayLoadProgram(const std::string& path, bool libraryPath) override {
        if (!libraryPath) return scanner_->takesFile(path);
        BaseNode* node = nullptr;
        std::string file, name;
        return findLibraryPath(path, node, file, name) && (node || scanner_->takesFile(file));
    }

    // The browser's row carries its library node: a program goes into the current program, a
    // bank into the plug-in. A node no longer in the library (a pass replaced it) loads nothing.
    bool loadSelection(PlugIn& plugIn, void* row) override {
        CNode* node = row ? static_cast<CFileBrowserNode*>(row)->getLibraryNode() : nullptr;
        if (!node || !inLibrary(node)) return false;
        return scanner_->loadNode(&plugIn, node);
    }

    FolderScanThread* getFolderScanThread() override { return scanner_; }

private:
    // What a library path names: the node in the scanned tree; before a scan has found it, the
    // file that far below a scan folder on disk (file, and its name). False when it names neither.
    bool findLibraryPath(const std::string& path, BaseNode*& node, std::string& file, std::string& fileName) {
        node = dynamic_cast<BaseNode*>(scanner_->findByPath(path));
        if (node) return true;
        // Scan folders are kept in the system's form.
        const std::string wanted = withNativeSeparators(path);
        for (const Root& root : getRootFolders()) {
            if (wanted.size() <= root.path.size() || wanted.compare(0, root.path.size(), root.path) != 0) continue;
            const char separator = wanted[root.path.size()];
            if (separator != '/' && separator != '\\') continue;
            std::vector<std::string> names;
            tokenize(wanted.substr(root.path.size() + 1), names, "/\\");
            if (names.empty()) return false;
            file = root.path;
            for (const std::string& name : names) {
                if (name == "." || name == "..") return false;  // names below the root only
                file += pathSeparator() + name;
            }
            fileName = names.back();
            return true;
        }
        return false;
    }

    bool inLibrary(CNode* node) {
        auto lock = scanner_->lockTree();
        for (CNode* at = node; at; at = at->getParent())
            if (at == static_cast<CNode*>(scanner_)) return true;
        return false;
    }

    FolderScanThread* scanner_;
};

}  // namespace

std::unique_ptr<PresetLibrary> createPresetLibrary(uint32_t uniqueId) {
    linkLibraryToPlugIns();
    return std::make_unique<ScannerPresetLibrary>(uniqueId);
}
