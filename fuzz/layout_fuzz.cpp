// links: zarvo_plugin
// aim in inputs a second: 1000
// compares none of its input's bytes
// Builds arbitrary bytes as the editor's layout document into views on a frame without a
// window, plays it (clicks, drags, keys, drops of any data, MIDI for the keyboards), paints it
// and closes it again: malformed, truncated, deeply nested or oversized documents, hostile
// attributes and missing bitmaps must never crash the host. The curve views (shape displays,
// envelopes with their stages, step sequencers with their steps) are dragged inside themselves
// along points the input chooses, hovered and left. An input builds a whole panel and plays
// up to 32 of its controls: among the dearest inputs of the fuzzers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editor/core/CEditor.h"
#include "framework/clipboard/Clipboard.h"
#include "fuzz/FuzzBaseline.h"
#include "fuzz/FuzzFolders.h"
#include "framework/xml/XmlHelpers.h"
#include "platform/vstgui/cdropsource.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/coptionmenu.h"
#include "plugin/Zarvo.h"

namespace {

intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) { return opcode == audioMasterVersion ? 2400 : 0; }

Zarvo& zarvoOnce() {
    fuzzUseOwnFolders();
    static Zarvo* zarvo = static_cast<Zarvo*>(createEffectInstance(host));
    return *zarvo;
}

CEditor* editorOnce() { return dynamic_cast<CEditor*>(zarvoOnce().getEditor()); }

}  // namespace

// The plug-in and its editor are built before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    editorOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzBaseline baseline(zarvoOnce());  // the state the first input finds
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
        // Every control of the document as a user plays it: a press with buttons and modifiers
        // the input chooses, a drag out of the window, a release, the wheel, keys and a double
        // click; popups are answered at once.
        VSTGUI::COptionMenu::setPopupHandler([](VSTGUI::COptionMenu* menu, VSTGUI::COptionMenu*& used, int32_t& index) {
            used = menu;
            index = menu->getNbEntries() - 1;
            return index >= 0;
        });
        const VSTGUI::CButtonState buttons =
            VSTGUI::kLButton | (size ? (VSTGUI::CButtonState(data[size - 1]) & VSTGUI::kModifierBits) : 0);
        int32_t budget = 32;  // views per input, so that one input stays quick
        std::vector<VSTGUI::CControl*> controls;
        for (const auto& [tag, view] : editor->getViewsByTag())
            if (auto* control = dynamic_cast<VSTGUI::CControl*>(view); control && control->isAttached())
                controls.push_back(control);
        for (VSTGUI::CControl* control : controls) {
            if (--budget < 0 || !editor->getFrame()) break;
            VSTGUI::CRect r(control->getViewSize());
            control->localToFrame(r);
            VSTGUI::CPoint at = r.getCenter(), away(at.x + 500, at.y - 500);
            frame->onMouseDown(at, buttons);
            frame->onMouseMoved(away, buttons);
            frame->onMouseUp(away, buttons);
            frame->onWheel(at, -2.5f, buttons);
            VstKeyCode key{0, VKEY_UP, 0};
            frame->onKeyDown(key);
            frame->onMouseDown(at, VSTGUI::kLButton | VSTGUI::kDoubleClick);
            VstKeyCode enter{0, VKEY_RETURN, 0};
            frame->onKeyDown(enter);
            frame->onMouseUp(at, 0);
            // Inside the view: a drag through points the input chooses (modifiers change on the
            // way), then hovering across it and out of it.
            auto inside = [&](std::size_t i) {
                const uint8_t bx = size ? data[(i * 2) % size] : 0, by = size ? data[(i * 2 + 1) % size] : 0;
                return VSTGUI::CPoint(r.left + r.getWidth() * bx / 255.0, r.top + r.getHeight() * by / 255.0);
            };
            VSTGUI::CPoint point = inside(0);
            frame->onMouseDown(point, buttons);
            for (std::size_t i = 1; i < 5; ++i) {
                point = inside(i);
                frame->onMouseMoved(point, i == 3 ? (buttons ^ VSTGUI::kShift) : buttons);
            }
            frame->onMouseUp(point, buttons);
            for (std::size_t i = 5; i < 8; ++i) {
                point = inside(i);
                frame->onMouseMoved(point, 0);
            }
            frame->onMouseMoved(away, 0);
        }
        // Drags of whatever the input holds (a text, a file path, bytes of no known kind) enter,
        // cross and land on every view; drags out of the views are refused at once. The text is
        // the input's first 256 bytes: a drop tries each of its lines as a program, and every
        // line of the document on eight views was a quarter of an input's time.
        VSTGUI::CFrame::setDragHandler([](VSTGUI::CFrame&, VSTGUI::CDropSource*) { return VSTGUI::kDragRefused; });
        std::vector<char> path(data, data + size / 2);
        path.push_back(0);
        auto* drag = new VSTGUI::CDropSource;
        drag->add(data, int32_t(std::min<size_t>(size, 256)), VSTGUI::CDragContainer::kText);
        drag->add(path.data(), int32_t(path.size()), VSTGUI::CDragContainer::kFile);
        drag->add(data, int32_t(size / 3), VSTGUI::CDragContainer::kUnknown);
        budget = 8;
        for (VSTGUI::CControl* control : controls) {
            if (--budget < 0 || editor->getFrame() != frame) break;
            VSTGUI::CRect r(control->getViewSize());
            control->localToFrame(r);
            frame->dragTo(drag, r.getTopLeft());
            frame->dragTo(drag, r.getCenter());
            frame->dropAt(drag, r.getCenter());
            frame->endDrag(drag);
        }
        drag->forget();
        VSTGUI::CFrame::setDragHandler(nullptr);
        // MIDI for the views that show it, from the input's bytes four at a time.
        for (size_t at = 0; at + 3 < size && at < 256; at += 4) {
            VstMidiEvent event{};
            event.type = kVstMidiType;
            event.byteSize = sizeof event;
            for (int i = 0; i < 4; ++i) event.midiData[i] = static_cast<char>(data[at + size_t(i)]);
            editor->routeMidiToViews(&event);
        }
        VSTGUI::COptionMenu::setPopupHandler(nullptr);
        frame->redrawAll();
    }
    editor->idle();
    editor->close();
    // The program files that drags out of a list staged for their receivers are removed: left
    // there, each later drag found its names taken and tried every numbered name in turn, a stat
    // each, slower with every input.
    Clipboard(kPlugInIdentifier).clear();
    // What the input played (values, programs dropped into the bank, the program chosen) goes
    // back to the first state, so that every input meets the instance alike.
    baseline.restoreAndCheck(zarvoOnce(), true, true);
    return 0;
}
