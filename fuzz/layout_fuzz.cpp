// links: zarvo_plugin
// Builds arbitrary bytes as the editor's layout document into views on a frame without a
// window, paints a corner of it and closes it again: malformed, truncated, deeply nested or
// oversized documents and missing bitmaps must never crash the host.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editor/CEditor.h"
#include "framework/XmlHelpers.h"
#include "platform/vstgui/cframe.h"
#include "plugin/Zarvo.h"

namespace {

intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) { return opcode == audioMasterVersion ? 2400 : 0; }

CEditor* editorOnce() {
    static Zarvo* zarvo = static_cast<Zarvo*>(createEffectInstance(host));
    return dynamic_cast<CEditor*>(zarvo->getEditor());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CEditor* editor = editorOnce();
    if (!editor) std::abort();
    std::vector<char> text(data, data + size);
    XMLRoot* doc = xmlParseString(text.data(), text.size());
    editor->buildViews(doc);
    xmlFreeDocument(doc);
    if (VSTGUI::CFrame* frame = editor->getFrame()) {
        frame->invalidRect(VSTGUI::CRect(0, 0, 48, 48));
        frame->updateNow();
        VSTGUI::CPoint where(10, 10);
        frame->onMouseDown(where, VSTGUI::kLButton);
        frame->onMouseUp(where, VSTGUI::kLButton);
    }
    editor->idle();
    editor->close();
    return 0;
}
