// The adapter's bundles as the fake AAX host loads them: the real ZarvoAax bundle hosting
// Zarvo, and test bundles hosting the test synth or nothing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "FakeAaxHost.h"
#include "TestVst.h"

inline std::string testBundle(const char* name) { return std::string(AAX_TEST_BUNDLES) + "/" + name + ".aaxplugin"; }
inline std::string hostedLibrary(const std::string& bundle) { return bundle + "/Contents/Resources/Zarvo"; }

// A started bundle with its effect described once.
struct DescribedBundle {
    explicit DescribedBundle(const std::string& bundle) : module(bundle) {
        if (!module.loaded()) return;
        started = module.startup(&host);
        described = fakeaax::describe(module, host, collection);
    }
    ~DescribedBundle() {
        if (module.loaded()) module.shutdown(&host);
    }
    const fakeaax::FakeEffectDescriptor& effect() const { return *collection.effect(); }
    bool ok() const { return module.loaded() && started == 0 && described == 0 && collection.effect(); }

    fakeaax::AaxModule module;
    fakeaax::FakeHostObject host;
    fakeaax::FakeCollection collection;
    ACFRESULT started = -1;
    ACFRESULT described = -1;
};

// Zarvo in the built bundle, one instance with its editor's object: open() shows the editor on a
// host's view and answers the size the host is told, Zarvo's panel's.
struct ZarvoEditorView {
    ZarvoEditorView() {
        if (!zarvo.ok()) return;
        instance.emplace(zarvo.effect());
        gui = instance->createGui();
    }
    AAX_Point open(fakeaax::FakeViewContainer& view) {
        AAX_Point size{0, 0};
        EXPECT_NE(gui, nullptr) << "the built bundle did not start";
        if (!gui) return size;
        EXPECT_EQ(gui->SetViewContainer(&view), 0);
        EXPECT_EQ(gui->GetViewSize(&size), 0);
        EXPECT_GT(size.horz, 100.0f);
        EXPECT_GT(size.vert, 100.0f);
        return size;
    }

    DescribedBundle zarvo{fakeaax::builtBundlePath()};
    std::optional<fakeaax::AaxInstance> instance;
    AAX_IEffectGUI* gui = nullptr;
};

// The test synth inside its bundle, configured before the adapter loads it.
struct TestSynthBundle {
    explicit TestSynthBundle(const TestPluginConfig& config = TestPluginConfig())
        : synth(hostedLibrary(testBundle("TestSynth")), config), bundle(testBundle("TestSynth")) {}
    TestPluginLog& log() { return synth.log(); }

    TestVstModule synth;  // first, so the adapter shares its mapping and settings
    DescribedBundle bundle;
};

inline TestPluginConfig synthConfig(int32_t outputs = 8, int32_t params = 4) {
    TestPluginConfig config;
    config.numOutputs = outputs;
    config.numParams = params;
    return config;
}
