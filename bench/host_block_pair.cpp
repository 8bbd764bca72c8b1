// Two builds of Zarvo.so side by side in one process: "Demo Ensemble" as zarvo_host_block_cost
// plays it, a second at a time of each build at 32- and 256-sample blocks in turn, so that both
// builds see the same load and the same clock speed of a shared machine; apart, runs minutes
// away from each other differ by more than most changes save. Prints each build's median CPU
// time per second of audio at both sizes and their ratio, and the medians of the per-round
// ratios of B against A (one round: a second of each build at each size, a few milliseconds).
//
//   zarvo_host_block_pair A/Zarvo.so B/Zarvo.so [rounds]
//
// Give the two builds different paths (copy one when they are the same file): one path loads
// one library for both.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "ChordPlayer.h"
#include "ThreadClock.h"

namespace {

// One build playing at one block size, with the CPU time of each second it played.
struct Player : ChordPlayer {
    std::vector<double> seconds;

    void playSecond() {
        const double start = threadSeconds();
        play(kSecond);
        seconds.push_back(threadSeconds() - start);
    }
};

struct Spread {
    double median, low, high;  // the median and the quartiles
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {v[n / 2], v[n / 4], v[3 * n / 4]};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 60;
    if (argc < 3 || rounds < 4) {
        std::fprintf(stderr, "usage: zarvo_host_block_pair A/Zarvo.so B/Zarvo.so [rounds, at least 4]\n");
        return 2;
    }
    // A at 32, B at 32, A at 256, B at 256.
    std::unique_ptr<Player> players[4];
    for (int k = 0; k < 4; ++k) {
        players[k] = std::make_unique<Player>();
        if (!players[k]->load(argv[1 + k % 2], k < 2 ? 32 : 256)) {
            std::fprintf(stderr, "zarvo_host_block_pair: cannot load %s\n", argv[1 + k % 2]);
            return 1;
        }
    }
    for (int round = 0; round < rounds; ++round) {
        // Each build goes first in every other round.
        int order[4] = {0, 1, 2, 3};
        if (round % 2 != 0) {
            std::swap(order[0], order[1]);
            std::swap(order[2], order[3]);
        }
        for (int k : order) players[k]->playSecond();
    }
    const auto& a32 = players[0]->seconds;
    const auto& b32 = players[1]->seconds;
    const auto& a256 = players[2]->seconds;
    const auto& b256 = players[3]->seconds;
    std::vector<double> small, large, ratios;
    for (int r = 0; r < rounds; ++r) {
        small.push_back(b32[r] / a32[r]);
        large.push_back(b256[r] / a256[r]);
        ratios.push_back((b32[r] / b256[r]) / (a32[r] / a256[r]));
    }
    for (int k = 0; k < 2; ++k) {
        const double at32 = spread(players[k]->seconds).median;
        const double at256 = spread(players[k + 2]->seconds).median;
        std::printf("%c: %.3f ms at 32, %.3f ms at 256, ratio %.4f  (%s)\n", 'A' + k, at32 * 1e3, at256 * 1e3,
                    at32 / at256, argv[1 + k]);
    }
    const Spread s = spread(small), l = spread(large), q = spread(ratios);
    std::printf("B / A per round, median [quartiles]: at 32 %.4f [%.4f %.4f], at 256 %.4f [%.4f %.4f], "
                "32-to-256 ratio %.4f [%.4f %.4f]  (%d rounds)\n",
                s.median, s.low, s.high, l.median, l.low, l.high, q.median, q.low, q.high, rounds);
    return 0;
}
