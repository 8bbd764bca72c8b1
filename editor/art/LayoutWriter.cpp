#include "LayoutWriter.h"

#include <sstream>

namespace art {

namespace {

std::string escaped(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string size(const Rect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " + std::to_string(r.h);
}

std::string colour(const Colour& c) {
    return std::to_string(int(c.r * 255 + 0.5)) + " " + std::to_string(int(c.g * 255 + 0.5)) + " " +
           std::to_string(int(c.b * 255 + 0.5)) + " 255";
}

// A control at r (panel coordinates) inside a container at origin.
void writeControl(std::ostringstream& xml, const ControlDesign& control, Accent accent, int originX, int originY,
                  const char* indent) {
    const Rect local{control.rect.x - originX, control.rect.y - originY, control.rect.w, control.rect.h};
    const std::string bind = " Parameter=\"" + escaped(control.parameter) + "\"" + (control.partZero ? " Part=\"0\"" : "");
    switch (control.kind) {
    case ControlKind::SmallKnob:
    case ControlKind::BipolarKnob:
    case ControlKind::LargeKnob:
        xml << indent << "<CAnimKnob Size=\"" << size(local) << "\"" << bind << " Background=\""
            << artName(control.kind, accent) << "\"/>\n";
        break;
    case ControlKind::Led:
        xml << indent << "<CMovieButton Size=\"" << size(local) << "\"" << bind << " Background=\""
            << artName(control.kind, accent) << "\"/>\n";
        break;
    case ControlKind::Slider: {
        // The handle's top edge travels from the track's top to its bottom less the handle.
        const int minPos = local.y, maxPos = local.y + local.h - kSliderHandleHeight;
        xml << indent << "<CVerticalSlider Size=\"" << size(local) << "\"" << bind << " Background=\""
            << artName(control.kind, accent) << "\" Handle=\"SliderHandle\" MinPos=\"" << minPos << "\" MaxPos=\""
            << maxPos << "\" Style=\"Vertical Bottom\"/>\n";
        break;
    }
    case ControlKind::Menu:
        xml << indent << "<COptionMenu Size=\"" << size(local) << "\"" << bind
            << " Background=\"MenuField\" Style=\"Check\" Align=\"Left\" Inset=\"" << kMenuFieldMargin << " 0 "
            << kMenuFieldArrowMargin << " 0\" ForeColor=\"" << colour(kTextBright) << "\"/>\n";
        break;
    }
}

}  // namespace

std::string writeLayout(const PanelDesign& panel, const std::vector<ImageEntry>& images) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!-- Zarvo's panel. Written at build time by the art generator (editor/art); change it there. -->\n"
        << "<Zarvo>\n"
        << "  <Defaults><Font Name=\"kNormalFontSmall\" Color=\"" << colour(kTextBright) << "\"/></Defaults>\n"
        << "  <Bitmaps>\n";
    for (const ImageEntry& image : images) {
        xml << "    <Bitmap Name=\"" << image.name << "\" File=\"" << image.file << "\"" << image.extra;
        if (image.child.empty())
            xml << "/>\n";
        else
            xml << ">" << image.child << "</Bitmap>\n";
    }
    xml << "  </Bitmaps>\n"
        << "  <CFrame Size=\"0 0 " << kPanelWidth << " " << kPanelHeight
        << "\" Background=\"PanelBackground\" Parameter=\"Part Select\" Part=\"0\">\n";
    for (const ControlDesign& control : panel.headerControls) writeControl(xml, control, Accent::Sources, 0, 0, "    ");
    for (const SectionDesign& section : panel.sections) {
        xml << "    <!-- " << section.title << " -->\n"
            << "    <CViewContainer Size=\"" << size(section.rect) << "\" Transparent=\"true\">\n";
        for (const ControlDesign& control : section.controls)
            writeControl(xml, control, section.accent, section.rect.x, section.rect.y, "      ");
        xml << "    </CViewContainer>\n";
    }
    xml << "  </CFrame>\n</Zarvo>\n";
    return xml.str();
}

}  // namespace art
