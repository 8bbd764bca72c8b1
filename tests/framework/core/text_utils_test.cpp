/*
 * Table-driven checks of the small helpers for text, paths, time, random numbers and number
 * parsing. Most tests loop over rows of input and expected output and print the input on failure.
 * Functions that write to an output argument are given one with stale content, so that failing to
 * reset it shows. Texts are UTF-8, and the rows with umlauts check that multi-byte characters come
 * through whole.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/RandomFloat.h"
#include "framework/core/TextUtils.h"
#include "framework/files/PathUtils.h"
#include "framework/system/TimeUtils.h"

namespace {

struct ReplaceCase {
    std::string text, pattern, replacement, expected;
};

TEST(ReplaceAll, ReplacesEveryOccurrenceIncludingNewlyFormedOnes) {
    // Row three runs aaab, aab, ab, b: the "b" put in joins the "a" before it to form the pattern
    // again, and that is replaced too.
    const std::vector<ReplaceCase> cases = {
        {"C:\\A\\B", "\\", "/", "C:/A/B"},
        {"\\\\?\\C:\\A", "\\\\?\\", "", "C:\\A"},
        {"aaab", "ab", "b", "b"},  // each replacement forms a new occurrence
        {"xyz", "q", "r", "xyz"},
        {"", "a", "b", ""},
        {"Grüße aus Köln", "ö", "oe", "Grüße aus Koeln"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        replaceAll(text, c.pattern, c.replacement);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.pattern;
    }
}

TEST(ReplaceAll, TerminatesForAnEmptyPatternAndForAReplacementHoldingThePattern) {
    std::string text = "abc";
    // An empty pattern matches everywhere, so the text is returned unchanged.
    replaceAll(text, "", "x");
    EXPECT_EQ(text, "abc");

    text = "a-b-c";
    // A replacement that holds the pattern must not be searched again; each original "-" is
    // doubled once.
    replaceAll(text, "-", "--");
    EXPECT_EQ(text, "a--b--c");

    text = "aa";
    replaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaaa");

    // Searching again after each replacement would grow these for ever.
    text = "aab";
    // The result "abbaa" starts with a new "ab", made from the first "a" and the inserted "bb". It
    // stays, although the replacement does not itself contain the pattern.
    replaceAll(text, "ab", "bbaa");
    EXPECT_EQ(text, "abbaa");
    text = "baa";
    replaceAll(text, "ba", "aabb");
    EXPECT_EQ(text, "aabba");
}

TEST(CaseInsensitive, ComparesAndFindsAsciiLettersOnly) {
    EXPECT_EQ(compareNoCase("Bank", "bank"), 0);
    // Compared as plain bytes, "a" (97) would come after "B" (66); folding the case turns the
    // order round.
    EXPECT_LT(compareNoCase("apple", "Banana"), 0);
    EXPECT_GT(compareNoCase("b", "A"), 0);
    EXPECT_LT(compareNoCase("abc", "ABCD"), 0);
    EXPECT_NE(compareNoCase("Ä", "ä"), 0);  // not ASCII: compared as bytes

    EXPECT_EQ(findNoCase("Hello World", "WORLD"), 6);
    EXPECT_EQ(findNoCase("abc", "abcd"), -1);
    // An empty search text is found at the start, not reported as missing.
    EXPECT_EQ(findNoCase("abc", ""), 0);
    EXPECT_EQ(findNoCase("abc", "x"), -1);
    EXPECT_EQ(toUpperCase("default.fxb"), "DEFAULT.FXB");
    EXPECT_EQ(toLowerCase("MiXeD 1"), "mixed 1");
}

TEST(ReverseFind, FindsTheLastOccurrenceEndingAtOrBeforeTheLimit) {
    const char* text = "abcbc";
    // A limit of 0 means no limit, so the search covers the whole text.
    EXPECT_EQ(reverseFind(text, "bc", 0), text + 3);
    EXPECT_EQ(reverseFind(text, "bc", 3), text + 1);  // "bc" at 3 ends at 4, past the limit
    const char* upper = "ABCBC";
    EXPECT_EQ(reverseFindNoCase(upper, "bc", 0), upper + 3);
    const char* longer = "xabcbc";
    EXPECT_EQ(reverseFind(longer, "abc", 0), longer + 1);
    // Not found is reported as the start of the text, not as null; a caller cannot tell it from a
    // match at the start by the pointer alone.
    EXPECT_EQ(reverseFind(text, "zz", 0), text);
    // An empty pattern placed at 2 ends at 1, just within the limit.
    EXPECT_EQ(reverseFind(text, "", 1), text + 2);
}

// `delimiters` separate tokens and are dropped, `singles` separate and become tokens themselves,
// `quotes` keep delimiters inside a token, and `escapes` make the next character plain.
struct TokenCase {
    std::string text, delimiters, singles, quotes, escapes;
    std::vector<std::string> expected;
};

TEST(Tokenize, SplitsQuotesAndEscapes) {
    // Runs of delimiters give no empty tokens, and a pair of quotes with nothing in it does not
    // split: x''y is the one token xy. An escape works inside quotes as well, so an escaped quote
    // does not end the quoted part.
    const std::vector<TokenCase> cases = {
        {"a b", " ", "", "", "", {"a", "b"}},
        {"a,,b", ",", "", "", "", {"a", "b"}},
        {"x=1", "", "=", "", "", {"x", "=", "1"}},
        {"'c d' e", " ", "", "'", "", {"c d", "e"}},
        {"a\\ b", " ", "", "", "\\", {"a b"}},
        {"   ", " ", "", "", "", {}},
        {"\"a 'b\" c", " ", "", "\"'", "", {"a 'b", "c"}},  // another quote inside is plain
        {"x''y", " ", "", "'", "", {"xy"}},
        {"a\\", " ", "", "", "\\", {"a"}},  // a trailing escape adds nothing
        {"\"q\\\"x\" r", " ", "", "\"", "\\", {"q\"x", "r"}},
        {"Zarvo 1a2b 32012", " ", "", "\"", "\\", {"Zarvo", "1a2b", "32012"}},
        {"Pads/Wärme", "/", "", "\"", "\\", {"Pads", "Wärme"}},
    };
    for (const auto& c : cases) {
        // The old entry must be gone afterwards, also for the row of blanks, which expects no
        // tokens.
        std::vector<std::string> tokens = {"stale"};
        tokenize(c.text, tokens, c.delimiters, c.singles, c.quotes, c.escapes);
        EXPECT_EQ(tokens, c.expected) << c.text;
    }
}

struct FloatCase {
    double value;
    int digits;
    std::string expected;
};

TEST(FormatFloat, UsesTheIntegerDigitsForWidthAndTheRestForPrecision) {
    // One of the digits goes to the decimal point: 123.456 with 6 has three integer digits, which
    // leaves 6-3-1 = 2 decimals, and 123.46. A value below 1 counts no integer digits, so 0.5 with
    // 4 gets three decimals. The width is the integer digits plus one, which shows as a leading
    // blank once no decimals are left, as in " 500".
    const std::vector<FloatCase> cases = {
        {0.5, 4, "0.500"},
        {5, 4, "5.00"},
        {50, 4, "50.0"},
        {500, 4, " 500"},
        {-5, 4, "-5.00"},
        {123.456, 4, " 123"},
        {123.456, 6, "123.46"},
        {999999999.0, 4, " 999999999"},
        {1e9, 4, " 1000000000"},
        {1.5e12, 15, "1500000000000.0"},
        {-2e10, 3, "-20000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatFloat(c.value, c.digits), c.expected) << c.value;
    EXPECT_EQ(formatFloat(std::numeric_limits<double>::quiet_NaN(), 4), "");
    EXPECT_EQ(formatFloat(std::numeric_limits<double>::infinity(), 4), "");
    EXPECT_EQ(formatFloat(-std::numeric_limits<double>::infinity(), 4), "");
    // A value with 301 integer digits must still give text.
    EXPECT_FALSE(formatFloat(1e300, 4).empty());
}

TEST(PathTexts, TakeNamesAndExtensionsApart) {
    EXPECT_EQ(textBeforeLastOf("name.fxp", "."), "name");
    // A separator in first place does not split, so a name that consists of an extension alone
    // stays whole.
    EXPECT_EQ(textBeforeLastOf(".fxp", "."), ".fxp");
    EXPECT_EQ(textBeforeLastOf("name", "."), "name");
    EXPECT_EQ(textAfterLastOf("/x/y.fxp", "/"), "y.fxp");
    EXPECT_EQ(textAfterLastOf("y.fxp", "/"), "y.fxp");
    EXPECT_EQ(baseNameWithoutExtension("/a.b/c"), "a");

    struct SplitCase {
        std::string path, stem, extension;
    };
    // A dot counts if it lies in the last path component and is neither its first nor its last
    // character. In /a.b/c it belongs to the folder, so there is no extension.
    const std::vector<SplitCase> cases = {
        {"My.fxp", "My", "fxp"},
        {"/Presets/My.fxp", "/Presets/My", "fxp"},
        {".fxp", ".fxp", ""},
        {"name.", "name.", ""},
        {"/a.b/c", "/a.b/c", ""},
        {"/a/.hidden", "/a/.hidden", ""},
        {"/a/archive.tar.gz", "/a/archive.tar", "gz"},
        {"/Klänge/Schön.fxb", "/Klänge/Schön", "fxb"},
    };
    for (const auto& c : cases) {
        // Rows without an extension expect "", so the output has to be cleared as well as set.
        std::string extension = "stale";
        EXPECT_EQ(splitExtension(c.path, extension), c.stem) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }

    std::string path = "/x/bank.fxb";
    replaceExtension(path, "fxp");
    EXPECT_EQ(path, "/x/bank.fxp");
    path = "/x/bank";
    // A path without an extension gets one added.
    replaceExtension(path, "fxp");
    EXPECT_EQ(path, "/x/bank.fxp");

}

TEST(Ticks, ElapsedTimeWrapsIn32Bits) {
    // 0xFFFFFFFB is 5 ticks before the counter wraps to 0, and 5 more follow, which unsigned
    // subtraction gives as 10.
    EXPECT_EQ(elapsedTicks(5u, 0xFFFFFFFBu), 10u);
    EXPECT_EQ(elapsedTicks(1000u, 400u), 600u);
    uint32_t start = getTickCount();
    EXPECT_LT(getElapsedMilliseconds(&start), 1000u);
    EXPECT_GE(getElapsedMilliseconds(nullptr) - start, 0u);
}

TEST(RandomFloat, StaysBetweenZeroAndOne) {
    for (int i = 0; i < 1000; ++i) {
        float value = randomFloat();
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

}  // namespace

namespace {

TEST(Decimal, ReadsNumbersAsTheCLocaleDoesWhateverTheHostsLocale) {
    struct Case {
        const char* text;
        double value;
    };
    // Parsing stops at the first character that does not fit: "7,5" gives 7, and "1e+" gives 1
    // because its exponent has no digits. Mantissa and exponent have to be weighed together:
    // twenty decimal places with e-300 still give the denormal 1e-320, while ten places with e-320
    // fall to 0, and thirty digits with e300 overflow to infinity.
    const Case cases[] = {
        {"0.5", 0.5},        {"  -12.25e1x", -122.5}, {"+3", 3.0},   {".5", 0.5},    {"5.", 5.0},
        {"1e", 1.0},         {"1e+", 1.0},            {"7,5", 7.0},  {"-", 0.0},     {"+-1", 0.0},
        {"--1", 0.0},        {"abc", 0.0},            {"", 0.0},     {"1e999", HUGE_VAL},
        {"-1e999", -HUGE_VAL}, {"1e-999", 0.0},       {"0.000000e-999", 0.0}, {"123456789012345678901234567890e300", HUGE_VAL},
        {"0.0000000001e-320", 0.0}, {"0.00000000000000000001e-300", 1e-320}, {"inf", HUGE_VAL}, {"-Infinity", -HUGE_VAL},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isnan(parseDecimal("nan")));
    EXPECT_EQ(parseDecimal(nullptr), 0.0);
    EXPECT_EQ(parseDecimal("4.9406564584124654e-324"), 4.9406564584124654e-324);  // the smallest denormal
}

}  // namespace
