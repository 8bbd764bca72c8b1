// A Zarvo made in-process whose editor is opened without a window, with a plug-in subclass
// that records what the editor forwards to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PluginHarness.h"
#include "editor/core/CEditor.h"
#include "editor/core/CEditorFrame.h"
#include "framework/xml/XmlHelpers.h"
#include "platform/vstgui/vstgui.h"
#include "plugin/Zarvo.h"

// The part selector's tag in the panel.
inline constexpr int32_t kPartSelect = 2005;

struct RecordingZarvo : Zarvo {
    using Zarvo::Zarvo;

    void performProgramListAction(int32_t part, int32_t listTag, std::vector<int32_t> positions,
                                  int32_t command) override {
        log.push_back("perform " + std::to_string(part) + " " + std::to_string(listTag) + " " +
                      std::to_string(positions.size()) + " " + std::to_string(command));
    }
    bool isProgramListActionEnabled(int32_t part, int32_t listTag, int32_t command) override {
        log.push_back("enabled " + std::to_string(part) + " " + std::to_string(listTag) + " " + std::to_string(command));
        return true;
    }
    bool parseProgramDragData(int32_t part, int32_t listTag, const std::vector<int32_t>&, const ProgramDragData* data,
                              const std::string* text, bool& fromThisInstance, int32_t& sourceTag,
                              int32_t& mode) override {
        log.push_back("parse " + std::to_string(part) + " " + std::to_string(listTag) + (text ? " text" : " null") +
                      " " + describe(data));
        if (realDrops)
            return Zarvo::parseProgramDragData(part, listTag, {}, data, text, fromThisInstance, sourceTag, mode);
        fromThisInstance = dragFromHere;
        sourceTag = dragSourceTag;
        if (!keepDragMode) mode = 0;
        return dragParses;
    }
    bool dropPrograms(int32_t part, int32_t listTag, std::vector<int32_t> positions, const ProgramDragData& data,
                      int32_t mode) override {
        log.push_back("drop " + std::to_string(part) + " " + std::to_string(listTag) + " " + std::to_string(mode) +
                      " " + describe(&data));
        if (realDrops) return Zarvo::dropPrograms(part, listTag, positions, data, mode);
        return dropAccepted;
    }
    static std::string describe(const ProgramDragData* data) {
        std::string text;
        for (const ProgramDragItem& item : data ? *data : ProgramDragData{})
            text += (item.kind == ProgramDragItem::kFile ? "file:" : "text:") + item.data + ";";
        return text;
    }
    void computeCurve(float* values, int32_t count, int32_t part, int32_t index) override {
        log.push_back("curve " + std::to_string(count) + " " + std::to_string(part) + " " + std::to_string(index));
        if (values && count > 0) values[0] = 0.5f;
    }

    void setParameterText(int32_t part, int32_t index, float value, const char* text) override {
        log.push_back("text " + std::to_string(part) + " " + std::to_string(index) + " " + (text ? text : ""));
        Zarvo::setParameterText(part, index, value, text);
    }
    void setParameterFromText(int32_t part, int32_t index, const char* text) override {
        log.push_back("from text " + std::to_string(part) + " " + std::to_string(index) + " " + (text ? text : ""));
        Zarvo::setParameterFromText(part, index, text);
    }
    void setParameterPlain(int32_t part, int32_t index, float value) override {
        if (logPlain) log.push_back("plain " + std::to_string(part) + " " + std::to_string(index) + " " + std::to_string(value));
        Zarvo::setParameterPlain(part, index, value);
    }
    // The log entries that begin with prefix.
    std::vector<std::string> logged(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& entry : log)
            if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
        return found;
    }

    std::vector<std::string> log;
    bool logPlain = false;
    bool dragParses = true;
    bool keepDragMode = false;  // the drop mode the view asked for stays
    bool dropAccepted = true;
    bool realDrops = false;  // drags parse and drop as the plug-in itself does
    bool dragFromHere = false;
    int32_t dragSourceTag = -1;
};

