// The bank check's measures: loudness after BS.1770, the sound print that tells programs
// apart, the balance of highs, how much a gesture changes a sound, and the verdicts it draws
// from a bank's figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "RunTool.h"
#include "tools/bankcheck/BankJudgement.h"
#include "tools/bankcheck/Expression.h"
#include "tools/bankcheck/Loudness.h"
#include "tools/bankcheck/SoundPrint.h"

namespace {

// Feeds synthetic signals and hand-filled program figures to the bank check's measures and
// verdicts, and compares the results with values that can be worked out on paper. The signal tests
// build their input from sines and noise. The judgement tests start from programs without a fault,
// spoil single figures, and look for the wording of the problems that follow. The last tests run
// the built tool as a process in a temporary folder of their own and judge it by exit code, output
// and the files it leaves.
std::vector<float> sine(double hz, double amplitude, double seconds, double rate) {
    std::vector<float> x(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate));
    return x;
}

// Only the left length is passed on, so both channels must be equally long.
double stereoLoudness(const std::vector<float>& left, const std::vector<float>& right, double rate) {
    return loudness::integrated(left.data(), right.data(), left.size(), rate);
}

TEST(Loudness, ReadsTheRecommendationsReferenceTones) {
    // The same readings are expected at each rate, so the weighting has to follow the sample rate.
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        const std::vector<float> tone = sine(997.0, 1.0, 5.0, rate);
        const std::vector<float> silent(tone.size(), 0.0f);
        // A full-scale sine has a mean square of 0.5, which is -3.01 dB. The channels' energies
        // add up, so the same tone in both gives 1.0, or 0 dB. A tenth of the amplitude lowers
        // that by 20 dB.
        EXPECT_NEAR(stereoLoudness(tone, silent, rate), -3.01, 0.05) << "full scale in one channel, " << rate;
        EXPECT_NEAR(stereoLoudness(tone, tone, rate), 0.0, 0.05) << "in both channels, " << rate;
        const std::vector<float> quiet = sine(997.0, 0.1, 5.0, rate);
        EXPECT_NEAR(stereoLoudness(quiet, quiet, rate), -20.0, 0.05) << rate;
    }
}

TEST(Loudness, WeightsHighsUpAndDeepBassDown) {
    const double rate = 48000.0;
    // Each tone has the same amplitude, so the difference between two readings comes from the
    // frequency weighting alone.
    const auto level = [&](double hz) {
        const std::vector<float> tone = sine(hz, 0.1, 3.0, rate);
        return stereoLoudness(tone, tone, rate);
    };
    EXPECT_NEAR(level(8000.0) - level(997.0), 3.3, 0.2) << "+4 dB against +0.7 dB at 1 kHz";
    EXPECT_LT(level(20.0) - level(997.0), -10.0);
}

TEST(Loudness, GatesSilenceAndQuietPassages) {
    const double rate = 48000.0;
    std::vector<float> tone = sine(997.0, 0.1, 4.0, rate);
    std::vector<float> withSilence = tone;
    // 4 s of tone become 12 s. Averaged over everything, the reading would fall by 10 log10(3) =
    // 4.8 dB to about -24.8, far outside the tolerance.
    withSilence.resize(tone.size() * 3, 0.0f);
    // Only the blocks that straddle the end of the tone count besides it.
    EXPECT_NEAR(stereoLoudness(withSilence, withSilence, rate), -20.0, 0.25) << "silence is no programme";

    std::vector<float> withQuiet = tone;
    // At about -60 LUFS this passage is still above the absolute gate of -70 LUFS, so only the
    // relative gate can remove it.
    const std::vector<float> quiet = sine(997.0, 0.001, 8.0, rate);  // 40 LU lower
    withQuiet.insert(withQuiet.end(), quiet.begin(), quiet.end());
    EXPECT_NEAR(stereoLoudness(withQuiet, withQuiet, rate), -20.0, 0.3) << "the relative gate drops it";

    const std::vector<float> nothing(std::size_t(rate), 0.0f);
    EXPECT_EQ(stereoLoudness(nothing, nothing, rate), loudness::kSilence);
    // One silent side is no silent pair: the tone alone on the other side, 3 dB under both.
    const std::vector<float> none(tone.size(), 0.0f);
    EXPECT_NEAR(stereoLoudness(none, tone, rate), stereoLoudness(tone, tone, rate) - 3.01, 0.01);
    EXPECT_NEAR(stereoLoudness(tone, none, rate), stereoLoudness(tone, tone, rate) - 3.01, 0.01);
    // 100 samples are about 2 ms, while a gating block lasts 400 ms, or 19200 samples at this
    // rate.
    EXPECT_EQ(loudness::integrated(tone.data(), tone.data(), 100, rate), loudness::kSilence) << "shorter than a block";
}

