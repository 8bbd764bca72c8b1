// Renders one dense MIDI file through Zarvo.so and through Debian's amsynth in the same host
// and prints the CPU time each needs per voice-second, and their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tools/render/DemoPhrase.h"
#include "tools/render/MidiSong.h"
#include "tools/render/OfflineRenderer.h"

namespace {

constexpr double kSongSeconds = 8.0;
constexpr int kVoicesPerChannel = 8;  // 32 notes held at once over channels 1 to 4

MidiSong g_song;
std::map<std::string, double> g_cpuPerVoiceSecond;

std::string findAmsynth() {
    if (const char* path = std::getenv("ZARVO_AMSYNTH")) return path;
    for (const char* path : {"/usr/lib/vst/amsynth_vst.so", "/usr/lib/x86_64-linux-gnu/vst/amsynth_vst.so"})
        if (std::filesystem::exists(path)) return path;
    return "";
}

std::string findZarvo() {
    if (const char* path = std::getenv("ZARVO_SO")) return path;
#ifdef ZARVO_SO
    return ZARVO_SO;
#else
    return "";
#endif
}

void renderSong(benchmark::State& state, const std::string& name, const std::string& path) {
    if (path.empty() || !std::filesystem::exists(path)) {
        state.SkipWithError((name + " is not available").c_str());
        return;
    }
    RenderSettings settings;
    settings.sampleRate = 44100.0f;
    settings.blockSize = 256;
    settings.tailSeconds = 0.0;
    CVst2Host host;
    host.setSampleRate(settings.sampleRate);
    host.setBlockSize(settings.blockSize);
    CVst2Plugin* plugin = host.loadPlugin(path.c_str());
    if (!plugin) {
        state.SkipWithError(host.getLastError().c_str());
        return;
    }
    OfflineRenderer renderer(host, *plugin, settings);
    RenderStats stats;
    std::string error;
    double cpu = 0.0;
    int64_t renders = 0;
    for (auto _ : state) {
        if (!renderer.render(g_song, nullptr, stats, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        cpu += stats.cpuSeconds;
        ++renders;
    }
    const double perVoiceSecond = cpu / renders / g_song.voiceSeconds();
    g_cpuPerVoiceSecond[name] = perVoiceSecond;
    state.counters["cpu_us_per_voice_s"] = perVoiceSecond * 1e6;
    state.counters["realtime_x"] = stats.audioSeconds(settings.sampleRate) / stats.cpuSeconds;
}

}  // namespace

int main(int argc, char** argv) {
    // Plug-ins may keep files in the user's folders: give them a throw-away home.
    const auto home = std::filesystem::temp_directory_path() / ("zarvo_bench_home_" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "data");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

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
    benchmark::RegisterBenchmark("render/Zarvo", [zarvo](benchmark::State& s) { renderSong(s, "Zarvo", zarvo); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("render/amsynth", [amsynth](benchmark::State& s) { renderSong(s, "amsynth", amsynth); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\ndense MIDI file: %.1f s, %d notes, %.1f voice-seconds\n", g_song.lengthSeconds, g_song.noteCount(),
                g_song.voiceSeconds());
    for (const auto& [name, value] : g_cpuPerVoiceSecond)
        std::printf("CPU per voice-second, %-8s %.3f us\n", name.c_str(), value * 1e6);
    if (g_cpuPerVoiceSecond.count("Zarvo") && g_cpuPerVoiceSecond.count("amsynth") && g_cpuPerVoiceSecond["amsynth"] > 0.0)
        std::printf("ratio Zarvo / amsynth: %.4f\n", g_cpuPerVoiceSecond["Zarvo"] / g_cpuPerVoiceSecond["amsynth"]);
    else
        std::printf("ratio Zarvo / amsynth: not available (a plug-in is missing)\n");
    std::filesystem::remove_all(home);
    return 0;
}
