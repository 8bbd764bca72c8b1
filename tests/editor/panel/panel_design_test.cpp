// The panel's description and the rules the art generator holds it to.
#include <gtest/gtest.h>

#include <set>

#include "PanelCheck.h"
#include "PanelDesign.h"

namespace {

using namespace art;

// Every character counts 6.5 units whatever the letter, so no font is needed: "CUTOFF" measures 39
// and "RESONANCE" 58.5.
double approximateWidth(const std::string& text) { return 6.5 * double(text.size()); }

// Wraps the given controls in a page with one section that runs from x 16 to 416 and starts 8
// below the page top. The controls' rectangles are panel coordinates, not offsets into the
// section.
PanelDesign onePage(std::vector<ControlDesign> controls) {
    PanelDesign panel;
    panel.pageArea = {0, kPageTop, kPanelWidth, kPageBottom - kPageTop};
    SectionDesign section{"TEST", Accent::Sources, {16, kPageTop + 8, 400, 200}, "", {}, std::move(controls), {}, {}};
    panel.pages.push_back({"Test", "TEST", {section}});
    return panel;
}

TEST(PanelDesign, TheZarvoPanelKeepsItsRules) {
    EXPECT_TRUE(checkPanel(zarvoPanel(), approximateWidth).empty());
    // Every page has a tab, and every tab its own value of the page parameter.
    std::set<int> tabs;
    for (const HeaderDesign& h : zarvoPanel().header)
        if (h.kind == HeaderKind::PageTab) tabs.insert(h.onValue);
    // The set merges equal values, so two tabs sharing one value leave it smaller than the page
    // count, as does a page without a tab.
    EXPECT_EQ(tabs.size(), zarvoPanel().pages.size());
    EXPECT_LT(kPanelWidth, 1600);
    EXPECT_LT(kPanelHeight, 1000);
}

TEST(PanelDesign, OverlapsAndStrayControlsAreFound) {
    const int y = kPageTop + 60;
    const ControlDesign a{ControlKind::SmallKnob, "CUTOFF", "F1 Cutoff", {40, y, 40, 40}};
    // The knobs end at 80 and start at 84, so only the labels can collide.
    const ControlDesign b{ControlKind::SmallKnob, "RESONANCE", "F1 Resonance", {84, y, 40, 40}};  // labels touch
    const ControlDesign stray{ControlKind::SmallKnob, "", "F1 Drive", {600, y, 40, 40}};
    const ControlDesign title{ControlKind::SmallKnob, "", "F1 Level", {200, kPageTop + 10, 40, 40}};
    EXPECT_TRUE(checkPanel(onePage({a}), approximateWidth).empty());
    const auto overlap = checkPanel(onePage({a, b}), approximateWidth);
    // Must stop the test on failure, because the next line indexes the first message.
    ASSERT_EQ(overlap.size(), 1u);
    EXPECT_NE(overlap[0].find("F1 Cutoff"), std::string::npos);
    EXPECT_EQ(checkPanel(onePage({stray}), approximateWidth).size(), 1u) << "outside its section";
    EXPECT_EQ(checkPanel(onePage({title}), approximateWidth).size(), 1u) << "over the title bar";
}

}  // namespace
