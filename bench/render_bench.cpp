// Renders one dense MIDI file through Zarvo.so (its init sound, and the heavy setting) and
// through Debian's amsynth in one host, interleaved block by block as a host's audio thread
// runs its plug-ins, each call timed with the thread's CPU clock (less what reading that clock
// costs, over a microsecond a block on some virtual machines), and prints the CPU time each needs
// per voice-second, and their ratios.
//
// Fair counting: the song holds 32 notes at once over MIDI channels 1 to 4, each channel in a
// key range of its own (amsynth keeps one voice per key across channels), and every plug-in
// plays every one of them. Zarvo plays its init program (every value at its default) on all
// four parts with room for 256 voices; amsynth gets a configuration with 64 voices in the
// throw-away home and plays its first preset. Zarvo's voice-seconds are what its engine counts
// as sounding (held and releasing) block by block, from an instance of the same build played
// the same song in this process; a peer's are the song's notes. The run also shows what
// "Number of Voices" says at its maximum and how many voices the engine then plays.
//
// Zarvo alone plays a song of 8, 128 and 255 notes held at once (each on a key of its own over
// the four channels, retriggered in a staggered rhythm), so that the cost per voice-sample shows
// whether it stays flat as voices grow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "BareHost.h"
#include "HeavyProgram.h"
#include "MidiEvents.h"
#include "PluginLocations.h"
#include "ThreadClock.h"
#include "ThrowAwayHome.h"
#include "parameters/ParameterTables.h"
#include "plugin/Zarvo.h"
#include "tools/render/DemoPhrase.h"
#include "tools/render/MidiSong.h"
#include "tools/render/OfflineRenderer.h"

namespace {

constexpr double kSongSeconds = 8.0;
constexpr int kVoicesPerChannel = 8;  // 32 notes held at once over channels 1 to 4, beside amsynth
// What the voice counts of the aims play, a quarter on each channel: 8, 32, 128 and 255 (of 256).
constexpr int kVoiceCounts[] = {8, 32, 128, 255};
constexpr int kAmsynthVoices = 64;
// The rate the voice aims are stated at. At 44.1 kHz, the rate the programs were voiced at, the
// voice filters skip the work of matching that rate's response, so a modulated filter costs less.
constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 256;
constexpr int kKeysPerChannel = 24;
constexpr double kDefaultAimNs = 5.0;
constexpr double kHeavyAimNs = 13.0;

MidiSong g_song;  // the song being played
std::map<std::string, double> g_cpuPerVoiceSecond;
std::map<std::string, double> g_voiceSeconds;  // counted by the plug-in's engine where it can be
// Zarvo's figure per voice count, default and heavy: (ns per voice-sample, mean voices sounding).
std::map<std::pair<int, bool>, std::pair<double, double>> g_byCount;

// Each channel's notes into a range of keys of its own, so that no plug-in may share a voice
// between two channels' notes of one key.
void separateChannelKeys(MidiSong& song) {
    for (MidiSongEvent& e : song.events) {
        const int status = e.bytes[0] & 0xF0;
        if (e.size < 3 || (status != 0x80 && status != 0x90)) continue;
        const int channel = e.bytes[0] & 0x0F;
        e.bytes[1] = static_cast<uint8_t>(12 + kKeysPerChannel * (channel % 4) + (e.bytes[1] % kKeysPerChannel));
    }
}

// `voices` notes at once over channels 1 to 4, each on a key of its own (24 up, on its channel),
// each retriggered every 1 to 1.75 s at a moment of its own.
MidiSong heldNotesSong(int voices) {
    MidiSong song;
    song.tempos.push_back({});
    song.lengthSeconds = kSongSeconds;
    for (int v = 0; v < voices; ++v) {
        const auto channel = static_cast<uint8_t>(v % 4);
        const auto key = static_cast<uint8_t>(24 + v / 4);
        const double length = 1.0 + 0.25 * ((v / 4) % 4);
        for (double at = 0.002 * v; at + length <= kSongSeconds; at += length) {
            song.events.push_back({at, {static_cast<uint8_t>(0x90 | channel), key, 100}, 3});
            song.events.push_back({at + 0.98 * length, {static_cast<uint8_t>(0x80 | channel), key, 64}, 3});
        }
    }
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const MidiSongEvent& a, const MidiSongEvent& b) { return a.seconds < b.seconds; });
    return song;
}

// A plain value of a Zarvo part parameter as the host's normalised value.
float normalised(int row, int plain) {
    const ParameterDefinition& d = PartParameterTable[std::size_t(row)];
    return d.max > d.min ? (float(plain) - d.min) / (d.max - d.min) : 0.0f;
}

