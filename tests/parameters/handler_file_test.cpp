// Program files of a handler on disk.
#include "parameters/ParameterHandler.h"
#include "parameters/ZarvoTypeSets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// Saves and loads handler programs in a temporary folder created for each test and removed after
// it. A save must report failure when the data did not reach the file, and a failed load must
// leave both the disk and the handler's values as they were.
class HandlerFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("zarvo-params-" + std::to_string(seed()));
            // create_directory returns false when the folder already exists, so a name taken by
            // another run is skipped and a new number is tried.
            if (fs::create_directory(candidate)) folder = candidate;
        }
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string path(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
};

TEST_F(HandlerFile, SavesAndLoadsAProgramFile) {
    ParameterHandler source(&zarvoPTypeSet(), -1, 0, "", "");
    source.setName("Saved");
    source.setValue(132, 33);
    ASSERT_TRUE(source.saveToFile(path("a.fxp").c_str()));
    // A 60-byte header and 2010 floats: 60 + 8040.
    EXPECT_EQ(fs::file_size(path("a.fxp")), 8100u);
    // Saving again replaces the file instead of growing it.
    ASSERT_TRUE(source.saveToFile(path("a.fxp").c_str()));
    EXPECT_EQ(fs::file_size(path("a.fxp")), 8100u);

    // A fresh handler, so the 33 and the name below can have come only from the file.
    ParameterHandler target(&zarvoPTypeSet(), -1, 0, "", "");
    ASSERT_TRUE(target.loadFromFile(path("a.fxp").c_str()));
    EXPECT_EQ(target.getValue(132), 33);
    EXPECT_EQ(target.getName(), "Saved");
}

TEST_F(HandlerFile, LoadingAMissingFileFailsAndCreatesNothing) {
    ParameterHandler h(&zarvoPTypeSet(), -1, 0, "", "");
    EXPECT_FALSE(h.loadFromFile(path("missing.fxp").c_str()));
    EXPECT_FALSE(fs::exists(path("missing.fxp")));
    EXPECT_FALSE(h.loadFromFile(nullptr));
    EXPECT_FALSE(h.loadFromFile(""));
}

TEST_F(HandlerFile, AnEmptyFileOrAFolderChangesNothing) {
    std::ofstream(path("empty.fxp")).close();
    ParameterHandler h(&zarvoPTypeSet(), -1, 0, "", "");
    // A value set beforehand shows whether a failed load touched the handler.
    h.setValue(132, 12);
    EXPECT_FALSE(h.loadFromFile(path("empty.fxp").c_str()));
    // On some systems a folder can be opened for reading and fails only at the first read, so a
    // successful open proves nothing.
    EXPECT_FALSE(h.loadFromFile(folder.string().c_str()));
    EXPECT_EQ(h.getValue(132), 12);
}

TEST_F(HandlerFile, AFailedWriteIsReported) {
    ParameterHandler h(&zarvoPTypeSet(), -1, 0, "", "");
    EXPECT_FALSE(h.saveToFile(path("no/such/folder/a.fxp").c_str()));
    EXPECT_FALSE(h.saveToFile(folder.string().c_str()));
    if (fs::exists("/dev/full")) {
        // The device opens normally, and buffered data may fail only when it is flushed or closed,
        // so the result has to cover those steps too.
        EXPECT_FALSE(h.saveToFile("/dev/full"));  // every write fails: disk full
    }
}

}  // namespace
