// Every resource the build lists for Zarvo.dll is a Windows resource of the built module, byte
// for byte (Windows only: on Linux the same list becomes the embedded table the in-process
// suites read).
#if defined(_WIN32)

#include <windows.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(ModuleResources, EveryListedResourceIsInTheModule) {
    HMODULE module = ::LoadLibraryExW(wide(ZARVO_PLUGIN_PATH).c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << ZARVO_PLUGIN_PATH;
    std::istringstream list(fileBytes(ZARVO_PLUGIN_RESOURCES));
    int checked = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.empty()) continue;
        const std::size_t first = line.find('|'), second = line.find('|', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        const std::string type = line.substr(0, first), name = line.substr(first + 1, second - first - 1);
        // Looked up in lower case: names and types compare without regard to case.
        std::string lowerName = name;
        for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        HRSRC found = ::FindResourceW(module, wide(lowerName).c_str(), wide(type).c_str());
        ASSERT_NE(found, nullptr) << line;
        const std::string expected = fileBytes(line.substr(second + 1));
        ASSERT_EQ(::SizeofResource(module, found), expected.size()) << line;
        const void* bytes = ::LockResource(::LoadResource(module, found));
        ASSERT_NE(bytes, nullptr) << line;
        EXPECT_EQ(std::string(static_cast<const char*>(bytes), expected.size()), expected) << line;
        ++checked;
    }
    EXPECT_GT(checked, 0);
    // The version block and the library manifest (resource 2 of type 24).
    EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), nullptr);
    EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24)), nullptr);
    ::FreeLibrary(module);
}

// What Explorer's properties show of the module: its copyright among the version block's texts.
TEST(ModuleResources, TheVersionBlockNamesItsCopyright) {
    const std::wstring path = wide(ZARVO_PLUGIN_PATH);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    for (const wchar_t* name : {L"CompanyName", L"LegalCopyright"}) {
        void* text = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), &text, &length)) << std::string(query.begin(), query.end());
        const std::wstring value(static_cast<const wchar_t*>(text));
        EXPECT_NE(value.find(L"Vardeko"), std::wstring::npos);
    }
}

}  // namespace

#endif
