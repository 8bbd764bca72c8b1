// A circular delay line that is cleared as it is used rather than all at once.
//
// Every index on such a line moves on by one position per sample, so the position an index
// touches first after a clear is the one it stands on, then the next, and so on until it meets
// the position where the next index stood at the clear (that one got there first). A clear
// therefore only notes where the indices stand; the blocks that follow zero, ahead of every
// index that reads, the positions it will touch for the first time, a stretch at a time. What
// the line gives back is the same as after a full clear, but the clear costs a few comparisons
// and the zeroing is spread over the blocks that follow.
//
// The indices must keep their distances until the next clear (a change of a delay clears).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

class LazyLineClear {
public:
    static constexpr int kMaxIndices = 24;

    // An index on the line at a clear: where it stands, and whether its first touch of a
    // position reads it (a plain write overwrites what stood there and needs no zeroing).
    struct Index {
        int32_t position;
        bool reads;
    };

    // Thread that owns the line: the line (a power of two long) is to read as zero from here
    // on; count <= kMaxIndices.
    void clear(float* line, int32_t length, const Index* indices, int count) {
        line_ = line;
        mask_ = length - 1;
        if (count == 2) {  // a unit's read and write index: no sort
            clearPair(length, indices[0], indices[1]);
            return;
        }
        Index sorted[kMaxIndices];
        count = std::min(count, kMaxIndices);
        for (int i = 0; i < count; ++i) sorted[i] = {indices[i].position & mask_, indices[i].reads};
        std::sort(sorted, sorted + count, [](const Index& a, const Index& b) { return a.position < b.position; });
        runs_ = 0;
        done_ = 0;
        cleared_ = 0;
        longest_ = 0;
        for (int i = 0; i < count;) {
            // Indices on one position touch it at the same sample: it is zeroed when any reads.
            bool reads = false;
            int next = i;
            while (next < count && sorted[next].position == sorted[i].position) reads |= sorted[next++].reads;
            const int32_t end = next < count ? sorted[next].position : sorted[0].position + length;
            if (reads) {
                starts_[runs_] = sorted[i].position;
                lengths_[runs_] = end - sorted[i].position;
                longest_ = std::max(longest_, lengths_[runs_]);
                ++runs_;
            }
            i = next;
        }
    }

    // Thread that owns the line: the clear that `pattern`'s indices would give had every one of
    // them moved on by `shift` positions since (the runs keep their lengths), without sorting
    // them again.
    void clearShifted(const LazyLineClear& pattern, int32_t shift) {
        line_ = pattern.line_;
        mask_ = pattern.mask_;
        runs_ = pattern.runs_;
        for (int r = 0; r < runs_; ++r) {
            starts_[r] = (pattern.starts_[r] + shift) & mask_;
            lengths_[r] = pattern.lengths_[r];
        }
        done_ = 0;
        cleared_ = 0;
        longest_ = pattern.longest_;
    }

    // Thread that owns the line: nothing is left to zero (the line reads as zero already).
    void forget() { runs_ = done_ = cleared_ = longest_ = 0; }

    // Audio thread, before a block of n samples: zeroes what the block touches first, and a
    // stretch beyond it, so that the zeroing comes in a few calls rather than in one per block.
    // (A position may be zeroed any time before its first index reaches it: no other gets there
    // sooner.)
    void beforeBlock(int32_t n) {
        if (cleared_ >= longest_ || n <= 0) return;
        done_ = n >= longest_ - done_ ? longest_ : done_ + n;
        if (done_ <= cleared_) return;
        // The first block after a clear zeroes only what it touches: that block already carries
        // the clear's other work (a program's load), the stretch ahead can wait for the next.
        const int32_t to = std::min(longest_, cleared_ == 0 ? done_ : std::max(done_, cleared_ + kStretch));
        for (int r = 0; r < runs_; ++r) {
            const int32_t end = std::min(lengths_[r], to);
            if (cleared_ < end) zero((starts_[r] + cleared_) & mask_, end - cleared_);
        }
        cleared_ = to;
    }

    // Whether positions remain that read as zero without having been zeroed yet.
    bool pending() const { return cleared_ < longest_; }

private:
    // The same runs as the sort above gives for two indices.
    void clearPair(int32_t length, Index a, Index b) {
        a.position &= mask_;
        b.position &= mask_;
        if (b.position < a.position) std::swap(a, b);
        runs_ = 0;
        done_ = 0;
        cleared_ = 0;
        longest_ = 0;
        const auto add = [&](int32_t start, int32_t runLength) {
            starts_[runs_] = start;
            lengths_[runs_] = runLength;
            longest_ = std::max(longest_, runLength);
            ++runs_;
        };
        if (a.position == b.position) {
            if (a.reads || b.reads) add(a.position, length);
            return;
        }
        if (a.reads) add(a.position, b.position - a.position);
        if (b.reads) add(b.position, a.position + length - b.position);
    }

