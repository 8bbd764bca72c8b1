/*
 * Builds a checkable filter menu from the codecs of a neighbouring preset browser and derives its
 * title from the check marks. Attaching first looks for the browser among the parent's children,
 * makes that browser's controller the listener and fills the entries from the controller's
 * scanner. The title is worked out afresh at each draw, so no cached text has to follow a changed
 * mark.
 */
#include "editor/browser/CFileBrowserFilterMenu.h"

#include <cstring>

#include "editor/browser/CFileBrowser.h"
#include "editor/browser/CFileBrowserController.h"
#include "library/CodecManager.h"
#include "library/FolderScanThread.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

namespace {

constexpr const char* kShowAll = "Show All";
constexpr const char* kMultipleSelection = "Multiple Selection";
constexpr const char* kNoType = "No Types";
constexpr int32_t kFirstCodecEntry = 2;  // after "Show All" and the separator

}  // namespace

bool CFileBrowserFilterMenu::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CFileBrowserFilterMenu") == 0) || CIndexedMenu::isTypeOf(name);
}

std::string CFileBrowserFilterMenu::getTitle() const {
    int32_t marked = 0, codecEntries = 0;
    std::string last;
    for (int32_t i = kFirstCodecEntry; i < getNbEntries(); ++i) {
        const CMenuItem* item = getEntry(i);
        if (!item || item->isSeparator()) continue;
        ++codecEntries;
        if (!item->isChecked()) continue;
        ++marked;
        last = item->getTitle();
    }
    // Tested before the count, so full marks win: with three codec entries, three marks give "Show
    // All", two give "Multiple Selection" and one gives its own title. A lone codec entry that is
    // marked also reads "Show All", as does a menu without codec entries, where 0 equals 0.
    if (marked == codecEntries) return kShowAll;
    if (marked > 1) return kMultipleSelection;
    // With every type unticked the browser shows folders only: the label says so.
    return marked == 1 ? last : kNoType;
}

void CFileBrowserFilterMenu::draw(CDrawContext* context) {
    CFrame* frame = getFrame();
    const bool focused = frame && frame->getFocusView() == this;
    drawMenuText(context, getTitle().c_str(), focused ? bgWhenClick_ : nullptr);
}

bool CFileBrowserFilterMenu::attached(CView* parent) {
    bindToBrowser(dynamic_cast<CViewContainer*>(parent));
    return CIndexedMenu::attached(parent);
}

void CFileBrowserFilterMenu::bindToBrowser(CViewContainer* parent) {
    if (!parent) return;
    for (CView* child : parent->getChildren()) {
        auto* browser = dynamic_cast<CFileBrowser*>(child);
        if (!browser) continue;
        CFileBrowserController* controller = browser->getController();
        if (!controller) return;
        setListener(controller);
        buildEntries(controller->getScanner());
        return;
    }
}

void CFileBrowserFilterMenu::buildEntries(CodecManager* codecs) {
    removeAllEntry();
    codecEntries_.clear();
    addEntry(new CMenuItem(kShowAll));
    addSeparator();
    if (!codecs) return;
    for (int32_t i = 0; i < codecs->getCodecCount(); ++i) {
        CodecBase* codec = codecs->getCodec(i);
        if (!codec || !codec->isListed()) continue;
        std::vector<CodecFileType> types;
        codec->getFileTypes(types);
        std::string title;
        for (const CodecFileType& type : types) {
            if (type.name.empty()) continue;
            if (!title.empty()) title += ", ";
            title += type.name;
        }
        // A codec without names gets no entry, and no entry's mark is read for it.
        if (title.empty()) continue;
        // The count is read before the entry is added, so it is the index the entry is about to
        // take. Skipped codecs make menu and codec numbering differ: if codec 0 is skipped and
        // codec 1 is the first kept, the pair is {2, 1}.
        codecEntries_.push_back({getNbEntries(), i});
        addEntry(new CMenuItem(title.c_str(), codec->isEnabled() ? CMenuItem::kChecked : CMenuItem::kNoFlags));
    }
    invalid();
}
