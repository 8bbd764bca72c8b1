// What a bank's figures say: each program against fixed limits, against the other programs
// of its category (loudness) and against every other program (its nearest sound).
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/bankcheck/ProgramCheck.h"

struct CheckLimits {
    double audibleLufs = -45.0;     // every active part at least this loud
    double targetLufs = -16.0;      // where programs sit beside other instruments
    double targetSpread = 2.0;      // LU from targetLufs at most
    // A program whose chord peaks this close to peakLimit (dB) may sit quieter than the aim and
    // its category: its transients, not its level setting, hold it there.
    double peakRoom = 1.5;
    double peakLimit = 0.8913;      // -1 dBFS
    double dcLimit = 0.000316;      // -70 dBFS
    double categorySpread = 3.0;    // LU from the median loudness of the category
    double categoryLimit = 4.0;     // LU under that median at most, however near its peak a chord comes
    double nearlyIdentical = 1.5;   // dB of print distance
    double highShare = 0.5;         // of the energy above kHighEdge at most
    double airShare = 0.1;          // above kAirEdge at most
    double leastResponse = -12.0;   // dB: each gesture's change at least
};

// A program whose description says it is meant to sit quieter than its category, and why.
// It counts only for the program of that number and name.
struct QuietMark {
    std::string name;
    std::string reason;
};
using QuietMarks = std::map<int, QuietMark>;  // by program number

struct ProgramVerdict {
    std::vector<std::string> problems;  // empty: the program passes
    bool peakBound = false;  // quieter than the aim because its chord peak allows no more
    std::string meantQuiet;  // the reason, for a program marked so: it may sit quieter than the aim and its category
    double categoryMedian = 0.0;
    int categorySize = 0;
    int nearest = 0;  // index into the figures, -1 when alone
    double nearestDistance = 0.0;
};

// The categories a program may have: the program list's own.
bool isKnownCategory(const char* category);

// One verdict per entry of figures (only programs that are present). The medians of the
// categories leave out the programs meant to be quiet.
std::vector<ProgramVerdict> judgeBank(const std::vector<ProgramFigures>& figures, const CheckLimits& limits,
                                      const QuietMarks& marks = {});

// The report: how it measures, one line per program, then the summary. Returns the number
// of programs that fail.
int printReport(std::FILE* out, const std::vector<ProgramFigures>& figures, const std::vector<ProgramVerdict>& verdicts,
                const CheckLimits& limits, double wallSeconds);
