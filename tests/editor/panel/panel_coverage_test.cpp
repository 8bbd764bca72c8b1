// Which parameters no view of the built panel binds. Every named per-part and part-level host
// parameter, and every named global setting, must be reachable from a view on some page; the
// test fails while one is not and lists the rest (unnamed reserved rows, internal ids that only
// later views show). And every control shown acts: from its lowest to its highest value it
// changes what the part plays or what a curve view draws, both rendered.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <tuple>

#include "EditorFixture.h"
#include "editor/controls/CMultiParameterControl.h"
#include "editor/curves/CEnvelope.h"
#include "editor/curves/CShapeDisplay.h"
#include "editor/curves/CStepSequencer.h"
#include "engine/control/Arpeggiator.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"

namespace {

using namespace VSTGUI;

constexpr int32_t kCategoryList = InternalId::CategoryList;

// Rows that a view of another parameter edits as a whole: the category's four characters are
// chosen through the category menu.
struct CoveredBy {
    int32_t firstRow, lastRow, id;
};
constexpr CoveredBy kCoveredBy[] = {{PartRow::Category, PartRow::Category + 3, kCategoryList}};

// Named rows the engine reads nowhere: a control of them would do nothing, so none is shown.
struct ActsOnNothing {
    int32_t firstRow, lastRow;
    const char* why;
};
constexpr ActsOnNothing kActsOnNothing[] = {
    {PartRow::FX1Type + 12, PartRow::FX1Type + 15, "no effect type reads slot 1's values 12 to 15"},
    {PartRow::FX2Type + 12, PartRow::FX2Type + 15, "no effect type reads slot 2's values 12 to 15"},
    {444, 444, "the arpeggiator follows the host's tempo, not \"Arp Tempo\""},
};

struct Coverage {
    std::set<int32_t> rows;      // per-part rows bound for whichever part is selected
    std::set<int32_t> ids;       // part-level, global and internal ids
    std::vector<std::string> failed;
    std::vector<std::string> dead;  // shown, though the engine reads them nowhere
    std::vector<std::string> listed;
};

std::string nameOf(PlugIn* plugIn, int32_t index) {
    ParameterType* type = plugIn->getParameterType(index);
    return type ? type->getName() : std::string();
}

bool internal(const std::string& name) { return name.rfind("Internal/", 0) == 0; }

// The parameters a multi-parameter view edits (not those it only redraws for).
std::vector<int32_t> editedTags(CView* view) {
    std::vector<int32_t> tags;
    if (auto* shape = dynamic_cast<CShapeDisplay*>(view)) {
        for (int32_t axis : {CShapeDisplay::kXEntry, CShapeDisplay::kYEntry}) tags.push_back(shape->getEntries()[axis].tag);
    } else if (auto* envelope = dynamic_cast<CEnvelope*>(view)) {
        for (const CEnvelopeStage& stage : envelope->getStages())
            for (const CEnvelopeDirection& d : stage.directions)
                if (d.editable) tags.push_back(d.tag);
    } else if (auto* steps = dynamic_cast<CStepSequencer*>(view)) {
        for (const CStep& step : steps->getSteps())
            for (int32_t d = CStep::kPosition; d <= CStep::kLength; ++d)
                if (step.directions[CStep::kStep].editable && step.directions[d].editable) tags.push_back(step.directions[d].tag);
        tags.push_back(steps->getStepCountTag());
    }
    return tags;
}

Coverage cover(CEditor* editor, PlugIn* plugIn) {
    Coverage c;
    for (const auto& [key, view] : editor->getViewsByTag()) {
        auto* control = dynamic_cast<CControl*>(view);
        // Only views in the window count: a view outside the frame is shown nowhere.
        if (!control || control->getFrame() != editor->getFrame() || !control->isAttached()) continue;
        int32_t part = -1;
        uint32_t size = 0;
        control->getAttribute(viewAttributeId("part"), sizeof part, &part, size);
        std::vector<int32_t> tags = editedTags(control);
        if (tags.empty()) tags.push_back(control->getTag());
        for (const int32_t tag : tags) {
            if (tag >= 0 && tag < kPartParameterCount && part == -1) c.rows.insert(tag);
            if (tag >= kPartLevelIndexBase && tag != INT_MAX) c.ids.insert(tag);
        }
    }
    auto bound = [&](int32_t row) {
        if (c.rows.count(row)) return true;
        for (const CoveredBy& by : kCoveredBy)
            if (row >= by.firstRow && row <= by.lastRow && c.ids.count(by.id)) return true;
        return false;
    };
    auto actsOnNothing = [](int32_t row) -> const char* {
        for (const ActsOnNothing& a : kActsOnNothing)
            if (row >= a.firstRow && row <= a.lastRow) return a.why;
        return nullptr;
    };
    for (int32_t row = 0; row < kPartParameterCount; ++row) {
        const std::string name = nameOf(plugIn, row);
        if (const char* why = actsOnNothing(row)) {
            (bound(row) ? c.dead : c.listed).push_back("per-part row " + std::to_string(row) + " \"" + name + "\": " + why);
            continue;
        }
        if (bound(row)) continue;
        (name.empty() ? c.listed : c.failed).push_back("per-part row " + std::to_string(row) + " \"" + name + "\"");
    }
    // Part-level (host 2004..2009), the bank's global settings and the preference.
    for (int32_t id = kPartLevelIndexBase; id <= kControlModeIndex; ++id) {
        if (c.ids.count(id)) continue;
        const std::string name = nameOf(plugIn, id);
        (name.empty() || internal(name) ? c.listed : c.failed).push_back(std::to_string(id) + " \"" + name + "\"");
    }
    for (int32_t id = kInternalIndexBase; id <= kInternalIndexLast; ++id)
        if (!c.ids.count(id)) c.listed.push_back(std::to_string(id) + " \"" + nameOf(plugIn, id) + "\"");
    return c;
}

TEST_F(EditorFixture, EveryNamedParameterIsReachableFromSomePage) {
    openHeadless();
    const Coverage c = cover(editor, zarvo);
    std::cout << "Parameters without a view (listed, not failed):\n";
    for (const std::string& line : c.listed) std::cout << "  " << line << "\n";
    for (const std::string& line : c.failed) ADD_FAILURE() << "no view binds " << line;
    for (const std::string& line : c.dead) ADD_FAILURE() << "a view shows " << line;
    EXPECT_GT(c.rows.size(), 380u);
}

// What is played in a render: {block, status, data 1, data 2}, each sent before its block.
using Played = std::vector<std::array<int, 4>>;

// An A held 1.2 s with an E joining it after 0.35 s (so that glide, voice allocation and the
// arpeggiator have notes to act on), under the mod wheel and the pitch wheel part way.
const Played kHeldPair = {{0, 0xB0, 1, 100}, {0, 0xE0, 0x20, 100}, {0, 0x90, 57, 100},
                          {30, 0x90, 64, 100}, {100, 0x80, 57, 100}, {100, 0x80, 64, 100}};

constexpr int kRenderBlock = 512;

// What part 1 plays (the first output's left channel) for the given notes and their tail, 150
// blocks of 512, rendered by a fresh instance with the given values (plain; an index past the
// first part's rows sets another part's), so that nothing of an earlier render (an effect's lines
// or sweep) is heard. The slot's type goes first: choosing a type recalls that type's values.
// Each block goes to take(samples), and the render stops early when that returns false.
template <typename Take>
void playPart(const std::map<int32_t, float>& values, const Played& played, Take&& take) {
    HostRecorder host;
    host.bind();
    auto* zarvo = new RecordingZarvo(&HostRecorder::callback);
    HostRecorder::unbind();
    zarvo->getAeffect()->user = &host;
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    zarvo->dispatcher(effSetBlockSize, 0, kRenderBlock, nullptr, 0.0f);
    for (int32_t first : {1, 0})
        for (const auto& [tag, value] : values)
            if ((tag == PartRow::FX1Type) == bool(first)) zarvo->setParameterPlain(0, tag, value);
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<std::vector<float>> buffers(kZarvoNumOutputs, std::vector<float>(kRenderBlock));
    float* outputs[kZarvoNumOutputs];
    for (int32_t c = 0; c < kZarvoNumOutputs; ++c) outputs[c] = buffers[std::size_t(c)].data();
    for (int block = 0; block < 150; ++block) {
        for (const auto& [at, status, data1, data2] : played) {
            if (at != block) continue;
            VstMidiEvent message{};
            message.type = kVstMidiType;
            message.byteSize = sizeof message;
            message.midiData[0] = static_cast<char>(status);
            message.midiData[1] = static_cast<char>(data1);
            message.midiData[2] = static_cast<char>(data2);
            VstEvents events{};
            events.numEvents = 1;
            events.events[0] = reinterpret_cast<VstEvent*>(&message);
            zarvo->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
        }
        zarvo->processReplacing(nullptr, outputs, kRenderBlock);
        if (!take(buffers[0].data())) break;
    }
    zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

std::vector<float> renderPart(const std::map<int32_t, float>& values, const Played& played = kHeldPair) {
    std::vector<float> left;
    playPart(values, played, [&](const float* block) {
        left.insert(left.end(), block, block + kRenderBlock);
        return true;
    });
    return left;
}

// How far apart two renders are, relative to the first one's level.
double difference(const std::vector<float>& a, const std::vector<float>& b) {
    double d = 0, level = 1e-12;
    for (std::size_t i = 0; i < a.size(); ++i) {
        d += double(a[i] - b[i]) * (a[i] - b[i]);
        level += double(a[i]) * a[i];
    }
    return std::sqrt(d / level);
}

// difference(reference, renderPart(values, played)), rendered only until it exceeds limit:
// the sum of squared differences only grows, so the rest of the render could not bring it
// back under. Above limit the figure is the part's so far; otherwise the whole one.
double differenceUpTo(const std::vector<float>& reference, const std::map<int32_t, float>& values,
                      const Played& played, double limit) {
    double d = 0, level = 1e-12;
    for (float v : reference) level += double(v) * v;
    std::size_t i = 0;
    playPart(values, played, [&](const float* block) {
        for (int k = 0; k < kRenderBlock && i < reference.size(); ++k, ++i)
            d += double(reference[i] - block[k]) * (reference[i] - block[k]);
        return std::sqrt(d / level) <= limit;
    });
    return std::sqrt(d / level);
}

// The controls an effect type shows, rendered: each changes what the slot plays. The other
// controls of the type stand high or on, so that one that acts through another (the polarity
// of a feedback, the spread of several voices) can be heard.
TEST_F(EditorFixture, EveryControlAnEffectTypeShowsChangesItsSound) {
    openHeadless();
    zarvo->setParameterPlain(0, kPageParameter, 5);  // FX
    for (int32_t type = 0; type < 6; ++type) {
        zarvo->setParameterPlain(0, PartRow::FX1Type, float(type));
        editor->idle();
        std::map<int32_t, float> values = {{PartRow::FX1Type - 1, 1}, {PartRow::FX1Type, float(type)},
                                           {PartRow::FX1Type + 1, 127}};  // on, all wet
        // Levels high and the number fields (switches and counts: polarity, clock, stages) at 2;
        // then each in turn low or 0.
        std::map<int32_t, float> low;
        for (const auto& [tag, view] : editor->getViewsByTag()) {
            bool visible = view->isAttached();
            for (CView* v = view; v && visible; v = v->getParentView()) visible = v->isVisible();
            if (!visible || tag <= PartRow::FX1Type + 1 || tag > PartRow::FX1Type + 15) continue;
            const bool field = view->isTypeOf("CSliderDisplay");
            values[tag] = field ? 2.0f : 114.0f;
            low[tag] = field ? 0.0f : 13.0f;
        }
        ASSERT_FALSE(low.empty()) << "type " << type;
        const std::vector<float> high = renderPart(values);
        ASSERT_LT(difference(high, renderPart(values)), 1e-6) << "type " << type << " renders the same twice";
        for (const auto& [tag, value] : low) {
            std::map<int32_t, float> changed = values;
            changed[tag] = value;
            EXPECT_GT(differenceUpTo(high, changed, kHeldPair, 1e-3), 1e-3)
                << "type " << type << ": " << nameOf(zarvo, tag) << " (" << tag << ") changes nothing";
        }
    }
}

// The part every other control is tried in: all three oscillators, noise and ring modulation
// sounding through both filters, and every modulation source heard: each LFO, envelope and
// modifier drives a matrix slot, each slot a destination of its own.
std::map<int32_t, float> livelyPart(PlugIn* p) {
    std::map<int32_t, float> v;
    auto set = [&](const std::string& name, float value) { v[p->findIndexByName(-1, name)] = value; };
    for (int n = 1; n <= 3; ++n) {
        const std::string osc = "Osc " + std::to_string(n) + " ";
        set(osc + "Active", 1);
        set(osc + "Shape", 8);  // a wavetable: its wave, brilliance and limit act
        set(osc + "Wave", 40);
        set(osc + "Wave Source", 1);
        set(osc + "Wave Amount", 110);
        set(osc + "FM Source", float(n % 3 + 1));  // the next oscillator
        set(osc + "FM Amount", 60);
        set(osc + "Balance", 64);  // into both filters
    }
    set("Noise Balance", 64);
    set("Ring Mod Balance", 64);
    set("Pitch Mod Source", 1);
    set("Pitch Mod Amount", 100);
    set("Amp Mod Source", 5);
    set("Amp Mod Amount", 20);
    for (const char* level : {"Osc 1 Level", "Osc 2 Level", "Osc 3 Level", "Noise Level", "Ring Modulation",
                              "Osc 1 Sub Osc Level", "Osc 2 Sub Osc Level"})
        set(level, 90);
    for (const char* f : {"F1 ", "F2 "}) {
        set(std::string(f) + "Active", 1);
        set(std::string(f) + "Cutoff", 70);
        set(std::string(f) + "Resonance", 50);
        set(std::string(f) + "Level", 100);
        set(std::string(f) + "Cutoff Mod Source", 3);
        set(std::string(f) + "Cutoff Mod Amount", 110);
        set(std::string(f) + "FM Source", 1);
        set(std::string(f) + "FM Amount", 60);
        set(std::string(f) + "Pan Mod Source", 5);
        set(std::string(f) + "Pan Mod Amount", 110);
        set(std::string(f) + "Drive", 90);
    }
    // Sources into each slot (LFOs, envelopes, modifiers) and a destination apiece.
    const int sources[16] = {1, 3, 5, 6, 7, 8, 9, 1, 3, 5, 8, 9, 25, 26, 27, 28};
    const int destinations[16] = {0, 3, 6, 20, 20, 21, 25, 26, 30, 10, 12, 14, 0, 20, 30, 25};
    for (int k = 0; k < 16; ++k) {
        const std::string slot = "Modulation " + std::to_string(k + 1) + " ";
        set(slot + "Source", float(sources[k]));
        set(slot + "Destination", float(destinations[k]));
        set(slot + "Amount", 100);
    }
    for (int m = 1; m <= 4; ++m) {
        const std::string modifier = "Modifier " + std::to_string(m) + " ";
        set(modifier + "Source A", float(2 * m - 1));
        set(modifier + "Source B", 0);  // the constant
        set(modifier + "Constant", 96);
    }
    for (const char* lfo : {"LFO1 ", "LFO2 ", "LFO3 "}) set(std::string(lfo) + "Speed", 90);
    return v;
}

// A three-note chord at low, high and middle velocities, its keys in no order of pitch.
const Played kArpeggioChord = {{0, 0x90, 57, 100}, {0, 0x90, 64, 40}, {0, 0x90, 60, 120},
                               {100, 0x80, 57, 0}, {100, 0x80, 64, 0}, {100, 0x80, 60, 0}};

// One note released before the next is struck: glide's mode decides whether it starts from the
// released one.
const Played kDetachedPair = {{0, 0x90, 57, 100}, {20, 0x80, 57, 0}, {60, 0x90, 64, 100}, {100, 0x80, 64, 0}};

// What a control is tried in: the lively part, the settings it needs besides to be heard, and
// what is played.
struct Scene {
    std::map<int32_t, float> values;
    Played played = kHeldPair;
    bool operator<(const Scene& other) const {
        return std::tie(values, played) < std::tie(other.values, other.played);
    }
};

// What some controls need besides to be heard: the arpeggiator running through its whole
// pattern and on into a second round, glide, unison voices, the equaliser and effect slots on,
// every part sounding through one stereo pair.
Scene sceneOf(PlugIn* p, const std::map<int32_t, float>& lively, const std::string& name, int32_t tag) {
    Scene scene{lively};
    auto set = [&](const std::string& n, float value) { scene.values[p->findIndexByName(-1, n)] = value; };
    const bool step = tag >= PartRow::ArpStep1 && tag < PartRow::ArpStep1 + ArpUserPattern::Count;
    if (name.rfind("Arp ", 0) == 0 || step) {
        // Steps of a 1/32 triplet come 27 times while the chord is held: the sixteen steps, then
        // the pattern's start again (the glide into step 1, the position of step 1 that ends step
        // 16, the reset). Sixteen steps over three keys make the wrap land on another key than
        // the first.
        set("Arp Active", 1);
        set("Arp Pattern", 1);  // the user pattern
        set("Arp Clock", 1);
        // Notes last several steps (the step lengths' code 3), so a key is struck again while
        // it still sounds.
        set("Arp Length", 8);
        // Steps early, as far as the timing factor takes them: a whole clock of the host's.
        set("Arp Timing Factor", 127);
        for (int k = 1; k <= 16; ++k) set("Position " + std::to_string(k), 61);
        set("Glide Time", 60);  // the steps that glide are heard
        scene.played = kArpeggioChord;
    }
    if (name.rfind("Glide", 0) == 0 && !step) {  // a step's glide ("Glide 3") acts only with glide off
        set("Glide Active", 1);
        set("Glide Time", 90);
        set("Allocation", 1);  // mono: a note glides from the one before
    }
    if (name == "Glide Mode") {
        set("Allocation", 0);  // poly: in mono a note struck while the last one fades takes its voice
        scene.played = kDetachedPair;
    }
    if (name.rfind("Unisono", 0) == 0) set("Unisono Voices", 3);
    if (name.size() > 7 && name.compare(name.size() - 7, 7, "Trigger") == 0) set("Allocation", 1);  // mono: legato
    if (name.rfind("Osc 3 Wave", 0) == 0) set("Osc 3 Shape", 0);  // a pulse: the wave is its width
    if (name == "LFO3 Contour") set("LFO3 Shape", 6);                // the steps
    if (name.size() > 16 && name.compare(name.size() - 16, 16, " Limit Wavetable") == 0) {
        // The limit holds the wave below the table's last waves, and only without FM.
        const std::string osc = name.substr(0, 6);
        set(osc + "Wave", 127);
        set(osc + "Wave Source", 0);
        set(osc + "FM Amount", 0);
    }
    if (name.rfind("EQ ", 0) == 0) {
        set("EQ Active", 1);
        for (const char* band : {"EQ Low Gain", "EQ Mid 1 Gain", "EQ Mid 2 Gain", "EQ High Gain"}) set(band, 120);
    }
    if (name.rfind("FX1 ", 0) == 0) set("FX1 Active", 1);
    if (name.rfind("FX2 ", 0) == 0) set("FX2 Active", 1);
    if (name == "Part" || name == "Stereo Only") {
        // The other parts play, each in its own pair unless all share the first.
        for (int32_t part = 1; part < kNumParts; ++part) {
            for (const auto& [row, value] : lively) scene.values[part * kPartParameterCount + row] = value;
            scene.values[part * kPartParameterCount + PartRow::PartActive] = 1;
        }
        set(name == "Part" ? "Stereo Only" : "Part", 1);
    }
    return scene;
}

// Shown controls that act on neither sound nor display, for their own reason.
const char* actsElsewhere(const std::string& name) {
    if (name == "Part Select") return "chooses the part the panel shows";
    if (name == "Control Mode") return "how knobs follow the mouse";
    return nullptr;
}

// The curve views (waves, responses, envelopes, steps) that show a parameter.
std::vector<CView*> curveViews(CEditor* editor, int32_t tag) {
    std::vector<CView*> views;
    for (const auto& [key, view] : editor->getViewsByTag())
        if (auto* multi = dynamic_cast<CMultiControl*>(view);
            multi && multi->hasTag(tag) && view->getFrame() == editor->getFrame() &&
            std::find(views.begin(), views.end(), view) == views.end())
            views.push_back(view);
    return views;
}

// A view's rectangle in frame coordinates.
CRect frameRectOf(CView* view) {
    CRect r(view->getViewSize());
    view->localToFrame(r);
    return r;
}

// Marks the views to be painted again by the next idle, which paints once it has shown what it
// delivers.
void invalidateViews(CFrame* frame, const std::vector<CView*>& views) {
    for (CView* view : views) frame->invalidRect(frameRectOf(view));
}

// What those views show, every other pixel, as the frame last painted them. They are painted in
// the idle that shows the value, and only their part of the frame with what else that idle
// redraws: painting them once more here, or the whole panel per value, made this the slowest case
// by far where drawing is slow (Wine's GDI+).
std::vector<uint32_t> pixelsOf(CFrame* frame, const std::vector<CView*>& views) {
    std::vector<uint32_t> pixels;
    for (CView* view : views) {
        const CRect r = frameRectOf(view);
        for (CCoord y = r.top; y < r.bottom; y += 2)
            for (CCoord x = r.left; x < r.right; x += 2) {
                CColor c;
                frame->getPixel(int32_t(x), int32_t(y), c);
                pixels.push_back(uint32_t(c.red) << 24 | uint32_t(c.green) << 16 | uint32_t(c.blue) << 8 | c.alpha);
            }
    }
    return pixels;
}

// Every control the panel shows, from its lowest to its highest value, changes what the part
// plays (rendered) or what a curve view of the panel draws (rendered); the effect slots' own
// controls have their test above.
TEST_F(EditorFixture, EveryShownControlChangesTheSoundOrTheDisplay) {
    openHeadless();
    const Coverage c = cover(editor, zarvo);
    std::vector<int32_t> tags(c.rows.begin(), c.rows.end());
    for (int32_t id : c.ids)
        if (id < kInternalIndexBase) tags.push_back(id);
    const std::map<int32_t, float> lively = livelyPart(zarvo);
    std::map<Scene, std::vector<float>> heard;  // renders of each scene
    for (const int32_t tag : tags) {
        if ((tag > PartRow::FX1Type + 1 && tag <= PartRow::FX1Type + 15) ||
            (tag > PartRow::FX2Type + 1 && tag <= PartRow::FX2Type + 15))
            continue;
        const std::string name = nameOf(zarvo, tag);
        if (actsElsewhere(name)) continue;
        const float low = zarvo->getParameterMin(0, tag), high = zarvo->getParameterMax(0, tag);
        // The sound first: either acting is enough, and a render costs less than painting the
        // views where drawing is slow (Wine's GDI+).
        bool acts = false;
        const Scene scene = sceneOf(zarvo, lively, name, tag);
        if (!heard.count(scene)) heard[scene] = renderPart(scene.values, scene.played);
        const std::vector<float>& reference = heard[scene];
        // Both ends; a short list (a menu, a switch) every value, as its ends may sound alike.
        std::vector<float> tried = {low, high};
        if (high - low <= 8)
            for (float v = low + 1; v < high; ++v) tried.push_back(v);
        for (const float end : tried) {
            std::map<int32_t, float> changed = scene.values;
            changed[tag] = end;
            if (differenceUpTo(reference, changed, scene.played, 1e-3) > 1e-3) {
                acts = true;
                break;
            }
        }
        // The display: the curve views of the selected part (part 1) at both ends. The control
        // goes through both ends in the panel whether or not they are looked at, so that every
        // later control is tried with it left at its highest.
        if (const std::vector<CView*> views = curveViews(editor, tag); !views.empty()) {
            showPageOf(views.front());
            for (const auto& [t, value] : lively) zarvo->setParameterPlain(0, t, value);
            zarvo->setParameterPlain(0, tag, low);
            std::vector<uint32_t> before;
            if (!acts) {
                invalidateViews(frame, views);
                editor->idle();
                ASSERT_TRUE(frame->getInvalidRect().isEmpty()) << name << ": the idle left views to paint";
                before = pixelsOf(frame, views);
            }
            zarvo->setParameterPlain(0, tag, high);
            if (!acts) {
                invalidateViews(frame, views);
                editor->idle();
                ASSERT_TRUE(frame->getInvalidRect().isEmpty()) << name << ": the idle left views to paint";
                acts = pixelsOf(frame, views) != before;
            }
        }
        EXPECT_TRUE(acts) << name << " (" << tag << ") changes neither the sound nor the display";
    }
}

TEST_F(EditorFixture, TheCoverageCountsOnlyViewsInTheWindow) {
    openHeadless();
    // A layout without the cutoff: it is missing; one with it outside the frame: still missing.
    build(editor, "<Z><CFrame Size=\"0 0 100 100\"/><CMaskedKnob Parameter=\"F1 Cutoff\"/></Z>");
    Coverage c = cover(editor, zarvo);
    auto missing = [&](const std::string& what) {
        for (const std::string& line : c.failed)
            if (line.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(missing("\"F1 Cutoff\""));
    EXPECT_TRUE(missing("\"Category\""));
    build(editor, "<Z><CFrame Size=\"0 0 100 100\"><CMaskedKnob Parameter=\"F1 Cutoff\"/>"
                  "<CMenu Parameter=\"Category List\" Part=\"0\"/></CFrame></Z>");
    c = cover(editor, zarvo);
    EXPECT_FALSE(missing("\"F1 Cutoff\""));
    EXPECT_FALSE(missing("\"Category2\"")) << "the category menu edits the four characters";
}

}  // namespace

