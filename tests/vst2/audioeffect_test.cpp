// The plug-in base classes: the dispatcher's routing and default answers, and the
// host services they wrap.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/vst2/aeffeditor.h"
#include "platform/vst2/audioeffectx.h"

namespace {

// One call from the effect to the host. The pointer argument is not kept.
struct Call {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};

// What the host has been told, in call order, together with the answers that a test may want to
// change.
struct Host {
    std::vector<Call> calls;
    intptr_t version = kVstVersion;
    VstTimeInfo time{};

    // Returns copies, so a result taken earlier does not grow with later calls; ask again after
    // further actions.
    std::vector<Call> of(int32_t opcode) const {
        std::vector<Call> found;
        for (const Call& c : calls)
            if (c.opcode == opcode) found.push_back(c);
        return found;
    }
};

// hostCallback is a plain function and cannot carry a fixture with it, so it finds its host here.
// SetUp sets the pointer and TearDown clears it.
Host* currentHost = nullptr;

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float opt) {
    if (!currentHost) return 0;
    // The call is recorded before it is answered, so opcodes without an answer of their own are
    // logged too. Those get 1, which the effect's yes-or-no services report as success.
    currentHost->calls.push_back({opcode, index, value, opt});
    if (opcode == audioMasterVersion) return currentHost->version;
    if (opcode == audioMasterGetTime) return reinterpret_cast<intptr_t>(&currentHost->time);
    if (opcode == audioMasterGetSampleRate) return 96000;
    if (opcode == audioMasterGetBlockSize) return 256;
    return 1;
}

// Kept outside the effect and the editor, so the counts can still be read after both are deleted.
struct Counters {
    int opened = 0, closed = 0, resumed = 0, suspended = 0, destroyed = 0;
    int editorOpened = 0, editorClosed = 0, editorIdled = 0, editorDestroyed = 0;
    std::vector<std::pair<int32_t, float>> sets;
    VstKeyCode lastKey{};
};

class TestEditor : public AEffEditor {
public:
    TestEditor(AudioEffect* effect, Counters& counters) : AEffEditor(effect), counters(counters) {
        // ERect's order is top, left, bottom, right: 300 wide and 200 high.
        rect = {0, 0, 200, 300};
    }
    ~TestEditor() override { ++counters.editorDestroyed; }
    bool getRect(ERect** out) override {
        *out = &rect;
        return true;
    }
    bool open(void* window) override {
        ++counters.editorOpened;
        // The base class's open comes first in the condition and therefore runs on each call. A
        // non-null window then counts as opened whatever the base class answered.
        return AEffEditor::open(window) || window != nullptr;
    }
    void close() override {
        ++counters.editorClosed;
        AEffEditor::close();
    }
    void idle() override { ++counters.editorIdled; }
    bool onKeyDown(VstKeyCode& key) override {
        counters.lastKey = key;
        return true;
    }

    // getRect hands out this member's address, so the rectangle stays valid as long as the editor
    // lives.
    ERect rect;
    Counters& counters;
};

class TestEffect : public AudioEffectX {
public:
    // Four programs and three parameters: the range checks in the tests below count on 0 to 3 and
    // 0 to 2.
    TestEffect(audioMasterCallback callback, Counters& counters, bool synth)
        : AudioEffectX(callback, 4, 3), counters(counters) {
        if (synth) isSynth();
    }
    ~TestEffect() override { ++counters.destroyed; }

    void processReplacing(float**, float**, int32_t) override {}
    void open() override { ++counters.opened; }
    void close() override { ++counters.closed; }
    void resume() override {
        ++counters.resumed;
        // The request for MIDI comes from the base class's resume, so leaving this call out would
        // break SynthAsksForMidiOnResume.
        AudioEffectX::resume();
    }
    void suspend() override { ++counters.suspended; }
    // Records index and value without checking them, so a test can see exactly which calls the
    // base class lets through.
    void setParameter(int32_t index, float value) override { counters.sets.emplace_back(index, value); }
    // The parameters hold quarter steps.
    float getParameter(int32_t index) override {
        // Searches from the back, so the latest value set for the index wins, rounded to the
        // nearest quarter. A parameter never set reads 0.
        for (auto set = counters.sets.rbegin(); set != counters.sets.rend(); ++set)
            if (set->first == index) return std::round(set->second * 4.0f) / 4.0f;
        return 0.0f;
    }

