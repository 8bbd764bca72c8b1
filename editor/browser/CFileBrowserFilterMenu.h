// The preset browser's file-type filter: a menu beside the browser with "Show All" and one
// checkable entry per listed codec (its file types' names joined by ", "). An unmarked entry
// hides the files of its codec. The menu binds itself to the first CFileBrowser among its
// siblings, whose controller then hears its choices; its title tells what is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/controls/CMenu.h"

class CodecManager;

class CFileBrowserFilterMenu : public CIndexedMenu {
public:
    // The entry of a codec: its place in the menu and in the codec list.
    struct CodecEntry {
        int32_t entry;
        int32_t codec;
    };

    // UI thread. The indexed menu's arguments; the layout gives it the "MultipleCheck" style, so
    // the kit flips an entry's mark before the menu reports the choice.
    using CIndexedMenu::CIndexedMenu;

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CFileBrowserFilterMenu(*this); }
    // UI thread: the title below, with the clicked background while the menu has the focus.
    void draw(VSTGUI::CDrawContext* context) override;
    // UI thread: binds to the browser beside it (see bindToBrowser), then attaches as a view.
    bool attached(VSTGUI::CView* parent) override;

    // UI thread: the first CFileBrowser among the parent's children becomes the menu's listener
    // (its controller) and the entries are built from its scanner's codecs. Without one, nothing
    // changes. The browser calls it too, so the order in which both join does not matter.
    void bindToBrowser(VSTGUI::CViewContainer* parent);
    // UI thread: "Show All", a separator, then one entry per listed codec with a name, marked
    // while the codec is enabled.
    void buildEntries(CodecManager* codecs);
    const std::vector<CodecEntry>& getCodecEntries() const { return codecEntries_; }
    // "Show All" when every codec entry is marked (or there is none), "Multiple Selection" when
    // more than one but not all are, the marked entry's title when one is, else empty.
    std::string getTitle() const;

private:
    std::vector<CodecEntry> codecEntries_;
};
