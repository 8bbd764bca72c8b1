// The panel's art generator, run at build time: draws every image of the editor with Cairo,
// writes the layout document that names them, and writes the C++ source that carries both in
// the plug-in (the images as module resources, the document scrambled in the embedded-file
// table). Usage: zarvo-art <output folder>
#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ArtPainter.h"
#include "BrowserArt.h"
#include "LayoutWriter.h"
#include "PanelCheck.h"
#include "editor/core/EmbeddedFiles.h"

namespace {

using namespace art;

struct Written {
    ImageEntry entry;
    std::string path;
};

bool writePng(cairo_surface_t* image, const std::string& path) {
    const bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    if (!ok) std::fprintf(stderr, "zarvo-art: cannot write %s\n", path.c_str());
    return ok;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The images as PNG resources (assembled in with .incbin) and the layout document, scrambled,
// as the writable data of the embedded-file table.
std::string embedSource(const std::vector<Written>& images, const std::string& layout) {
    std::ostringstream cpp;
    cpp << "// Generated at build time by zarvo-art; do not edit.\n"
        << "#include \"platform/embed/EmbedSection.h\"\n\n"
        << "// The bytes come first, before any declaration (EmbedSection.h says why).\n"
        << "__asm__(\n    ZARVO_EMBED_SECTION_BEGIN(\"zarvo_editor_art\")\n";
    for (std::size_t i = 0; i < images.size(); ++i)
        cpp << "    \".balign 16\\nzarvo_editor_art_" << i << ":\\n.incbin \\\"" << images[i].path << "\\\"\\n.byte 0\\n\"\n";
    cpp << "    ZARVO_EMBED_SECTION_END);\n\n"
        << "#include \"editor/core/EditorArt.h\"\n#include \"editor/core/EmbeddedFiles.h\"\n#include \"framework/system/Resources.h\"\n\n";
    for (std::size_t i = 0; i < images.size(); ++i)
        cpp << "extern \"C\" const unsigned char zarvo_editor_art_" << i << "[] __attribute__((visibility(\"hidden\")));\n";
    cpp << "\nnamespace {\n\nconst ResourceEntry kImages[] = {\n";
    for (std::size_t i = 0; i < images.size(); ++i) {
        std::ifstream file(images[i].path, std::ios::binary | std::ios::ate);
        cpp << "    {\"PNG\", \"" << upper(images[i].entry.file) << "\", 0u, zarvo_editor_art_" << i << ", "
            << static_cast<long long>(file.tellg()) << "u},\n";
    }
    cpp << "};\n\nResourceTable gImages{kImages, " << images.size() << ", nullptr};\n\n"
        << "uint8_t gLayout[] = {";
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (i % 16 == 0) cpp << "\n   ";
        cpp << " " << unsigned(static_cast<uint8_t>(static_cast<uint8_t>(layout[i]) ^ kLayoutKeyByte)) << ",";
    }
    cpp << "\n};\n\n}  // namespace\n\n"
        << "void registerEditorArt() {\n"
        << "    static const bool registered = (registerResourceTable(&gImages), true);\n"
        << "    (void)registered;\n}\n\n"
        << "EmbeddedFileEntry gEmbeddedFiles[] = {\n"
        << "    {\"zarvo_editor.xml\", " << layout.size() << "u, gLayout, 0},\n"
        << "    {nullptr, 0, nullptr, 0},\n};\n";
    return cpp.str();
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return bool(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zarvo-art <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const PanelDesign& panel = zarvoPanel();
    const std::vector<std::string> problems = checkPanel(panel, labelWidth);
    for (const std::string& problem : problems) std::fprintf(stderr, "zarvo-art: %s\n", problem.c_str());
    if (!problems.empty()) return 1;

    std::vector<Written> images;
    std::set<std::string> made;
    bool ok = true;
    auto add = [&](cairo_surface_t* image, const std::string& name, const std::string& extra = "",
                   const std::string& child = "") {
        const std::string file = name + ".png";
        const std::string path = folder + "/" + file;
        ok = writePng(image, path) && ok;
        images.push_back({{name, file, extra, child}, path});
        made.insert(name);
    };
    auto tiled = [](int left, int top, int right, int bottom) {
        return " Tile=\"true\" TileRect=\"" + std::to_string(left) + " " + std::to_string(top) + " " +
               std::to_string(right) + " " + std::to_string(bottom) + "\"";
    };

    // Backgrounds.
    add(paintFrameBackground(panel), "FrameBackground");
    for (const PageDesign& page : panel.pages) add(paintPageBackground(panel, page), pageImageName(page));
    add(paintAboutPanel(panel), "AboutPanel");

    // The controls' images, one per kind and accent the design uses.
    auto control = [&](ControlKind kind, Accent accent) {
        const std::string name = artName(kind, accent);
        if (made.count(name)) return;
        switch (kind) {
        case ControlKind::SmallKnob: add(paintKnobStrip(kSmallKnob, accent, false), name); break;
        case ControlKind::BipolarKnob: add(paintKnobStrip(kSmallKnob, accent, true), name); break;
        case ControlKind::LargeKnob: add(paintKnobStrip(kLargeKnob, accent, false), name); break;
        case ControlKind::Led: add(paintLed(accent), name); break;
        case ControlKind::Switch: add(paintSwitch(accent), name); break;
        case ControlKind::VSlider: add(paintSliderTrack(accent), name); break;
        case ControlKind::StepBar: add(paintStepBar(accent), name); break;
        default: break;  // the shared fields below
        }
    };
    for (const PageDesign& page : panel.pages) {
        for (const SectionDesign& section : page.sections) {
            if (!section.power.empty()) control(ControlKind::Led, section.accent);
            for (const ControlDesign& c : section.controls) control(c.kind, section.accent);
            for (const VariantDesign& variant : section.variants) {
                for (const ControlDesign& c : variant.controls) control(c.kind, section.accent);
                if (!made.count(variantImageName(variant))) add(paintVariantLabels(variant), variantImageName(variant));
            }
        }
    }
    control(ControlKind::SmallKnob, Accent::Amplifier);  // the header's volume
    add(paintSliderHandle(), "SliderHandle");
    add(paintCurveHandle(), "CurveHandle");
    add(paintMenuField(false), "MenuField", tiled(kMenuFieldMargin, kFieldCorner, kMenuFieldArrowMargin, kFieldCorner));
    add(paintMenuField(true), "MenuFieldOpen", tiled(kMenuFieldMargin, kFieldCorner, kMenuFieldArrowMargin, kFieldCorner));
    add(paintValueField(), "ValueField", tiled(kFieldCorner, kFieldCorner, kFieldCorner, kFieldCorner));
    add(paintNameField(), "NameField", tiled(kFieldCorner, kFieldCorner, kFieldCorner, kFieldCorner));
    add(paintBitmapFont(), "LabelFont", " IsFont=\"true\"",
        "<Font Name=\"" + std::string(kFontFamily) + "\" Size=\"" + std::to_string(int(kBitmapFontSize)) +
            "\" Color=\"214 218 226 255\"/>");

    // The keyboard's keys.
    const int keyHeight = keyboardKeys(panel).h;
    add(paintKeyStrip(false, keyHeight, Accent::Amplifier), "KeyWhite");
    add(paintKeyStrip(true, keyHeight * 5 / 8, Accent::Amplifier), "KeyBlack");
    // The preset browser's disclosure triangles and search buttons.
    add(paintDisclosure(false), "Disclosure");
    add(paintDisclosure(true), "DisclosureClicked");
    add(paintSearchClear(), "SearchClear");
    add(paintSearchRecent(false), "SearchRecent");
    add(paintSearchRecent(true), "SearchRecentOpen");

    // The header's buttons.
    for (const HeaderDesign& h : panel.header) {
        if (h.image.empty() || made.count(h.image)) continue;
        switch (h.kind) {
        case HeaderKind::PartButton:
        case HeaderKind::AboutButton:
        case HeaderKind::PageTab:
            add(paintCaptionButton(h.rect.w, h.rect.h, h.caption, h.kind == HeaderKind::PageTab), h.image);
            break;
        case HeaderKind::ProgramDown:
        case HeaderKind::ProgramUp: add(paintSpinButton(h.kind == HeaderKind::ProgramUp), h.image); break;
        case HeaderKind::ProgramMenu:
        case HeaderKind::CommandMenu:
            add(paintMenuButton(h.rect.w, h.rect.h, h.caption, false), h.image);
            add(paintMenuButton(h.rect.w, h.rect.h, h.caption, true), h.image + "Open");
            break;
        default: break;
        }
    }

    std::vector<ImageEntry> entries;
    for (const Written& w : images) entries.push_back(w.entry);
    const std::string layout = writeLayout(panel, entries);
    ok = writeText(folder + "/zarvo_editor.xml", layout) && ok;
    ok = writeText(folder + "/editor_art.cpp", embedSource(images, layout)) && ok;
    return ok ? 0 : 1;
}