// The editors' images are process-wide: the first editor to open decodes them, and they go with
// the last editor. An editor without a plug-in, kept for the whole program, keeps them from one
// case to the next; decoding them again for every case took most of a program's time under Wine.
class KeepEditorImages : public ::testing::Environment {
public:
    void SetUp() override { keeper_ = new CEditor(nullptr); }
    void TearDown() override {
        delete keeper_;
        keeper_ = nullptr;
    }

private:
    CEditor* keeper_ = nullptr;
};
inline ::testing::Environment* const kKeepEditorImages = ::testing::AddGlobalTestEnvironment(new KeepEditorImages);

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host.bind();
        zarvo = new RecordingZarvo(&HostRecorder::callback);
        HostRecorder::unbind();
        zarvo->getAeffect()->user = &host;
        editor = dynamic_cast<CEditor*>(zarvo->getEditor());
        controlMode_ = zarvo->getParameterPlain(0, kControlModeIndex);
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        if (editor) editor->close();
        // The knob mode is the user's preference, saved as the instance closes when it changed:
        // it goes back as it was, so that no later instance, nor a program sharing the Windows
        // stage's registry, starts with a mode a case chose.
        if (zarvo) zarvo->setParameterPlain(0, kControlModeIndex, controlMode_);
        if (zarvo) zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    }

    void openHeadless() {
        ASSERT_TRUE(editor->open(nullptr));
        frame = editor->getFrame();
        ASSERT_NE(frame, nullptr);
    }
    // The first control bound to the named parameter.
    VSTGUI::CControl* controlFor(const std::string& name) {
        const int32_t tag = zarvo->findIndexByName(-1, name);
        auto range = editor->getViewsByTag().equal_range(tag);
        for (auto it = range.first; it != range.second; ++it)
            if (auto* control = dynamic_cast<VSTGUI::CControl*>(it->second)) return control;
        return nullptr;
    }
    // Shows the page that holds the view: the page tabs set the parameter its page's CVisibler
    // follows (the pages are containers of the frame, each with one).
    void showPageOf(VSTGUI::CView* view) {
        for (VSTGUI::CView* v = view; v; v = v->getParentView()) {
            auto* container = dynamic_cast<VSTGUI::CViewContainer*>(v);
            if (!container || container == frame) continue;
            for (VSTGUI::CView* child : container->getChildren()) {
                auto* visibler = dynamic_cast<VSTGUI::CControl*>(child);
                if (!visibler || !visibler->isTypeOf("CVisibler") || visibler->getTag() != kPageParameter) continue;
                zarvo->setParameterPlain(0, kPageParameter, visibler->getMax());
                return;
            }
        }
    }
    static constexpr int32_t kPageParameter = 32033;  // "Internal/Page A"

    // The first view of the type among the tagged views.
    template <typename View>
    View* findTagged() {
        for (const auto& [tag, view] : editor->getViewsByTag())
            if (auto* found = dynamic_cast<View*>(view)) return found;
        return nullptr;
    }
    // A rectangle of a view (its own coordinates) in frame coordinates.
    static VSTGUI::CRect inFrame(VSTGUI::CView* view, VSTGUI::CRect r) {
        view->getParentView()->localToFrame(r);
        return r;
    }
    // The control's centre in frame coordinates.
    VSTGUI::CPoint centreOf(VSTGUI::CView* view) {
        VSTGUI::CRect r(view->getViewSize());
        view->localToFrame(r);
        return r.getCenter();
    }
    std::vector<int32_t> hostCalls(int32_t opcode) {
        std::vector<int32_t> indices;
        for (const auto& call : host.callsOf(opcode)) indices.push_back(call.index);
        return indices;
    }
    void press(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton) { frame->onMouseDown(where, buttons); }
    void drag(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton) { frame->onMouseMoved(where, buttons); }
    void release(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton) { frame->onMouseUp(where, buttons); }
    int32_t key(unsigned char virt, int32_t character = 0) {
        VstKeyCode code{character, virt, 0};
        return frame->onKeyDown(code);
    }

    // One block of audio, as the host's audio thread renders it (it takes in the editor's MIDI).
    void renderBlock(int32_t frames = 64) {
        std::vector<std::vector<float>> buffers(kZarvoNumOutputs, std::vector<float>(std::size_t(frames)));
        float* outputs[kZarvoNumOutputs];
        for (int32_t c = 0; c < kZarvoNumOutputs; ++c) outputs[c] = buffers[std::size_t(c)].data();
        zarvo->processReplacing(nullptr, outputs, frames);
    }

    HostRecorder host;
    RecordingZarvo* zarvo = nullptr;
    float controlMode_ = 0.0f;
    CEditor* editor = nullptr;
    VSTGUI::CFrame* frame = nullptr;
};

// Builds a document into the editor's open tree and answers how many views it registered.
inline std::size_t build(CEditor* editor, const std::string& text) {
    XMLRoot* doc = xmlParseCopy(text.data(), text.size());
    editor->buildViews(doc);
    xmlFreeDocument(doc);
    return editor->getViewsByTag().size();
}