TEST(SoundPrint, AlikeAtAnyLevelApartInPitchAndColour) {
    const double rate = 48000.0;
    const std::vector<float> a = sine(440.0, 0.5, 9.0, rate);
    const std::vector<float> softer = sine(440.0, 0.05, 9.0, rate);
    const std::vector<float> fifth = sine(660.0, 0.5, 9.0, rate);
    std::vector<float> noise(a.size());
    // The fixed seed gives the same noise on each run, so the distances below do not vary.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-0.3f, 0.3f);
    for (float& v : noise) v = spread(random);
    // The signal's own loudness goes in with it, which lets the print take the level out: the
    // softer tone is 20 dB down and must still print alike.
    const auto print = [&](const std::vector<float>& x) {
        return makeSoundPrint(x.data(), x.data(), x.size(), rate, stereoLoudness(x, x, rate));
    };
    EXPECT_LT(printDistance(print(a), print(softer)), 0.1) << "levels are taken out";
    EXPECT_GT(printDistance(print(a), print(fifth)), 3.0);
    EXPECT_GT(printDistance(print(a), print(noise)), 10.0);
    // Exactly zero: printing the same samples twice must give the same cells to the last bit.
    EXPECT_EQ(printDistance(print(noise), print(noise)), 0.0);

    // A rendering shorter than the print counts its missing frames as silence.
    const SoundPrint shortPrint = makeSoundPrint(a.data(), a.data(), 4096, rate, 0.0);
    EXPECT_EQ(shortPrint.cells[kPrintFrames - 1][10], -60.0f);
}

TEST(SoundPrint, ShareOfEnergyAboveAnEdge) {
    const double rate = 48000.0;
    const std::vector<float> low = sine(1000.0, 0.5, 1.0, rate);
    const std::vector<float> high = sine(15000.0, 0.5, 1.0, rate);
    std::vector<float> both(low.size());
    // Two tones of equal amplitude carry equal energy, one on each side of 12 kHz, hence the share
    // of 0.5 expected for that edge.
    for (std::size_t i = 0; i < both.size(); ++i) both[i] = low[i] + high[i];
    const auto share = [&](const std::vector<float>& x, double hz) {
        return energyShareAbove(x.data(), x.data(), x.size(), rate, hz);
    };
    EXPECT_LT(share(low, 12000.0), 0.001);
    EXPECT_GT(share(high, 12000.0), 0.999);
    EXPECT_NEAR(share(both, 12000.0), 0.5, 0.01);
    EXPECT_LT(share(both, 20000.0), 0.001);
    // Silence has no energy to divide by; the share must come out as 0 and not as NaN.
    const std::vector<float> silence(4096, 0.0f);
    EXPECT_EQ(share(silence, 12000.0), 0.0);
    // Several edges from one pass: each the same as on its own.
    const double edges[] = {500.0, 12000.0, 20000.0};
    double shares[3] = {};
    energySharesAbove(both.data(), both.data(), both.size(), rate, edges, shares, 3);
    // Compared without tolerance, so the single-edge and the several-edge function must arrive at
    // identical doubles.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(shares[k], share(both, edges[k])) << edges[k] << " Hz";
}

