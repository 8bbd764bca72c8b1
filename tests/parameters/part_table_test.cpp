// Checks the per-part definition table row by row against the table's own wording
// (part_table_text.h), read with a parser of its own.
#include "parameters/ParameterTables.h"
#include "part_table_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Turns the wording in tabletext into maps from row number to expected value and compares them
// with PartParameterTable. trim(), split() and parseRows() do the reading, and parseValueLists()
// builds on them for groups and display kinds. Names and defaults have to cover all 501 rows,
// while ranges, groups, kinds and controllers list only the exceptions and the remaining rows are
// held to a fixed fallback. The first and last tests check the table without the wording.
constexpr int kRows = 501;

// Strips full stops as well as spaces, so an item that ends a sentence compares like the others: "
// 12 to 14. " becomes "12 to 14". A leading dot goes too, so ".5" would turn into "5".
std::string trim(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '.')) s.erase(s.begin());
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The text after the last separator is added below the loop, so the result has one piece more
    // than there are separators, and empty text gives one empty piece. The separator must not be
    // empty: it would match at the same place for ever.
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// "2, 16, 130 to 131, every Length row (381 + 2k) and 481 to 500 (character codes)".
std::vector<int> parseRows(const std::string& list) {
    std::vector<int> rows;
    std::string normalised;
    // Rewrites " and " as a comma so that one split handles both. "2, 16 and 130 to 131" becomes
    // "2, 16, 130 to 131, " and gives 2, 16, 130 and 131; the trailing comma leaves an empty item,
    // skipped below.
    for (const std::string& piece : split(list, " and ")) normalised += piece + ", ";
    for (std::string item : split(normalised, ", ")) {
        item = trim(item);
        if (item.empty()) continue;
        if (startsWith(item, "every ")) {
            const auto open = item.find('(');
            const auto plus = item.find(" + ", open);
            EXPECT_NE(open, std::string::npos) << item;
            // atoi stops at the first character that is not a digit, so "(381 + 2k)" gives base
            // 381 and stride 2. Sixteen steps then cover 381, 383 and so on up to 411.
            const int base = std::atoi(item.c_str() + open + 1);
            const int stride = std::atoi(item.c_str() + plus + 3);
            for (int k = 0; k < 16; ++k) rows.push_back(base + stride * k);
            continue;
        }
        const auto to = item.find(" to ");
        const int first = std::atoi(item.c_str());
        // A single row is a range of length one. Text after the number, such as "(character
        // codes)", is ignored by atoi, but an item starting with a word would silently become row
        // 0.
        const int last = to == std::string::npos ? first : std::atoi(item.c_str() + to + 4);
        EXPECT_LE(first, last) << item;
        for (int row = first; row <= last; ++row) rows.push_back(row);
    }
    return rows;
}

// No bounds check: n must lie within the table.
const ParameterDefinition& row(int n) { return PartParameterTable[std::size_t(n)]; }

TEST(PartParameterTable, HasFiveHundredOneRowsThenAnEndRecord) {
    for (int n = 0; n < kRows; ++n) {
        SCOPED_TRACE(n);
        // A null name marks the end record, so one found here means that the table stops early.
        // Rows without a name hold an empty string instead.
        ASSERT_NE(row(n).name, nullptr);
        EXPECT_EQ(row(n).index, n);
        EXPECT_EQ(row(n).part, -1);
        EXPECT_STREQ(row(n).label, "");
        EXPECT_STREQ(row(n).shortName, "");
        EXPECT_EQ(row(n).userData, 0u);
        EXPECT_EQ(row(n).recordKind, 1);
        EXPECT_NE(row(n).help, nullptr);
    }
    EXPECT_EQ(PartParameterTable[kRows].name, nullptr);
}

TEST(PartParameterTable, Names) {
    std::map<int, std::string> expected;
    for (std::string item : split(tabletext::kNames, "; ")) {
        item = trim(item);
        // Three rows per k, from 298 to 345. Only the start of the item is matched; the names
        // themselves are spelled out here.
        if (startsWith(item, "298 + 3k")) {
            for (int k = 0; k < 16; ++k) {
                const std::string n = std::to_string(k + 1);
                expected[298 + 3 * k] = "Modulation " + n + " Source";
                expected[299 + 3 * k] = "Modulation " + n + " Destination";
                expected[300 + 3 * k] = "Modulation " + n + " Amount";
            }
            continue;
        }
        if (startsWith(item, "380 + 2k")) {
            for (int k = 0; k < 16; ++k) {
                expected[380 + 2 * k] = "Position " + std::to_string(k + 1);
                expected[381 + 2 * k] = "Length " + std::to_string(k + 1);
            }
            continue;
        }
        const int first = std::atoi(item.c_str());
        std::string rest = item.substr(item.find(' ') + 1);
        if (startsWith(rest, "to ")) {  // "212 to 227 LFO3 Step 1 to LFO3 Step 16 (...)" or "458 to 496 (no name)"
            const int last = std::atoi(rest.c_str() + 3);
            // Drops "to 227 " and leaves "LFO3 Step 1 to LFO3 Step 16 (...)". The prefix is what
            // stands before " 1 to ", here "LFO3 Step", and numbering restarts at the first row:
            // 212 gets "LFO3 Step 1" and 227 gets "LFO3 Step 16".
            rest = rest.substr(rest.find(' ', 3) + 1);
            const std::string prefix = rest == "(no name)" ? "" : rest.substr(0, rest.find(" 1 to "));
            for (int n = first; n <= last; ++n)
                expected[n] = prefix.empty() ? "" : prefix + " " + std::to_string(n - first + 1);
            continue;
        }
        expected[first] = rest == "(no name)" ? "" : rest;
    }
    // A row missing from the wording leaves the map short, which the loop below could not notice
    // because it visits only listed rows.
    ASSERT_EQ(expected.size(), std::size_t(kRows));
    for (const auto& [n, name] : expected) EXPECT_EQ(row(n).name, name) << "row " << n;
}

