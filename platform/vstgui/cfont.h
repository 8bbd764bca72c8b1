// Font descriptions: a family name, a size in pixels and a style. Descriptions are reference
// counted; the stock fonts live for the whole process and never go away.
#pragma once

#include <string>

#include "platform/vstgui/cbase.h"
#include "platform/vstgui/cgeometry.h"

namespace VSTGUI {

enum CTxtFace : int32_t {
    kNormalFace = 0,
    kBoldFace = 1 << 1,
    kItalicFace = 1 << 2,
    kUnderlineFace = 1 << 3,
};

class CFontDesc : public CBaseObject {
public:
    explicit CFontDesc(const char* name = "", CCoord size = 0, int32_t style = kNormalFace);
    CFontDesc(const CFontDesc& other);

    const char* getName() const { return name_.c_str(); }
    CCoord getSize() const { return size_; }
    int32_t getStyle() const { return style_; }
    virtual void setName(const char* name);
    virtual void setSize(CCoord size) { size_ = size; }
    virtual void setStyle(int32_t style) { style_ = style; }

    // A stock font is never deleted, however often it is forgotten.
    void forget() override;
    bool isStock() const { return stock_; }

    // Static initialisation only: marks one of the kit's stock fonts.
    struct Stock {};
    CFontDesc(Stock, const char* name, CCoord size);

private:
    std::string name_;
    CCoord size_ = 0;
    int32_t style_ = kNormalFace;
    bool stock_ = false;
};

using CFontRef = CFontDesc*;

// The stock fonts. Their addresses are constants, so tables may name them during static
// initialisation in any order.
extern CFontDesc kSystemFontDesc;
extern CFontDesc kNormalFontVeryBigDesc;
extern CFontDesc kNormalFontBigDesc;
extern CFontDesc kNormalFontDesc;
extern CFontDesc kNormalFontSmallDesc;
extern CFontDesc kNormalFontSmallerDesc;
extern CFontDesc kNormalFontVerySmallDesc;
extern CFontDesc kSymbolFontDesc;

inline constexpr CFontRef kSystemFont = &kSystemFontDesc;                  // Arial 12
inline constexpr CFontRef kNormalFontVeryBig = &kNormalFontVeryBigDesc;    // Arial 18
inline constexpr CFontRef kNormalFontBig = &kNormalFontBigDesc;            // Arial 14
inline constexpr CFontRef kNormalFont = &kNormalFontDesc;                  // Arial 12
inline constexpr CFontRef kNormalFontSmall = &kNormalFontSmallDesc;        // Arial 11
inline constexpr CFontRef kNormalFontSmaller = &kNormalFontSmallerDesc;    // Arial 10
inline constexpr CFontRef kNormalFontVerySmall = &kNormalFontVerySmallDesc;  // Arial 9
inline constexpr CFontRef kSymbolFont = &kSymbolFontDesc;                  // Symbol 12

}  // namespace VSTGUI