TEST(Expression, ChangeGrowsWithWhatTheGestureDid) {
    const double rate = 48000.0;
    const std::vector<float> plain = sine(262.0, 0.3, 1.0, rate);
    // The first signal is the reference and the second the one with the gesture. The result is the
    // level of their difference relative to the reference, in dB.
    const auto change = [&](const std::vector<float>& moved) { return changeDb(plain.data(), moved.data(), plain.size()); };
    std::vector<float> softer = plain, vibrato(plain.size());
    for (float& v : softer) v *= 0.5f;  // 6 dB lower
    double phase = 0.0;
    for (std::size_t i = 0; i < vibrato.size(); ++i) {  // +-20 cents at 5 Hz
        // The phase is summed sample by sample because the frequency moves. 20 cents are about 3
        // Hz here, so at 5 Hz the wave runs up to 1.2 radians ahead of the plain tone and falls
        // back, in each cycle.
        phase += 2.0 * M_PI * 262.0 * std::pow(2.0, 20.0 / 1200.0 * std::sin(2.0 * M_PI * 5.0 * double(i) / rate)) / rate;
        vibrato[i] = float(0.3 * std::sin(phase));
    }
    EXPECT_EQ(change(plain), kNoChange);
    // Halving leaves a difference of half the amplitude: 20 log10(0.5) = -6.02 dB. For the factor
    // 0.99 further down the difference is 0.01, or -40 dB.
    EXPECT_NEAR(change(softer), -6.02, 0.01);
    EXPECT_GT(change(vibrato), -6.0) << "a vibrato moves the wave far from where it was";
    std::vector<float> slightly = plain;
    for (float& v : slightly) v *= 0.99f;
    EXPECT_LT(change(slightly), -35.0);
    const std::vector<float> silence(plain.size(), 0.0f);
    EXPECT_EQ(changeDb(silence.data(), plain.data(), plain.size()), kNoChange) << "nothing to compare with";
}

// A program the judgement finds nothing wrong with, as long as its loudness suits its category and
// the aim. Tests change single fields afterwards, so each problem can be traced to one change. The
// category is free text, so a test can also pass one that is not on the list.
ProgramFigures rendered(int number, const char* category, float loudness) {
    ProgramFigures f;
    f.number = number;
    f.present = f.rendered = true;
    std::snprintf(f.name, sizeof f.name, "Program %d", number);
    std::snprintf(f.category, sizeof f.category, "%s", category);
    // One bit for each part, the lowest for part 1.
    f.activeParts = 1;
    f.loudness = loudness;
    // Filled for all parts, so a test that switches on more of them gets a problem only for those
    // it also makes quiet.
    for (float& l : f.partLoudness) l = loudness;
    // About -6 dBFS: far enough below full scale that the chord counts as having room to be
    // louder.
    f.chordPeak = 0.5f;
    f.chordRelease = f.phraseRelease = 1.0f;
    for (float& r : f.response) r = -5.0f;
    f.highShare = 0.1f;
    // Prints that differ by their program number, far apart.
    for (auto& frame : f.print.cells)
        for (std::size_t k = 0; k < frame.size(); ++k) frame[k] = float((number * 7 + int(k) * 3) % 40) - 50.0f;
    return f;
}

// True if any one problem contains the text; a fragment is enough, but its wording and figures
// must match the verdict exactly.
bool mentions(const ProgramVerdict& v, const char* text) {
    for (const std::string& p : v.problems)
        if (p.find(text) != std::string::npos) return true;
    return false;
}

