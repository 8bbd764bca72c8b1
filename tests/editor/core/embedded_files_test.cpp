// The embedded-file table: the layout document unscrambled once, parsed anew at every lookup,
// and other names read from the plug-in's folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "editor/core/EmbeddedFiles.h"
#include "framework/xml/XmlHelpers.h"

namespace {

// The lengths sit on both sides of 64 and 128, where code that works in wide blocks changes over
// to single bytes, and include an empty buffer.
TEST(EmbeddedFiles, UnscramblingIsAByteWiseExclusiveOrAtEveryLength) {
    for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 200u}) {
        std::vector<uint8_t> data(length), expected(length);
        // Counts up from 7, so neighbouring bytes differ and a byte written to the wrong place
        // shows.
        std::iota(data.begin(), data.end(), uint8_t(7));
        for (std::size_t i = 0; i < length; ++i) expected[i] = uint8_t(data[i] ^ kLayoutKeyByte);
        unscrambleBuffer(data.data(), data.size());
        EXPECT_EQ(data, expected) << length;
        // The same exclusive or a second time brings the first data back. The test holds no copy
        // of it, so it applies the key once more and compares with expected.
        unscrambleBuffer(data.data(), data.size());
        for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(uint8_t(data[i] ^ kLayoutKeyByte), expected[i]);
    }
}

TEST(EmbeddedFiles, TheLayoutIsUnscrambledOnceAndParsedAtEveryLookup) {
    XMLRoot* first = findEmbeddedFile("/nowhere", "zarvo_editor.xml");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(xmlError(first), "");
    ASSERT_NE(xmlFindChild(first, "CFrame"), nullptr);
    const EmbeddedFileEntry& entry = gEmbeddedFiles[0];
    EXPECT_STREQ(entry.name, "zarvo_editor.xml");
    EXPECT_EQ(entry.unscrambled, 1);
    // A copy of the text as it stands after the first lookup. The table's bytes are changed in
    // place, and a second unscrambling would turn them back into noise.
    const std::string plain(reinterpret_cast<const char*>(entry.data), entry.size);
    XMLRoot* second = findEmbeddedFile("/nowhere", "zarvo_editor.xml");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data), entry.size), plain) << "not scrambled back";
    std::string size;
    EXPECT_TRUE(xmlReadString(xmlFindChild(second, "CFrame"), "Size", size));
    // Each lookup hands out a document of its own, so both have to be freed by the caller.
    xmlFreeDocument(first);
    xmlFreeDocument(second);
    // An entry without a name ends the table.
    EXPECT_EQ(gEmbeddedFiles[1].name, nullptr);
}

TEST(EmbeddedFiles, OtherNamesComeFromTheFolderWithOneSeparator) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zarvo_embedded_test";
    std::filesystem::create_directories(folder);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the lookup reads it.
    std::ofstream(folder / "zarvo.xml") << "<Parameters><P Name=\"x\"/></Parameters>";
    // The folder is given once without and once with a closing slash. Both must lead to the same
    // file.
    for (const std::string& path : {folder.string(), folder.string() + "/"}) {
        XMLRoot* doc = findEmbeddedFile(path, "zarvo.xml");
        ASSERT_NE(doc, nullptr) << path;
        EXPECT_NE(xmlFindChild(doc, "P"), nullptr);
        xmlFreeDocument(doc);
    }
    EXPECT_EQ(findEmbeddedFile(folder.string(), "missing.xml"), nullptr);
    EXPECT_EQ(findEmbeddedFile(folder.string(), nullptr), nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
