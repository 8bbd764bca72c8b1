// Which parameters no view of the built panel binds. Every named per-part and part-level host
// parameter, and every named global setting, must be reachable from a view on some page; the
// test fails while one is not and lists the rest (unnamed reserved rows, internal ids that only
// later views show).
#include <climits>
#include <cmath>
#include <iostream>
#include <map>
#include <set>

#include "EditorFixture.h"
#include "editor/CEnvelope.h"
#include "editor/CShapeDisplay.h"
#include "editor/CStepSequencer.h"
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

// What part 1 plays for one A held 0.7 s and its tail, rendered by a fresh instance with the
// given values (plain), so that nothing of an earlier render (an effect's lines or sweep) is
// heard. The slot's type goes first: choosing a type recalls that type's values.
std::vector<float> renderPart(const std::map<int32_t, float>& values) {
    HostRecorder host;
    host.bind();
    auto* zarvo = new RecordingZarvo(&HostRecorder::callback);
    HostRecorder::unbind();
    zarvo->getAeffect()->user = &host;
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    zarvo->dispatcher(effSetBlockSize, 0, 512, nullptr, 0.0f);
    for (int32_t first : {1, 0})
        for (const auto& [tag, value] : values)
            if ((tag == PartRow::FX1Type) == bool(first)) zarvo->setParameterPlain(0, tag, value);
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> left;
    std::vector<std::vector<float>> buffers(kZarvoNumOutputs, std::vector<float>(512));
    float* outputs[kZarvoNumOutputs];
    for (int32_t c = 0; c < kZarvoNumOutputs; ++c) outputs[c] = buffers[std::size_t(c)].data();
    for (int block = 0; block < 150; ++block) {
        if (block == 0 || block == 60) {
            VstMidiEvent note{};
            note.type = kVstMidiType;
            note.byteSize = sizeof note;
            note.midiData[0] = static_cast<char>(block == 0 ? 0x90 : 0x80);
            note.midiData[1] = 57;
            note.midiData[2] = 100;
            VstEvents events{};
            events.numEvents = 1;
            events.events[0] = reinterpret_cast<VstEvent*>(&note);
            zarvo->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
        }
        zarvo->processReplacing(nullptr, outputs, 512);
        left.insert(left.end(), buffers[0].begin(), buffers[0].end());
    }
    zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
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
            EXPECT_GT(difference(high, renderPart(changed)), 1e-3)
                << "type " << type << ": " << nameOf(zarvo, tag) << " (" << tag << ") changes nothing";
        }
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