    Counters& counters;
};

class AudioEffectTest : public ::testing::Test {
protected:
    void SetUp() override { currentHost = &host; }
    void TearDown() override {
        // effClose deletes the effect, so there is no delete here, and a test that closes the
        // effect itself must set the pointer to null. The host goes away after the close, so calls
        // made during it still reach a host.
        if (effect) effect->dispatcher(effClose, 0, 0, nullptr, 0.0f);
        currentHost = nullptr;
    }
    // Goes through the function pointer in the AEffect record, as a host does, and not straight to
    // the C++ method. make() must have run first.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
        AEffect* e = effect->getAeffect();
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    // The effect belongs to the fixture until effClose. A second call in one test would lose the
    // first effect.
    TestEffect* make(bool synth = true) {
        effect = new TestEffect(hostCallback, counters, synth);
        return effect;
    }

    Host host;
    Counters counters;
    TestEffect* effect = nullptr;
};

TEST_F(AudioEffectTest, RecordDefaults) {
    make(false);
    const AEffect* e = effect->getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->object, effect);
    EXPECT_EQ(e->user, nullptr);
    EXPECT_EQ(e->numPrograms, 4);
    EXPECT_EQ(e->numParams, 3);
    // Neither the synth flag nor the editor flag is set: make(false) skips isSynth, and no editor
    // has been attached.
    EXPECT_EQ(e->flags, effFlagsCanReplacing);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(effect->getSampleRate(), 44100.0f);
    EXPECT_EQ(effect->getBlockSize(), 1024);
    EXPECT_EQ(effect->getProgram(), 0);
}

TEST_F(AudioEffectTest, DefaultAnswers) {
    make(false);
    EXPECT_EQ(dispatch(effGetVstVersion), 2400);
    // With three parameters, 2 is the last valid index and 3 the first one refused.
    EXPECT_EQ(dispatch(effCanBeAutomated, 1), 1);
    EXPECT_EQ(dispatch(effCanBeAutomated, 3), 0);  // not a host parameter
    EXPECT_EQ(dispatch(effGetNumProgramCategories), 1);
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategUnknown);
    EXPECT_EQ(dispatch(effGetTailSize), 0);
    EXPECT_EQ(dispatch(effIdentify), vstFourCC('N', 'v', 'E', 'f'));
    EXPECT_EQ(dispatch(effConnectInput), 1);
    EXPECT_EQ(dispatch(effGetCurrentMidiProgram), -1);
    EXPECT_EQ(dispatch(effSetTotalSampleToProcess, 0, 777), 777);
    EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstEvents")), 0);
    // Starts out non-empty, so the empty string found below shows that the dispatcher wrote to the
    // buffer.
    char text[64] = "untouched";
    EXPECT_EQ(dispatch(effGetEffectName, 0, 0, text), 0);
    dispatch(effGetParamName, 0, 0, text);
    EXPECT_STREQ(text, "");
    // Starts out non-null for the same reason: the null afterwards must have been written by the
    // call.
    void* chunk = &text;
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(chunk, nullptr);

    // Without a category of its own the effect reports unknown, and being a synth is enough to
    // change that answer.
    effect->isSynth();
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);
}