// Program n sits at index n - 1, in the bank and in the verdicts alike, so v[8] below speaks of
// program 9.
TEST(BankJudgement, NamesEveryFaultOfAProgram) {
    std::vector<ProgramFigures> bank;
    // Odd numbers get -15 and even ones -14. With the -18.5 of program 5 the sorted values are
    // -18.5, -15, -15, -14, -14, which puts the median at -15.
    for (int n = 1; n <= 4; ++n) bank.push_back(rendered(n, "Pad", -14.0f - float(n % 2)));
    bank.push_back(rendered(5, "Pad", -18.5f));   // 3.5 LU under the median of -15
    bank.push_back(rendered(6, "Bass", -14.0f));  // alone in its category: its own median
    bank.push_back(rendered(7, "Bass", -14.0f));
    bank[6].print = bank[5].print;                // sounds like program 6
    bank.push_back(rendered(8, "Init", -16.0f));  // not a category of the list
    bank.push_back(rendered(9, "Lead", -15.0f));
    bank[8].chordPeak = 0.95f;  // -0.4 dBFS: too close to full scale
    // 20 log10(0.01) = -40, the level the verdict reports.
    bank[8].dc = 0.01f;
    bank[8].nonFinite = 3;
    bank[8].chordRelease = kNoEnd;
    // Bits 0 and 2: parts 1 and 3 are on, part 2 is off.
    bank[8].activeParts = 0b0101;
    bank[8].partLoudness[2] = -60.0f;  // part 3 plays nothing
    bank[8].partLoudness[1] = -90.0f;  // part 2 is off: not judged
    bank.push_back(rendered(10, "Lead", -15.0f));
    // Not rendered, so the other figures mean nothing: the verdict must hold this text and no
    // more. Program 12 below has a text too but was rendered, and there the text joins the other
    // problems.
    bank[9].rendered = false;
    std::snprintf(bank[9].problem, sizeof bank[9].problem, "the plug-in does not start");
    bank.push_back(rendered(11, "Drum", -16.0f));
    bank[10].highShare = 0.95f;
    bank[10].airShare = 0.45f;
    bank.push_back(rendered(12, "Drum", -16.0f));
    bank[11].response[kModWheelGesture] = -30.0f;
    bank[11].response[kPolyPressureGesture] = float(kNoChange);
    std::snprintf(bank[11].problem, sizeof bank[11].problem, "out/012-chord.wav cannot be written");
    bank.push_back(rendered(13, "Drum", -19.5f));  // quiet, but its chord peaks at -1.9 dBFS already
    // The category's median is -16, so -19.5 is 3.5 LU under both the median and the aim. The peak
    // near full scale excuses both distances.
    bank[12].chordPeak = 0.8f;
    // The only program of its category is its own median, so only the distance to the aim, -13.5
    // against -16, can be reported.
    bank.push_back(rendered(14, "FX", -13.5f));  // louder than the aim

    const std::vector<ProgramVerdict> v = judgeBank(bank, CheckLimits());
    ASSERT_EQ(v.size(), bank.size());
    // The streamed problems[0] is evaluated only when the expectation fails, and then the list has
    // an entry. On an empty list it is not touched.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(v[std::size_t(i)].problems.empty()) << v[std::size_t(i)].problems[0];
    EXPECT_EQ(v[0].categorySize, 5);
    EXPECT_DOUBLE_EQ(v[0].categoryMedian, -15.0);
    // One loudness gives two problems, since the median and the aim are judged separately.
    EXPECT_EQ(v[4].problems.size(), 2u);
    EXPECT_TRUE(mentions(v[4], "-3.5 LU from its category's median loudness (-15.0 LUFS)"));
    EXPECT_TRUE(mentions(v[4], "-2.5 LU from the loudness aim (-16.0 LUFS)")) << "its chord leaves room to be louder";
    EXPECT_FALSE(v[4].peakBound);
    EXPECT_TRUE(mentions(v[5], "nearly identical to program 7 (print distance 0.00 dB)"));
    EXPECT_TRUE(mentions(v[6], "nearly identical to program 6"));
    EXPECT_TRUE(mentions(v[7], "no category of the list: \"Init\""));
    // Exactly the five spoiled measures: -15 LUFS is only 1 LU above the aim and raises nothing
    // more.
    EXPECT_EQ(v[8].problems.size(), 5u);
    EXPECT_TRUE(mentions(v[8], "clips: the chord peaks at -0.4 dBFS on output 0"));
    EXPECT_TRUE(mentions(v[8], "direct current of -40.0 dBFS"));
    EXPECT_TRUE(mentions(v[8], "3 NaN or infinite samples"));
    EXPECT_TRUE(mentions(v[8], "the chord's release does not end within 12 s"));
    EXPECT_TRUE(mentions(v[8], "part 3 is not audible (-60.0 LUFS)"));
    EXPECT_EQ(v[9].problems, std::vector<std::string>{"the plug-in does not start"});
    EXPECT_TRUE(mentions(v[10], "too bright: 95 % of its energy above 12 kHz, 45 % above 20 kHz"));
    EXPECT_TRUE(mentions(v[11], "does not answer the mod wheel (change -30 dB)"));
    EXPECT_TRUE(mentions(v[11], "does not answer poly aftertouch (change -200 dB)"));
    EXPECT_FALSE(mentions(v[11], "does not answer velocity"));
    EXPECT_TRUE(mentions(v[11], "out/012-chord.wav cannot be written"));
    EXPECT_TRUE(v[12].problems.empty()) << v[12].problems[0];
    EXPECT_TRUE(v[12].peakBound);
    EXPECT_EQ(v[13].problems, std::vector<std::string>{"+2.5 LU from the loudness aim (-16.0 LUFS)"});

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // The report returns the number of programs with problems: 14 in the bank, less programs 1 to
    // 4 and 13, leaves 9.
    EXPECT_EQ(printReport(out, bank, v, CheckLimits(), 1.0), 9);
    std::fclose(out);
}