// Zarvo with the init program (every part value at its default) on all four parts and 256
// voices; heavy: the heavy setting too.
void setUpZarvo(AEffect* effect, bool heavy) {
    for (int part = 0; part < kNumParts; ++part) {
        const int base = part * kPartParameterCount;
        for (int row = 0; row < kPartParameterCount; ++row) {
            const ParameterDefinition& d = PartParameterTable[std::size_t(row)];
            if (d.max > d.min) effect->setParameter(effect, base + row, (d.defaultValue - d.min) / (d.max - d.min));
        }
        effect->setParameter(effect, base + PartRow::PartActive, 1.0f);
        if (!heavy) continue;
        for (const auto& [row, plain] : heavyPartSettings()) effect->setParameter(effect, base + row, normalised(row, plain));
    }
    effect->setParameter(effect, kPartLevelIndexBase + PartLevelRow::NumberOfVoices, 1.0f);
}

// An instance of this build's Zarvo in this process, set up as the render sets up the library's,
// so that its engine can be asked what it plays.
struct CountedZarvo {
    explicit CountedZarvo(bool heavy)
        : zarvo(static_cast<Zarvo*>(createEffectInstance(&bareHostCallback<int(kRate), kBlock>))) {
        effect = zarvo->getAeffect();
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, kRate);
        effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        setUpZarvo(effect, heavy);
        for (auto& b : buffers) b.assign(kBlock, 0.0f);
        for (std::size_t c = 0; c < buffers.size(); ++c) outputs[c] = buffers[c].data();
    }
    ~CountedZarvo() {
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    // One block with count events; answers the voices the engine sounds after it.
    int play(VstMidiEvent* events, int count, int32_t frames) {
        list.resize(sizeof(VstEvents) + sizeof(VstEvent*) * std::size_t(std::max(count, 2)));
        auto* header = reinterpret_cast<VstEvents*>(list.data());
        header->numEvents = count;
        header->reserved = 0;
        VstEvent** entries = header->events;
        for (int i = 0; i < count; ++i) entries[i] = reinterpret_cast<VstEvent*>(&events[i]);
        if (count) effect->dispatcher(effect, effProcessEvents, 0, 0, header, 0.0f);
        effect->processReplacing(effect, nullptr, outputs, frames);
        return zarvo->getEngine().soundingVoices();
    }

    Zarvo* zarvo;
    AEffect* effect = nullptr;
    std::array<std::vector<float>, kZarvoNumOutputs> buffers;
    float* outputs[kZarvoNumOutputs] = {};
    std::vector<uint8_t> list;
};

// The voice-seconds Zarvo's engine sounds over the song (held and releasing notes), block by
// block as the render plays it.
double engineVoiceSeconds(bool heavy) {
    CountedZarvo counted(heavy);
    std::vector<VstMidiEvent> events(CVst2Plugin::kMaxEvents);
    const uint64_t total = static_cast<uint64_t>(std::ceil(g_song.lengthSeconds * kRate));
    size_t next = 0;
    double voiceSamples = 0.0;
    for (uint64_t pos = 0; pos < total; pos += kBlock) {
        const int32_t frames = static_cast<int32_t>(std::min<uint64_t>(kBlock, total - pos));
        int delayed = 0;
        const int count = collectBlockEvents(g_song, next, pos, frames, kRate, events.data(), CVst2Plugin::kMaxEvents, delayed);
        voiceSamples += double(counted.play(events.data(), count, frames)) * frames;
    }
    return voiceSamples / kRate;
}

// "Number of Voices" at its maximum: what it shows, and how many notes the engine then plays
// at once when more keys are held than that.
void checkVoiceMaximum() {
    CountedZarvo counted(false);
    char shown[kVstMaxParamStrLen + 8] = {};
    counted.effect->dispatcher(counted.effect, effGetParamDisplay, kPartLevelIndexBase + PartLevelRow::NumberOfVoices, 0,
                               shown, 0.0f);
    std::vector<VstMidiEvent> events;
    for (int channel = 0; channel < 4; ++channel) {
        for (int key = 24; key < 24 + 75; ++key) {
            events.push_back(midiEvent(static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 100));
        }
    }
    int played = 0;
    for (std::size_t first = 0; first < events.size(); first += 100) {
        const int count = static_cast<int>(std::min<std::size_t>(100, events.size() - first));
        played = counted.play(events.data() + first, count, kBlock);
    }
    for (int block = 0; block < 4; ++block) played = counted.play(nullptr, 0, kBlock);
    std::printf("\"Number of Voices\" at its maximum shows %s; %zu keys held, the engine plays %d\n", shown, events.size(),
                played);
}

