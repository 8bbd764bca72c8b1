/*
 * Checks the resources embedded in the program against the files they were made from, byte for
 * byte, looking them up by name and by number. Failed lookups must give null and reset the size. A
 * last case checks the path the program reports for itself.
 */
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/files/PathRules.h"
#include "framework/system/ModulePath.h"
#include "framework/system/Resources.h"

namespace {

// Binary mode and stream buffer iterators keep line ends and white space as they are. A file that
// cannot be opened gives an empty string, which then shows up as a size mismatch.
std::string fileBytes(const std::string& relative) {
    std::ifstream in(std::string(ZARVO_TEST_RESOURCES) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Resources, FindsEmbeddedFilesByTypeAndNameIgnoringCase) {
    std::size_t size = 99;
    std::unique_ptr<uint8_t[]> bank = loadResource("default.fxb", "BANK", size);
    ASSERT_TRUE(bank);
    const std::string expected = fileBytes("BANK/default.fxb");
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::memcmp(bank.get(), expected.data(), size), 0);

    EXPECT_TRUE(loadResource("DEFAULT.FXB", "bank", size));
    const ResourceData png = findResource("knob.PNG", "Png");
    ASSERT_TRUE(png);
    const std::string image = fileBytes("png/Knob.png");
    ASSERT_EQ(png.size, image.size());
    EXPECT_EQ(std::memcmp(png.data, image.data(), png.size), 0);
}

TEST(Resources, FindsNumberedResources) {
    std::size_t size = 0;
    std::unique_ptr<uint8_t[]> xml = loadResource(1u, "VSTXML", size);
    ASSERT_TRUE(xml);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(xml.get()), size), fileBytes("VSTXML/1"));
    // "#1" as a name means the number 1; without the sign, "1" is an ordinary name, and no
    // resource has it.
    EXPECT_TRUE(loadResource("#1", "vstxml", size));
    EXPECT_FALSE(loadResource("1", "VSTXML", size));
}

TEST(Resources, AbsentResourcesGiveNullAndSizeZero) {
    // Starts nonzero, so the check sees that a failed load resets it.
    std::size_t size = 5;
    EXPECT_EQ(loadResource("missing.fxb", "BANK", size), nullptr);
    EXPECT_EQ(size, 0u);
    size = 5;
    // The name exists, but under another type: both have to match.
    EXPECT_EQ(loadResource("default.fxb", "PNG", size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(loadResource(2u, "VSTXML", size), nullptr);
    // Too large for 32 bits; it must fail and not wrap around to some other number. 70000 below
    // does the same for 16 bits, where it would become 4464.
    EXPECT_FALSE(findResource("#99999999999", "VSTXML"));
    EXPECT_FALSE(findResource(70000u, "VSTXML"));
    EXPECT_FALSE(findResource("default.fxb", ""));
}

TEST(ModulePath, IsTheAbsolutePathOfThisProgram) {
    std::string path = getModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(isAbsolutePath(path)) << path;
    EXPECT_NE(path.find("test_framework"), std::string::npos) << path;  // the framework suites' program
}

}  // namespace
