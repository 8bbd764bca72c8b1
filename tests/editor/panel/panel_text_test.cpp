// Every text the built panel can show, measured in the font of the view that shows it against
// the room the view gives it: every value text of every bound menu, number field and switch
// (the effect slots' under each effect type), every category, and every factory program name
// in the program table and the header's name field.
#include <dirent.h>

#include <fstream>
#include <iostream>
#include <set>

#include "EditorFixture.h"
#include "PanelCheck.h"
#include "editor/bitmaps/CBitmapFont.h"
#include "editor/browser/CProgramTable.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMaskedButton.h"
#include "editor/controls/CMenu.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"

namespace {

using namespace VSTGUI;

// The names the factory programs' descriptions give ("Name = Saw Lead").
std::vector<std::string> factoryProgramNames() {
    std::vector<std::string> names;
    const std::string folder = ZARVO_PROGRAM_FOLDER;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::ifstream file(folder + "/" + entry->d_name);
        for (std::string line; std::getline(file, line);)
            if (line.rfind("Name = ", 0) == 0) names.push_back(line.substr(7));
    }
    closedir(dir);
    return names;
}

class PanelTexts : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        openHeadless();
    }
    // The views below a container that are shown now.
    void shown(CViewContainer* container, std::vector<CView*>& out) {
        for (CView* child : container->getChildren()) {
            if (!child->isVisible()) continue;
            if (auto* inner = dynamic_cast<CViewContainer*>(child)) shown(inner, out);
            else out.push_back(child);
        }
    }
    // Every text a value view can show: the editor's text of each of its parameter's values.
    std::vector<std::string> valueTexts(CControl* control) {
        std::vector<std::string> texts;
        const int32_t index = zarvo->getGlobalIndex(editor->getPartOfView(control), control->getTag());
        ParameterType* type = zarvo->getParameterType(index);
        if (!type || type->isUnbounded()) return texts;
        const int32_t steps = std::clamp(int32_t(type->getMax() - type->getMin()) + 1, 2, 1024);
        for (int32_t k = 0; k < steps; ++k) {
            const float share = float(k) / float(steps - 1);
            const float value = control->getMin() + share * (control->getMax() - control->getMin());
            char text[256] = {};
            editor->valueToText(value, text, control);
            texts.push_back(text);
        }
        return texts;
    }
    std::string describe(CControl* control) {
        const int32_t index = zarvo->getGlobalIndex(editor->getPartOfView(control), control->getTag());
        ParameterType* type = zarvo->getParameterType(index);
        return (type ? type->getName() : std::string("?")) + " (" + std::to_string(index) + ")";
    }
    // The text boxes shown now, each once, measured by their own font.
    void gather(std::set<CView*>& seen, std::vector<std::pair<art::TextBox, CBitmapFont*>>& boxes) {
        std::vector<CView*> views;
        shown(frame, views);
        for (CView* view : views) {
            if (!seen.insert(view).second) continue;
            auto* control = dynamic_cast<CControl*>(view);
            if (!control || control->getTag() < 0) continue;
            const double width = view->getViewSize().getWidth();
            if (auto* menu = dynamic_cast<CMenu*>(view); menu && menu->getBitmapFont()) {
                art::TextBox box{"menu " + describe(control), width - menu->getTextInset().left - menu->getTextInset().right, {}};
                for (int32_t i = 0; i < menu->getNbEntries(); ++i)
                    if (!menu->getEntry(i)->isSeparator()) box.texts.push_back(menu->getEntry(i)->getTitle());
                boxes.push_back({box, menu->getBitmapFont()});
            } else if (auto* field = dynamic_cast<CEdit*>(view); field && field->getBitmapFont()) {
                const CRect& inset = field->getTextInsetRect();
                const bool name = field->isTypeOf("CNameEdit");
                art::TextBox box{(name ? "name " : "field ") + describe(control), width - inset.left - inset.right,
                                 name ? factoryProgramNames() : valueTexts(control)};
                boxes.push_back({box, field->getBitmapFont()});
            } else if (auto* button = dynamic_cast<CMaskedButton*>(view); button && button->getBitmapFont()) {
                const CRect& inset = button->getTextInset();
                boxes.push_back({{"switch " + describe(control), width - inset.left - inset.right, valueTexts(control)},
                                 button->getBitmapFont()});
            }
        }
    }
};

TEST_F(PanelTexts, EveryTextThePanelCanShowFitsItsBox) {
    std::set<CView*> seen;
    std::vector<std::pair<art::TextBox, CBitmapFont*>> boxes;
    for (int32_t page = 0; page < 8; ++page) {
        zarvo->setParameterPlain(0, kPageParameter, float(page));
        // The effect slots show the controls of the type they hold.
        for (int32_t type = 0; type < 6; ++type) {
            zarvo->setParameterPlain(0, PartRow::FX1Type, float(type));
            zarvo->setParameterPlain(0, PartRow::FX2Type, float(type));
            editor->idle();
            gather(seen, boxes);
        }
    }
    const std::vector<std::string> names = factoryProgramNames();
    ASSERT_EQ(names.size(), 128u);
    for (const auto& [key, view] : editor->getViewsByTag())
        if (auto* table = dynamic_cast<CProgramTable*>(view)) {
            ASSERT_NE(table->getBitmapFont(), nullptr);
            boxes.push_back({{"program table", table->getEntryRoom(), names}, table->getBitmapFont()});
        }
    std::size_t texts = 0;
    for (const auto& [box, font] : boxes) {
        texts += box.texts.size();
        // A pixel of air on either side, so that no text touches its box.
        const auto width = [&box_font = font](const std::string& text) { return box_font->getStringWidth(text.c_str()) + 2; };
        for (const std::string& problem : art::checkTexts({box}, width))
            ADD_FAILURE() << problem;
    }
    EXPECT_GT(boxes.size(), 200u);
    EXPECT_GT(texts, 8000u);
}

}  // namespace
