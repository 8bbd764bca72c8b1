// Block times over several passes: each block keeps its shortest, so that a busy machine's
// interruptions (which fall on different blocks each pass) drop out while a block's own work stays.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Each entry of `shortest` becomes the smaller of it and the pass's; the first pass is taken whole.
template <typename T>
void keepSmaller(std::vector<T>& shortest, const std::vector<T>& pass) {
    if (shortest.empty()) {
        shortest = pass;
        return;
    }
    for (std::size_t b = 0; b < pass.size() && b < shortest.size(); ++b) shortest[b] = std::min(shortest[b], pass[b]);
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
