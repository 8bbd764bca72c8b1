// Shared pieces of the library tests: a stand-in plug-in reached through the plug-in link,
// bank and program file images, and a temporary library on disk.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/PlugInLink.h"
#include "parameters/BigEndian.h"
#include "parameters/FxpHeader.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"
#include "tests/framework/TempHome.h"

namespace librarytest {

inline constexpr int32_t kOurID = int32_t(kProgramFxID);
inline constexpr int32_t kForeignID = int32_t(fourCharCode("Frgn"));

// What the library sees of a plug-in: its current program and its bank-file reader, which takes
// images of its own fxID only (as the plug-in's reader does).
struct FakePlugIn {
    std::unique_ptr<ZarvoProgram> current{createZarvoProgram()};
    std::vector<std::vector<uint8_t>> applied;

    PlugIn* asPlugIn() { return reinterpret_cast<PlugIn*>(this); }
    static FakePlugIn* from(PlugIn* plugIn) { return reinterpret_cast<FakePlugIn*>(plugIn); }

    static void install() {
        PlugInLink link;
        link.currentProgram = [](PlugIn* plugIn) { return from(plugIn)->current.get(); };
        link.applyPresetFile = [](PlugIn* plugIn, const uint8_t* data, std::size_t size) {
            if (size < 20 || readBigEndianU32(data + 16) != kProgramFxID) return false;
            from(plugIn)->applied.emplace_back(data, data + size);
            return true;
        };
        setPlugInLink(link);
    }
};

// The part volume a program written with volume reads back as (after the parameter's steps).
inline float storedVolume(float volume) {
    std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    program->setNormalised(PartRow::PartVolume, volume);
    return program->getNormalised(PartRow::PartVolume);
}

inline std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A program file as the plug-in writes it ("FPCh"), or with its values in the open ("FxCk").
// Its part volume is volume (normalised), a value other than the default.
inline std::vector<uint8_t> programImage(const std::string& name, const std::string& category = std::string(),
                                         int32_t fxID = kOurID, bool chunkForm = true, float volume = 0.25f) {
    std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    program->setName(name);
    if (!category.empty()) program->setProperty("Category", category);
    program->setNormalised(PartRow::PartVolume, volume);
    std::vector<uint8_t> image(program->writeProgramChunk(nullptr, 0, true));
    program->writeProgramChunk(image.data(), image.size(), true);
    writeBigEndianU32(image.data() + 16, uint32_t(fxID));
    if (!chunkForm) {
        // "FxCk": a 56-byte header and the values; the chunk's trailing byte goes.
        std::vector<uint8_t> plain(image.begin(), image.begin() + 56);
        plain.insert(plain.end(), image.begin() + 60, image.begin() + 60 + 4 * 2010);
        writeBigEndianU32(plain.data() + 4, uint32_t(plain.size() - 8));
        writeBigEndianU32(plain.data() + 8, kFxProgramMagic);
        writeBigEndianU32(plain.data() + 24, 2010);
        image = plain;
    }
    return image;
}

// A bank file header ("FBCh" 160 bytes or "FxBk" 156) and size - header bytes of payload.
inline std::vector<uint8_t> bankImage(int32_t fxID = kOurID, bool chunkForm = true, std::size_t size = 400) {
    std::vector<uint8_t> image(size, 0);
    auto put = [&](std::size_t at, uint32_t value) {
        if (at + 4 <= image.size()) writeBigEndianU32(image.data() + at, value);
    };
    put(0, kChunkMagic);
    put(4, uint32_t(size - 8));
    put(8, chunkForm ? kFxBankChunkMagic : kFxBankMagic);
    put(12, 2);
    put(16, uint32_t(fxID));
    put(20, kProgramFxVersion);
    put(24, 128);
    if (chunkForm) put(156, uint32_t(size > 160 ? size - 160 : 0));
    return image;
}

inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return TempHome::write(path, asText(bytes));
}

// A temporary folder tree under a TempHome.
class TempLibrary {
public:
    TempLibrary() { TempHome::makeFolder(home_.path("lib")); }
    std::string path(const std::string& relative = std::string()) const {
        return relative.empty() ? home_.path("lib") : home_.path("lib/" + relative);
    }
    std::string folder(const std::string& relative) const {
        TempHome::makeFolder(path(relative));
        return path(relative);
    }
    std::string file(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        writeBytes(path(relative), bytes);
        return path(relative);
    }
    std::string text(const std::string& relative, const std::string& content) const {
        TempHome::write(path(relative), content);
        return path(relative);
    }
    TempHome& home() { return home_; }

private:
    TempHome home_;
};

}  // namespace librarytest
