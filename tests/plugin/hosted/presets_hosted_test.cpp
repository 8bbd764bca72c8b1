// Zarvo.so's state as a host keeps it: the factory bank after open, the chunk through the
// dispatcher, and bank and program files that a host writes from the chunk and loads back
// through the chunk opcodes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PluginHarness.h"

namespace {

// Saves and restores the plug-in's state as a host would and compares chunks byte for byte, so
// that a difference anywhere in the saved state shows. SetUp sends effOpen, after which the
// factory programs are in place. hostBankFile wraps the bank chunk in a 160-byte header, and
// hostLoadBank reads that header back, announces the bank and passes on the chunk only if the
// announcement is not refused. Header numbers are stored with the high byte first, whatever the
// machine's own order.
uint32_t big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void putBig32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
    // A number that would not fit is dropped without a sign, so the buffer must already reach past
    // the offset.
    if (at + 4 > out.size()) return;
    uint8_t* p = out.data() + at;
    // The highest byte goes first: 5000 is 0x1388 and is stored as 00 00 13 88.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (24 - 8 * i));
}

class ZarvoPresets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zarvoModule().loaded()) << zarvoModule().error();
        plugin = std::make_unique<HostedPlugin>(zarvoModule(), host);
        ASSERT_NE(plugin->effect(), nullptr);
        plugin->dispatch(effOpen);
    }
    // Takes 0 for the whole bank and 1 for the current program. The bytes are copied out, so the
    // result does not depend on what later calls do with the plug-in's buffer; a null answer gives
    // an empty vector.
    std::vector<uint8_t> chunk(int32_t which) {
        void* data = nullptr;
        const intptr_t size = plugin->dispatch(effGetChunk, which, 0, &data);
        return data ? std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size)
                    : std::vector<uint8_t>();
    }
    // A bank file as a host writes one from the plug-in's chunk.
    std::vector<uint8_t> hostBankFile() {
        const std::vector<uint8_t> data = chunk(0);
        // Zero-filled, so the bytes from 32 to 155, which are not set below, stay 0. The chunk's
        // size is at 156 and the chunk starts at 160.
        std::vector<uint8_t> file(160, 0);
        std::memcpy(file.data(), "CcnK", 4);
        std::memcpy(file.data() + 8, "FBCh", 4);
        putBig32(file, 12, 2);
        putBig32(file, 16, uint32_t(plugin->effect()->uniqueID));
        putBig32(file, 20, uint32_t(plugin->effect()->version));
        putBig32(file, 24, uint32_t(plugin->effect()->numPrograms));
        putBig32(file, 28, uint32_t(plugin->dispatch(effGetProgram)));
        putBig32(file, 156, uint32_t(data.size()));
        file.insert(file.end(), data.begin(), data.end());
        // Written last because it needs the final length; the first 8 bytes, the magic and this
        // field, are not counted.
        putBig32(file, 4, uint32_t(file.size() - 8));
        return file;
    }
    // Loads a bank file the way a host does: announce, then hand over the chunk.
    intptr_t hostLoadBank(std::vector<uint8_t> file) {
        // The file is taken by value because the dispatcher wants a writable pointer. It must hold
        // the full 160-byte header, as no length is checked here.
        VstPatchChunkInfo info{};
        info.version = int32_t(big32(&file[12]));
        info.pluginUniqueID = int32_t(big32(&file[16]));
        info.pluginVersion = int32_t(big32(&file[20]));
        info.numElements = int32_t(big32(&file[24]));
        // Only -1 stops the load; other answers let the chunk go ahead.
        if (plugin->dispatch(effBeginLoadBank, 0, 0, &info) == -1) return -1;
        // The size comes from the header and not from the vector, which lets a test shorten the
        // chunk by changing that field alone.
        return plugin->dispatch(effSetChunk, 0, intptr_t(big32(&file[156])), file.data() + 160);
    }

    HostRecorder host;
    std::unique_ptr<HostedPlugin> plugin;
};

TEST_F(ZarvoPresets, OpenLoadsTheFactoryBank) {
    EXPECT_EQ(plugin->programNameIndexed(0), "Saw Lead");
    EXPECT_EQ(plugin->programNameIndexed(90), "Demo Ensemble");
    EXPECT_EQ(plugin->programNameIndexed(127), "Downlifter");
    EXPECT_EQ(plugin->programName(), "Saw Lead");
    EXPECT_EQ(plugin->parameterDisplay(10), "Saw");
    EXPECT_EQ(plugin->parameterDisplay(85), "24dB LP");
}

TEST_F(ZarvoPresets, BankFilesAHostWritesLoadBackIdentically) {
    plugin->dispatch(effSetProgram, 0, 3);
    plugin->setParameter(86, 0.125f);
    char name[] = "Host edited";
    plugin->dispatch(effSetProgramName, 0, 0, name);
    const std::vector<uint8_t> saved = chunk(0);
    const std::vector<uint8_t> file = hostBankFile();

    // Another program and another value are set first, so the load has to undo a visible change.
    plugin->dispatch(effSetProgram, 0, 9);
    plugin->setParameter(86, 0.9f);
    ASSERT_EQ(hostLoadBank(file), 1);
    EXPECT_EQ(chunk(0), saved);
    EXPECT_EQ(plugin->dispatch(effGetProgram), 3);
    EXPECT_EQ(plugin->programName(), "Host edited");

    std::vector<uint8_t> foreign = file;
    // Offset 16 holds the unique ID, so only the owner of the bank is altered.
    putBig32(foreign, 16, 0x41424344u);
    EXPECT_EQ(hostLoadBank(foreign), -1) << "the announcement of another plug-in's bank is refused";
    std::vector<uint8_t> cut = file;
    // The bytes stay in the file; only the declared size shrinks, to less than the 8041 bytes of a
    // single program chunk.
    putBig32(cut, 156, 5000);
    EXPECT_EQ(hostLoadBank(cut), 0) << "a chunk cut short is refused";
    // Both refused loads must leave the earlier state whole, with no part of it replaced.
    EXPECT_EQ(chunk(0), saved);
}

TEST_F(ZarvoPresets, ProgramChunkThroughTheDispatcher) {
    plugin->dispatch(effSetProgram, 0, 2);
    const std::vector<uint8_t> program = chunk(1);
    ASSERT_EQ(program.size(), 8041u);
    plugin->dispatch(effSetProgram, 0, 5);
    EXPECT_EQ(plugin->dispatch(effSetChunk, 1, intptr_t(program.size()), const_cast<uint8_t*>(program.data())), 1);
    // Read from program 5, while the first chunk came from program 2. Its last byte is therefore
    // set to 2 before the comparison, which leaves all the other bytes to match.
    std::vector<uint8_t> again = chunk(1);
    ASSERT_EQ(again.size(), program.size());
    again.back() = 2;  // only the program byte differs
    EXPECT_EQ(again, program);
}

}  // namespace
