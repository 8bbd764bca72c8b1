// A line cleared as it is used reads exactly as a line cleared at once: indices that read, add
// into or write the line, moving one position per sample, see the same values on both, however
// the blocks fall and however the indices lie (together, a sample apart, round the wrap).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/effects/LazyLineClear.h"

namespace {

enum class Access { Read, Add, Write };

struct Walker {
    int32_t position;
    Access access;
};

struct Case {
    std::string name;
    int32_t length;
    std::vector<Walker> walkers;  // in the order they act within a sample
    std::vector<int32_t> blocks;  // block lengths, repeated until the samples are played
};

// Plays `samples` samples after a clear on a line full of old sound and on a line that is
// really zero; returns how many reads differed. `before`: samples the lazy line ran through
// an earlier clear first.
int differences(const Case& c, int32_t samples, uint32_t seed, int32_t before = 0) {
    std::vector<float> lazy(std::size_t(c.length)), whole(std::size_t(c.length), 0.0f);
    for (float& v : lazy) v = float(seed = seed * 1664525u + 1013904223u) * 1e-9f + 1.0f;
    LazyLineClear clear;
    if (before > 0) {
        std::vector<LazyLineClear::Index> first;
        for (const Walker& w : c.walkers) first.push_back({w.position - before, w.access != Access::Write});
        clear.clear(lazy.data(), c.length, first.data(), static_cast<int>(first.size()));
        clear.beforeBlock(before);
        for (int32_t t = 0; t < before; ++t)
            for (const Walker& w : c.walkers)
                if (w.access != Access::Read) lazy[std::size_t((w.position - before + t) & (c.length - 1))] += 3.0f;
    }
    std::vector<LazyLineClear::Index> indices;
    for (const Walker& w : c.walkers) indices.push_back({w.position, w.access != Access::Write});
    clear.clear(lazy.data(), c.length, indices.data(), static_cast<int>(indices.size()));
    const int32_t mask = c.length - 1;
    int wrong = 0;
    int32_t time = 0;
    for (std::size_t b = 0; time < samples; ++b) {
        const int32_t n = c.blocks[b % c.blocks.size()];
        clear.beforeBlock(n);
        for (int32_t t = time; t < time + n; ++t) {
            for (const Walker& w : c.walkers) {
                const std::size_t p = std::size_t((w.position + t) & mask);
                const float input = float(t % 97) + 0.5f;
                if (w.access != Access::Write && lazy[p] != whole[p]) ++wrong;
                if (w.access == Access::Add) {
                    lazy[p] += input;
                    whole[p] += input;
                } else if (w.access == Access::Write) {
                    lazy[p] = whole[p] = input;
                }
            }
        }
        time += n;
    }
    EXPECT_FALSE(clear.pending()) << c.name;
    return wrong;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LazyLineClearTest : public testing::TestWithParam<Case> {};

TEST_P(LazyLineClearTest, ReadsAsALineClearedAtOnce) {
    const Case& c = GetParam();
    EXPECT_EQ(differences(c, 3 * c.length + 17, 7), 0);
}

const Case kCases[] = {
    {"AllpassUnit", 64, {{40, Access::Read}, {51, Access::Write}}, {16}},
    {"AllpassUnitOfDelayZero", 64, {{9, Access::Read}, {9, Access::Write}}, {5, 32}},
    {"ReaderJustBehindTheWriter", 64, {{63, Access::Read}, {0, Access::Write}}, {7}},
    {"ReaderAWholeLineBehind", 64, {{1, Access::Read}, {0, Access::Write}}, {3, 11}},
    {"WriterNamedBeforeItsReader", 64, {{51, Access::Write}, {40, Access::Read}}, {16}},
    {"TwoReadingIndicesRoundTheWrap", 64, {{60, Access::Add}, {4, Access::Read}}, {9}},
    {"TwoWritersOnly", 64, {{8, Access::Write}, {30, Access::Write}}, {16}},
    {"LoopOfAddingUnitsAndTaps", 256,
     {{10, Access::Add}, {30, Access::Add}, {30, Access::Read}, {200, Access::Write}, {120, Access::Read},
      {121, Access::Add}, {255, Access::Read}},
     {32, 1, 100}},
    {"BlocksLongerThanTheLine", 32, {{3, Access::Read}, {20, Access::Add}, {25, Access::Write}}, {70}},
    {"EveryIndexOnOnePosition", 16, {{5, Access::Write}, {5, Access::Read}, {5, Access::Add}}, {4}},
    {"LongLineZeroedOverManyBlocks", 4096,
     {{100, Access::Read}, {1500, Access::Write}, {1700, Access::Add}, {3000, Access::Read}}, {32, 300, 5}},
};

INSTANTIATE_TEST_SUITE_P(Lines, LazyLineClearTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(LazyLineClear, AClearBeforeTheLastOneIsDoneStartsAgain) {
    // A line that ran part way (or all the way) through one clear reads as zero after the next.
    const Case c{"Rerun", 128, {{70, Access::Read}, {100, Access::Add}, {90, Access::Write}}, {32}};
    EXPECT_EQ(differences(c, 200, 3, 20), 0);
    EXPECT_EQ(differences(c, 500, 5, 300), 0);
}

TEST(LazyLineClear, ZeroesOnlyWhatAReaderMeetsFirst) {
    // A reader 100 positions behind the writer: only those 100 are zeroed; what lies ahead of
    // the writer is written before anything reads it.
    std::vector<float> line(1024, 1.0f);
    LazyLineClear clear;
    const LazyLineClear::Index indices[2] = {{500, true}, {600, false}};
    clear.clear(line.data(), 1024, indices, 2);
    EXPECT_TRUE(clear.pending());
    // Blocks until the reader has met every position it zeroes (a stretch at a time).
    for (int block = 0; block < 100 && clear.pending(); ++block) clear.beforeBlock(8);
    EXPECT_EQ(std::count(line.begin(), line.end(), 0.0f), 100);
    EXPECT_EQ(line[499], 1.0f);
    EXPECT_EQ(line[500], 0.0f);
    EXPECT_EQ(line[599], 0.0f);
    EXPECT_EQ(line[600], 1.0f);
    EXPECT_FALSE(clear.pending());
}

}  // namespace

namespace {

// One write index and reads that wander up to a distance behind it, which changes between
// blocks: after a clear, every read sees what a line cleared at once would hold. readFirst: each
// sample reads before it writes, the position about to be written among them.
// nearests: per round, how near the write index the reads come at least (none: 0).
int writerDifferences(int32_t length, const std::vector<int32_t>& distances, int32_t block, uint32_t seed,
                      bool readFirst = false, const std::vector<int32_t>& nearests = {}) {
    std::vector<float> lazy(static_cast<std::size_t>(length)), whole(static_cast<std::size_t>(length), 0.0f);
    for (float& v : lazy) v = float(seed = seed * 1664525u + 1013904223u) * 1e-9f + 1.0f;
    WriterLineClear clear;
    clear.clear(false);
    const int32_t mask = length - 1;
    int32_t w = 5;
    int wrong = 0;
    for (int32_t round = 0; round < 4 * length / block; ++round) {
        const int32_t distance = distances[std::size_t(round) % distances.size()];
        const int32_t nearest = nearests.empty() ? 0 : nearests[std::size_t(round) % nearests.size()];
        clear.beforeBlock({lazy.data()}, length, w, distance, block, readFirst, nearest);
        for (int32_t i = 0; i < block; ++i, w = (w + 1) & mask) {
            if (!readFirst) lazy[std::size_t(w)] = whole[std::size_t(w)] = float(round * block + i);
            seed = seed * 1664525u + 1013904223u;
            const std::size_t at = std::size_t((w - nearest - int32_t(seed >> 8) % (distance - nearest + 1)) & mask);
            if (lazy[at] != whole[at]) ++wrong;
            if (lazy[std::size_t(w)] != whole[std::size_t(w)]) ++wrong;
            if (readFirst) lazy[std::size_t(w)] = whole[std::size_t(w)] = float(round * block + i);
        }
    }
    return wrong;
}

}  // namespace

TEST(WriterLineClear, ReadsAsALineClearedAtOnceWhereverTheReadsWander) {
    EXPECT_EQ(writerDifferences(256, {40}, 16, 1), 0);
    EXPECT_EQ(writerDifferences(256, {10, 200, 30, 255}, 7, 2), 0);  // reach grows and shrinks
    EXPECT_EQ(writerDifferences(64, {63, 0}, 100, 3), 0);             // blocks longer than the line
    EXPECT_EQ(writerDifferences(256, {1, 40, 256}, 16, 4, true), 0);  // reads come before the write
    EXPECT_EQ(writerDifferences(64, {64}, 100, 5, true), 0);
    // Reads that keep away from the write index (a long delay, little modulation), the near
    // bound moving between blocks too.
    EXPECT_EQ(writerDifferences(1024, {900}, 16, 6, true, {890}), 0);
    EXPECT_EQ(writerDifferences(1024, {900, 300, 1000, 20}, 13, 7, true, {880, 100, 990, 0}), 0);
    EXPECT_EQ(writerDifferences(256, {200}, 300, 8, false, {150}), 0);  // blocks longer than the line
}

TEST(WriterLineClear, ZeroesOnlyAsFarAsTheReadsReach) {
    std::vector<float> line(1024, 1.0f);
    WriterLineClear clear;
    clear.clear(false);
    clear.beforeBlock({line.data()}, 1024, 100, 30, 8);  // positions 70..99
    EXPECT_EQ(std::count(line.begin(), line.end(), 0.0f), 30);
    EXPECT_EQ(line[69], 1.0f);
    EXPECT_EQ(line[70], 0.0f);
    EXPECT_EQ(line[99], 0.0f);
    EXPECT_EQ(line[100], 1.0f);
    // Reads no nearer than 20 behind: the block's reads reach 70..87, the next block's 78..95.
    std::fill(line.begin(), line.end(), 1.0f);
    clear.clear(false);
    clear.beforeBlock({line.data()}, 1024, 100, 30, 8, false, 20);
    EXPECT_EQ(std::count(line.begin(), line.end(), 0.0f), 18);
    EXPECT_EQ(line[70], 0.0f);
    EXPECT_EQ(line[87], 0.0f);
    EXPECT_EQ(line[88], 1.0f);
    clear.beforeBlock({line.data()}, 1024, 108, 30, 8, false, 20);
    EXPECT_EQ(std::count(line.begin(), line.end(), 0.0f), 26);
    EXPECT_EQ(line[95], 0.0f);
    EXPECT_EQ(line[96], 1.0f);
    clear.clear(true);  // fresh pages: nothing to zero
    clear.beforeBlock({line.data()}, 1024, 500, 400, 8);
    EXPECT_EQ(line[200], 1.0f);
}
