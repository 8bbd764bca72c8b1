// zarvo-aax-host: runs an AAX bundle through the fake AAX host's whole life cycle (startup,
// description, an instance that renders the demo phrase with transport and MIDI, both state
// chunks into a second instance, the editor on a headless view container, shutdown) and
// reports what it saw. Exits with 1 when a step fails.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FakeAaxHost.h"
#include "framework/system/ProgramArguments.h"
#include "tools/render/DemoPhrase.h"
#include "tools/render/WavWriter.h"

using namespace fakeaax;

namespace {

const char* kUsage =
    "usage: zarvo-aax-host [<bundle.aaxplugin>] [--out <file.wav>] [--rate <Hz>] [--block <samples>]\n"
    "  <bundle>  the ZarvoAax bundle (default: the one this build made)\n"
    "  --out     also write every output of the demo render into a WAV file (32-bit float)\n"
    "  --rate    sample rate the host reports, 8000-384000 (default 48000)\n"
    "  --block   host block size, 1-8192 (default 512; above 1024 the adapter splits blocks)\n"
    "  --burst   before each note-off, that many pressure messages for a key never played, 0-10000\n"
    "            (default 0): a list longer than a VST 2 host sends at once\n";

// Counted by check() and turned into the exit code at the end of main, so one failed step does not
// keep later ones from being tried.
int failures = 0;

// Pads the text to 48 columns so the results line up, and counts a failure instead of stopping.
// Where nothing could sensibly follow, as when no effect was described, main returns by itself.
void check(bool ok, const char* what) {
    std::printf("  %-48s %s\n", what, ok ? "ok" : "FAILED");
    if (!ok) ++failures;
}

// Accepts the text only when strtod uses all of it and the value is finite and within low to high,
// both included: "512x", "nan" and an empty string are refused. value is overwritten even on a
// refusal, so the caller's default is lost; main then ends with the usage text.
bool parseNumber(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    // strtod reports a range error through errno but never resets it, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == 0 && std::isfinite(value) && value >= low && value <= high;
}

// Spells the id from its top byte down: 0x41424344 gives "ABCD".
std::string fourCC(uint32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += char((id >> shift) & 0xFF);
    return text;
}

// Only informs and counts no failure. Missing names, packages and categories are shown as empty or
// 0, and without a component or its process properties the output ends after the first line.
void describeEffect(const FakeCollection& collection) {
    const FakeEffectDescriptor* effect = collection.effect();
    if (!effect) return;
    std::printf("effect %s: \"%s\" by \"%s\", package \"%s\" version %u, category 0x%X\n", collection.effects.front().first.c_str(),
                effect->names.empty() ? "" : effect->names.front().c_str(), collection.manufacturer.c_str(),
                collection.packageNames.empty() ? "" : collection.packageNames.front().c_str(), collection.packageVersion,
                effect->categories.empty() ? 0u : effect->categories.front());
    const FakeComponent* component = effect->component();
    if (!component || !component->processProperties) return;
    const FakePropertyMap& p = *component->processProperties;
    std::printf("  stems: input 0x%08X, output 0x%08X, %zu aux:", uint32_t(p.get(AAX_eProperty_InputStemFormat)),
                uint32_t(p.get(AAX_eProperty_OutputStemFormat)), component->auxStems.size());
    for (const AuxStemRecord& stem : component->auxStems) std::printf(" \"%s\"", stem.name.c_str());
    std::printf("\n  MIDI nodes:");
    for (const MidiNodeRecord& node : component->midiNodes) std::printf(" \"%s\" (mask %u)", node.name.c_str(), node.mask);
    std::printf("\n  manufacturer '%s', product '%s', plug-in '%s'\n", fourCC(uint32_t(p.get(AAX_eProperty_ManufacturerID))).c_str(),
                fourCC(uint32_t(p.get(AAX_eProperty_ProductID))).c_str(), fourCC(uint32_t(p.get(AAX_eProperty_PlugInID_Native))).c_str());
}

// Renders the demo phrase in host blocks with a running transport; answers the peak.
float renderDemo(AaxInstance& instance, float rate, int block, int burst, WavWriter* wav) {
    const MidiSong song = makeDemoPhrase();
    // The two seconds after the phrase give releases time to die away before the last half second,
    // whose level is measured separately.
    const int64_t total = int64_t((song.lengthSeconds + 2.0) * rate);
    size_t next = 0;
    float peak = 0.0f;
    std::vector<double> energy, tailEnergy;
    // Counted in samples of the whole render, so the tail may begin in the middle of a block; at
    // 48000 Hz it starts 24000 samples before the end.
    const int64_t tailStart = total - int64_t(rate / 2);
    instance.transport.playing = true;
    for (int64_t at = 0; at < total; at += block) {
        // The last block is shorter when total is no multiple of block, so the render ends exactly
        // at total.
        const int frames = int(std::min<int64_t>(block, total - at));
        std::vector<AAX_CMidiPacket> packets;
        // next carries over between blocks, so each event is sent once, provided the song lists
        // them in time order. At 48000 Hz with blocks of 512, an event at 0.25 s is sample 12000
        // and goes into the block that starts at 11776, with offset 224.
        while (next < song.events.size() && int64_t(song.events[next].seconds * rate) < at + frames) {
            const MidiSongEvent& e = song.events[next++];
            // The clamp matters for an event out of order: a negative offset would turn into a
            // huge one in the uint32_t casts below.
            const int64_t offset = std::max<int64_t>(0, int64_t(e.seconds * rate) - at);
            const int status = e.bytes[0] & 0xF0;
            // MIDI treats a note-on with velocity 0 as a note-off, so both forms get the burst.
            // The key pressure messages (0xA0, key 0) share the note-off's offset and stand before
            // it: a receiver that drops the end of a long list loses the note-off, and the hanging
            // note shows in the tail level.
            if (status == 0x80 || (status == 0x90 && e.bytes[2] == 0))
                for (int i = 0; i < burst; ++i) packets.push_back(midiPacket(uint32_t(offset), 0xA0, 0, 0));
            packets.push_back(midiPacket(uint32_t(offset), e.bytes[0], e.bytes[1], e.bytes[2], e.size));
        }
        // Position and tempo must describe the block about to be rendered, so they are set before
        // render(). A tempo change inside a block takes effect with the next one.
        instance.transport.position = at;
        instance.transport.tempo = song.bpmAt(double(at) / rate);
        instance.render(frames, packets);
        instance.idle();
        // resize keeps the sums gathered so far; it adds zeros only when outputs appear, as in the
        // first block.
        energy.resize(instance.outputs.size(), 0.0);
        tailEnergy.resize(instance.outputs.size(), 0.0);
        std::vector<const float*> channels;
        for (size_t c = 0; c < instance.outputs.size(); ++c) {
            channels.push_back(instance.outputs[c].data());
            for (size_t i = 0; i < instance.outputs[c].size(); ++i) {
                const float s = instance.outputs[c][i];
                peak = std::max(peak, std::fabs(s));
                energy[c] += double(s) * s;
                if (at + int64_t(i) >= tailStart) tailEnergy[c] += double(s) * s;
            }
        }
        if (wav) wav->write(channels.data(), frames);
    }
    for (size_t c = 0; c < energy.size(); ++c) {
        // Full scale is 1.0, so an RMS of 0.1 prints as -20.0 dBFS. Silence prints as -999.0,
        // since log10 of 0 is not finite.
        const double rms = std::sqrt(energy[c] / double(total));
        const double tail = std::sqrt(tailEnergy[c] / double(total - tailStart));
        // A note still sounding in the last half second, long after the phrase, hangs.
        std::printf("  output %zu: RMS %7.1f dBFS, last half second %7.1f dBFS\n", c + 1,
                    rms > 0 ? 20.0 * std::log10(rms) : -999.0, tail > 0 ? 20.0 * std::log10(tail) : -999.0);
    }
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    ProgramArguments arguments(argc, argv);
    argc = arguments.count();
    argv = arguments.values();
    std::string bundle = builtBundlePath(), outPath;
    double rate = 48000.0, block = 512.0, burst = 0.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option whose value is missing or refused matches none of the option branches and, as
        // it begins with a dash, ends in the usage error with exit code 2. The index moves past a
        // number only once it was accepted. Of several plain arguments the last one is the bundle.
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue) outPath = argv[++i];
        else if (arg == "--rate" && hasValue && parseNumber(argv[i + 1], 8000, 384000, rate)) ++i;
        else if (arg == "--block" && hasValue && parseNumber(argv[i + 1], 1, 8192, block)) ++i;
        else if (arg == "--burst" && hasValue && parseNumber(argv[i + 1], 0, 10000, burst)) ++i;
        else if (arg == "--help" || arg == "-h") { std::fputs(kUsage, stdout); return 0; }
        else if (!arg.empty() && arg[0] != '-') bundle = arg;
        else { std::fprintf(stderr, "zarvo-aax-host: bad argument %s\n%s", arg.c_str(), kUsage); return 2; }
    }

    AaxModule module(bundle);
    if (!module.loaded()) {
        std::fprintf(stderr, "zarvo-aax-host: %s: %s\n", adapterPath(bundle).c_str(), module.error().c_str());
        return 1;
    }
    FakeHostObject host;
    std::printf("%s\n", bundle.c_str());
    check(module.startup(&host) == 0, "ACFStartup");
    // Must come back equal to the AAX_SDK_VERSION this host was compiled with, so a bundle that
    // reports another one fails even when the call itself succeeds.
    uint64_t version = 0;
    check(module.sdkVersion(&version) == 0 && version == AAX_SDK_VERSION, "ACFGetSDKVersion");

    FakeCollection collection;
    const ACFRESULT described = describe(module, host, collection);
    check(described == 0 && collection.effect(), "ACFRegisterPlugin describes one effect");
    // The steps below dereference the effect. An error code with an effect registered counts as a
    // failure but lets the run go on.
    if (!collection.effect()) {
        std::printf("ACFRegisterPlugin answered %d\n", int(described));
        return 1;
    }
    describeEffect(collection);
    const float hostRate = float(rate);
    {
        // Both instances and the view live only in this inner block, so they are destroyed before
        // ACFShutdown is called.
        AaxInstance instance(*collection.effect(), hostRate);
        int32_t parameters = 0;
        check(instance.initResult() == 0 && instance.parameters()->GetNumberOfParameters(&parameters) == 0, "EffectInit");
        std::printf("  %d parameters, latency %d\n", parameters, instance.controller.latency);

        WavWriter wav;
        std::string error;
        const bool writing = !outPath.empty();
        // Opened before the render because renderDemo writes block by block. The channel count has
        // to agree with the number of output buffers it passes on.
        if (writing && !wav.open(outPath, int(instance.component().outputChannels()), int(rate), error)) {
            std::fprintf(stderr, "zarvo-aax-host: %s\n", error.c_str());
            return 1;
        }
        std::printf("rendering the demo phrase in blocks of %d at %.0f Hz\n", int(block), rate);
        const float peak = renderDemo(instance, hostRate, int(block), int(burst), writing ? &wav : nullptr);
        check(std::isfinite(peak), "the render is finite");
        if (writing) check(wav.close(error), "the WAV file is written");
        instance.controller.pump();

        int32_t chunks = 0;
        instance.parameters()->GetNumberOfChunks(&chunks);
        // Nothing is rendered in this instance, so its state comes from its defaults and the
        // loaded chunks alone.
        AaxInstance copy(*collection.effect(), hostRate);
        bool restored = true;
        for (int32_t i = 0; i < chunks; ++i) {
            AAX_CTypeID id = 0;
            instance.parameters()->GetChunkIDFromIndex(i, &id);
            ChunkBuffer chunk;
            const AAX_Result got = instance.getChunk(id, chunk);
            std::printf("  chunk '%s': %d bytes\n", fourCC(id).c_str(), got == 0 ? chunk.size() : -1);
            // restored is tested first, so after one failure no further chunk is loaded, while the
            // sizes of the rest are still printed.
            restored = restored && got == 0 && copy.setChunk(id, chunk) == 0;
        }
        copy.controller.pump();
        // Compared in a second loop, after all chunks are loaded, so a chunk that disturbs an
        // earlier one shows. Sizes are compared before memcmp, which could otherwise read past the
        // shorter buffer.
        for (int32_t i = 0; i < chunks; ++i) {
            AAX_CTypeID id = 0;
            instance.parameters()->GetChunkIDFromIndex(i, &id);
            ChunkBuffer a, b;
            restored = restored && instance.getChunk(id, a) == 0 && copy.getChunk(id, b) == 0 && a.size() == b.size() &&
                       std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
        }
        // Without a single chunk the loops would leave restored true, hence the count.
        check(chunks >= 1 && restored, "every chunk restores the same state in a new instance");

        FakeViewContainer view;
        AAX_IEffectGUI* gui = instance.createGui();
        check(gui && gui->SetViewContainer(&view) == 0, "the editor opens on a headless view container");
        AAX_Point size{0, 0};
        if (gui) {
            gui->GetViewSize(&size);
            // No event loop runs here, so the editor's timer is driven by hand.
            for (int i = 0; i < 10; ++i) gui->TimerWakeup();
            // The editor lets go of the container while it still exists; view is destroyed at the
            // end of this block.
            gui->SetViewContainer(nullptr);
        }
        std::printf("  editor size %.0f x %.0f\n", size.horz, size.vert);
    }
    check(module.shutdown(&host) == 0, "ACFShutdown");
    // As with DllCanUnloadNow in COM, 0 means that no object holds the module any more, so an
    // object left over from the instances can show here.
    const ACFRESULT live = module.canUnloadNow(&host);
    check(live == 0, "ACFCanUnloadNow answers 0");
    std::printf("%s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
