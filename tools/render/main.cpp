// zarvo-render: plays a standard MIDI file (or the built-in demo) through any VST 2 plug-in
// and writes every output of the plug-in into a WAV file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aax/Vst2Host.h"
#include "framework/files/NativeFile.h"
#include "framework/system/ProgramArguments.h"
#include "tools/render/DemoPhrase.h"
#include "tools/render/MidiSong.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/PresetFile.h"
#include "tools/render/ToolFiles.h"
#include "tools/render/WavWriter.h"

namespace {

// The ranges quoted here are typed again in main's option checks, so a change to one needs the
// other.
const char* kUsage =
    "usage: zarvo-render <plugin.so> (<song.mid> | --demo) [--out <file.wav>] [--rate <Hz>] [--block <samples>]\n"
    "                    [--tail <seconds>] [--bank <file.fxb>] [--program <file.fxp>] [--select <n>]\n"
    "                    [--save-midi <file.mid>] [--mix <file.wav>] [--long]\n"
    "  --demo    play the built-in phrase (parts 1-4 on MIDI channels 1-4)\n"
    "  --out     WAV file to write (32-bit float, one channel per plug-in output; default out.wav)\n"
    "  --rate    sample rate, 8000-384000 (default 44100)\n"
    "  --block   block size, 1-65536 (default 512)\n"
    "  --tail    seconds rendered after the last event (default 2)\n"
    "  --bank    load a VST bank file into the plug-in before rendering\n"
    "  --program load a VST program file into the current program (after --bank and --select)\n"
    "  --select  make program n (1-based) current before rendering\n"
    "  --save-midi  also write the song that is played as a standard MIDI file\n"
    "  --mix     also write a stereo mix of every output (odd outputs left, even right) for listening\n"
    "  --long    render a song (with its tail) longer than one hour\n"
    "Outputs are written only when the whole render succeeds; no output may name an input or another output.\n";

// Songs longer than this (with the tail) are refused unless --long asks for them: a MIDI file
// whose times run wild would otherwise render for hours.
constexpr double kLongestSong = 3600.0;

// Returns the exit code for a wrong command line, 2, so that main can return the call directly;
// failures after the arguments are accepted exit with 1.
int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "zarvo-render: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// The whole text must be one number: end != text refuses an empty string and *end == 0 refuses a
// trailing unit, as in "44100Hz". errno is cleared first because strtod sets it on overflow but
// does not reset it. value is overwritten even when the result is false.
bool parseNumber(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == 0 && std::isfinite(value) && value >= low && value <= high;
}

// Passes a rendered block to the main writer and, when mix_ is set, a two-channel sum of it to the
// second writer. Both writers are borrowed and must outlive the sink, and outputs must equal the
// channel count the main writer was opened with.
class WavSink : public RenderSink {
public:
    WavSink(WavWriter& writer, int outputs, WavWriter* mix) : writer_(writer), outputs_(outputs), mix_(mix) {}
    bool write(const float* const* channels, int frames) override {
        if (!writer_.write(channels, frames)) return false;
        if (!mix_) return true;
        // The stereo mix: odd outputs on the left, even ones on the right.
        left_.assign(std::size_t(frames), 0.0f);
        right_.assign(std::size_t(frames), 0.0f);
        // The outputs are added without scaling, so the mix can pass 1.0 where several parts are
        // loud together; the float samples keep such values unclipped.
        for (int c = 0; c < outputs_; ++c) {
            // c counts from 0, so c = 0 and 2 are outputs 1 and 3 and go left. A single output is
            // summed on the left and then copied to the right, which centres it.
            std::vector<float>& side = (c % 2 == 0 || outputs_ == 1) ? left_ : right_;
            for (int i = 0; i < frames; ++i) side[std::size_t(i)] += channels[c][i];
        }
        if (outputs_ == 1) right_ = left_;
        const float* pair[2] = {left_.data(), right_.data()};
        return mix_->write(pair, frames);
    }

private:
    WavWriter& writer_;
    int outputs_;
    WavWriter* mix_;
    std::vector<float> left_, right_;
};

// Takes linear values, not decibels; toDecibels converts both here.
void printLevel(const char* what, double rms, float peak) {
    std::printf("  %-12s RMS %7.1f dBFS   peak %7.1f dBFS\n", what, toDecibels(rms), toDecibels(peak));
}

}  // namespace

