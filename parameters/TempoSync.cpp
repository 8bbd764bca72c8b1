/*
 * Maps 7-bit values to musical lengths and their texts, and carries values of older program
 * formats over to that scale. syncToTicks is the centre: lengthAt gives the ticks and
 * writeLengthText spells them as bars plus a plain, dotted or triplet fraction. The upgrade
 * functions search the scale for the first entry that meets a target, which works because lengths
 * rise with the value. Changing a length therefore also changes what old programs are converted
 * to.
 */
#include "parameters/TempoSync.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Offsets of the six positions within a 12-tick group; later groups stretch them by 2 and 4.
constexpr int kT[6] = {0, 3, 4, 6, 8, 9};

// Length of scale position b (value - 1) at resolution m.
int lengthAt(int b) {
    // Each branch starts where the previous spacing would land: position 11 gives 12 + 9 = 21 and
    // position 12 gives 24. From 90 on there are eight steps per doubling, and from 122 on equal
    // steps of 24576.
    const int q = b / 6;
    const int r = b % 6;
    if (b < 12) return 12 * q + kT[r];
    if (b < 54) return 24 * q - 24 + 2 * kT[r];
    if (b < 78) return 48 * (q - 5) + 4 * kT[r];
    if (b < 90) return 96 * (b - 74);
    if (b < 122) {
        const int k = (b - 90) / 8;
        const int j = (b - 90) % 8;
        return j * (192 << k) + (1536 << k);
    }
    return 24576 * (b - 121);
}

// Appends to text at used, never past textSize.
template <typename... Args>
void append(char* text, std::size_t textSize, std::size_t& used, const char* format, Args... args) {
    if (used + 1 >= textSize) return;
    const int written = std::snprintf(text + used, textSize - used, format, args...);
    // snprintf returns the length it wanted to write, so the count is capped at the terminator's
    // place when the text was cut.
    if (written > 0) used = std::min(textSize - 1, used + std::size_t(written));
}

// Needs room for at least one byte, since it ends the text before anything is appended.
void writeLengthText(int c, int m, char* text, std::size_t textSize) {
    std::size_t used = 0;
    text[0] = '\0';
    const int d = c % m;
    if (c >= 2 * m)
        append(text, textSize, used, "%i bars%s", c / m, d != 0 ? " " : "");
    else if (c >= m)
        append(text, textSize, used, "%i bar%s", c / m, d != 0 ? " " : "");
    if (d == 0) return;
    if (d % 3 != 0) {  // a triplet length
        int numerator = d;
        int denominator = m;
        // A triplet is two thirds of its note, hence the denominator of 2m/3. For 4 ticks of 96,
        // 4/64 reduces to 1/16T.
        if (numerator % 2 == 0) {
            denominator = (2 * m) / 3;
            while (numerator % 2 == 0) {
                numerator /= 2;
                denominator /= 2;
            }
        }
        append(text, textSize, used, "%i/%iT", numerator, denominator);
        return;
    }
    int denominator = m / 3;
    int numerator;
    // A dotted note is one and a half times its length, so 18 of 96 ticks becomes 2/16 and then
    // 1/8 with a dot.
    bool dotted = d % 9 == 0 && d % 10 != 0;
    if (dotted) {
        numerator = d / 9;
        denominator /= 2;
    } else {
        numerator = d / 3;
    }
    while (numerator % 2 == 0 && numerator != 0) {
        numerator /= 2;
        denominator /= 2;
    }
    // Only a single note can carry the dot. 27 of 96 ticks gives 3/16 dotted, which is written as
    // 9/32.
    if (dotted && numerator != 1) {
        numerator *= 3;
        denominator *= 2;
        dotted = false;
    }
    append(text, textSize, used, "%i/%i%s", numerator, denominator, dotted ? "." : "");
}

}  // namespace

