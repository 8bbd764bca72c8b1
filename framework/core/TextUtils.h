// Text helpers shared by the whole system. Case-insensitive forms fold ASCII letters only.
// All functions are re-entrant and may run on any thread (never on the audio thread).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Replaces every occurrence of pattern, searching again after each replacement, so an
// occurrence formed by a replacement is replaced too. An empty pattern changes nothing;
// a replacement longer than the pattern (or containing it) is applied once per original
// occurrence, since searching again could go on for ever.
void replaceAll(std::string& text, const std::string& pattern, const std::string& replacement);

// Negative, 0 or positive as a sorts before, equal to or after b, ignoring ASCII case.
int compareNoCase(const std::string& a, const std::string& b);

// First position of pattern in text ignoring ASCII case; 0 for an empty pattern, -1 when absent.
int findNoCase(const std::string& text, const std::string& pattern);

// The last occurrence of pattern that ends at or before index last (0 = the last character);
// points at its first character. No occurrence answers text itself; an empty pattern answers
// the position after last.
const char* reverseFind(const char* text, const char* pattern, std::size_t last);
const char* reverseFindNoCase(const char* text, const char* pattern, std::size_t last);

std::string toLowerCase(const std::string& text);
std::string toUpperCase(const std::string& text);

// Splits text into tokens; each set is a string of characters and may be empty.
// Delimiters end a token, singles become one-character tokens, quotes group (only the
// opening character closes), an escape takes the next character literally. No empty tokens.
void tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters,
              const std::string& singles = "", const std::string& quotes = "", const std::string& escapes = "");

// value printed with about `digits` significant digits: field width = integer digits + 1
// (1 below magnitude 1), precision = digits - width (not below 0). Empty for NaN and infinity.
std::string formatFloat(double value, int digits);

// The decimal number at the start of text as strtod reads it in the C locale, whatever locale
// the host has set: white space, a sign, digits with a "." fraction, an exponent, "inf" and
// "nan". Out of range: infinity or zero with the number's sign; no number: 0.
double parseDecimal(const char* text);
