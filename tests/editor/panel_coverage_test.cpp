// Which parameters no view of the built panel binds. Every named per-part and part-level host
// parameter, and every named global setting, must be reachable from a view on some page; the
// test fails while one is not and lists the rest (unnamed reserved rows, internal ids that only
// later views show).
#include <climits>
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

struct Coverage {
    std::set<int32_t> rows;      // per-part rows bound for whichever part is selected
    std::set<int32_t> ids;       // part-level, global and internal ids
    std::vector<std::string> failed;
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
    for (int32_t row = 0; row < kPartParameterCount; ++row) {
        if (bound(row)) continue;
        const std::string name = nameOf(plugIn, row);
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
    EXPECT_GT(c.rows.size(), 390u);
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
