/*
 * Replaces, compares, searches, splits and converts text, keeping nothing between calls. The
 * case-blind functions share one ASCII folding, so the bytes of multi-byte characters pass through
 * unchanged. Both backward searches run through one implementation that differs only in how it
 * compares. Number reading leaves the conversion to from_chars and goes back to the written digits
 * when the value does not fit a double.
 */
#include "framework/core/TextUtils.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of a number's leading digit, from its text (digits, fraction, exponent):
// above 0 it is too large for a double, below it too small.
long decimalMagnitude(const char* p, const char* end) {
    // "123.4" has three integer digits and gives 2; "0.005" has two zeros after the point and
    // gives -3; "12e400" gives 401.
    long integerDigits = 0, leadingFractionZeros = 0;
    bool nonZero = false;
    for (; p < end && isDecimalDigit(*p); ++p)
        if (nonZero || *p != '0') nonZero = true, ++integerDigits;
    if (p < end && *p == '.')
        for (++p; p < end && isDecimalDigit(*p); ++p)
            if (!nonZero) *p == '0' ? ++leadingFractionZeros : (nonZero = true, 0);
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        // Digits stop counting once the exponent reaches a million, so a very long one cannot
        // overflow, yet the loop still passes over them.
        for (; p < end && isDecimalDigit(*p); ++p)
            if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return (integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1)) + exponent;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads n bytes from both sides without looking for an end, so callers check the lengths first.
bool equalNoCase(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Tries starts from the latest that fits down to 0, so the first match is the last occurrence. For
// "abcabc", "abc" and last 4, the starts 2 and 1 fail and 0 matches. A match at 0 and no match
// both return text.
const char* reverseFindImpl(const char* text, const char* pattern, std::size_t last, bool noCase) {
    if (!text || !pattern) return text;
    const std::size_t length = std::strlen(text);
    const std::size_t patternLength = std::strlen(pattern);
    if (length == 0) return text;
    std::size_t end = (last == 0 || last >= length) ? length - 1 : last;  // index of the last usable character
    if (patternLength == 0) return text + end + 1;
    // Without this test the unsigned subtraction below would wrap round for a pattern longer than
    // the usable text.
    if (patternLength > end + 1) return text;
    for (std::size_t start = end + 1 - patternLength;; --start) {
        bool same = noCase ? equalNoCase(text + start, pattern, patternLength)
                           : std::memcmp(text + start, pattern, patternLength) == 0;
        if (same) return text + start;
        // Tested before the decrement, because an unsigned start can't go below 0.
        if (start == 0) break;
    }
    return text;
}

}  // namespace

void replaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty()) return;
    // Searching again would never end when the replacement holds the pattern, and need not
    // end when it is longer than the pattern ("aab", "ab" -> "bbaa" grows for ever); then each
    // original occurrence is replaced once, left to right.
    if (replacement.size() > pattern.size() || replacement.find(pattern) != std::string::npos) {
        std::string result;
        std::size_t from = 0;
        // from stays just behind the last original occurrence, so replacement text is never
        // searched.
        for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
            result.append(text, from, at - from);
            result += replacement;
            from = at + pattern.size();
        }
        result.append(text, from, std::string::npos);
        text.swap(result);
        return;
    }
    // Occurrences formed by a replacement must be found too, so search again from where
    // such an occurrence could begin.
    std::size_t at = text.find(pattern);
    // The loop ends because a shorter replacement shrinks the text, and an equally long one moves
    // it in one alphabetical direction each time.
    while (at != std::string::npos) {
        text.replace(at, pattern.size(), replacement);
        // A new occurrence can begin at most one character less than the pattern's length before
        // the replacement. Removing "ab" from "aabb" at 1 leaves "ab", and the search resumes at 0
        // and finds it.
        std::size_t back = pattern.size() > 1 ? pattern.size() - 1 : 0;
        at = text.find(pattern, at >= back ? at - back : 0);
    }
}

int compareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Going through unsigned char sorts bytes above 127 after ASCII, whether plain char is
        // signed or not.
        int ca = static_cast<unsigned char>(lowerAscii(a[i]));
        int cb = static_cast<unsigned char>(lowerAscii(b[i]));
        if (ca != cb) return ca - cb;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int findNoCase(const std::string& text, const std::string& pattern) {
    if (pattern.empty()) return 0;
    if (pattern.size() > text.size()) return -1;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i)
        if (equalNoCase(text.data() + i, pattern.data(), pattern.size())) return static_cast<int>(i);
    return -1;
}

const char* reverseFind(const char* text, const char* pattern, std::size_t last) {
    return reverseFindImpl(text, pattern, last, false);
}

const char* reverseFindNoCase(const char* text, const char* pattern, std::size_t last) {
    return reverseFindImpl(text, pattern, last, true);
}

std::string toLowerCase(const std::string& text) {
    std::string result(text);
    for (char& c : result) c = lowerAscii(c);
    return result;
}

std::string toUpperCase(const std::string& text) {
    std::string result(text);
    for (char& c : result) c = upperAscii(c);
    return result;
}

// One pass collects characters in current until a delimiter, a single or the end of the text
// completes the token. With delimiter space, single + and the double quote as quote, a+"b c" gives
// a, + and b c.
void tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters,
              const std::string& singles, const std::string& quotes, const std::string& escapes) {
    tokens.clear();
    std::string current;
    char openQuote = 0;
    auto inSet = [](const std::string& set, char c) { return set.find(c) != std::string::npos; };
    // Skipping an empty current means that repeated delimiters, or a pair of quotes with nothing
    // inside, add no token.
    auto flush = [&] {
        if (!current.empty()) {
            tokens.push_back(current);
            current.clear();
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Escapes are tested first, so they also work inside quotes and can protect a quote
        // character. One at the very end of the text is dropped.
        if (inSet(escapes, c)) {
            if (i + 1 < text.size()) current += text[++i];
            continue;
        }
        // While a quote is open, other quote characters are ordinary text. Quotes do not end a
        // token: a"b" gives ab.
        if (inSet(quotes, c) && (openQuote == 0 || c == openQuote)) {
            openQuote = openQuote == 0 ? c : 0;
            continue;
        }
        if (openQuote == 0 && inSet(delimiters, c)) {
            flush();
            continue;
        }
        if (openQuote == 0 && inSet(singles, c)) {
            flush();
            tokens.emplace_back(1, c);
            continue;
        }
        current += c;
    }
    // Stores the last token, including one whose quote was left open.
    flush();
}

std::string formatFloat(double value, int digits) {
    if (!std::isfinite(value)) return std::string();
    // Counted in doubles so that magnitudes of 1e9 and beyond get their true width.
    int width = 1;
    const double magnitude = std::fabs(value);
    // Adds one per integer digit: 123.456 passes 1, 10 and 100 and gets width 4, so 6 digits leave
    // precision 2 and the text is "123.46".
    for (double power = 1.0; magnitude >= power; power *= 10.0) ++width;
    int precision = static_cast<int>(static_cast<uint8_t>(digits)) - width;
    if (precision < 0) precision = 0;
    int length = std::snprintf(nullptr, 0, "%*.*f", width, precision, value);
    if (length <= 0) return std::string();
    // The extra byte takes snprintf's closing null and is cut off again below.
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%*.*f", width, precision, value);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

double parseDecimal(const char* text) {
    if (!text) return 0.0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    // The sign is taken here because from_chars does not accept a leading plus.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p == '+' || *p == '-') return 0.0;  // one sign only
    const char* end = p + std::strlen(p);
    double value = 0.0;
    const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error == std::errc::invalid_argument) return 0.0;
    // from_chars leaves value untouched when out of range, so the digits decide: "1e400" becomes
    // infinity and "1e-400" zero.
    if (error == std::errc::result_out_of_range)
        value = decimalMagnitude(p, stop) > 0 ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}
