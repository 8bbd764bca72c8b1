// An open editor (without a window) on a Zarvo whose curves a test can set, for the curve
// views: shape displays, envelopes and step sequencers.
#pragma once

#include <string>
#include <vector>

#include "EditorFixture.h"

struct CurveZarvo : RecordingZarvo {
    using RecordingZarvo::RecordingZarvo;
    // Curves are these values, repeated; the plug-in's own curves while empty.
    void computeCurve(float* values, int32_t count, int32_t part, int32_t index) override {
        log.push_back("curve " + std::to_string(count) + " " + std::to_string(part) + " " + std::to_string(index));
        if (curve.empty()) {
            Zarvo::computeCurve(values, count, part, index);
            return;
        }
        for (int32_t i = 0; i < count; ++i) values[i] = curve[static_cast<std::size_t>(i) % curve.size()];
    }
    std::vector<float> curve;
};

class CurveViewFixture : public EditorFixture {
protected:
    void SetUp() override {
        host.bind();
        curves = new CurveZarvo(&HostRecorder::callback);
        zarvo = curves;
        HostRecorder::unbind();
        zarvo->getAeffect()->user = &host;
        zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
        editor = dynamic_cast<CEditor*>(zarvo->getEditor());
        ASSERT_NE(editor, nullptr);
        openHeadless();
    }
    // Builds a panel of these views in a frame of that size; the first view of class T.
    template <typename T>
    T* place(const std::string& views, const char* frameSize = "0 0 400 300") {
        build(editor, std::string("<Z><CFrame Size=\"") + frameSize + "\" Parameter=\"Part Select\" Part=\"0\">" + views +
                          "</CFrame></Z>");
        frame = editor->getFrame();
        editor->refreshAllViews();
        for (auto& [key, view] : editor->getViewsByTag())
            if (auto* found = dynamic_cast<T*>(view)) return found;
        return nullptr;
    }
    int32_t indexOf(const char* name) { return zarvo->findIndexByName(-1, name); }
    float plain(const char* name, int32_t part = 0) { return zarvo->getParameterPlain(part, indexOf(name)); }

    CurveZarvo* curves = nullptr;
};
