// A fresh folder for files a test writes, removed (links removed, never followed) afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

// Owns one folder for the object's lifetime; copying is barred because two owners would both
// remove it. path() is empty when no folder could be made, so check it before using file().
class TempFolder {
public:
    TempFolder() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::random_device seed;
        // Two draws fill a 64-bit seed: one in the upper half, the other mixed into the lower.
        std::mt19937_64 random((uint64_t(seed()) << 32) ^ seed());
        // create_directory says whether it made the folder, so two tests never share one.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            // A taken name or an error leaves path_ empty, and the next attempt draws another
            // number.
            const std::filesystem::path candidate = base / ("zarvo-plugin-test-" + std::to_string(random()));
            // The generic form has forward slashes on Windows too, matching the one file() adds.
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate.generic_string();
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code error;
        // The error_code form doesn't throw on a failed removal; an exception leaving a destructor
        // would end the program.
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    static std::vector<uint8_t> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
        // The stream closes on return, so the plug-in can open the file right after.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

private:
    std::string path_;
};
