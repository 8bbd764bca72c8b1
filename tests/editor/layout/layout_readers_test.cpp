// Typed attributes of the layout: rectangles, colours, points, fonts, flags and numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "editor/layout/LayoutReaders.h"
#include "tests/framework/RequireTools.h"

namespace {

using namespace VSTGUI;

// Owns the parsed tree: nodes taken from it are good only while the Doc lives.
struct Doc {
    explicit Doc(const std::string& text) : root(xmlParseCopy(text.data(), text.size())) {}
    ~Doc() { xmlFreeDocument(root); }
    XMLNode* first() const { return xmlFirstChild(root); }
    XMLRoot* root;
};

TEST(LayoutReaders, RectanglesInEitherFormAreOrdered) {
    struct Case {
        const char* size;
        bool found;
        CRect rect;
    };
    // The numbers are left, top, width and height, and the result is put in order: 10 10 -5 20
    // gives right 10 - 5 = 5 and bottom 10 + 20 = 30, then left and right change places.
    const Case cases[] = {
        {"0,0,32,32", true, {0, 0, 32, 32}},
        {"0 0 32 32", true, {0, 0, 32, 32}},
        {"0, 0: 32 32", true, {0, 0, 32, 32}},
        {"10 10 -5 20", true, {5, 10, 10, 30}},
        {"0 0 32", false, {1, 2, 3, 4}},
        {"0 0 32 32 1", false, {1, 2, 3, 4}},
        {"0 0 3a 32", false, {1, 2, 3, 4}},  // a token with another character is skipped
    };
    for (const Case& c : cases) {
        Doc doc(std::string("<r><v Size=\"") + c.size + "\"/></r>");
        // The failing rows expect this start value back, which proves that a failed read leaves
        // the rectangle alone.
        CRect rect(1, 2, 3, 4);
        EXPECT_EQ(xmlReadRect(doc.first(), "Size", rect), c.found) << c.size;
        EXPECT_EQ(rect, c.rect) << c.size;
    }
    // The child element form, whose values may be products: right is 4 + 10 = 14, bottom 6 + 2 * 1
    // = 8.
    Doc element("<r><v><Size left=\"4\" top=\"6\" width=\"10\" height=\"2*1\"/></v></r>");
    CRect rect;
    EXPECT_TRUE(xmlReadRect(element.first(), "Size", rect));
    EXPECT_EQ(rect, CRect(4, 6, 14, 8));
    Doc missing("<r><v><Size left=\"4\"/></v></r>");  // missing coordinates count as 0
    EXPECT_TRUE(xmlReadRect(missing.first(), "Size", rect));
    EXPECT_EQ(rect, CRect(4, 0, 4, 0));
    // The last two numbers are right and bottom here. Read as a size and ordered, the same text
    // would give 4, 2, 8, 3.
    Doc ltrb("<r><v Inset=\"8 2 -4 1\"/></r>");
    EXPECT_TRUE(xmlReadRectLTRB(ltrb.first(), "Inset", rect));
    EXPECT_EQ(rect, CRect(8, 2, -4, 1)) << "margins are taken as they are";
    EXPECT_FALSE(xmlReadRect(nullptr, "Size", rect));
}

TEST(LayoutReaders, ColoursAreBytesAndNothingFoundIsFalse) {
    CColor colour(1, 2, 3, 4);
    // Prefixes choose the base: 0x80 is 128 and 010 is octal 8. In a list, 256 wraps to 0.
    Doc list("<r><v Color=\"255 128 0 255\" Odd=\"0x80 010 1 256\" Short=\"1 2 3\"/></r>");
    EXPECT_TRUE(xmlReadColor(list.first(), "Color", colour));
    EXPECT_EQ(colour, CColor(255, 128, 0, 255));
    EXPECT_TRUE(xmlReadColor(list.first(), "Odd", colour));
    EXPECT_EQ(colour, CColor(128, 8, 1, 0));
    EXPECT_FALSE(xmlReadColor(list.first(), "Short", colour));
    EXPECT_FALSE(xmlReadColor(list.first(), "Missing", colour));
    EXPECT_EQ(colour, CColor(128, 8, 1, 0));
    // The element form limits instead of wrapping: 300 becomes 255 and -4 becomes 0.
    Doc element("<r><v><Color red=\"300\" green=\"-4\"/></v></r>");
    EXPECT_TRUE(xmlReadColor(element.first(), "Color", colour));
    EXPECT_EQ(colour, CColor(255, 0, 1, 0)) << "blue and alpha keep their values";
}

TEST(LayoutReaders, FlagsNumbersAndPoints) {
    Doc doc("<r><v No=\"No\" Yes=\"TRUE\" Two=\"2\" On=\"on\" A=\"2*8+1\" B=\"3.9\" C=\"-3.9\" D=\"1e12\" "
            "List=\"1.5, 2e1 x 3\"><P x=\"3\" y=\"4\"/></v></r>");
    // Each read expects the opposite of what the flag held before, so a reader that wrote nothing
    // would be caught. The return value only tells that the attribute was found: 2 is found and
    // reads as false.
    bool flag = true;
    EXPECT_TRUE(xmlReadBool(doc.first(), "No", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(xmlReadBool(doc.first(), "Yes", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(xmlReadBool(doc.first(), "Two", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(xmlReadBool(doc.first(), "On", flag));
    EXPECT_TRUE(flag);
    int32_t value = 0;
    // Sums and products are worked out (2 * 8 + 1 = 17), fractions are cut towards zero on both
    // sides, and 1e12 stops at the largest int32_t.
    const std::pair<const char*, int32_t> ints[] = {{"A", 17}, {"B", 3}, {"C", -3}, {"D", INT32_MAX}};
    for (const auto& [name, expected] : ints) {
        EXPECT_TRUE(xmlReadInt(doc.first(), name, value));
        EXPECT_EQ(value, expected) << name;
    }
    std::vector<double> list;
    EXPECT_TRUE(xmlReadDoubleList(doc.first(), "List", list));
    EXPECT_EQ(list, (std::vector<double>{1.5, 20, 3}));
    // A failed list read empties the vector, while the rectangle and colour readers keep the old
    // value.
    EXPECT_FALSE(xmlReadDoubleList(doc.first(), "Missing", list));
    EXPECT_TRUE(list.empty());
    CPoint point;
    EXPECT_TRUE(xmlReadPoint(doc.first(), "P", point));
    EXPECT_EQ(point, CPoint(3, 4));
    EXPECT_FALSE(xmlReadPoint(doc.first(), "A", point)) << "no attribute form";
}

TEST(LayoutReaders, DecimalNumbersIgnoreTheHostsLocale) {
    // The POSIX names, then the Windows ones, which every Windows (and Wine) has.
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de-DE", "German_Germany.1252"};
    // Copied, because a later setlocale call may overwrite the text behind the pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    // Once a name is accepted the short circuit stops further calls, so the first installed locale
    // stays set.
    for (const char* name : commaLocales) switched = switched || std::setlocale(LC_NUMERIC, name);
    Doc doc("<r><v Size=\"0.5 1.5 10.25 2\" Index=\"2.5*2\"/></r>");
    CRect rect;
    EXPECT_TRUE(xmlReadRect(doc.first(), "Size", rect));
    EXPECT_EQ(rect, CRect(0.5, 1.5, 10.75, 3.5));
    double value = 0;
    EXPECT_TRUE(xmlReadDouble(doc.first(), "Index", value));
    EXPECT_EQ(value, 5.0);
    // The locale belongs to the whole process, so it is put back before the skip. The checks above
    // are EXPECT, not ASSERT, so that a failure still gets here.
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!switched) ZARVO_SKIP_WITHOUT_TOOL("no locale with a decimal comma is installed; read in the C locale only");
}

TEST(LayoutReaders, FontsAreStockFontsByNameOrNewDescriptions) {
    Doc doc("<r><a><Font Name=\"kSymbolFont\" Size=\"30\" Color=\"1 2 3 4\"/></a>"
            "<b><Font Name=\"Arial\"/></b><c/><d><Font><Color red=\"9\"/></Font></d></r>");
    XMLNode* a = doc.first();
    CFontRef font = nullptr;
    CColor colour = kWhiteCColor;
    EXPECT_TRUE(xmlReadFont(a, font, colour));
    EXPECT_EQ(font, kSymbolFont);
    EXPECT_EQ(font->getSize(), 12) << "a stock font ignores Size";
    EXPECT_EQ(colour, CColor(1, 2, 3, 4));
    // Each successful read leaves the caller a reference to give back, for stock fonts too.
    font->forget();
    EXPECT_TRUE(xmlReadFont(xmlNextSibling(a), font, colour));
    EXPECT_STREQ(font->getName(), "Arial");
    EXPECT_EQ(font->getSize(), 12);
    EXPECT_FALSE(font->isStock());
    font->forget();
    // The element c has no Font: the pointer keeps its value and there is no reference to give
    // back.
    CFontRef untouched = kNormalFontBig;
    EXPECT_FALSE(xmlReadFont(xmlNextSibling(xmlNextSibling(a)), untouched, colour));
    EXPECT_EQ(untouched, kNormalFontBig);
    EXPECT_TRUE(xmlReadFont(xmlNextSibling(xmlNextSibling(xmlNextSibling(a))), font, colour));
    EXPECT_EQ(font, kNormalFont) << "the default name";
    EXPECT_EQ(colour.red, 9);
    font->forget();
    int rows = 0;
    for (const StockFontEntry* row = kStockFontTable; row->name; ++row) ++rows;
    EXPECT_EQ(rows, 8);
}

}  // namespace