struct Player {
    std::string name;
    CVst2Plugin* plugin = nullptr;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> inputs, outputs;
    double cpuSeconds = 0.0;
    double sumSquares = 0.0;
};

// Renders the song through every player, block by block in turn, each call timed on this
// thread's CPU clock; the players share the host's time info and the block's events.
void renderInterleaved(CVst2Host& host, std::vector<Player>& players) {
    std::vector<VstMidiEvent> events(CVst2Plugin::kMaxEvents);
    const uint64_t total = static_cast<uint64_t>(std::ceil(g_song.lengthSeconds * kRate));
    size_t next = 0;
    VstTimeInfo& time = host.getTimeInfo();
    for (uint64_t pos = 0; pos < total; pos += kBlock) {
        const int32_t frames = static_cast<int32_t>(std::min<uint64_t>(kBlock, total - pos));
        int delayed = 0;
        const int count =
            collectBlockEvents(g_song, next, pos, frames, kRate, events.data(), CVst2Plugin::kMaxEvents, delayed);
        const double seconds = double(pos) / kRate;
        time.samplePos = double(pos);
        time.sampleRate = kRate;
        time.ppqPos = g_song.beatsAt(seconds);
        time.tempo = g_song.bpmAt(seconds);
        time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | (pos == 0 ? kVstTransportChanged : 0);
        for (Player& p : players) {
            for (auto& b : p.buffers) std::fill(b.begin(), b.begin() + frames, 0.0f);
            const double before = threadSeconds();
            if (count) p.plugin->processEvents(events.data(), count);
            p.plugin->processReplacing(p.inputs.data(), p.outputs.data(), frames);
            p.cpuSeconds += threadSecondsSince(before);
            for (float* out : p.outputs)
                for (int32_t i = 0; i < frames; ++i) p.sumSquares += double(out[i]) * out[i];
        }
    }
}

// Every plug-in found, loaded into one host; the song rendered through all of them together,
// the shortest of the runs kept for each (a busy machine only ever makes a render slower).
void renderAll(benchmark::State& state, const std::string& zarvo, const std::string& amsynth, bool withPeer) {
    CVst2Host host;
    host.setSampleRate(kRate);
    host.setBlockSize(kBlock);
    std::vector<Player> players;
    auto add = [&](const std::string& name, const std::string& path, const std::function<void(CVst2Plugin&)>& setUp) {
        if (path.empty() || !std::filesystem::exists(path)) {
            std::printf("%s is not available\n", name.c_str());
            return;
        }
        CVst2Plugin* plugin = host.loadPlugin(path.c_str());
        if (!plugin) {
            std::printf("%s: %s\n", name.c_str(), host.getLastError().c_str());
            return;
        }
        plugin->start(kBlock, kRate);
        if (setUp) setUp(*plugin);
        Player p;
        p.name = name;
        p.plugin = plugin;
        int32_t ins = 0, outs = 0;
        plugin->getChannelCounts(ins, outs);
        p.buffers.assign(std::size_t(ins + outs), std::vector<float>(kBlock, 0.0f));
        for (int32_t c = 0; c < ins + outs; ++c) (c < ins ? p.inputs : p.outputs).push_back(p.buffers[std::size_t(c)].data());
        players.push_back(std::move(p));
    };
    add("Zarvo", zarvo, [](CVst2Plugin& p) { setUpZarvo(p.getEffect(), false); });
    add("Zarvo-heavy", zarvo, [](CVst2Plugin& p) { setUpZarvo(p.getEffect(), true); });
    if (withPeer) add("amsynth", amsynth, nullptr);
    if (players.empty()) {
        state.SkipWithError("no plug-in is available");
        return;
    }
    std::map<std::string, double> best;
    for (auto _ : state) {
        for (Player& p : players) {
            p.plugin->start(kBlock, kRate);  // every run from silence
            p.cpuSeconds = p.sumSquares = 0.0;
        }
        renderInterleaved(host, players);
        for (const Player& p : players)
            best[p.name] = best.count(p.name) ? std::min(best[p.name], p.cpuSeconds) : p.cpuSeconds;
    }
    for (const Player& p : players) {
        if (p.sumSquares <= 1e-6) {
            std::printf("%s stayed silent\n", p.name.c_str());
            continue;
        }
        // Zarvo's voices as its engine counts them; a peer's as the song holds them.
        const double voiceSeconds = g_voiceSeconds.count(p.name) ? g_voiceSeconds[p.name] : g_song.voiceSeconds();
        g_cpuPerVoiceSecond[p.name] = best[p.name] / voiceSeconds;
        state.counters[p.name + "_cpu_us_per_voice_s"] = g_cpuPerVoiceSecond[p.name] * 1e6;
    }
}

