// What a host block costs Zarvo.so besides its samples, counted in instructions: one second at
// 48 kHz of "Demo Ensemble" (four parts holding chords, as zarvo_bench_audio_thread plays them) in
// blocks of the given size, through the binary interface. Only that second is counted when run
// under callgrind, which makes the count independent of the machine's load:
//
//   valgrind --tool=callgrind --instr-atstart=no zarvo_host_block_cost 32
//   valgrind --tool=callgrind --instr-atstart=no zarvo_host_block_cost 256
//
// (the plug-in from ZARVO_SO, or the one built beside). The difference of the two totals over the
// 1344 blocks more that 32-sample blocks take is the fixed cost of a host block; callgrind_annotate
// on both files shows whose. The instructions are not the whole of it: at 32 samples every block
// brings the voices', filters' and effects' code and state back into the first-level caches,
// which at 256 stay for eight times as many samples. `--cache-sim=yes --branch-sim=yes` counts
// those misses the same way (the I1mr, D1mr and Bcm totals); a change that saves instructions at
// both sizes but makes the per-block code larger can still make 32-sample blocks slower.
// bench/host_block_misses.py lays the two files side by side per function, per extra block. Outside
// valgrind it prints the thread's CPU time for the second, the best of ten.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CallgrindToggles.h"
#include "ChordPlayer.h"
#include "ThreadClock.h"
#include "PluginLocations.h"

int main(int argc, char** argv) {
    const int32_t block = argc > 1 ? std::atoi(argv[1]) : 32;
    if (block < 1 || block > 4096 || ChordPlayer::kSecond % block != 0) {
        std::fprintf(stderr, "usage: zarvo_host_block_cost <block size: a power of two up to 4096>\n");
        return 2;
    }
    const std::string path = findZarvo();
    ChordPlayer player;
    if (path.empty() || !player.load(path.c_str(), block)) {
        std::fprintf(stderr, "zarvo_host_block_cost: cannot load Zarvo.so (set ZARVO_SO)\n");
        return 1;
    }
    const int rounds = RUNNING_ON_VALGRIND ? 1 : 10;
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const double start = threadSeconds();
        CALLGRIND_START_INSTRUMENTATION;
        player.play(ChordPlayer::kSecond);
        CALLGRIND_STOP_INSTRUMENTATION;
        best = std::min(best, threadSeconds() - start);
    }
    std::printf("%d-sample blocks: %.5f s of CPU for a second of audio (best of %d)\n", block, best, rounds);
    return 0;
}
