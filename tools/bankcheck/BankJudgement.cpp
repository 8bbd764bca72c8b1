/*
 * Judges the measured figures of a bank of programs against limits and prints the outcome as a
 * table with totals. judgeBank() goes through the bank first to find the programs meant to be
 * quiet and to gather the loudness of the others by category, and only then collects problems,
 * because a program is compared with its category's median and with the other programs. A verdict
 * without problems is a pass. printReport() pairs figures and verdicts by index, so both lists
 * must keep the order they had in judgeBank(); it applies no limit again and answers how many
 * programs failed.
 */
#include "tools/bankcheck/BankJudgement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "parameters/ProgramCategories.h"

namespace {

// -200 stands for silence, so that comparisons and printed columns get a finite number.
double dbfs(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -200.0; }

// Works on its own copy, so sorting leaves the caller's order alone. An even count takes the mean
// of the middle two: 1, 2, 4, 9 give 3. An empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Both values are passed as doubles, so a pattern must use conversions such as %.0f even for whole
// numbers; %d would be undefined behaviour. A pattern with one conversion leaves b unused, and
// text beyond 159 characters is cut.
std::string format(const char* pattern, double a, double b = 0.0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

}  // namespace

// The list's names may be padded with spaces, which are trimmed from a copy. The category asked
// for is compared as it is, so it must come without padding and in the same case.
bool isKnownCategory(const char* category) {
    for (const char* known : kProgramCategories) {
        std::string trimmed = known;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        if (trimmed == category) return true;
    }
    return false;
}

// Answers one verdict per program at the same index. A rendered program collects every problem
// found, not just the first.
std::vector<ProgramVerdict> judgeBank(const std::vector<ProgramFigures>& figures, const CheckLimits& limits,
                                      const QuietMarks& marks) {
    std::vector<ProgramVerdict> verdicts(figures.size());
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const auto mark = marks.find(figures[i].number);
        // A mark holds only while number and name both match, so another program put in the same
        // place does not inherit the leave to be quiet.
        if (mark != marks.end() && mark->second.name == figures[i].name) verdicts[i].meantQuiet = mark->second.reason;
    }
    // Must be complete before the next loop, which needs the medians. Programs meant to be quiet
    // would pull the median down, and those not rendered have no loudness to offer.
    std::map<std::string, std::vector<double>> byCategory;
    for (std::size_t i = 0; i < figures.size(); ++i)
        if (figures[i].rendered && verdicts[i].meantQuiet.empty())
            byCategory[figures[i].category].push_back(figures[i].loudness);