void printRatio(const char* name, const char* reference) {
    if (g_cpuPerVoiceSecond.count(name) && g_cpuPerVoiceSecond.count(reference) && g_cpuPerVoiceSecond[reference] > 0.0)
        std::printf("ratio %s / %s: %.4f\n", name, reference, g_cpuPerVoiceSecond[name] / g_cpuPerVoiceSecond[reference]);
    else
        std::printf("ratio %s / %s: not available (a plug-in is missing)\n", name, reference);
}

}  // namespace

int main(int argc, char** argv) {
    const ThrowAwayHome home;
    // amsynth's voice limit (16 in the configuration it writes) covers the song's 32 notes.
    std::filesystem::create_directories(home.config() / "amsynth");
    std::ofstream(home.config() / "amsynth" / "config") << "polyphony\t" << kAmsynthVoices << "\n";

    // The dense songs go through a real MIDI file, as the render tool reads it.
    std::map<int, MidiSong> songs;  // by the notes held at once
    {
        const auto midi = home.root() / "dense.mid";
        const std::vector<uint8_t> bytes = writeMidiFile(makeDenseSong(kSongSeconds, kVoicesPerChannel), 480);
        std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        std::string error;
        if (!loadMidiFile(midi.string(), songs[4 * kVoicesPerChannel], error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        separateChannelKeys(songs[4 * kVoicesPerChannel]);
    }
    for (const int voices : kVoiceCounts)
        if (voices != 4 * kVoicesPerChannel) songs[voices] = heldNotesSong(voices);
    const std::string zarvo = findZarvo(), amsynth = findAmsynth();
    // Zarvo's voice counts alone first; the song beside amsynth last, so its figures stay for the
    // summary below.
    const auto playSong = [zarvo, amsynth, &songs](benchmark::State& s, int voices, bool withPeer) {
        g_song = songs[voices];
        g_voiceSeconds.clear();
        g_cpuPerVoiceSecond.clear();
        g_voiceSeconds["Zarvo"] = engineVoiceSeconds(false);
        g_voiceSeconds["Zarvo-heavy"] = engineVoiceSeconds(true);
        renderAll(s, zarvo, amsynth, withPeer);
        for (const bool heavy : {false, true}) {
            const char* name = heavy ? "Zarvo-heavy" : "Zarvo";
            if (g_cpuPerVoiceSecond.count(name))
                g_byCount[{voices, heavy}] = {g_cpuPerVoiceSecond[name] * 1e9 / kRate,
                                              g_voiceSeconds[name] / g_song.lengthSeconds};
        }
    };
    for (const int voices : kVoiceCounts) {
        if (voices == 4 * kVoicesPerChannel) continue;
        benchmark::RegisterBenchmark(("render/zarvo/" + std::to_string(voices)).c_str(),
                                     [playSong, voices](benchmark::State& s) { playSong(s, voices, false); })
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("render/interleaved", [playSong](benchmark::State& s) {
        playSong(s, 4 * kVoicesPerChannel, true);
    })->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nreading the thread's clock around a call costs %.2f us, taken off each timed call\n", threadClockCost() * 1e6);
    std::printf("dense MIDI file: %.1f s, %d notes, %.1f voice-seconds, %d notes held at once\n", g_song.lengthSeconds,
                g_song.noteCount(), g_song.voiceSeconds(), 4 * kVoicesPerChannel);
    for (const auto& [name, value] : g_voiceSeconds)
        std::printf("voice-seconds %-12s as its engine counts them: %.1f\n", name.c_str(), value);
    checkVoiceMaximum();
    for (const auto& [name, value] : g_cpuPerVoiceSecond)
        std::printf("CPU per voice-second, %-12s %.3f us\n", name.c_str(), value * 1e6);
    printRatio("Zarvo", "amsynth");
    printRatio("Zarvo-heavy", "amsynth");
    // The aims of the voice: the default voice under 5 ns and the heavy one under 13 ns per
    // voice-sample (a voice-second is kRate voice-samples), at every voice count.
    for (const bool heavy : {false, true}) {
        const char* name = heavy ? "Zarvo-heavy" : "Zarvo";
        const double aimNs = heavy ? kHeavyAimNs : kDefaultAimNs;
        for (const int voices : kVoiceCounts) {
            if (!g_byCount.count({voices, heavy})) continue;
            const auto [ns, sounding] = g_byCount[{voices, heavy}];
            std::printf("aim %-12s at %3d voices (%5.1f sounding on average) under %.0f ns per voice-sample: %.2f ns, %s\n",
                        name, voices, sounding, aimNs, ns, ns < aimNs ? "met" : "missed");
        }
    }
    return 0;
}
