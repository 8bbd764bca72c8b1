/*
 * Builds font descriptions and defines the stock fonts, which differ from ordinary ones by a flag
 * that switches off release.
 */
#include "platform/vstgui/cfont.h"

namespace VSTGUI {

// A null name becomes an empty string, since constructing std::string from null is undefined.
CFontDesc::CFontDesc(const char* name, CCoord size, int32_t style)
    : name_(name ? name : ""), size_(size), style_(style) {}

// A copy is an ordinary font: only the kit's own stock objects are permanent.
CFontDesc::CFontDesc(const CFontDesc& other)
    : CBaseObject(), name_(other.name_), size_(other.size_), style_(other.style_) {}

CFontDesc::CFontDesc(Stock, const char* name, CCoord size) : name_(name), size_(size), stock_(true) {}

void CFontDesc::setName(const char* name) { name_ = name ? name : ""; }

// Stock fonts are static objects rather than heap ones, so the release stops here and the base
// class count stays untouched.
void CFontDesc::forget() {
    if (!stock_) CBaseObject::forget();
}

CFontDesc kSystemFontDesc(CFontDesc::Stock{}, "Arial", 12);
CFontDesc kNormalFontVeryBigDesc(CFontDesc::Stock{}, "Arial", 18);
CFontDesc kNormalFontBigDesc(CFontDesc::Stock{}, "Arial", 14);
CFontDesc kNormalFontDesc(CFontDesc::Stock{}, "Arial", 12);
CFontDesc kNormalFontSmallDesc(CFontDesc::Stock{}, "Arial", 11);
CFontDesc kNormalFontSmallerDesc(CFontDesc::Stock{}, "Arial", 10);
CFontDesc kNormalFontVerySmallDesc(CFontDesc::Stock{}, "Arial", 9);
CFontDesc kSymbolFontDesc(CFontDesc::Stock{}, "Symbol", 12);

}  // namespace VSTGUI
