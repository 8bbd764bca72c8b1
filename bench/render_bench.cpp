// Renders one dense MIDI file through Zarvo.so and through Debian's amsynth in the same host
// and prints the CPU time each needs per voice-second, and their ratios.
//
// Fair counting: the song holds 32 notes at once over MIDI channels 1 to 4, and both
// synthesizers play every one of them. Zarvo plays the init sound on all four parts with room
// for 256 voices (its factory program 1 has one part and 16 voices); amsynth gets a configuration
// with 64 voices in the throw-away home. Zarvo is measured with its init sound and with the
// heavy setting; amsynth with its first preset.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "HeavyProgram.h"
#include "ZarvoLocation.h"
#include "parameters/ParameterTables.h"
#include "tools/render/DemoPhrase.h"
#include "tools/render/MidiSong.h"
#include "tools/render/OfflineRenderer.h"

namespace {

constexpr double kSongSeconds = 8.0;
constexpr int kVoicesPerChannel = 8;  // 32 notes held at once over channels 1 to 4
constexpr int kAmsynthVoices = 64;
constexpr int32_t kInitProgram = 127;  // the factory bank's programs from 9 on are the init sound
constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 256;

MidiSong g_song;
std::map<std::string, double> g_cpuPerVoiceSecond;

std::string findAmsynth() {
    if (const char* path = std::getenv("ZARVO_AMSYNTH")) return path;
    for (const char* path : {"/usr/lib/vst/amsynth_vst.so", "/usr/lib/x86_64-linux-gnu/vst/amsynth_vst.so"})
        if (std::filesystem::exists(path)) return path;
    return "";
}

// A plain value of a Zarvo part parameter as the host's normalised value.
float normalised(int row, int plain) {
    const ParameterDefinition& d = PartParameterTable[std::size_t(row)];
    return d.max > d.min ? (float(plain) - d.min) / (d.max - d.min) : 0.0f;
}

// Zarvo with the init sound on all four parts and 256 voices; heavy: the heavy setting too.
void setUpZarvo(CVst2Plugin& plugin, bool heavy) {
    AEffect* effect = plugin.getEffect();
    plugin.dispatch(effSetProgram, 0, kInitProgram);
    for (int part = 0; part < kNumParts; ++part) {
        const int base = part * kPartParameterCount;
        effect->setParameter(effect, base + PartRow::PartActive, 1.0f);
        if (!heavy) continue;
        for (const auto& [row, plain] : heavyPartSettings()) effect->setParameter(effect, base + row, normalised(row, plain));
    }
    effect->setParameter(effect, kPartLevelIndexBase + PartLevelRow::NumberOfVoices, 1.0f);
}

void renderSong(benchmark::State& state, const std::string& name, const std::string& path,
                const std::function<void(CVst2Plugin&)>& setUp) {
    if (path.empty() || !std::filesystem::exists(path)) {
        state.SkipWithError((name + " is not available").c_str());
        return;
    }
    RenderSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = kBlock;
    settings.tailSeconds = 0.0;
    CVst2Host host;
    host.setSampleRate(settings.sampleRate);
    host.setBlockSize(settings.blockSize);
    CVst2Plugin* plugin = host.loadPlugin(path.c_str());
    if (!plugin) {
        state.SkipWithError(host.getLastError().c_str());
        return;
    }
    plugin->start(settings.blockSize, settings.sampleRate);
    if (setUp) setUp(*plugin);
    OfflineRenderer renderer(host, *plugin, settings);
    RenderStats stats;
    std::string error;
    // The shortest of the renders: a busy machine only ever makes a render slower.
    double cpu = 0.0;
    for (auto _ : state) {
        if (!renderer.render(g_song, nullptr, stats, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        cpu = cpu > 0.0 ? std::min(cpu, stats.cpuSeconds) : stats.cpuSeconds;
    }
    if (stats.rmsAll() <= 1e-5) {
        state.SkipWithError((name + " stayed silent").c_str());
        return;
    }
    const double perVoiceSecond = cpu / g_song.voiceSeconds();
    g_cpuPerVoiceSecond[name] = perVoiceSecond;
    state.counters["cpu_us_per_voice_s"] = perVoiceSecond * 1e6;
    state.counters["realtime_x"] = stats.audioSeconds(settings.sampleRate) / cpu;
}

void printRatio(const char* name, const char* reference) {
    if (g_cpuPerVoiceSecond.count(name) && g_cpuPerVoiceSecond.count(reference) && g_cpuPerVoiceSecond[reference] > 0.0)
        std::printf("ratio %s / %s: %.4f\n", name, reference, g_cpuPerVoiceSecond[name] / g_cpuPerVoiceSecond[reference]);
    else
        std::printf("ratio %s / %s: not available (a plug-in is missing)\n", name, reference);
}

}  // namespace

int main(int argc, char** argv) {
    // Plug-ins may keep files in the user's folders: give them a throw-away home.
    const auto home = std::filesystem::temp_directory_path() / ("zarvo_bench_home_" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "config" / "amsynth");
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(home / ".local" / "share");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    // amsynth's voice limit (16 in the configuration it writes) covers the song's 32 notes.
    std::ofstream(home / "config" / "amsynth" / "config") << "polyphony\t" << kAmsynthVoices << "\n";

    // The dense song goes through a real MIDI file, as the render tool reads it.
    const auto midi = home / "dense.mid";
    {
        const std::vector<uint8_t> bytes = writeMidiFile(makeDenseSong(kSongSeconds, kVoicesPerChannel), 480);
        std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string error;
    if (!loadMidiFile(midi.string(), g_song, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string zarvo = findZarvo(), amsynth = findAmsynth();
    benchmark::RegisterBenchmark("render/Zarvo", [zarvo](benchmark::State& s) {
        renderSong(s, "Zarvo", zarvo, [](CVst2Plugin& p) { setUpZarvo(p, false); });
    })->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("render/Zarvo-heavy", [zarvo](benchmark::State& s) {
        renderSong(s, "Zarvo-heavy", zarvo, [](CVst2Plugin& p) { setUpZarvo(p, true); });
    })->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("render/amsynth", [amsynth](benchmark::State& s) {
        renderSong(s, "amsynth", amsynth, nullptr);
    })->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\ndense MIDI file: %.1f s, %d notes, %.1f voice-seconds, %d notes held at once\n", g_song.lengthSeconds,
                g_song.noteCount(), g_song.voiceSeconds(), 4 * kVoicesPerChannel);
    for (const auto& [name, value] : g_cpuPerVoiceSecond)
        std::printf("CPU per voice-second, %-12s %.3f us\n", name.c_str(), value * 1e6);
    printRatio("Zarvo", "amsynth");
    printRatio("Zarvo-heavy", "amsynth");
    std::filesystem::remove_all(home);
    return 0;
}