// Checks the arguments, loads the song and the plug-in, renders into temporary files, prints the
// levels and commits the outputs last. Each return before the commits leaves the files already at
// the output paths untouched, since PendingFile's destructor removes what was not committed.
int main(int argc, char** argv) {
    ProgramArguments arguments(argc, argv);
    argc = arguments.count();
    argv = arguments.values();
    std::string pluginPath, midiPath, outPath = "out.wav", bankPath, programPath, saveMidiPath, mixPath;
    int32_t selected = 0;
    bool demo = false, allowLong = false;
    RenderSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i past the value so that the loop does not read it again as an argument, and gives
        // null at the end of the line. The next word is taken whatever it looks like: "--out
        // --demo" names a file "--demo".
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        double number = 0.0;
        if (arg == "--demo") {
            demo = true;
        } else if (arg == "--out") {
            const char* v = value();
            if (!v || !*v) return usage("--out needs a file name");
            outPath = v;
        } else if (arg == "--rate") {
            const char* v = value();
            if (!v || !parseNumber(v, 8000, 384000, number)) return usage("--rate needs a sample rate from 8000 to 384000");
            settings.sampleRate = static_cast<float>(number);
        } else if (arg == "--block") {
            const char* v = value();
            // parseNumber accepts fractions, so the comparison with floor is what refuses 512.5.
            if (!v || !parseNumber(v, 1, 65536, number) || number != std::floor(number))
                return usage("--block needs a whole number from 1 to 65536");
            settings.blockSize = static_cast<int32_t>(number);
        } else if (arg == "--tail") {
            const char* v = value();
            if (!v || !parseNumber(v, 0, 600, number)) return usage("--tail needs seconds from 0 to 600");
            settings.tailSeconds = number;
        } else if (arg == "--bank" || arg == "--program") {
            const char* v = value();
            if (!v || !*v) return usage((arg + " needs a file name").c_str());
            (arg == "--bank" ? bankPath : programPath) = v;
        } else if (arg == "--select") {
            const char* v = value();
            if (!v || !parseNumber(v, 1, 1000000, number) || number != std::floor(number))
                return usage("--select needs a program number from 1 up");
            selected = static_cast<int32_t>(number);
        } else if (arg == "--mix") {
            const char* v = value();
            if (!v || !*v) return usage("--mix needs a file name");
            mixPath = v;
        } else if (arg == "--save-midi") {
            const char* v = value();
            if (!v || !*v) return usage("--save-midi needs a file name");
            saveMidiPath = v;
        } else if (arg == "--long") {
            allowLong = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else if (pluginPath.empty()) {
            pluginPath = arg;
        } else if (midiPath.empty()) {
            midiPath = arg;
        } else {
            return usage("too many arguments");
        }
    }
    if (pluginPath.empty()) return usage("no plug-in given");
    // The two sides are equal when both a file and --demo are given (true == true) or neither is
    // (false == false); both cases are refused.
    if (demo == !midiPath.empty()) return usage("give either a MIDI file or --demo");
    // Every output must leave every input and the other outputs alone.
    const std::pair<const char*, const std::string*> inputFiles[] = {
        {"the plug-in", &pluginPath}, {"the MIDI file", &midiPath}, {"the bank", &bankPath}, {"the program", &programPath}};
    const std::pair<const char*, const std::string*> outputsGiven[] = {
        {"--out", &outPath}, {"--mix", &mixPath}, {"--save-midi", &saveMidiPath}};
    // Runs before a file is loaded or created. outPath starts as "out.wav", so the default name is
    // checked like a given one. Comparing with the earlier entries alone covers each pair of
    // outputs once.
    for (std::size_t o = 0; o < std::size(outputsGiven); ++o) {
        const auto& [option, path] = outputsGiven[o];
        if (path->empty()) continue;
        for (const auto& [what, input] : inputFiles)
            if (!input->empty() && sameFile(*path, *input))
                return usage((std::string(option) + " names " + what + ", which it would overwrite").c_str());
        for (std::size_t other = 0; other < o; ++other)
            if (!outputsGiven[other].second->empty() && sameFile(*path, *outputsGiven[other].second))
                return usage((std::string(option) + " names the same file as " + outputsGiven[other].first).c_str());
    }

    MidiSong song;
    std::string error;
    if (demo) {
        song = makeDemoPhrase();
    } else if (!loadMidiFile(midiPath, song, error)) {
        std::fprintf(stderr, "zarvo-render: %s\n", error.c_str());
        return 1;
    }
    // The tail counts toward the limit: a song of 3599 s with a tail of 2 s comes to 3601 s and
    // needs --long.
    const double songSeconds = song.lengthSeconds + settings.tailSeconds;
    // Written as a negated <= so that a NaN length is refused as well; a plain > would let it
    // through.
    if (!(songSeconds <= kLongestSong) && !allowLong) {
        std::fprintf(stderr, "zarvo-render: the song lasts %.0f s with its tail, longer than %.0f s; --long renders it\n",
                     songSeconds, kLongestSong);
        return 1;
    }

    // The host gets the rate and block size before it loads the plug-in. It is declared ahead of
    // the sink and the renderer, so it is destroyed after them.
    CVst2Host host;
    host.setSampleRate(settings.sampleRate);
    host.setBlockSize(settings.blockSize);
    CVst2Plugin* plugin = host.loadPlugin(pluginPath.c_str());
    if (!plugin) {
        std::fprintf(stderr, "zarvo-render: %s\n", host.getLastError().c_str());
        return 1;
    }
    int32_t inputs = 0, outputs = 0;
    plugin->getChannelCounts(inputs, outputs);
    std::printf("%s (%s), %d outputs, %.0f Hz, block %d\n", plugin->getName(),
                plugin->getVendor()[0] ? plugin->getVendor() : "unknown vendor", outputs, settings.sampleRate,
                settings.blockSize);
    // selected is 0 when --select was not given, as the option accepts numbers from 1 up.
    if (!bankPath.empty() || !programPath.empty() || selected) {
        // The plug-in is opened (its own start-up state in place) before a file replaces it.
        plugin->start(settings.blockSize, settings.sampleRate);
        // The order is bank, selection, program file. The program file goes into the current
        // program, so the selection has to be made first, and a bank loaded later could replace
        // what the other two steps set.
        if (!bankPath.empty() && !loadPresetIntoPlugin(*plugin, bankPath, true, error)) {
            std::fprintf(stderr, "zarvo-render: %s\n", error.c_str());
            return 1;
        }
        if (selected) {
            // The upper bound can be tested only now that the plug-in is loaded. The user counts
            // from 1 and the plug-in from 0, so --select 5 calls setProgram(4).
            if (selected > plugin->getProgramCount()) {
                std::fprintf(stderr, "zarvo-render: the plug-in has %d programs, not %d\n", plugin->getProgramCount(),
                             selected);
                return 1;
            }
            plugin->setProgram(selected - 1);
        }
        if (!programPath.empty() && !loadPresetIntoPlugin(*plugin, programPath, false, error)) {
            std::fprintf(stderr, "zarvo-render: %s\n", error.c_str());
            return 1;
        }
        std::printf("  program %d \"%s\"\n", plugin->getProgram() + 1, plugin->getProgramName(plugin->getProgram()));
    }
    if (!plugin->wantsMidi()) std::printf("  note: the plug-in does not ask for MIDI; it receives none\n");

    // A WAV file holds at most 4 GB: a song that cannot fit is refused before it renders.
    const double frames = std::ceil(songSeconds * settings.sampleRate) + settings.blockSize;
    // Counts at least two channels because the mix has two even when the plug-in has one output,
    // and one block more than the song needs. At 96000 Hz, 32 outputs take 12,288,000 bytes a
    // second, so about 349 s fit. The negated <= refuses NaN here too.
    if (!(frames * std::max(outputs, 2) * 4.0 <= double(WavWriter::kMaxDataBytes))) {
        std::fprintf(stderr, "zarvo-render: %.0f s of %d outputs at %.0f Hz would exceed the 4 GB a WAV file holds\n",
                     songSeconds, outputs, settings.sampleRate);
        return 1;
    }

    // Declared before its writer, as mixFile is before mixWriter. Locals are destroyed in reverse
    // order, so on an early return the writer closes its stream before the temporary file is
    // removed; Windows may refuse to delete an open file.
    PendingFile outFile(outPath);
    WavWriter writer;
    // The header stores a whole number of hertz, so a fractional --rate is rounded for the file
    // while the renderer keeps the exact value.
    if (!writer.open(outFile.temporaryPath(), outputs, static_cast<int>(std::lround(settings.sampleRate)), error)) {
        std::fprintf(stderr, "zarvo-render: %s\n", error.c_str());
        return 1;
    }
    std::optional<PendingFile> mixFile;
    if (!mixPath.empty()) mixFile.emplace(mixPath);
    WavWriter mixWriter;
    if (mixFile && !mixWriter.open(mixFile->temporaryPath(), 2, static_cast<int>(std::lround(settings.sampleRate)), error)) {
        std::fprintf(stderr, "zarvo-render: %s\n", error.c_str());
        return 1;
    }
    WavSink sink(writer, outputs, mixPath.empty() ? nullptr : &mixWriter);
    OfflineRenderer renderer(host, *plugin, settings);
    RenderStats stats;
    // The steps stop at the first failure, which leaves its reason in error. Both writers must be
    // closed before the commits below, since close() writes the final sizes into the header.
    if (!renderer.render(song, &sink, stats, error) || !writer.close(error) ||
        (!mixPath.empty() && !mixWriter.close(error))) {
        std::fprintf(stderr, "zarvo-render: %s\n", error.c_str());
        return 1;
    }

    const double seconds = stats.audioSeconds(settings.sampleRate);
    std::printf("rendered %.2f s of audio from %s (%d notes)\n", seconds, demo ? "the demo phrase" : midiPath.c_str(),
                song.noteCount());
    if (demo && plugin->getProgramCount() > 0) {
        std::printf("  programs:");
        // kDemoPrograms counts from 0 like the plug-in; numbers the plug-in does not have are
        // skipped.
        for (int number : kDemoPrograms)
            if (number < plugin->getProgramCount())
                std::printf(" %d \"%s\"", number + 1, plugin->getProgramName(number));
        std::printf("\n");
    }
    // Outputs are reported in pairs and a last odd one alone: five outputs give "out 1/2", "out
    // 3/4" and "out 5".
    for (int c = 0; c < outputs; c += 2) {
        char name[32];
        if (c + 1 < outputs) {
            std::snprintf(name, sizeof(name), "out %d/%d", c + 1, c + 2);
            // The pair's RMS is the root of the mean over both channels, not the average of two
            // RMS values. Sums of 8 and 2 over 5 frames give sqrt(10 / 10) = 1. Zero frames give 0
            // instead of a division by zero.
            const double rms =
                stats.frames ? std::sqrt((stats.sumSquares[c] + stats.sumSquares[c + 1]) / (2.0 * stats.frames)) : 0.0;
            printLevel(name, rms, std::max(stats.peak[c], stats.peak[c + 1]));
        } else {
            std::snprintf(name, sizeof(name), "out %d", c + 1);
            printLevel(name, stats.rms(c), stats.peak[c]);
        }
    }
    printLevel("all", stats.rmsAll(), stats.peakAll());
    if (seconds > 0.0)
        std::printf("  CPU          %.4f s per second of audio (%.2f %% of real time)\n", stats.cpuSeconds / seconds,
                    100.0 * stats.cpuSeconds / seconds);
    else
        std::printf("  CPU          no audio to measure\n");
    if (stats.delayedEvents) std::printf("  note: %d events waited for a later block (more than %d in one block)\n",
                                         stats.delayedEvents, CVst2Plugin::kMaxEvents);
    // Comes after the levels, which are printed even for a bad render, and before the first
    // commit, so the temporary files are dropped.
    if (stats.nonFinite) {
        std::fprintf(stderr, "zarvo-render: the plug-in produced %llu NaN or infinite samples; nothing written\n",
                     static_cast<unsigned long long>(stats.nonFinite));
        return 1;
    }
    // Held outside the block below so that the temporary file lasts until it is committed.
    std::optional<PendingFile> midiFile;
    if (!saveMidiPath.empty()) {
        midiFile.emplace(saveMidiPath);
        const std::vector<uint8_t> image = writeMidiFile(song, 480);
        FILE* file = nativefile::openStream(midiFile->temporaryPath(), "wb");
        const bool written = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
        // The fclose test stands first so that the file is closed even after a short write, and so
        // that an error while flushing counts as a failure.
        if ((file && std::fclose(file) != 0) || !written)
            return std::fprintf(stderr, "zarvo-render: cannot write %s\n", saveMidiPath.c_str()), 1;
    }
    // By now the streams are closed and the contents complete. The commits run in this order and
    // stop at the first that fails.
    if (!outFile.commit(error) || (mixFile && !mixFile->commit(error)) || (midiFile && !midiFile->commit(error))) {
        std::fprintf(stderr, "zarvo-render: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s (%d channels, 32-bit float)\n", outPath.c_str(), outputs);
    if (!mixPath.empty()) std::printf("wrote %s (the stereo mix)\n", mixPath.c_str());
    return 0;
}