TEST_F(AudioEffectTest, LifeCycleOpcodes) {
    make();
    dispatch(effOpen);
    // The value tells the direction: 1 resumes and 0 suspends.
    dispatch(effMainsChanged, 0, 1);
    dispatch(effMainsChanged, 0, 0);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 256);
    // A negative size and one that does not fit in an int32_t are both ignored, so 256 from the
    // call before stays.
    dispatch(effSetBlockSize, 0, -4);
    dispatch(effSetBlockSize, 0, intptr_t(INT_MAX) + 1);
    EXPECT_EQ(counters.opened, 1);
    EXPECT_EQ(counters.resumed, 1);
    EXPECT_EQ(counters.suspended, 1);
    EXPECT_EQ(effect->getSampleRate(), 48000.0f);
    EXPECT_EQ(effect->getBlockSize(), 256);

    dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(dispatch(effGetProgram), 3);
    // 3 is the last of the four programs. 4 and -1 lie just outside the range and leave the
    // current program alone.
    dispatch(effSetProgram, 0, 4);
    dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(dispatch(effGetProgram), 3);

    // Both ask the host, and hostCallback answers 96000 and 256.
    EXPECT_EQ(effect->updateSampleRate(), 96000.0);
    EXPECT_EQ(effect->updateBlockSize(), 256);

    EXPECT_EQ(dispatch(effClose), 1);
    EXPECT_EQ(counters.closed, 1);
    EXPECT_EQ(counters.destroyed, 1);
    // The effect is gone, so TearDown must not dispatch to it again.
    effect = nullptr;
}

TEST_F(AudioEffectTest, SynthAsksForMidiOnResume) {
    make(true);
    dispatch(effMainsChanged, 0, 1);
    // Two resumes with no suspend between them: the request goes out each time, not just the
    // first.
    dispatch(effMainsChanged, 0, 1);
    const auto wants = host.of(audioMasterWantMidi);
    ASSERT_EQ(wants.size(), 2u);
    EXPECT_EQ(wants[0].value, 1);
}

TEST_F(AudioEffectTest, EffectAsksForNoMidi) {
    make(false);
    dispatch(effMainsChanged, 0, 1);
    EXPECT_TRUE(host.of(audioMasterWantMidi).empty());
}

TEST_F(AudioEffectTest, HostServices) {
    make();
    effect->setParameterAutomated(2, 0.25f);
    effect->setParameterAutomated(3, 0.5f);  // beyond numParams: set, but the host is not told
    // Both values reached setParameter, while the host heard of index 2 alone.
    ASSERT_EQ(counters.sets.size(), 2u);
    EXPECT_EQ(counters.sets[1].first, 3);
    const auto automated = host.of(audioMasterAutomate);
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0].index, 2);
    EXPECT_EQ(automated[0].opt, 0.25f);
    // The value is read back before the host is told: 0.3 * 4 = 1.2 rounds to 1, so the parameter
    // holds 0.25.
    effect->setParameterAutomated(1, 0.3f);
    ASSERT_EQ(host.of(audioMasterAutomate).size(), 2u);
    EXPECT_EQ(host.of(audioMasterAutomate)[1].opt, 0.25f) << "the value the parameter holds, not the one asked for";

    EXPECT_TRUE(effect->beginEdit(1));
    EXPECT_TRUE(effect->endEdit(1));
    // Indices outside 0 to 2 answer false and are not passed on, which is why the host counts one
    // begin and one end.
    EXPECT_FALSE(effect->beginEdit(3));
    EXPECT_FALSE(effect->endEdit(-1));
    ASSERT_EQ(host.of(audioMasterBeginEdit).size(), 1u);
    ASSERT_EQ(host.of(audioMasterEndEdit).size(), 1u);
    EXPECT_EQ(host.of(audioMasterBeginEdit)[0].index, 1);

    // The filter travels to the host as the value, and the host's answer comes back as the
    // pointer, here to host.time.
    EXPECT_EQ(effect->getTimeInfo(0x602), &host.time);
    EXPECT_EQ(host.of(audioMasterGetTime).back().value, 0x602);
    EXPECT_TRUE(effect->updateDisplay());
    EXPECT_TRUE(effect->sizeWindow(640, 480));
    // The width travels as the index and the height as the value.
    const Call size = host.of(audioMasterSizeWindow).back();
    EXPECT_EQ(size.index, 640);
    EXPECT_EQ(size.value, 480);
    EXPECT_EQ(effect->getMasterVersion(), 2400);
    effect->masterIdle();
    EXPECT_EQ(host.of(audioMasterIdle).size(), 1u);
    // hostCallback would have answered 1, so this 0 is the effect's own answer to a null text.
    EXPECT_EQ(effect->canHostDo(nullptr), 0);
}