TEST(PartParameterTable, Ranges) {
    std::map<int, std::array<float, 3>> expected;
    for (const char* rule : tabletext::kRanges) {
        const std::string text = rule;
        // A rule shaped like "0 to 6, 7 steps: 3, 10 to 11" gives minimum 0, maximum 6, 7 steps
        // and rows 3, 10 and 11. The row list may contain " to " and ", " as well, so this relies
        // on find() returning the first match.
        const float min = float(std::atof(text.c_str()));
        const float max = float(std::atof(text.c_str() + text.find(" to ") + 4));
        const float steps = float(std::atof(text.c_str() + text.find(", ") + 2));
        for (int n : parseRows(text.substr(text.find(": ") + 2))) {
            EXPECT_EQ(expected.count(n), 0u) << "row " << n << " listed twice";
            expected[n] = {min, max, steps};
        }
    }
    for (int n = 0; n < kRows; ++n) {
        const auto it = expected.find(n);
        // Rows that no rule names must run from 0 to 127 in 128 steps.
        const std::array<float, 3> range = it == expected.end() ? std::array<float, 3>{0, 127, 128} : it->second;
        EXPECT_EQ(row(n).min, range[0]) << "row " << n;
        EXPECT_EQ(row(n).max, range[1]) << "row " << n;
        EXPECT_EQ(row(n).steps, range[2]) << "row " << n;
    }
}

TEST(PartParameterTable, Defaults) {
    std::map<int, float> expected;
    for (std::string item : split(tabletext::kDefaults, "; ")) {
        item = trim(item);
        // Takes the value as a function of the row, so constants, repeating patterns and text can
        // share one loop.
        auto fill = [&](int first, int last, auto value) {
            for (int n = first; n <= last; ++n) expected[n] = float(value(n));
        };
        // The special ranges must be tested before the general " to " branch, which would also
        // match them and give every row the first number after the colon.
        if (startsWith(item, "212 to 227")) {
            const auto values = split(item.substr(item.find(": ") + 2), ", ");
            ASSERT_EQ(values.size(), 16u);
            fill(212, 227, [&](int n) { return std::atoi(values[std::size_t(n - 212)].c_str()); });
        } else if (startsWith(item, "282 to 297")) {  // Source A, Source B, Operand, Constant
            // Rows come in fours and only the fourth starts at 64: 282 to 284 are 0, 285 is 64,
            // and so on up to 297.
            fill(282, 297, [](int n) { return (n - 282) % 4 == 3 ? 64 : 0; });
        } else if (startsWith(item, "298 to 345")) {  // Source, Destination, Amount
            fill(298, 345, [](int n) { return (n - 298) % 3 == 2 ? 64 : 0; });
        } else if (startsWith(item, "every Position row")) {
            for (int k = 0; k < 16; ++k) expected[380 + 2 * k] = 64;
        } else if (startsWith(item, "every Length row")) {
            for (int k = 0; k < 16; ++k) expected[381 + 2 * k] = 3;
        } else if (startsWith(item, "461 to 477")) {
            // Alternates from 68 in row 461 to 71 in row 462; the count of rows is odd, so 477
            // ends on 68 again.
            fill(461, 477, [](int n) { return (n - 461) % 2 == 0 ? 68 : 71; });
        } else if (startsWith(item, "481 to 496")) {
            // Sixteen characters for sixteen rows, including the space at the end, which belongs
            // to row 496. Each default is the character's code, so row 481 expects that of "I".
            const std::string text = "Init Sound V1.3 ";
            fill(481, 496, [&](int n) { return text[std::size_t(n - 481)]; });
        } else if (startsWith(item, "497 to 500")) {
            fill(497, 500, [](int n) { return "Init"[n - 497]; });
        } else if (item.find(" to ") != std::string::npos) {  // "348 to 379: 0"
            const int first = std::atoi(item.c_str());
            const int last = std::atoi(item.c_str() + item.find(" to ") + 4);
            const int value = std::atoi(item.c_str() + item.find(": ") + 2);
            fill(first, last, [&](int) { return value; });
        } else {
            ASSERT_NE(item.find(": "), std::string::npos) << item;
            expected[std::atoi(item.c_str())] = float(std::atof(item.c_str() + item.find(": ") + 2));
        }
    }
    ASSERT_EQ(expected.size(), std::size_t(kRows));
    for (const auto& [n, value] : expected) EXPECT_EQ(row(n).defaultValue, value) << "row " << n;
    // Compares the table with itself: whatever the wording says, a default has to lie inside its
    // own row's range, character rows included.
    for (int n = 0; n < kRows; ++n) {
        EXPECT_GE(row(n).defaultValue, row(n).min) << "row " << n;
        EXPECT_LE(row(n).defaultValue, row(n).max) << "row " << n;
    }
}

