/*
 * Drives the AAX adapter's editor handling with a fake host on one side and a logging VST 2 test
 * plug-in on the other. A GUI object made from an instance receives a container through
 * SetViewContainer, which opens the plug-in's editor, while a null container closes it. Edit
 * gestures travel the other way: callHost sends the opcode as the plug-in would, and the result
 * shows up as mouse events at the container and as requests at the controller. The tests then take
 * the container, the parameters object or the GUI object away in different orders and count opens,
 * closes and references.
 */
#include <gtest/gtest.h>

#include "AdapterFixture.h"

using namespace fakeaax;

namespace {

// Turns a plain number into a window handle, so that the log can be compared with that number; no
// real window stands behind it.
void* window(uintptr_t id) { return reinterpret_cast<void*>(id); }

// Members are built in declaration order, and effect relies on it: lastEffect is read only after
// instance has created its plug-in. Destruction runs backwards, so the instance goes before the
// bundle it came from, and the container goes last.
struct EditorFixture : testing::Test {
    EditorFixture() : instance(synth.bundle.effect()), effect(synth.log().lastEffect) {}
    static TestPluginConfig config() {
        TestPluginConfig c = synthConfig(2, 16);
        c.editorWidth = 800;
        c.editorHeight = 600;
        return c;
    }
    // Calls the host callback as the plug-in would, with the effect that belongs to this fixture's
    // instance, so the adapter can tell whose gesture it is.
    intptr_t fromPlugin(int32_t opcode, int32_t index = 0, float value = 0.0f) {
        return synth.synth.callHost(effect, opcode, index, 0, nullptr, value);
    }
    // Where the opcode was last sent.
    int opcodeIndex(int32_t opcode) {
        // Searching from the end finds the latest occurrence. An opcode that was not sent gives
        // -1, which sorts before every real position, so a test that compares two positions must
        // also prove that the opcodes were sent.
        for (int i = synth.log().opcodeCount - 1; i >= 0; --i)
            if (synth.log().opcodes[i] == opcode) return i;
        return -1;
    }