    for (std::size_t i = 0; i < figures.size(); ++i) {
        const ProgramFigures& f = figures[i];
        ProgramVerdict& v = verdicts[i];
        // An index into figures, not a program number; -1 means that no other rendered program was
        // found.
        v.nearest = -1;
        // Without a render the remaining figures mean nothing, so the program gets this one
        // problem and no further checks.
        if (!f.rendered) {
            v.problems.push_back(f.problem[0] ? f.problem : "not rendered (the check process ended)");
            continue;
        }
        if (f.problem[0]) v.problems.push_back(f.problem);
        if (!isKnownCategory(f.category)) v.problems.push_back(std::string("no category of the list: \"") + f.category + "\"");
        // Bit 0 stands for part 1: an activeParts of 5 (binary 101) has parts 1 and 3 tested.
        // Inactive parts may be silent.
        for (int part = 0; part < kCheckParts; ++part) {
            if ((f.activeParts & (1 << part)) && f.partLoudness[part] < limits.audibleLufs)
                v.problems.push_back(format("part %.0f is not audible (%.1f LUFS)", part + 1, f.partLoudness[part]));
        }
        if (f.chordPeak > limits.peakLimit)
            v.problems.push_back(format("clips: the chord peaks at %+.1f dBFS on output %.0f", dbfs(f.chordPeak), f.chordPeakOutput));
        if (f.dc > limits.dcLimit) v.problems.push_back(format("direct current of %.1f dBFS", dbfs(f.dc)));
        if (f.nonFinite) v.problems.push_back(format("%.0f NaN or infinite samples", double(f.nonFinite)));
        // A negative release time stands for one that had not ended at the cap.
        if (f.chordRelease < 0.0f) v.problems.push_back(format("the chord's release does not end within %.0f s", kReleaseCap));
        if (f.phraseRelease < 0.0f) v.problems.push_back(format("the phrase's release does not end within %.0f s", kReleaseCap));

        // Either share alone is enough, but the message names both. They are fractions, so 0.25
        // prints as 25 %.
        if (f.highShare > limits.highShare || f.airShare > limits.airShare)
            v.problems.push_back(format("too bright: %.0f %% of its energy above %.0f kHz", 100.0 * f.highShare,
                                        kHighEdge / 1000.0) +
                                 format(", %.0f %% above %.0f kHz", 100.0 * f.airShare, kAirEdge / 1000.0));
        for (int g = 0; g < kGestureCount; ++g) {
            if (f.response[g] < limits.leastResponse)
                v.problems.push_back(std::string("does not answer ") + kGestureNames[g] +
                                     format(" (change %.0f dB)", f.response[g]));
        }

        // Too quiet only counts where a higher level would not push the chord over the peak limit
        // (and, against the category, only up to the category's limit), or not at all for a
        // program meant to be quiet.
        const bool nearPeak = dbfs(f.chordPeak) >= dbfs(limits.peakLimit) - limits.peakRoom;
        // Too loud counts for every program; too quiet is excused by a mark, or near the peak down
        // to -limit. With a spread of 2 and a limit of 4, a deviation of -3 is a problem only when
        // the chord has room left, -5 is one either way, and +3 always is.
        const auto outside = [&](double deviation, double spread, double limit) {
            if (deviation > spread) return true;
            if (deviation >= -spread || !v.meantQuiet.empty()) return false;
            // Set even when the deviation turns out to be a problem after all; printReport looks
            // at the problems first, so "ok, peak" appears only for a pass.
            v.peakBound = v.peakBound || nearPeak;
            return !nearPeak || deviation < -limit;
        };
        const double fromTarget = f.loudness - limits.targetLufs;
        // HUGE_VAL takes away the lower limit: a program held back by its peak cannot fail against
        // the aim for being too quiet, only against its category.
        if (outside(fromTarget, limits.targetSpread, HUGE_VAL))
            v.problems.push_back(format("%+.1f LU from the loudness aim (%.1f LUFS)", fromTarget, limits.targetLufs));
        // Only a program meant to be quiet can find this list empty, as any other rendered one is
        // in it itself. The median is then 0.
        const std::vector<double>& neighbours = byCategory[f.category];
        v.categoryMedian = median(neighbours);
        v.categorySize = int(neighbours.size());
        const double deviation = f.loudness - v.categoryMedian;
        if (outside(deviation, limits.categorySpread, limits.categoryLimit))
            v.problems.push_back(format("%+.1f LU from its category's median loudness (%.1f LUFS)", deviation, v.categoryMedian));

        // Programs meant to be quiet take part here too. The strict comparison keeps the first of
        // several equally near ones.
        for (std::size_t j = 0; j < figures.size(); ++j) {
            if (j == i || !figures[j].rendered) continue;
            const double d = printDistance(f.print, figures[j].print);
            if (v.nearest < 0 || d < v.nearestDistance) {
                v.nearest = int(j);
                v.nearestDistance = d;
            }
        }
        if (v.nearest >= 0 && v.nearestDistance < limits.nearlyIdentical)
            v.problems.push_back(format("nearly identical to program %.0f (print distance %.2f dB)",
                                        figures[std::size_t(v.nearest)].number, v.nearestDistance));
    }
    return verdicts;
}