int syncToTicks(int v, char* text, std::size_t textSize, int ticksPerBar) {
    v = std::clamp(v, 0, 127);
    const int n = ticksPerBar > 0 ? ticksPerBar : kSyncTicksPerBar;
    if (!text) textSize = 0;
    // The two shortest lengths, 1 and 2 ticks, lie below the grouped scale; at 96 ticks per bar
    // they read 1/64T and 1/32T.
    if (v < 2) {
        if (textSize > 0) std::snprintf(text, textSize, "1/%iT", ((2 * n) / 3) / (v + 1));
        return v + 1;
    }
    int b = v - 1;
    int m = n;
    // At finer resolutions the upper part restarts 24 positions lower with half the ticks per bar,
    // so it climbs more slowly. At 768, value 79 becomes position 54: 192 of 384 ticks, returned
    // as 384 of 768.
    if (n > kSyncTicksPerBar && b >= 78) {
        b -= 24;
        m = n / 2;
    }
    const int c = lengthAt(b);
    if (textSize > 0) writeLengthText(c, m, text, textSize);
    return m == n ? c : c * n / m;
}

int findDoubleSyncIndex(int v) {
    // Value 2 is 3 ticks, so the target is 6 and the search stops at value 4.
    const int target = 2 * syncToTicks(v, kSyncFineTicksPerBar);
    for (int i = 0; i < 128; ++i)
        if (syncToTicks(i, kSyncFineTicksPerBar) >= target) return i;
    return 0;
}

namespace {

// Rates of the old LFO speed scale: 15 rows of nine (b, b, b, 0.75b x3, 2/3 b x3) with b
// halving from 30720, then the last b for the rest.
const std::array<double, 256>& legacyRates() {
    static const std::array<double, 256> rates = [] {
        std::array<double, 256> r{};
        double b = 30720.0;
        int i = 0;
        for (int row = 0; row < 15; ++row, b /= 2) {
            for (int k = 0; k < 3; ++k) r[i++] = b;
            for (int k = 0; k < 3; ++k) r[i++] = 0.75 * b;
            for (int k = 0; k < 3; ++k) r[i++] = 0.666666666666667 * b;
        }
        while (i < 256) r[i++] = b;
        return r;
    }();
    return rates;
}

}  // namespace

int convertLegacyLfoRate(int index, int version) {
    if (version >= 4 || index < 0 || index > 255) return index;
    const double rate = legacyRates()[std::size_t(index)];
    // Speeds run opposite to lengths, hence 127 - i. Index 0 has rate 30720 and stops at i = 12,
    // whose length 12288 times 2.5 equals it. If even the shortest length is too long, the index
    // is kept.
    for (int i = 0; i < 128; ++i)
        if (rate >= 2.5 * syncToTicks(127 - i, kSyncTicksPerBar)) return i;
    return index;
}

double syncIndexToRate(int v) {
    static constexpr double kFactors[3] = {0.75, 1.0, 1.125};
    const int a = int(v * 0.0078125 * 38.4);
    // A negative remainder would index before the factors. For v = 64, a is 19, giving 1.0 times 2
    // to the 6th, or 64.
    if (a < 0) return kFactors[0];
    return std::ldexp(kFactors[a % 3], a / 3);
}

namespace {

// The old clock divisions: groups of ten, each (after the first) double the previous.
constexpr std::array<int, 128> kDivisions = [] {
    std::array<int, 128> d{};
    // Written out because half of 9 is not whole and the shift below would be negative for this
    // group.
    constexpr int first[10] = {3, 3, 3, 3, 4, 4, 4, 5, 5, 5};
    constexpr int pattern[10] = {6, 6, 6, 6, 8, 8, 8, 9, 9, 9};
    for (int i = 0; i < 10; ++i) d[i] = first[i];
    for (int i = 10; i < 128; ++i) d[i] = pattern[i % 10] << (i / 10 - 1);
    return d;
}();
static_assert(kDivisions[120] == 12288 && kDivisions[124] == 16384 && kDivisions[127] == 18432);

}  // namespace

int arpClockIndex(int value, int kind) {
    if (kind >= 3) return value;
    int r = std::clamp(value, 0, 127);
    // Format 0 and below stores an offset from 3 rather than an index: 5 looks for a division of
    // at least 8 and finds index 14, which the search below turns into value 3.
    if (kind <= 0) {
        r = 127;
        for (int i = 0; i < 128; ++i)
            if (kDivisions[i] >= value + 3) {
                r = i;
                break;
            }
    }
    for (int j = 0; j < 128; ++j)
        if (2 * syncToTicks(j, kSyncTicksPerBar) >= kDivisions[r]) return j;
    return r;
}