// "k: rows; k: rows" lists into row -> value, each row at most once.
std::map<int, int> parseValueLists(const std::vector<std::string>& lines) {
    std::map<int, int> byRow;
    for (const std::string& line : lines)
        for (const std::string& part : split(line, "; ")) {
            // Splits at the first colon: "3: 10 to 12; 4: 20" maps rows 10, 11 and 12 to 3 and row
            // 20 to 4.
            const auto colon = part.find(": ");
            const int value = std::atoi(part.c_str());
            for (int n : parseRows(part.substr(colon + 2))) {
                EXPECT_EQ(byRow.count(n), 0u) << "row " << n << " listed twice";
                byRow[n] = value;
            }
        }
    return byRow;
}

TEST(PartParameterTable, Groups) {
    const auto expected = parseValueLists({std::begin(tabletext::kGroups), std::end(tabletext::kGroups)});
    for (int n = 0; n < kRows; ++n) {
        const auto it = expected.find(n);
        // 255 is expected for a row that no group lists.
        EXPECT_EQ(row(n).group, it == expected.end() ? 255 : it->second) << "row " << n;
    }
}

TEST(PartParameterTable, DisplayKinds) {
    const auto expected = parseValueLists({std::begin(tabletext::kKinds), std::end(tabletext::kKinds)});
    for (int n = 0; n < kRows; ++n) {
        const auto it = expected.find(n);
        // Rows missing from the lists must have kind 4099.
        EXPECT_EQ(row(n).kind, it == expected.end() ? 4099 : it->second) << "row " << n;
    }
}

TEST(PartParameterTable, ControllersAreTheListedOnesAndNeverRepeat) {
    std::map<int, int> expected;  // row -> controller
    std::set<int> seen;
    for (const std::string& item : split(tabletext::kControllers, "; ")) {
        const int controller = std::atoi(item.c_str());
        // The arrow takes several bytes in UTF-8, so its length comes from the string itself;
        // skipping one byte would leave atoi inside the character and yield 0.
        const int n = std::atoi(item.c_str() + item.find("→") + std::string("→").size());
        EXPECT_TRUE(seen.insert(controller).second) << "controller " << controller << " repeats";
        EXPECT_EQ(expected.count(n), 0u) << "row " << n;
        expected[n] = controller;
    }
    // 5 to 118 are 114 numbers, and the eight left out bring that to 106.
    EXPECT_EQ(expected.size(), 106u);  // 5 to 118 without 6, 8 to 11, 32, 64 and 66
    std::set<int> inTable;
    for (int n = 0; n < kRows; ++n) {
        const auto it = expected.find(n);
        EXPECT_EQ(row(n).controller, it == expected.end() ? 0 : it->second) << "row " << n;
        // Zero stands for no controller and may occur in many rows, so it is kept out of the check
        // for repeats.
        if (row(n).controller != 0) {
            EXPECT_TRUE(inTable.insert(row(n).controller).second) << row(n).controller;
        }
    }
}

TEST(PartParameterTable, RowsOtherCodeReliesOn) {
    // Ties the PartRow constants to the table by name: if a row were inserted or moved, a constant
    // would point at a neighbour and the name would no longer match.
    EXPECT_STREQ(row(PartRow::PartVolume).name, "Part Volume");
    EXPECT_EQ(row(PartRow::PartVolume).controller, 7);
    EXPECT_EQ(row(PartRow::FormatVersion).defaultValue, 9);
    EXPECT_STREQ(row(PartRow::PartActive).name, "Part Active");
    EXPECT_STREQ(row(PartRow::FX1Type).name, "FX1 Type");
    EXPECT_STREQ(row(PartRow::FX2Type).name, "FX2 Type");
    EXPECT_STREQ(row(PartRow::ArpStep1).name, "Arp Step 1");
    EXPECT_STREQ(row(PartRow::ArpActive).name, "Arp Active");
    EXPECT_STREQ(row(PartRow::ArpClock).name, "Arp Clock");
    EXPECT_STREQ(row(PartRow::EqActive).name, "EQ Active");
    EXPECT_STREQ(row(PartRow::EqLast).name, "EQ High Gain");
    EXPECT_STREQ(row(PartRow::Category).name, "Category");
    EXPECT_STREQ(row(PartRow::Osc3Shape).name, "Osc 3 Shape");
}

}  // namespace