// Answers the number of programs with at least one problem.
int printReport(std::FILE* out, const std::vector<ProgramFigures>& figures, const std::vector<ProgramVerdict>& verdicts,
                const CheckLimits& limits, double wallSeconds) {
    // The limits and constants are printed from their own values, so a changed limit changes the
    // explanation with it; figures written into the text, such as the 2 s hold, do not follow. The
    // arguments must stay in the order of the conversions.
    std::fprintf(out,
                 "Each program: a four-note chord (C3 G3 C4 E4) at velocity %d held 2 s, and eighths at %.0f bpm from\n"
                 "C1 to C7 then middle C held 3 s at velocity 100, on the channel of every active part (channel 1 alone\n"
                 "when every channel plays every part), at %.0f Hz, each in a fresh instance.\n"
                 "  loudness  integrated loudness of the phrase's stereo mix, LUFS after ITU-R BS.1770-4; within\n"
                 "            %.1f LU of %.1f LUFS and %.1f LU of the median of its category (\"median\" below);\n"
                 "            quieter only when the chord peaks within %.1f dB of the peak limit (verdict \"ok, peak\"),\n"
                 "            and then at most %.1f LU under the median; a program whose description says it is meant\n"
                 "            to be quiet may sit quieter (verdict \"ok, quiet\", with its reason) and leaves the median\n"
                 "  parts     every active part's own outputs at least %.0f LUFS\n"
                 "  peak      the chord's highest sample on any output, at most %+.1f dBFS; DC: the largest mean of an\n"
                 "            output while the chord is held, at most %.1f dBFS\n"
                 "  release   seconds from the last note-off until every output stays below %.0f dBFS RMS (50 ms), at\n"
                 "            most %.0f s, for the chord / the phrase\n"
                 "  nearest   the closest other program by print distance: the mean absolute difference in dB of\n"
                 "            the phrases' spectrograms (24 log bands, 50 Hz to 16 kHz, 43 ms frames, %.1f s, levels\n"
                 "            relative to their loudness); at least %.1f dB\n",
                 int(kChordVelocity), kCheckTempo, kCheckRate, limits.targetSpread, limits.targetLufs,
                 limits.categorySpread, limits.peakRoom, limits.categoryLimit, limits.audibleLufs, dbfs(limits.peakLimit),
                 dbfs(limits.dcLimit), kSilenceDbfs, kReleaseCap, kPrintFrames * kPrintFrameSize / kCheckRate,
                 limits.nearlyIdentical);
    std::fprintf(out,
                 "  colour    at most %.0f %% of the phrase's energy above %.0f kHz and %.0f %% above %.0f kHz (\"hi %%\":\n"
                 "            the share above %.0f kHz)\n"
                 "  answers   middle C, E and G held 1.5 s at velocity 100 against the same at velocity 40 (vel),\n"
                 "            with the mod wheel up (whl), with channel pressure (AT) and with key pressure (pAT)\n"
                 "            rising over 0.3 s: the energy of the difference over the plain chord's, in dB; each\n"
                 "            at least %.0f dB\n\n",
                 100.0 * limits.highShare, kHighEdge / 1000.0,
                 100.0 * limits.airShare, kAirEdge / 1000.0, kHighEdge / 1000.0, limits.leastResponse);
    // The widths here repeat those of the row format below; change both together or the columns
    // drift apart.
    std::fprintf(out, "%3s  %-23s %-4s %-5s %7s %7s %6s %6s %4s %11s %11s %4s %4s %4s %4s  %s\n", "no", "name", "cat",
                 "parts", "LUFS", "median", "peak", "DC", "hi %", "release s", "nearest", "vel", "whl", "AT", "pAT",
                 "verdict");
    int failed = 0;
    double cpu = 0.0, audio = 0.0, loudestPeak = 0.0, largestDc = 0.0, longestRelease = 0.0, closest = 1e9;
    // Program numbers, unlike v.nearest, which is an index.
    int closestA = -1, closestB = -1;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const ProgramFigures& f = figures[i];
        const ProgramVerdict& v = verdicts[i];
        // One place per part, with a dash for an inactive one: bits 0 and 2 give "1-3-". The spare
        // bytes take the L and a new end of string, as in "1234L".
        char parts[8] = "----";
        for (int p = 0; p < kCheckParts; ++p)
            if (f.activeParts & (1 << p)) parts[p] = char('1' + p);
        if (f.allParts) parts[4] = 'L', parts[5] = 0;
        if (!v.problems.empty()) ++failed;
        // problems[0] exists because judgeBank gives each program not rendered one problem. The
        // row ends here, so such a program adds nothing to the totals.
        if (!f.rendered) {
            std::fprintf(out, "%3d  %-23s %-4s %-5s  FAIL: %s\n", f.number, f.name, f.category, parts, v.problems[0].c_str());
            continue;
        }
        char release[32], nearest[32];
        const auto seconds = [](float s) { return s < 0.0f ? std::string(">cap") : format("%.1f", s); };
        std::snprintf(release, sizeof release, "%s/%s", seconds(f.chordRelease).c_str(), seconds(f.phraseRelease).c_str());
        if (v.nearest >= 0)
            std::snprintf(nearest, sizeof nearest, "%3d %5.2f", figures[std::size_t(v.nearest)].number, v.nearestDistance);
        else
            std::snprintf(nearest, sizeof nearest, "-");
        // The verdict goes by rank: a problem outweighs a quiet mark, and a mark outweighs the
        // peak excuse.
        std::fprintf(out, "%3d  %-23s %-4s %-5s %7.1f %7.1f %6.1f %6.0f %4.0f %11s %11s %4.0f %4.0f %4.0f %4.0f  %s\n",
                     f.number, f.name, f.category, parts, f.loudness, v.categoryMedian, dbfs(f.chordPeak), dbfs(f.dc),
                     100.0 * f.highShare, release, nearest, f.response[kVelocityGesture], f.response[kModWheelGesture],
                     f.response[kPressureGesture], f.response[kPolyPressureGesture],
                     !v.problems.empty()    ? "FAIL"
                     : !v.meantQuiet.empty() ? "ok, quiet"
                     : v.peakBound           ? "ok, peak"
                                             : "ok");
        if (!v.meantQuiet.empty()) std::fprintf(out, "       meant quiet: %s\n", v.meantQuiet.c_str());
        // Clearing the lowest set bit leaves something only when two or more parts are active: 5 &
        // 4 is 4, while 4 & 3 is 0.
        if ((f.activeParts & (f.activeParts - 1)) && !f.stereoOnly) {
            std::fprintf(out, "       parts (LUFS):");
            for (int p = 0; p < kCheckParts; ++p)
                if (f.activeParts & (1 << p)) std::fprintf(out, "  %d: %.1f", p + 1, f.partLoudness[p]);
            std::fprintf(out, "\n");
        }
        for (const std::string& problem : v.problems) std::fprintf(out, "       - %s\n", problem.c_str());
        cpu += f.cpuSeconds;
        audio += f.audioSeconds;
        loudestPeak = std::max(loudestPeak, double(f.chordPeak));
        largestDc = std::max(largestDc, double(f.dc));
        // A release that reached the cap is negative and so never raises this maximum; it shows as
        // ">cap" in its row instead.
        longestRelease = std::max({longestRelease, double(f.chordRelease), double(f.phraseRelease)});
        if (v.nearest >= 0 && v.nearestDistance < closest) {
            closest = v.nearestDistance;
            closestA = f.number;
            closestB = figures[std::size_t(v.nearest)].number;
        }
    }

    // Gathered again because judgeBank keeps only the median and the size in a verdict. The rule
    // for leaving out quiet programs must stay the same as there, or the medians of table and rows
    // would differ. The list of all includes the quiet ones.
    std::map<std::string, std::vector<double>> byCategory;
    std::vector<double> all;
    int quiet = 0;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const ProgramFigures& f = figures[i];
        if (!f.rendered) continue;
        all.push_back(f.loudness);
        if (verdicts[i].meantQuiet.empty())
            byCategory[f.category].push_back(f.loudness);
        else
            ++quiet;
    }
    std::fprintf(out, "\nCategories (loudness of the phrase, LUFS; without the programs meant to be quiet):\n");
    // Going through the known categories gives their own order instead of the map's alphabetical
    // one. A program with an unknown category has no line here but still counts under "all".
    for (const char* known : kProgramCategories) {
        std::string name = known;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // find adds no entry, and a category that is found has at least one value, which
        // min_element and max_element need before they are dereferenced.
        const auto found = byCategory.find(name);
        if (found == byCategory.end()) continue;
        const std::vector<double>& l = found->second;
        std::fprintf(out, "  %-4s %3zu programs, median %6.1f, from %6.1f to %6.1f\n", name.c_str(), l.size(), median(l),
                     *std::min_element(l.begin(), l.end()), *std::max_element(l.begin(), l.end()));
    }
    if (!all.empty())
        std::fprintf(out, "  all  %3zu programs, median %6.1f, from %6.1f to %6.1f (the aim: %.0f)\n", all.size(),
                     median(all), *std::min_element(all.begin(), all.end()), *std::max_element(all.begin(), all.end()),
                     limits.targetLufs);
    if (quiet > 0) {
        std::fprintf(out, "\nMeant to be quiet (%d):\n", quiet);
        // A second pass, so that the reasons stand together with the distance to the median of the
        // programs not meant to be quiet.
        for (std::size_t i = 0; i < figures.size(); ++i)
            if (figures[i].rendered && !verdicts[i].meantQuiet.empty())
                std::fprintf(out, "  %3d %-23s %-4s %6.1f LUFS, %+.1f LU from its category: %s\n", figures[i].number,
                             figures[i].name, figures[i].category, figures[i].loudness,
                             figures[i].loudness - verdicts[i].categoryMedian, verdicts[i].meantQuiet.c_str());
    }
    // The maxima were kept as linear values and are turned into dBFS only here; each program
    // counts as either pass or fail, including those not rendered.
    std::fprintf(out,
                 "\nSummary: %zu programs, %d pass, %d fail. Highest chord peak %.1f dBFS, largest DC %.1f dBFS, longest "
                 "release %.1f s,\n",
                 figures.size(), int(figures.size()) - failed, failed, dbfs(loudestPeak), dbfs(largestDc), longestRelease);
    // Stays at -1 when no rendered program had another to be compared with, and the pair is then
    // left out of the line.
    if (closestA > 0)
        std::fprintf(out, "closest pair %d and %d at %.2f dB; ", closestA, closestB, closest);
    std::fprintf(out, "%.0f s of audio rendered in %.1f s of CPU, %.1f s on the clock.\n", audio, cpu, wallSeconds);
    return failed;
}
