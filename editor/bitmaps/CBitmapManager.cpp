/*
 * Builds named images from XML entries and owns one reference to each until the manager is
 * destroyed. load prepares the drawing services and passes the entries on, find lends out the
 * stored pointer without adding a reference, and attachFonts lets the fonts measure their glyphs.
 * It has to follow loading, because a font registered later stays unscanned until the next call.
 */
#include "editor/bitmaps/CBitmapManager.h"

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/bitmaps/CTiledBitmap.h"
#include "editor/layout/LayoutReaders.h"
#include "platform/vstgui/cdrawcontext.h"

using namespace VSTGUI;

CBitmapManager::~CBitmapManager() {
    for (auto& entry : registry_) entry.second->forget();
    registry_.clear();
}

void CBitmapManager::load(XMLNode* document) {
    if (!document) return;
    // Made before the first image is loaded and kept by later loads.
    if (!drawingServices_) drawingServices_ = std::make_unique<CDrawingServicesHold>();
    if (XMLNode* bitmaps = xmlFindChild(document, "Bitmaps")) loadEntries(bitmaps);
}

void CBitmapManager::loadEntries(XMLNode* bitmaps) {
    for (XMLNode* entry = xmlFirstChild(bitmaps); entry; entry = xmlNextSibling(entry)) {
        bool isFont = false;
        xmlReadBool(entry, "IsFont", isFont);
        std::string file;
        int32_t id = 0;
        const bool named = xmlReadString(entry, "File", file);
        // The number is read only when there is no file name, so "File" wins over "ID".
        if (!named) xmlReadInt(entry, "ID", id);
        std::string name;
        xmlReadString(entry, "Name", name);
        // Checked before the image is created, so a duplicate loads nothing. A name whose earlier
        // image failed to load is still free here.
        if (registry_.count(name)) continue;
        const CResourceDescription description = named ? CResourceDescription(file.c_str()) : CResourceDescription(id);

        CBitmap* bitmap;
        if (isFont) {
            auto* font = new CBitmapFont(description);
            CFontRef fallback = nullptr;
            CColor color = kWhiteCColor;
            if (xmlReadFont(entry, fallback, color)) {
                font->setFallbackFont(fallback, color);
                // The font took its own reference in setFallbackFont, so the one from reading is
                // given back.
                fallback->forget();
            }
            bitmap = font;
        } else {
            auto* tiled = new CTiledBitmap(description);
            bool tile = false;
            if (xmlReadBool(entry, "Tile", tile)) {
                tiled->setTile(tile);
                CRect margins;
                if (tile && xmlReadRectLTRB(entry, "TileRect", margins)) tiled->setTileRect(margins);
            }
            bitmap = tiled;
        }
        // The registry takes over the reference from new; an image that did not load gives it up
        // at once.
        if (bitmap->isLoaded())
            registry_.emplace(name, bitmap);
        else
            bitmap->forget();
    }
}

CBitmap* CBitmapManager::find(const std::string& name) const {
    auto found = registry_.find(name);
    return found == registry_.end() ? nullptr : found->second;
}

void CBitmapManager::attachFonts(CFrame* frame) {
    for (auto& entry : registry_)
        if (auto* font = dynamic_cast<CBitmapFont*>(entry.second)) font->scanGlyphs(frame);
}