TEST_F(AudioEffectTest, NoHostCallbackIsSafe) {
    // This effect is not the fixture's, so it has its own counters and is closed by hand at the
    // end.
    Counters quiet;
    auto* lonely = new TestEffect(nullptr, quiet, true);
    // A resuming synth asks its host for MIDI, so this reaches the null callback at once.
    lonely->resume();
    lonely->setParameterAutomated(0, 0.5f);
    EXPECT_FALSE(lonely->beginEdit(0));
    EXPECT_EQ(lonely->getTimeInfo(0), nullptr);
    EXPECT_EQ(lonely->getMasterVersion(), 1);
    EXPECT_FALSE(lonely->updateDisplay());
    lonely->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(quiet.destroyed, 1);
}

TEST_F(AudioEffectTest, HostEntriesRefuseUnknownIndices) {
    make();
    AEffect* e = effect->getAeffect();
    // The record's entries check the index before the virtual setParameter. TestEffect would have
    // recorded 3 and -1 as well, so a single entry shows they were stopped earlier.
    e->setParameter(e, 1, 0.5f);
    e->setParameter(e, 3, 0.5f);
    e->setParameter(e, -1, 0.5f);
    ASSERT_EQ(counters.sets.size(), 1u);
    EXPECT_EQ(counters.sets[0].first, 1);
    EXPECT_EQ(e->getParameter(e, 5), 0.0f);

    // Changes a copy, so the real record keeps its object and TearDown can still close the effect
    // through it.
    AEffect orphan = *e;
    orphan.object = nullptr;
    EXPECT_EQ(orphan.dispatcher(&orphan, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    orphan.setParameter(&orphan, 1, 0.5f);
    EXPECT_EQ(e->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(AudioEffectTest, EditorOpcodesReachTheEditor) {
    make();
    // TestEditor::open accepts a non-null pointer, so 42 is enough once an editor is there. Until
    // then the effect answers 0 itself.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(intptr_t(42))), 0) << "no editor yet";
    // The effect takes ownership of the editor and raises the editor flag in its record.
    effect->setEditor(new TestEditor(effect, counters));
    EXPECT_TRUE(effect->getAeffect()->flags & effFlagsHasEditor);

    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 300);
    // TestEditor::getRect writes through the pointer unchecked, so null has to be refused before
    // the call gets that far.
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(intptr_t(42))), 1);
    dispatch(effEditIdle);
    // The key arrives in pieces: the character as the index, the virtual key as the value and the
    // modifier as the float.
    EXPECT_EQ(dispatch(effEditKeyDown, 'a', 12, nullptr, 2.0f), 1);
    EXPECT_EQ(counters.lastKey.character, 'a');
    EXPECT_EQ(counters.lastKey.virt, 12);
    EXPECT_EQ(counters.lastKey.modifier, 2);
    // A modifier that is no byte (hosts pass it as a float) stands for none.
    for (float bad : {-1.0f, 300.0f, 1e10f, std::nanf("")}) {
        // 99 makes sure that the 0 below comes from this call and not from the round before.
        // Converting a float outside the target's range to an integer type is undefined in C++, so
        // the range must be checked first, and NaN must fail that check too.
        counters.lastKey.modifier = 99;
        EXPECT_EQ(dispatch(effEditKeyDown, 'b', 12, nullptr, bad), 1);
        EXPECT_EQ(counters.lastKey.modifier, 0) << bad;
    }
    // TestEditor does not override the key-up handler, so this is the base class's answer.
    EXPECT_EQ(dispatch(effEditKeyUp, 'a'), 0);
    dispatch(effEditClose);
    EXPECT_EQ(counters.editorOpened, 1);
    EXPECT_EQ(counters.editorIdled, 1);
    EXPECT_EQ(counters.editorClosed, 1);

    // The editor is deleted along with the effect; its destructor counts into the fixture's
    // counters, which live on.
    dispatch(effClose);
    effect = nullptr;
    EXPECT_EQ(counters.editorDestroyed, 1) << "the effect owns its editor";
}

}  // namespace