// Under its category's median: within the spread anyway, beyond it only while the chord peaks
// near the limit and never past the category's limit, unless the description says the program
// is meant to be quiet (for the program of that number and name). Marked programs leave the median.
TEST(BankJudgement, QuietProgramsPassOnlyNearTheirPeakOrWhenMeantQuiet) {
    // With the median at -15 the rows lie 2.5, 3.5, 4.5 and 10 LU below it, and one 3.5 LU above.
    // 2.5 passes unaided, 3.5 needs a chord near its peak, and 4.5 needs the mark. The mark
    // excuses only programs that are too quiet, so the loud row fails in spite of it.
    struct Case {
        float loudness;
        bool nearPeak;
        const char* mark;  // the marked name, or null
        const char* verdict;  // "" when it passes
    } const cases[] = {
        {-17.5f, false, nullptr, ""},
        {-18.5f, false, nullptr, "-3.5 LU from its category's median"},
        {-18.5f, true, nullptr, ""},
        {-19.5f, true, nullptr, "-4.5 LU from its category's median"},
        {-19.5f, true, "Program 9", ""},
        {-25.0f, false, "Program 9", ""},
        {-19.5f, true, "Another Name", "-4.5 LU from its category's median"},
        {-11.5f, false, "Program 9", "+3.5 LU from its category's median"},
    };
    for (const Case& c : cases) {
        std::vector<ProgramFigures> bank;
        // Four equal programs pin the median at -15, so the deviations in the table can be read
        // off directly.
        for (int n = 1; n <= 4; ++n) bank.push_back(rendered(n, "Pad", -15.0f));
        bank.push_back(rendered(9, "Pad", c.loudness));
        // 0.8 is about -1.9 dBFS, near the limit; 0.5 is about -6 dBFS.
        bank[4].chordPeak = c.nearPeak ? 0.8f : 0.5f;
        CheckLimits limits;
        // The farthest row, -25, is 9 LU from the aim of -16, so the aim adds no second problem
        // and the count of one below holds.
        limits.targetSpread = 20.0;  // the category alone
        QuietMarks marks;
        // The key is the program number, but the name must match as well: "Another Name" under the
        // same 9 has no effect.
        if (c.mark) marks[9] = {c.mark, "a bed under the lead"};
        marks[3] = {"Someone Else", "a mark for a program of another name counts for nothing"};
        const std::vector<ProgramVerdict> v = judgeBank(bank, limits, marks);
        const std::string what = std::to_string(c.loudness) + (c.nearPeak ? " near its peak " : " ") + (c.mark ? c.mark : "");
        EXPECT_EQ(v[4].categoryMedian, -15.0) << what << ": a marked program leaves the median";
        EXPECT_EQ(v[2].meantQuiet, "") << what;
        // An empty verdict string stands for a row that must pass.
        if (*c.verdict) {
            ASSERT_EQ(v[4].problems.size(), 1u) << what;
            EXPECT_NE(v[4].problems[0].find(c.verdict), std::string::npos) << what << ": " << v[4].problems[0];
        } else {
            EXPECT_TRUE(v[4].problems.empty()) << what << ": " << v[4].problems[0];
        }
        const bool marked = c.mark && std::string(c.mark) == "Program 9";
        EXPECT_EQ(v[4].meantQuiet, marked ? "a bed under the lead" : "") << what;
        // Only rows whose mark took effect go on to the check of the printed report.
        if (!marked) continue;
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        printReport(out, bank, v, limits, 1.0);
        // The same stream is written and then read; C requires a reposition between the two, and
        // reading has to start at the beginning.
        std::rewind(out);
        std::string report(1 << 16, '\0');
        // Takes up to 64 KiB and cuts the string to the bytes that were read, so no trailing zeros
        // are searched or printed.
        report.resize(std::fread(report.data(), 1, report.size(), out));
        std::fclose(out);
        EXPECT_NE(report.find("meant quiet: a bed under the lead"), std::string::npos) << report;
        // The count is 1 although two marks were given: the one for program 3 carries another
        // name.
        EXPECT_NE(report.find("Meant to be quiet (1):"), std::string::npos) << report;
    }
}

