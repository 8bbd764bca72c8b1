// The preset library as the plug-in serves it itself: root folders, and the program and
// bank codecs of its own unique ID over the plug-in's file reader.
#include "plugin/PresetLibrary.h"

#include <cstring>
#include <strings.h>

#include "framework/PathUtils.h"
#include "framework/TextUtils.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/PlugIn.h"
#include "plugin/PresetFiles.h"

namespace {

// Keeps a list of root folders and moves programs and banks between files, memory and the plug-in.
// File names are first checked by extension, then the plug-in's own readers do the decoding.
// Library paths are matched against the registered roots and end in the same program loading as
// plain files, so roots must be added before such a path can be found.
const CodecFileType kProgramType{"Program", "fxp", ""};
const CodecFileType kBankType{"Bank", "fxb", ""};

// Case does not matter: "FXP" matches "fxp".
bool hasExtension(const std::string& fileName, const std::string& extension) {
    std::string found;
    splitExtension(fileName, found);
    return strcasecmp(found.c_str(), extension.c_str()) == 0;
}

class BuiltInPresetLibrary : public PresetLibrary {
public:
    explicit BuiltInPresetLibrary(uint32_t uniqueId) : uniqueId_(uniqueId) {}

    bool addRootFolder(const std::string& path, const std::string& label, bool) override {
        // Paths are compared as exact text, and a path already listed keeps its first label.
        for (const Root& root : roots_)
            if (root.path == path) return false;
        roots_.push_back({path, label});
        return true;
    }

    std::vector<Root> getRootFolders() override { return roots_; }

    // Appends to types without clearing it; kAll brings both kinds whatever the other flags say.
    void getFileTypes(uint32_t flags, std::vector<CodecFileType>& types) override {
        const bool all = flags & CodecFlags::kAll;
        if (all || (flags & CodecFlags::kProgram)) types.push_back(kProgramType);
        if (all || (flags & CodecFlags::kBank)) types.push_back(kBankType);
    }

    bool loadBankFile(PlugIn& plugIn, const std::string& path, const std::string& fileName) override {
        // A program file is accepted here too, not just a bank.
        if (!hasExtension(fileName, kProgramType.extension) && !hasExtension(fileName, kBankType.extension))
            return false;
        return loadPresetFile(&plugIn, path);
    }

    // Fills only the program passed in, without needing the plug-in. The extension is checked
    // first, so a file of another kind is not even read.
    bool loadProgramFile(ZarvoProgram& program, const std::string& path, const std::string& fileName) override {
        if (!hasExtension(fileName, kProgramType.extension)) return false;
        std::vector<uint8_t> bytes;
        if (!readWholeFile(path, bytes, kMaxPresetFileSize)) return false;
        return readProgramFileInto(program, bytes.data(), bytes.size(), uniqueId_);
    }

    std::string getDefaultProgramExtension() override { return kProgramType.extension; }

    std::unique_ptr<uint8_t[]> saveProgram(ZarvoProgram& program, std::size_t& size) override {
        // The first pass has no buffer and only measures; the second writes. If the two sizes
        // differ, the image is dropped and size set to 0.
        size = program.writeProgramChunk(nullptr, 0, true);
        auto image = std::make_unique<uint8_t[]>(size);
        if (program.writeProgramChunk(image.get(), size, true) != size) {
            size = 0;
            return nullptr;
        }
        return image;
    }

    // A root's path, a separator, then the names below it: on disk, the file that far down.
    bool loadProgramFromLibraryPath(const std::string& path, ZarvoProgram& program) override {
        // A root's path contains separators itself, so each one is tried as its end. With the root
        // "/home/a", the path "/home/a/Bass/Deep.fxp" is cut at 0, 5 and 7; the last cut gives
        // "/home/a", leaving "Bass/Deep.fxp".
        for (std::size_t cut = path.find_first_of("/\\"); cut != std::string::npos;
             cut = path.find_first_of("/\\", cut + 1)) {
            const std::string lead = path.substr(0, cut);
            for (const Root& root : roots_) {
                if (root.path != lead) continue;
                const std::string rest = path.substr(cut + 1);
                std::vector<std::string> names;
                tokenize(rest, names, "/\\");
                if (names.empty()) return false;
                std::string file = root.path;
                for (const std::string& name : names) {
                    if (name == "." || name == "..") return false;  // names below the root only
                    file += "/" + name;
                }
                // The last name must carry the program extension, or loadProgramFile() refuses it.
                return loadProgramFile(program, file, names.back());
            }
        }
        return false;
    }

    bool loadSelection(PlugIn&, void*) override { return false; }

private:
    uint32_t uniqueId_;
    std::vector<Root> roots_;
};

}  // namespace

std::unique_ptr<PresetLibrary> createBuiltInPresetLibrary(uint32_t uniqueId) {
    return std::make_unique<BuiltInPresetLibrary>(uniqueId);
}
