// The process-wide registry of the layout's bitmaps and bitmap fonts by name. The first editor
// makes it and the last one deletes it (CEditor), so every instance in a host shares one set
// of images. The first registration of a name wins.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/core/Singleton.h"
#include "framework/xml/XmlDocument.h"

namespace VSTGUI {
class CBitmap;
class CDrawingServicesHold;
class CFrame;
}

class CBitmapManager : public Singleton<CBitmapManager> {
public:
    CBitmapManager() = default;
    CBitmapManager(const CBitmapManager&) = delete;
    CBitmapManager& operator=(const CBitmapManager&) = delete;
    // Releases every registered bitmap, then the drawing services the editors kept.
    ~CBitmapManager() override;

    // UI thread. Registers the children of a "Bitmaps" element: each names its image by "File"
    // (a PNG resource) or "ID", is a bitmap font with "IsFont" (its "Font" child the fallback
    // font), else a tiled bitmap ("Tile", "TileRect"). Images that cannot be loaded are dropped.
    virtual void loadEntries(XMLNode* bitmaps);
    // UI thread. The document's "Bitmaps" element, when there is one.
    virtual void load(XMLNode* document);
    // The bitmap registered under exactly that name, or null.
    virtual VSTGUI::CBitmap* find(const std::string& name) const;
    // UI thread: every bitmap font scans its glyphs (in name order).
    void attachFonts(VSTGUI::CFrame* frame);
    std::size_t size() const { return registry_.size(); }

private:
    std::map<std::string, VSTGUI::CBitmap*> registry_;
    // From the first load on: the images' drawing services and the text faces stay up while
    // any editor lives, rather than starting again for each paint, and go with the last editor.
    std::unique_ptr<VSTGUI::CDrawingServicesHold> drawingServices_;
};