TEST(BankCheckTool, FailsWhenItCannotCheckAndRefusesBadArguments) {
    TempFolder dir("zarvo_bankcheck");
    // The folder is new and empty, so the plug-in cannot exist. The range includes both ends,
    // which makes two programs, and each must be listed as failed.
    ToolResult r = runTool({ZARVO_BANKCHECK_BIN, (dir.path() / "missing.so").string(), "--programs", "3-4", "--jobs", "1"},
                           dir.path());
    // The tool's exit codes: 1 when more programs fail than allowed, 0 otherwise, 2 when it
    // refuses to start checking.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("  3 "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FAIL: cannot load"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("2 programs, 0 pass, 2 fail"), std::string::npos) << r.output;
    r = runTool({ZARVO_BANKCHECK_BIN, (dir.path() / "missing.so").string(), "--programs", "3-4", "--jobs", "1",
                 "--allow", "2"},
                dir.path());
    EXPECT_EQ(r.exitCode, 0) << "no more fail than allowed";
    EXPECT_NE(r.output.find("2 programs fail, no more than the 2 allowed"), std::string::npos) << r.output;
    // The first list spells out its type because the element type cannot be deduced from the bare
    // braced lists after it.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{ZARVO_BANKCHECK_BIN},
                                                 {ZARVO_BANKCHECK_BIN, "x.so", "--programs", "5-2"},
                                                 {ZARVO_BANKCHECK_BIN, "x.so", "--jobs", "0"},
                                                 {ZARVO_BANKCHECK_BIN, "x.so", "--allow", "-1"},
                                                 {ZARVO_BANKCHECK_BIN, "x.so", "--loud"},
                                                 {ZARVO_BANKCHECK_BIN, "x.so", "--descriptions"}}) {
        r = runTool(bad, dir.path());
        // x.so is no real plug-in, yet the code is 2 and not the 1 of a failed load: arguments are
        // judged first.
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("usage: zarvo-bankcheck"), std::string::npos);
    }
    r = runTool({ZARVO_BANKCHECK_BIN, "x.so", "--descriptions", (dir.path() / "no-such-folder").string()}, dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("no-such-folder cannot be read"), std::string::npos) << r.output;
}

// Renderings asked for go where asked, into a folder made for them; where no folder can be
// made, nothing is checked.
TEST(BankCheckTool, WritesRenderingsIntoAFolderItMakes) {
    TempFolder dir("zarvo_bankcheck_wav");
    // Neither level exists yet, so the tool has to make the parent folder too.
    const std::filesystem::path folder = dir.path() / "renders" / "today";
    ToolResult r = runTool({ZARVO_BANKCHECK_BIN, ZARVO_PLUGIN_PATH, "--programs", "1", "--jobs", "1", "--wav",
                            folder.string()},
                           dir.path());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "001-chord.wav")) << r.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "001-phrase.wav")) << r.output;
    EXPECT_EQ(r.output.find("cannot be written"), std::string::npos) << r.output;

    {
        // The inner scope closes the stream, leaving an empty regular file, under which no folder
        // can be made.
        std::ofstream blocker(dir.path() / "plain-file");
    }
    r = runTool({ZARVO_BANKCHECK_BIN, ZARVO_PLUGIN_PATH, "--programs", "1", "--wav", (dir.path() / "plain-file" / "wav").string()},
                dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("plain-file/wav cannot be made"), std::string::npos) << r.output;
    // The closing summary contains the word "pass" even when nothing passes, so its absence shows
    // that no check was reported.
    EXPECT_EQ(r.output.find("pass"), std::string::npos) << "nothing is checked";
}

// The marks come from the descriptions' files, by program number and name.
TEST(BankCheckTool, ReadsMeantQuietMarksFromTheDescriptions) {
    TempFolder dir("zarvo_bankcheck_marks");
    std::filesystem::create_directories(dir.path() / "programs");
    const std::string name = "Saw Lead";  // the factory bank's first program
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream(dir.path() / "programs" / "001-first.txt") << "Name = " << name << "\n# meant quiet: tried here\n";
    // The number fits program 2 but the name does not, so this note must not turn up in the
    // output.
    std::ofstream(dir.path() / "programs" / "002-second.txt") << "Name = Not Its Name\n# meant quiet: not this one\n";
    const ToolResult r = runTool({ZARVO_BANKCHECK_BIN, ZARVO_PLUGIN_PATH, "--programs", "1-2", "--jobs", "1",
                                  "--descriptions", (dir.path() / "programs").string()},
                                 dir.path());
    // Only the wording is checked here; the exit code is left open because the verdicts depend on
    // how the real programs sound.
    EXPECT_NE(r.output.find("ok, quiet"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("meant quiet: tried here"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("not this one"), std::string::npos) << r.output;
}

}  // namespace
