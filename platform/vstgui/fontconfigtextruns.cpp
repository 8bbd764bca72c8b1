#include "platform/vstgui/textruns.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace VSTGUI {

namespace {

// Per family and style, the system's fonts nearest to it that together cover the most (the
// first is the one Cairo draws the family with), made once; freed as the module ends.
class FallbackFonts {
public:
    FallbackFonts() = default;
    FallbackFonts(const FallbackFonts&) = delete;
    FallbackFonts& operator=(const FallbackFonts&) = delete;
    ~FallbackFonts() {
        for (auto& entry : sets_)
            if (entry.second) FcFontSetDestroy(entry.second);
    }

    // Under the guard.
    FcFontSet* sorted(const std::string& family, bool bold, bool italic) {
        const auto key = std::make_tuple(family, bold, italic);
        auto found = sets_.find(key);
        if (found != sets_.end()) return found->second;
        FcFontSet* set = nullptr;
        if (FcPattern* pattern = FcPatternCreate()) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
            FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
            FcPatternDestroy(pattern);
        }
        sets_.emplace(key, set);
        return set;
    }

    std::mutex guard;

private:
    std::map<std::tuple<std::string, bool, bool>, FcFontSet*> sets_;
};

FallbackFonts& fallbackFonts() {
    static FallbackFonts fonts;
    return fonts;
}

// The code point that starts at text[at] (valid UTF-8), and its length in bytes.
uint32_t codePointAt(const std::string& text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - at);
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return code;
}

}  // namespace

std::vector<TextRun> textRuns(const char* family, bool bold, bool italic, const std::string& utf8) {
    std::vector<TextRun> runs;
    if (utf8.empty()) return runs;
    const std::string asked = family ? family : "";
    // The panel's faces have every ASCII letter: most texts ask nothing of fontconfig.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        runs.push_back({asked, utf8});
        return runs;
    }
    FallbackFonts& fonts = fallbackFonts();
    std::lock_guard<std::mutex> lock(fonts.guard);
    FcFontSet* set = fonts.sorted(asked, bold, italic);
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 1;
        const uint32_t code = codePointAt(utf8, at, length);
        std::string chosen = asked;  // also when no font has it: the family's own box
        for (int i = 0; set && i < set->nfont; ++i) {
            FcCharSet* characters = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch ||
                !FcCharSetHasChar(characters, code))
                continue;
            FcChar8* name = nullptr;
            if (i > 0 && FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
                chosen = reinterpret_cast<const char*>(name);
            break;
        }
        if (runs.empty() || runs.back().family != chosen) runs.push_back({chosen, std::string()});
        runs.back().text.append(utf8, at, length);
        at += length;
    }
    return runs;
}

}  // namespace VSTGUI