    // The host's objects outlive the plug-in's hold on them.
    FakeViewContainer view;
    TestSynthBundle synth{config()};
    AaxInstance instance;
    AEffect* effect;
};

TEST_F(EditorFixture, OpensThePluginsEditorInTheContainersWindowAndReportsItsSize) {
    AAX_IEffectGUI* gui = instance.createGui();
    ASSERT_NE(gui, nullptr);
    view.window = window(0xABC);
    // Creating the GUI object must not open anything; the editor opens only when the container
    // arrives.
    EXPECT_EQ(synth.log().editorOpens, 0);
    ASSERT_EQ(gui->SetViewContainer(&view), 0);
    EXPECT_EQ(synth.log().editorOpens, 1);
    EXPECT_EQ(synth.log().editorWindow, 0xABC);
    // Starts with values that differ from the editor's size, so the checks below prove that both
    // fields were written: height 600 in vert, width 800 in horz.
    AAX_Point size{1, 2};
    EXPECT_EQ(gui->GetViewSize(&size), 0);
    EXPECT_EQ(size.vert, 600.0f);
    EXPECT_EQ(size.horz, 800.0f);
    EXPECT_EQ(gui->GetViewSize(nullptr), AAX_ERROR_NULL_OBJECT);
    AAX_Rect area{0, 0, 800, 600};
    EXPECT_EQ(gui->Draw(&area), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gui->TimerWakeup(), 0);
    EXPECT_EQ(synth.log().editorIdles, 3);
    // A null container is how the host takes the view away. The adapter must close the editor and
    // give back every reference it held on the container.
    EXPECT_EQ(gui->SetViewContainer(nullptr), 0);
    EXPECT_EQ(synth.log().editorCloses, 1);
    EXPECT_EQ(view.references(), 0);
}

TEST_F(EditorFixture, EditGesturesBecomeParameterMouseEventsWithTheModifierMask) {
    AAX_IEffectGUI* gui = instance.createGui();
    // Without a view nothing reaches a container.
    fromPlugin(audioMasterBeginEdit, 12);
    EXPECT_TRUE(view.events.empty());
    ASSERT_EQ(gui->SetViewContainer(&view), 0);
    // The plug-in gets the value before it automates it, so it already holds 0.5 when the
    // automation arrives.
    effect->setParameter(effect, 12, 0.5f);
    fromPlugin(audioMasterBeginEdit, 12);
    fromPlugin(audioMasterAutomate, 12, 0.5f);
    fromPlugin(audioMasterEndEdit, 12);
    // Begin, automate and end become down, drag and up. Index 12 appears as the five-digit
    // identifier 00012, followed by the modifier mask.
    EXPECT_EQ(view.events, (std::vector<std::string>{"down 00012 4", "drag 00012 4", "up 00012 4"}));
    // Only the automate call posts a value. The two begin calls and the end call add no request.
    ASSERT_EQ(instance.controller.requests.size(), 1u);
    EXPECT_EQ(instance.controller.requests[0].id, "00012");

    // Once closed, automation reaches only the parameters.
    gui->SetViewContainer(nullptr);
    fromPlugin(audioMasterBeginEdit, 3);
    fromPlugin(audioMasterAutomate, 3, 0.25f);
    fromPlugin(audioMasterEndEdit, 3);
    EXPECT_EQ(view.events.size(), 3u);
    // The controller is not pumped in this test, so the request for 00012 is still in the list and
    // the one for 00003 makes two, although the container saw nothing new.
    EXPECT_EQ(instance.controller.requests.size(), 2u);
}

TEST_F(EditorFixture, ReopeningOpensTheEditorAgainOnTheNewWindow) {
    AAX_IEffectGUI* gui = instance.createGui();
    FakeViewContainer second;
    view.window = window(0x100);
    second.window = window(0x200);
    gui->SetViewContainer(&view);
    gui->SetViewContainer(nullptr);
    gui->SetViewContainer(&view);
    // A new container without the old one taken away first closes the old view.
    gui->SetViewContainer(&second);
    // The opens are view, view again and second. The two closes come from the null container and
    // from the direct swap, since the third editor is still open here.
    EXPECT_EQ(synth.log().editorOpens, 3);
    EXPECT_EQ(synth.log().editorCloses, 2);
    EXPECT_EQ(synth.log().editorWindow, 0x200);
    fromPlugin(audioMasterBeginEdit, 1);
    // The gesture must follow the current container; the earlier one, still alive, hears nothing.
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(second.events, std::vector<std::string>{"down 00001 4"});
    gui->SetViewContainer(nullptr);
    EXPECT_EQ(view.references(), 0);
    EXPECT_EQ(second.references(), 0);
}

TEST_F(EditorFixture, TheParametersObjectGoingFirstClosesTheEditorAndLeavesNothingDangling) {
    AAX_IEffectGUI* gui = instance.createGui();
    gui->SetViewContainer(&view);
    // The GUI object is still alive and still has its container when the parameters object goes,
    // so the adapter has to close the editor itself before the plug-in is destroyed.
    instance.releaseParameters();
    EXPECT_EQ(synth.log().editorCloses, 1);
    EXPECT_LT(opcodeIndex(effEditClose), opcodeIndex(effClose));  // closed while the plug-in still existed
    EXPECT_EQ(synth.log().liveEffects, 0);
    // With the plug-in gone, GetViewSize still succeeds but leaves the caller's point alone, so 11
    // survives.
    AAX_Point size{11, 22};
    EXPECT_EQ(gui->GetViewSize(&size), 0);
    EXPECT_EQ(size.vert, 11.0f);
    EXPECT_EQ(gui->TimerWakeup(), 0);
    EXPECT_EQ(synth.log().editorIdles, 0);
    EXPECT_EQ(gui->SetViewContainer(nullptr), 0);
    EXPECT_EQ(synth.log().editorCloses, 1);
    // A container given to the orphaned GUI object is accepted without opening an editor: the
    // count stays at the one open from before.
    gui->SetViewContainer(&view);
    EXPECT_EQ(synth.log().editorOpens, 1);
    instance.releaseGui();
}

TEST_F(EditorFixture, TheGuiGoingFirstClosesTheEditorAndReleasesTheEditLink) {
    AAX_IEffectGUI* gui = instance.createGui();
    gui->SetViewContainer(&view);
    // The opposite order: the GUI object goes while its container is still set, so its release has
    // to close the editor and drop the container's reference.
    instance.releaseGui();
    EXPECT_EQ(synth.log().editorCloses, 1);
    EXPECT_EQ(view.references(), 0);
    fromPlugin(audioMasterBeginEdit, 2);
    fromPlugin(audioMasterAutomate, 2, 0.75f);
    EXPECT_TRUE(view.events.empty());
    // The automation still posts its request, because that path runs through the parameters object
    // and not through the GUI.
    EXPECT_EQ(instance.controller.requests.size(), 1u);
    // The parameters object goes on without its editor.
    AaxInstance& still = instance;
    EXPECT_EQ(still.parameters()->SetParameterNormalizedValue("00002", 0.5), 0);
}

TEST(AaxEditor, WithoutAPluginTheViewStaysEmpty) {
    FakeViewContainer view;
    TestSynthBundle synth(synthConfig(2, 4));
    TestPluginConfig refusing = synthConfig(2, 4);
    refusing.refuseEntry = 1;
    // The refusal is configured after the bundle has been set up, so only the instance created
    // next meets a plug-in that will not load.
    synth.synth.configure(refusing);
    AaxInstance instance(synth.bundle.effect());
    AAX_IEffectGUI* gui = instance.createGui();
    EXPECT_EQ(gui->SetViewContainer(&view), 0);
    AAX_Point size{5, 6};
    EXPECT_EQ(gui->GetViewSize(&size), 0);
    EXPECT_EQ(size.vert, 5.0f);
    EXPECT_EQ(size.horz, 6.0f);
    EXPECT_EQ(gui->TimerWakeup(), 0);
    EXPECT_EQ(gui->SetViewContainer(nullptr), 0);
    // Nothing may be sent to an editor that does not exist, although every call above answered 0
    // and left the size at 5 and 6.
    EXPECT_EQ(synth.log().editorOpens + synth.log().editorCloses + synth.log().editorIdles, 0);
}

TEST(AaxEditor, EachInstancesGesturesGoToItsOwnContainer) {
    FakeViewContainer firstView, secondView;
    TestSynthBundle synth(synthConfig(2, 16));
    AaxInstance first(synth.bundle.effect());
    // lastEffect is overwritten by each new instance, so it has to be saved before the second one
    // is created.
    AEffect* firstEffect = synth.log().lastEffect;
    AaxInstance second(synth.bundle.effect());
    AEffect* secondEffect = synth.log().lastEffect;
    first.createGui()->SetViewContainer(&firstView);
    second.createGui()->SetViewContainer(&secondView);
    synth.synth.callHost(firstEffect, audioMasterBeginEdit, 1);
    synth.synth.callHost(secondEffect, audioMasterBeginEdit, 2);
    // Both instances share one module, so the effect passed to the callback is what tells them
    // apart: parameter 1 must arrive only at the first container and parameter 2 only at the
    // second.
    EXPECT_EQ(firstView.events, std::vector<std::string>{"down 00001 4"});
    EXPECT_EQ(secondView.events, std::vector<std::string>{"down 00002 4"});
}

TEST(AaxEditor, ZarvosEditorOpensHeadlessIdlesAndCloses) {
    FakeViewContainer view;  // no native window
    ZarvoEditorView zarvo;
    zarvo.open(view);
    ASSERT_NE(zarvo.gui, nullptr);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(zarvo.gui->TimerWakeup(), 0);
    EXPECT_EQ(zarvo.gui->SetViewContainer(nullptr), 0);
    zarvo.instance->releaseGui();
    // The GUI object is released but the instance's parameters object is not, so the module still
    // counts one live object.
    EXPECT_EQ(zarvo.zarvo.module.canUnloadNow(&zarvo.zarvo.host), 1);
}

}  // namespace
