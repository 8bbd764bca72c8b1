/*
 * Measures the finished panel design and turns each collision or stray box into a line of text.
 * checkPanel walks the pages and the header, reduces controls, captions, screens and variants to
 * named boxes in panel pixels, and hands groups of them to checkApart, which compares them in
 * pairs. Label widths come from the caller's measuring function, so the result holds for the font
 * that function measures. checkTexts stands apart from this walk and compares text widths with the
 * room given for them.
 */
#include "PanelCheck.h"

#include <cmath>

namespace art {

namespace {

std::string describe(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// A control with its label under it.
Rect footprint(const ControlDesign& control, const std::function<double(const std::string&)>& labelWidth) {
    Rect r = control.rect;
    if (control.label.empty()) return r;
    // Two pixels of air on either side, so that neighbouring labels never read as one.
    const int width = int(std::ceil(labelWidth(control.label))) + 4;
    // A label of 37.2 pixels counts as 38 + 4 = 42; under a knob at x 100, 40 wide, the centre is
    // 120 and the box runs from 98 to 142. The extra pixel on both sides makes up for the halving
    // of odd widths.
    const int centre = control.rect.x + control.rect.w / 2;
    const int left = std::min(r.x, centre - width / 2 - 1), right = std::max(r.right(), centre + width / 2 + 1);
    return {left, r.y, right - left, control.rect.h + kLabelHeight};
}

Rect captionBox(const CaptionDesign& c, const std::function<double(const std::string&)>& labelWidth) {
    // The box reaches from 9 pixels above the caption's y to 2 below it, so a caption at y 48
    // covers 39 to 50.
    const int width = int(std::ceil(labelWidth(c.text)));
    return {c.centred ? c.x - width / 2 : c.x, c.y - 9, width, 11};
}

struct Placed {
    std::string name;
    Rect box;
};

// The inner loop starts after i, so a pair is reported once and no box meets itself; lists of none
// or one add nothing.
void checkApart(const std::vector<Placed>& items, const std::string& where, std::vector<std::string>& problems) {
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t k = i + 1; k < items.size(); ++k)
            if (items[i].box.overlaps(items[k].box))
                problems.push_back(where + ": " + items[i].name + " (" + describe(items[i].box) + ") overlaps " +
                                   items[k].name + " (" + describe(items[k].box) + ")");
}

}  // namespace

std::vector<std::string> checkPanel(const PanelDesign& panel, const std::function<double(const std::string&)>& labelWidth) {
    std::vector<std::string> problems;
    for (const PageDesign& page : panel.pages) {
        std::vector<Placed> sections;
        for (const SectionDesign& section : page.sections) {
            const std::string where = page.name + "/" + section.title;
            sections.push_back({section.title, section.rect});
            if (!panel.pageArea.contains(section.rect)) problems.push_back(where + " leaves the page area");
            // The title bar is cut off the top: a section at y 112, 272 high, leaves 246 pixels
            // from y 138 for its contents.
            const Rect inside{section.rect.x, section.rect.y + kTitleBarHeight, section.rect.w,
                              section.rect.h - kTitleBarHeight};
            std::vector<Placed> items;
            for (const ControlDesign& c : section.controls) {
                const Rect box = footprint(c, labelWidth);
                if (!inside.contains(box)) problems.push_back(where + ": " + c.parameter + " leaves the section");
                items.push_back({c.parameter, box});
            }
            for (const CaptionDesign& c : section.captions) {
                const Rect box = captionBox(c, labelWidth);
                if (!inside.contains(box)) problems.push_back(where + ": caption " + c.text + " leaves the section");
                items.push_back({"caption " + c.text, box});
            }
            for (const ScreenDesign& s : section.screens) {
                if (!inside.contains(s.rect)) problems.push_back(where + ": a screen leaves the section");
                items.push_back({"screen", s.rect});
            }
            // Variants share one place; each must keep clear of the rest of the section.
            for (const VariantDesign& v : section.variants) {
                if (!inside.contains(v.rect)) problems.push_back(where + ": variant " + v.name + " leaves the section");
                // A fresh copy for each variant keeps the variants, which lie on the same spot,
                // from being compared with one another.
                std::vector<Placed> own = items;
                own.push_back({"variant " + v.name, v.rect});
                checkApart(own, where, problems);
                std::vector<Placed> controls;
                for (const ControlDesign& c : v.controls) {
                    const Rect box = footprint(c, labelWidth);
                    if (!v.rect.contains(box)) problems.push_back(where + "/" + v.name + ": " + c.parameter + " leaves it");
                    controls.push_back({c.parameter, box});
                }
                checkApart(controls, where + "/" + v.name, problems);
            }
            // With variants present, the loop above has already compared these items along with
            // each variant.
            if (section.variants.empty()) checkApart(items, where, problems);
        }
        checkApart(sections, page.name, problems);
    }
    std::vector<Placed> header;
    // The header area reaches down to the pages, so it takes in the tabs as well.
    const Rect top{0, 0, kPanelWidth, kPageTop};
    for (const HeaderDesign& h : panel.header) {
        if (!top.contains(h.rect)) problems.push_back("header: " + h.parameter + " leaves the header");
        // Several header entries share a parameter, such as the part buttons; the caption tells
        // them apart in a message.
        header.push_back({h.parameter + " " + h.caption, h.rect});
    }
    for (const CaptionDesign& c : panel.headerCaptions) header.push_back({"caption " + c.text, captionBox(c, labelWidth)});
    checkApart(header, "header", problems);
    return problems;
}

std::vector<std::string> checkTexts(const std::vector<TextBox>& boxes, const std::function<double(const std::string&)>& width) {
    std::vector<std::string> problems;
    for (const TextBox& box : boxes)
        for (const std::string& text : box.texts) {
            // A text exactly as wide as the room passes. The message rounds the need up and the
            // room down, so a miss by a fraction still reads as too wide, as in 53 px of 52.
            const double needed = width(text);
            if (needed > box.room)
                problems.push_back(box.where + ": \"" + text + "\" needs " + std::to_string(int(std::ceil(needed))) +
                                   " px of " + std::to_string(int(box.room)));
        }
    return problems;
}

}  // namespace art
