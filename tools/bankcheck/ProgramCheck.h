// Plays one program of a VST 2 instrument through our host and measures what comes out:
// a four-note chord at velocity 100 held for two seconds (level, direct current, NaN,
// how the release ends), and a phrase across the keyboard ending in a held note (loudness
// of the mix and of every part's outputs, how the release ends, the sound's print, its
// balance of highs), and a three-note chord plainly and with each gesture of Expression.h.
#pragma once

#include <cstdint>
#include <string>

#include "tools/bankcheck/Expression.h"
#include "tools/bankcheck/SoundPrint.h"

class CVst2Host;

inline constexpr double kCheckRate = 48000.0;
inline constexpr int kCheckBlock = 256;
inline constexpr double kCheckTempo = 120.0;  // what arpeggios and synced effects follow
inline constexpr int kCheckParts = 4;
inline constexpr uint8_t kChordVelocity = 100;
// A release that has not fallen below the silence level this long after the last note-off
// has not ended.
inline constexpr double kReleaseCap = 12.0;
inline constexpr double kSilenceDbfs = -70.0;  // RMS over 50 ms, on every output
inline constexpr float kNoEnd = -1.0f;
inline constexpr double kHighEdge = 12000.0;  // Hz
inline constexpr double kAirEdge = 20000.0;   // Hz, above what anyone hears

// Plain data, so that check processes can hand it back through shared memory.
struct ProgramFigures {
    int number = 0;  // 1-based
    bool present = false;  // the plug-in has this program
    bool rendered = false;
    char name[32] = {};
    char category[8] = {};
    char problem[160] = {};  // why it was not rendered
    uint8_t activeParts = 0;  // bit p: part p + 1 is active
    bool stereoOnly = false;  // all parts on outputs 1 and 2
    bool allParts = false;    // every channel plays every part (a layer)

    float chordPeak = 0.0f;  // largest absolute sample of any output
    int chordPeakOutput = 0;  // 1-based
    float dc = 0.0f;          // largest absolute mean of any output while the chord is held
    float chordRelease = kNoEnd;  // seconds from the note-offs to silence

    float loudness = 0.0f;  // LUFS of the stereo mix of the phrase
    float partLoudness[kCheckParts] = {};  // LUFS of each part's outputs (the mix with stereoOnly)
    float phrasePeak = 0.0f;
    float phraseRelease = kNoEnd;
    float highShare = 0.0f;  // of the phrase's energy above kHighEdge
    float airShare = 0.0f;   // above kAirEdge
    float response[kGestureCount] = {};  // changeDb of each gesture's rendering

    uint64_t nonFinite = 0;  // NaN or infinite samples in either rendering
    float audioSeconds = 0.0f;
    float cpuSeconds = 0.0f;
    SoundPrint print;
};

struct CheckOptions {
    std::string pluginPath;
    std::string bankPath;  // a bank file loaded before the program is selected; empty: the plug-in's own
    std::string wavFolder;  // where the renderings' stereo mixes go; empty: nowhere
};

// Main thread: loads a fresh instance for each of the two renderings of program number
// (1-based) and fills figures; false with figures.problem when it cannot.
bool checkProgram(const CheckOptions& options, int number, ProgramFigures& figures);
