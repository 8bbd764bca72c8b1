// zarvo-osccheck: renders the saw, the pulse at several widths, every wavetable and the
// sub-oscillator across the keyboard at 44.1 kHz and fails when an oscillator aliases or steps
// where its mip level changes.
//
//   zarvo-osccheck [--alias-limit dB] [--step-limit dB] [--sync-limit dB] [--every n] [--verbose]
//
// For each voice it prints the strongest alias between 20 Hz and 20 kHz against the strongest
// partial (fundamentals from C1, the saw from C2, to C8) and, for the shapes with mip levels,
// the largest broadband step a tiny pitch
// change makes where the wavetables' mip levels change and from 200 Hz to C8,
// against the voice's level at middle C, each with the fundamental where it was found.
// Past the oscillators it measures the same alias figure, from C6 to C8, for a few shapes following
// hard sync seven semitones above a saw (at 44.1 and 48 kHz, each against its own limit and
// printed against the aim of -70 dB), and for the ring modulation of a saw by a saw an octave
// up (at 48 kHz, against -60 dB), and for the overdrive effect's clipper at drive 100 on a sine (at
// 48 kHz, against -45 dB), and for each filter drive curve at amount 1 on a sine (at 48 and 44.1
// kHz; Shaper and Pickup 1 each against a limit of its own, the others printed with --verbose).
// It bends the bright wavetables over four octaves around C5 and fails where an octave of their
// harmonics changes by more than 3 dB between 10 ms frames.
// --every n checks every n-th voice only (for slow, instrumented builds).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/osccheck/OscCheck.h"

