// Compile-time lists of table rows written as text: "2 16 130-131 298-345/3" names row 2,
// row 16, rows 130 and 131, and every third row from 298 to 345. Used to keep the
// definition tables as compact as the lists they come from; a malformed list or a row out
// of range fails the build.
#pragma once

#include <array>

namespace rowlist {

// Calls visit(row) for every row the list names, in order.
template <typename Visit>
constexpr void forEachRow(const char* list, int rowCount, Visit visit) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = list;
    auto readNumber = [&]() {
        if (!isDigit(*p)) throw "row list: number expected";
        int value = 0;
        while (isDigit(*p)) value = value * 10 + (*p++ - '0');
        return value;
    };
    while (*p) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        int first = readNumber();
        int last = first;
        int stride = 1;
        if (*p == '-') {
            ++p;
            last = readNumber();
            if (*p == '/') {
                ++p;
                stride = readNumber();
            }
        }
        if (first > last || stride < 1 || first < 0 || last >= rowCount) throw "row list: bad span";
        for (int row = first; row <= last; row += stride) visit(row);
    }
}

// Marks rows; fails the build when a row is named twice across the lists marked into it.
template <int N>
struct RowMarks {
    std::array<bool, N> marked{};
    constexpr void mark(const char* list) {
        forEachRow(list, N, [this](int row) {
            if (marked[row]) throw "row list: row named twice";
            marked[row] = true;
        });
    }
};

// Fixed-capacity name text built at compile time.
template <int Capacity>
struct NameText {
    std::array<char, Capacity> chars{};
    int length = 0;

    constexpr NameText& append(const char* text) {
        while (*text) {
            if (length + 1 >= Capacity) throw "name text: too long";
            chars[length++] = *text++;
        }
        return *this;
    }
    // Appends value with at least minDigits digits (leading zeros).
    constexpr NameText& appendNumber(int value, int minDigits = 1) {
        char digits[12] = {};
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count < minDigits) digits[count++] = '0';
        while (count > 0) {
            if (length + 1 >= Capacity) throw "name text: too long";
            chars[length++] = digits[--count];
        }
        return *this;
    }
    constexpr NameText& appendChar(char c) {
        if (length + 1 >= Capacity) throw "name text: too long";
        chars[length++] = c;
        return *this;
    }
    constexpr const char* c_str() const { return chars.data(); }
};

}  // namespace rowlist