    void zero(int32_t at, int32_t count) {
        const int32_t first = std::min(count, mask_ + 1 - at);
        std::memset(line_ + at, 0, sizeof(float) * std::size_t(first));
        if (count > first) std::memset(line_, 0, sizeof(float) * std::size_t(count - first));
    }

    float* line_ = nullptr;
    int32_t mask_ = 0;
    int32_t starts_[kMaxIndices] = {};
    int32_t lengths_[kMaxIndices] = {};
    int runs_ = 0;
    // Small enough that a line's first block after a clear (a reverb chosen again, a new room)
    // zeroes little more than a short block needs: at 32 samples, 64 positions every other block.
    static constexpr int32_t kStretch = 64;
    int32_t done_ = 0;     // samples since the clear (up to the longest run)
    int32_t cleared_ = 0;  // how far into every run the zeroing has gone (at least done_)
    int32_t longest_ = 0;  // the longest run: once past it, every position has been touched
};

// The same for lines with one write index and reads that wander behind it (modulated taps): after
// a clear, what lies behind the write index is zeroed only as far as the coming block's reads
// reach, from the farthest read on to the nearest, and none of what the write index has been
// over since the clear. A long delay whose taps wander little thus zeroes about a block's worth a
// block rather than the whole delay at its first block.
class WriterLineClear {
public:
    // Thread that owns the line: what lies behind the write index is to read as zero; a line
    // that is zero throughout (fresh pages) needs no zeroing at all.
    // Whether nothing has been written since the line was made (its fresh pages read zero).
    bool neverWritten() const { return written_ == 0; }

    void clear(bool lineIsZero) {
        pending_ = !lineIsZero;
        clearedAt_ = low_ = high_ = written_;
    }

    // Audio thread, before a block of n samples that starts at write index w and whose reads
    // go at most `farthest` and at least `nearest` positions behind each sample's write index
    // (0: the sample just written). readFirst: each sample reads the position it is about to
    // write (what was written a whole line ago) before it writes it.
    void beforeBlock(std::initializer_list<float*> lines, int32_t length, int32_t w, int32_t farthest, int32_t n,
                     bool readFirst = false, int32_t nearest = 0) {
        if (n <= 0) return;
        const int64_t now = written_;
        written_ += n;
        if (!pending_) return;
        if (now - clearedAt_ >= length) {  // every position has been written since the clear
            pending_ = false;
            return;
        }
        // Positions counted in samples since the instance began; those from the clear on are
        // written before any read reaches them.
        const int64_t from = now - std::clamp(farthest, 0, length);
        const int64_t to = std::min<int64_t>(now + n - std::max(nearest, 0), clearedAt_);
        if (from < to) {
            if (low_ == high_) low_ = high_ = from;  // nothing zeroed yet: start at the farthest read
            if (from < low_) {
                zero(lines, length, w, from - now, low_ - from);
                low_ = from;
            }
            if (to > high_) {
                // From where the zeroing stopped, so the zeroed stretch stays whole; positions a
                // line or more back hold what was written since the clear.
                const int64_t start = std::max<int64_t>(high_, now - length);
                zero(lines, length, w, start - now, to - start);
                high_ = to;
            }
        }
        if (readFirst) zero(lines, length, w, 0, std::min<int64_t>(n, clearedAt_ + length - now));
    }

private:
    // count positions from the one `offset` samples from the write index w.
    static void zero(std::initializer_list<float*> lines, int32_t length, int32_t w, int64_t offset, int64_t count) {
        if (count <= 0) return;
        count = std::min<int64_t>(count, length);
        const auto at = static_cast<int32_t>(((int64_t(w) + offset) % length + length) % length);
        const auto first = static_cast<int32_t>(std::min<int64_t>(count, length - at));
        for (float* line : lines) {
            std::memset(line + at, 0, sizeof(float) * std::size_t(first));
            if (count > first) std::memset(line, 0, sizeof(float) * std::size_t(count - first));
        }
    }

    bool pending_ = false;   // positions remain that read as zero without having been zeroed
    int64_t written_ = 0;    // samples written so far
    int64_t clearedAt_ = 0;  // the sample of the last clear
    int64_t low_ = 0;        // the stretch [low_, high_) before the clear has been zeroed
    int64_t high_ = 0;
};