namespace {

constexpr double kRate = 44100.0;
constexpr float kMiddleC = (60 - 8) / 128.0f;
// What hard sync should reach from C6 to C8: its rows print whether they do.
constexpr double kSyncAim = -70.0;

const char* kUsage =
    "usage: zarvo-osccheck [--alias-limit dB] [--step-limit dB] [--sync-limit dB] [--every n] [--verbose]\n"
    "  --alias-limit  the strongest alias allowed against the strongest partial (default -80)\n"
    "  --step-limit   the largest step allowed where a mip level changes (default -88)\n"
    "  --sync-limit   the strongest alias allowed from C6 to C8 of a wave following hard sync (default: each\n"
    "                 follower's own, -70 to -109 dB)\n"
    "  --every        check only every n-th voice (a quick run)\n"
    "  --verbose      print every voice, not only those over the limits\n"
    "The exit status is 0 when every voice passes, 1 when one fails, 2 for a usage error.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double aliasLimit = -80.0;
    double stepLimit = -88.0;
    std::optional<double> syncLimit;
    const double ringLimit = -60.0;
    const double driveLimit = -45.0;
    const double sweepLimit = 3.0;
    bool verbose = false;
    long every = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--alias-limit" || arg == "--step-limit" || arg == "--sync-limit") && i + 1 < argc) {
            char* end = nullptr;
            const double v = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0') {
                return usage();
            }
            if (arg == "--sync-limit")
                syncLimit = v;
            else
                (arg == "--alias-limit" ? aliasLimit : stepLimit) = v;
        } else if (arg == "--every" && i + 1 < argc) {
            char* end = nullptr;
            every = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || every < 1) {
                return usage();
            }
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            return usage();
        }
    }

    const auto aliasPitches = osccheck::aliasPitches();
    const auto stepPitches = osccheck::stepPitches(kRate);
    osccheck::Worst aliasAll, stepAll;
    std::string aliasWorstName, stepWorstName;
    int failures = 0;
    const std::vector<osccheck::Voice> voices = osccheck::voicesToCheck();
    for (size_t v = 0; v < voices.size(); v += static_cast<size_t>(every)) {
        const osccheck::Voice& voice = voices[v];
        osccheck::Worst alias, step;
        for (float pitch : aliasPitches)
            if (pitch >= voice.lowestPitch) alias.take(osccheck::aliasDb(voice, pitch, kRate), osccheck::hertzOfPitch(pitch));
        if (voice.hasLevels) {
            const double reference = osccheck::framePower(voice, kMiddleC, kRate);
            for (float pitch : stepPitches)
                step.take(osccheck::stepDb(voice, pitch, kRate, reference), osccheck::hertzOfPitch(pitch));
        }
        const bool failed = alias.db > aliasLimit || step.db > stepLimit;
        failures += failed ? 1 : 0;
        if (verbose || failed) {
            std::printf("%-4s %-22s alias %7.1f dB at %7.1f Hz", failed ? "FAIL" : "ok", voice.name.c_str(), alias.db,
                        alias.hertz);
            if (voice.hasLevels) std::printf("   step %7.1f dB at %7.1f Hz", step.db, step.hertz);
            std::printf("\n");
        }
        if (alias.db > aliasAll.db) aliasWorstName = voice.name;
        if (step.db > stepAll.db) stepWorstName = voice.name;
        aliasAll.take(alias.db, alias.hertz);
        stepAll.take(step.db, step.hertz);
    }
    // Past the oscillators, from C6 to C8: each row the worst alias of a figure over the keys,
    // judged against its limit (or, with no limit, only printed).
    const auto row = [&](const std::string& name, int keyStep, double limit, const auto& figure) {
        osccheck::Worst alias;
        for (int key = 84; key <= 108; key += keyStep) {
            const float pitch = static_cast<float>(key - 8) / 128.0f;
            alias.take(figure(pitch), osccheck::hertzOfPitch(pitch));
        }
        const bool failed = alias.db > limit;
        failures += failed ? 1 : 0;
        if (verbose || failed)
            std::printf("%-4s %-27s alias %7.1f dB at %7.1f Hz\n", failed ? "FAIL" : limit < 0.0 ? "ok" : "",
                        name.c_str(), alias.db, alias.hertz);
    };
    // Hard sync at both common rates, each follower against a limit of its own (the shapes' about
    // 1.5 dB above what they reach, the wavetables' the aim; or --sync-limit for all) and printed
    // against the aim of -70 dB.
    for (const osccheck::Follower& follower : osccheck::followersToCheck()) {
        for (const double rate : {44100.0, 48000.0}) {
            const double limit = syncLimit.value_or(rate == 44100.0 ? follower.limit44 : follower.limit48);
            osccheck::Worst alias;
            for (int key = 84; key <= 108; key += 2) {
                const float pitch = static_cast<float>(key - 8) / 128.0f;
                alias.take(osccheck::syncAliasDb(follower.voice, pitch, rate), osccheck::hertzOfPitch(pitch));
            }
            const bool failed = alias.db > limit;
            failures += failed ? 1 : 0;
            if (verbose || failed)
                std::printf("%-4s sync %-15s %4.1f kHz alias %7.1f dB at %7.1f Hz (limit %.1f; aim %.0f: %s)\n",
                            failed ? "FAIL" : "ok", follower.voice.name.c_str(), rate / 1000.0, alias.db, alias.hertz,
                            limit, kSyncAim, alias.db <= kSyncAim ? "met" : "missed");
        }
    }
    row("ring saw x saw", 2, ringLimit, [](float pitch) { return osccheck::ringAliasDb(pitch, 48000.0); });
    row("overdrive on a sine", 1, driveLimit, [](float pitch) { return osccheck::overdriveAliasDb(pitch, 48000.0); });
    // The filter drive's curves at 48 and 44.1 kHz. Those at twice the rate (Shaper and Pickup 1,
    // a triangle mean over each pair of steps) are held near what they reach, so a regression
    // shows; the others, at the rate, are printed.
    struct DriveRow {
        const char* name;
        double limit48, limit44;
    };
    constexpr double kPrinted = 1e9;
    static const DriveRow kCurves[] = {{"Light", kPrinted, kPrinted},   {"Tube", kPrinted, kPrinted},
                                       {"Medium", kPrinted, kPrinted},  {"Hard", kPrinted, kPrinted},
                                       {"Shaper", -16.0, -19.5},        {"Fuzz", kPrinted, kPrinted},
                                       {"Pickup 1", -55.0, -53.5},      {"Pickup 2", kPrinted, kPrinted}};
    for (int curve = 0; curve < 8; ++curve) {
        row(std::string("filter drive ") + kCurves[curve].name, 2, kCurves[curve].limit48,
            [&](float pitch) { return osccheck::filterDriveAliasDb(curve, pitch, 48000.0); });
        row(std::string("filter drive ") + kCurves[curve].name + " 44.1k", 2, kCurves[curve].limit44,
            [&](float pitch) { return osccheck::filterDriveAliasDb(curve, pitch, 44100.0); });
    }
    // The bright tables bent over four octaves around C5 at 48 kHz: their mip levels fade.
    for (const osccheck::Voice& voice : osccheck::brightTables()) {
        const osccheck::SweepStep step = osccheck::sweepStepDb(voice, 48000.0);
        const bool failed = step.db > sweepLimit;
        failures += failed ? 1 : 0;
        if (verbose || failed)
            std::printf("%-4s sweep %-16s step %7.1f dB at %5.2f s (harmonics %d-%d)\n", failed ? "FAIL" : "ok",
                        voice.name.c_str(), step.db, step.seconds, 1 << step.band, (2 << step.band) - 1);
    }
    std::printf("worst alias %.1f dB (%s at %.1f Hz, limit %.1f); worst step %.1f dB (%s at %.1f Hz, limit %.1f)\n",
                aliasAll.db, aliasWorstName.c_str(), aliasAll.hertz, aliasLimit, stepAll.db, stepWorstName.c_str(),
                stepAll.hertz, stepLimit);
    std::printf("%d voice%s over the limits\n", failures, failures == 1 ? "" : "s");
    return failures == 0 ? 0 : 1;
}
