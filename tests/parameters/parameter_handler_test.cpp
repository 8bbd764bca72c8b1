// Parameters, handlers and graphs: addressing, values, fallback, names, copies, notification.
#include "parameters/NewParameterGraph.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ZarvoTypeSets.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>

namespace {

// A set of three types: a 0..127 knob, a 0..10 continuous value and a text.
struct SmallSet {
    // Exercises single parameters, handlers and graphs, mostly on a small set of three types. A
    // handler turns an index into a position by subtracting its offset; the positions made from a
    // type set keep their values in one array, and an object inserted later takes its position out
    // of that array. Indices that nobody holds end at one fallback parameter shared by the whole
    // process, so a test that changes it must put it back. Types are counted by reference, and
    // several tests read the counts to show who still holds a type.
    SmallSet() {
        knob = set.createType(0, 0, "Knob", "", 0, 64, 0, 127);
        // 128 steps over 0 to 127 restrict converted values to whole numbers; Amount gets no steps
        // and stays continuous.
        knob->setStep(128);
        set.createType(0, 1, "Amount", "", 0, 2, 0, 10);
        set.createType(0, 2, "Title", "", kTextValuedUserData, 0, 0, 0);
    }
    ParameterTypeSet set;
    // Borrowed: the set holds the reference.
    ParameterType* knob;
};

struct Recorder : Listener {
    // Stores the pointers as they arrive. Messages are later compared by address, so the handler
    // and graph must pass on the same constant, not a copy of its text.
    void notify(Broadcaster* sender, const char* message, int32_t, int32_t, float, void*) override {
        senders.push_back(sender);
        messages.push_back(message);
    }
    std::vector<Broadcaster*> senders;
    std::vector<const char*> messages;
};

TEST(Parameter, TakesItsTypesDefaultAndStoresValuesUnchanged) {
    SmallSet s;
    Parameter p(s.knob);
    EXPECT_EQ(p.getValue(), 64);
    p.setValue(200);  // no clamping at this level
    EXPECT_EQ(p.getValue(), 200);
    p.setType(nullptr);  // ignored
    EXPECT_EQ(p.getType(), s.knob);
    p.setType(s.set.getType(1));
    // Changing the type replaces the stored 200 with the new type's default.
    EXPECT_EQ(p.getValue(), 2);
    // The parameter has let go of the knob when it changed type, which leaves the set's reference.
    EXPECT_EQ(s.knob->getRefCount(), 1);

    Parameter untyped;
    EXPECT_EQ(untyped.getType(), &defaultParameterType());
    EXPECT_EQ(untyped.getValue(), 1);
    untyped.setAuxInt(-7);
    EXPECT_EQ(untyped.getAuxInt(), -7);
}

TEST(ParameterHandler, NewHandlerIsEmpty) {
    ParameterHandler h;
    EXPECT_EQ(h.size(), 0);
    EXPECT_EQ(h.getPart(), -1);
    EXPECT_EQ(h.getIndexOffset(), 0);
    EXPECT_EQ(h.getUserData(), -1);
    EXPECT_EQ(h.getTypeSet(), nullptr);
    // A lookup that finds nothing yields the fallback and not null, so callers can use the result
    // without a check.
    EXPECT_EQ(h.getParameter(0), &sharedFallbackParameter());
}

TEST(ParameterHandler, AddressesByIndexOffsetPlusPosition) {
    SmallSet s;
    ParameterHandler h(&s.set, 0, 100, "Section", "Category");
    EXPECT_EQ(h.size(), 3);
    EXPECT_EQ(h.getParameter(100)->getType(), s.knob);
    EXPECT_EQ(h.getValue(100), 64);
    EXPECT_EQ(h.getParameter(99), &sharedFallbackParameter());
    // Three types at offset 100 cover the indices 100 to 102; 103 is the first one past them.
    EXPECT_EQ(h.getParameter(103), &sharedFallbackParameter());
    EXPECT_EQ(h.getParameter(-5), &sharedFallbackParameter());
    EXPECT_TRUE(h.ownsIndex(100));
    EXPECT_TRUE(h.ownsIndex(102));
    EXPECT_FALSE(h.ownsIndex(103));
    EXPECT_FALSE(h.ownsIndex(99));
    // The handler returns itself even for an index it does not own; ownsIndex is what tells the
    // two cases apart.
    EXPECT_EQ(h.findHandler(0, 5000), &h);
    EXPECT_EQ(h.getSectionName(), "Section");
    EXPECT_EQ(h.getCategory(), "Category");
}

TEST(ParameterHandler, SetValueClampsToTheRangeAndNormalisedConverts) {
    SmallSet s;
    ParameterHandler h(&s.set, 0, 0, "", "");
    h.setValue(0, 200);
    EXPECT_EQ(h.getValue(0), 127);
    h.setValue(0, -1);
    EXPECT_EQ(h.getValue(0), 0);
    h.setValue(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(h.getValue(0), 0);
    h.setNormalised(0, 0.5f);
    EXPECT_EQ(h.getValue(0), 64);
    // Not the 0.5 that was set: 64 / 127 is about 0.504, since the value was moved to a step
    // first.
    EXPECT_FLOAT_EQ(h.getNormalised(0), 64.0f / 127.0f);
    h.setNormalised(0, 3.0f);
    EXPECT_EQ(h.getValue(0), 127);
    // The value was 127 just before, so the 0 shows that NaN stores the minimum instead of being
    // ignored.
    h.setNormalised(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(h.getValue(0), 0);
    h.setNormalised(1, 0.29f);
    // Without steps 0.29 * 10 is kept as 2.9; reading it as an integer rounds to 3 and does not
    // cut off to 2.
    EXPECT_FLOAT_EQ(h.getValue(1), 2.9f);
    EXPECT_EQ(h.getIntValue(1), 3);
    EXPECT_TRUE(h.getBoolValue(1));
    h.setValue(1, 0.49f);
    // A value that is not zero can still read as false.
    EXPECT_FALSE(h.getBoolValue(1));
}

TEST(ParameterHandler, UnknownIndicesUseTheSharedFallback) {
    ParameterHandler h;
    Parameter& fallback = sharedFallbackParameter();
    EXPECT_EQ(h.getMin(7), 0);
    EXPECT_EQ(h.getMax(7), 1);
    EXPECT_EQ(h.getStep(7), 0);
    EXPECT_EQ(h.getDefault(7), 1);
    EXPECT_EQ(fallback.getType()->getController(), -1);
    h.setValue(7, 5);  // clamped to the fallback's 0..1, seen by every handler
    EXPECT_EQ(fallback.getValue(), 1);
    h.setValue(7, 0.25f);
    ParameterHandler other;
    EXPECT_EQ(other.getValue(12345), 0.25f);
    // Changing the range of an index nobody holds changes nothing for anybody.
    h.setMax(7, 100);
    h.setParameterName(7, "Nobody");
    EXPECT_EQ(other.getMax(9), 1);
    EXPECT_EQ(other.getParameterName(9), "");
    // Later tests in the same process read this parameter too, so its default is put back.
    fallback.setValue(1);
}

TEST(ParameterHandler, TypeAccessorsForwardToTheType) {
    SmallSet s;
    ParameterHandler h(&s.set, 0, 0, "", "");
    h.setMax(0, 99);
    // The type belongs to the set, so a change made through one handler shows in the others built
    // from that set.
    EXPECT_EQ(s.knob->getMax(), 99);
    h.setParameterName(0, "Renamed");
    h.setTinyName(0, "Rn");
    h.setLabel(0, "%");
    EXPECT_EQ(h.getParameterName(0), "Renamed");
    EXPECT_EQ(h.getTinyName(0), "Rn");
    EXPECT_EQ(h.getLabel(0), "%");
    EXPECT_EQ(h.getDefault(0), 64);
}

TEST(ParameterHandler, DisplayTexts) {
    SmallSet s;
    ParameterHandler h(&s.set, 0, 0, "", "");
    h.setValue(1, 5);
    EXPECT_EQ(h.getDisplayText(1), " 0.50");  // the text of the normalised value
    // Five out of 0 to 10 reads 0.50 above but 5.00 here, as this call formats the number it is
    // given.
    EXPECT_EQ(h.valueToText(1, 5), " 5.00");
    char buffer[4];
    h.getDisplayTextInto(1, 123.456f, buffer, sizeof buffer);
    // Three characters and the terminator fill the four bytes; the text is cut, not written past
    // the end. The 123.456 also shows that a number above the maximum of 10 is formatted
    // unclamped.
    EXPECT_STREQ(buffer, "123");
    h.getDisplayTextInto(1, 1.0f, nullptr, 10);  // nothing to write into
}

TEST(ParameterHandler, ResetToDefaults) {
    SmallSet s;
    ParameterHandler h(&s.set, 0, 0, "", "");
    h.setValue(0, 3);
    h.getParameter(2)->setText("Hello");
    h.resetToDefaults();
    EXPECT_EQ(h.getValue(0), 64);
    // A text parameter has its text emptied as well as its value reset.
    EXPECT_EQ(h.getParameter(2)->getText(), "");
    h.setValue(1, 9);
    h.resetToDefault(1);
    EXPECT_EQ(h.getValue(1), 2);
}

TEST(ParameterHandler, InsertParameterLeavesGapsEmpty) {
    ParameterTypeSet set;
    ParameterType* far = set.createType(0, 4, "Far", "", 0, 0.5f, 0, 1);
    ParameterHandler h;
    h.addParameter(far);
    // The type's own position decides the place: position 4 makes the size 5, with nothing at 0 to
    // 3.
    EXPECT_EQ(h.size(), 5);
    EXPECT_EQ(h.getParameter(0), &sharedFallbackParameter());
    EXPECT_EQ(h.getValue(4), 0.5f);
    h.clear();
    EXPECT_EQ(h.size(), 0);
}

TEST(ParameterHandler, AValueArrayHoldsOnlyPositionsWithoutAnObjectOfTheirOwn) {
    SmallSet s;
    ParameterHandler h(&s.set, 0, 100, "", "");
    h.setValue(101, 7);
    const std::atomic<float>* values = h.valueArray(100, 3);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values[1].load(), 7);
    // A range starting later points into the same array, so index 101 is element 1 counted from
    // the offset.
    EXPECT_EQ(h.valueArray(101, 2), values + 1);
    EXPECT_EQ(h.valueArray(99, 1), nullptr);   // before the offset
    // Three values from 101 would need index 103, which does not exist. A range is given whole or
    // not at all.
    EXPECT_EQ(h.valueArray(101, 3), nullptr);  // past the end
    EXPECT_EQ(h.valueArray(100, -1), nullptr);
    // An object put in at a position takes that position (and those after it) out of the array.
    Parameter* inserted = h.insertParameter(new Parameter(s.set.getType(1)));
    EXPECT_EQ(h.valueArray(100, 2), nullptr);
    EXPECT_EQ(h.valueArray(100, 1), values);
    h.setValue(101, 4);
    EXPECT_EQ(inserted->getValue(), 4);
    h.setNormalised(101, 0.5f);
    // The setters must look for an inserted object before using the array: 0.5 * 10 goes to the
    // object, and the array keeps its old 7.
    EXPECT_EQ(inserted->getValue(), 5);
    EXPECT_EQ(h.getNormalised(101), 0.5f);
    EXPECT_EQ(values[1].load(), 7) << "the array no longer answers the position";
    h.setNormalised(100, 1.0f);
    // Position 0 lies before the inserted object and still works through the array.
    EXPECT_EQ(h.getValue(100), 127);
}

TEST(ParameterHandler, FindIndexByName) {
    ParameterHandler program(&zarvoPTypeSet(), -1, 0, "", "");
    // A handler made with part -1 goes by the part of each type. The parts lie 501 indices apart,
    // so this is 1134.
    EXPECT_EQ(program.findIndexByName(2, "Part Volume"), 2 * 501 + 132);
    EXPECT_EQ(program.findIndexByName(0, ""), INT_MAX);
    EXPECT_EQ(program.findIndexByName(0, "No Such Name"), INT_MAX);
    // A handler with its own part compares that part, whatever its types say.
    ParameterHandler global(&zarvoProgramTypeSet().globalSet, 0, 2010, "", "");
    EXPECT_EQ(global.findIndexByName(0, "Master Tune"), 2010);
    EXPECT_EQ(global.findIndexByName(1, "Master Tune"), INT_MAX);
}

// Every name of the program's set, for its own part and the next, answers the first index with
// that name and part, as a pass over the set finds it (an empty name none): with every position
// in the value array, and with the positions from an inserted object on looked up outside it.
TEST(ParameterHandler, FindIndexByNameAnswersTheFirstIndexOfTheNameAndPart) {
    ParameterTypeSet& set = zarvoPTypeSet();
    std::map<std::pair<int32_t, std::string>, int32_t> first;
    // Runs from the last index down, so a lower index overwrites a higher one and the first of
    // several equal names remains.
    for (int32_t i = set.size() - 1; i >= 0; --i)
        if (const ParameterType* type = set.getType(i)) first[{type->getPart(), type->getName()}] = i;
    ParameterHandler whole(&set, -1, 0, "", "");
    ParameterHandler split(&set, -1, 0, "", "");
    split.insertParameter(new Parameter(set.getType(700)));
    // Makes sure the split took place: 701 positions from 0 include position 700, where the object
    // now sits.
    ASSERT_EQ(split.valueArray(0, 701), nullptr);
    for (int32_t i = 0; i < set.size(); ++i) {
        const ParameterType* type = set.getType(i);
        if (!type) continue;
        // The next part checks that a name is not found under the wrong part, unless that part has
        // a type of the same name.
        for (const int32_t part : {type->getPart(), type->getPart() + 1}) {
            const auto found = first.find({part, type->getName()});
            const int32_t expected = found == first.end() || type->getName().empty() ? INT_MAX : found->second;
            EXPECT_EQ(whole.findIndexByName(part, type->getName()), expected) << type->getName() << " in part " << part;
            EXPECT_EQ(split.findIndexByName(part, type->getName()), expected) << type->getName() << " in part " << part;
        }
    }
}

TEST(ParameterHandler, AssignRebuildsFromAnotherSetAndKeepsOwnProperties) {
    SmallSet s;
    ParameterHandler source(&s.set, 2, 50, "Src", "Cat");
    source.setValue(50, 100);
    source.getParameter(52)->setText("Text");
    source.setName("Source");
    source.setUserData(42);
    source.setProperty("Only", "Source");

    // Differs from the source in set, part and offset, so values that match afterwards cannot be
    // left over from before.
    ParameterHandler target(&zarvoProgramTypeSet().globalSet, 0, 2010, "", "");
    target.setProperty("Keep", "Me");
    target.assign(source);
    EXPECT_EQ(target.getTypeSet(), &s.set);
    EXPECT_EQ(target.size(), 3);
    EXPECT_EQ(target.getValue(50), 100);
    EXPECT_EQ(target.getParameter(52)->getText(), "Text");
    EXPECT_EQ(target.getName(), "Source");
    EXPECT_EQ(target.getPart(), 2);
    EXPECT_EQ(target.getIndexOffset(), 50);
    EXPECT_EQ(target.getUserData(), 42);
    EXPECT_EQ(target.getSectionName(), "Src");
    // Properties are the one thing not taken over: the target keeps its own and does not gain the
    // source's.
    EXPECT_EQ(target.getProperty("Keep"), "Me");
    EXPECT_EQ(target.getProperty("Only"), "");

    ParameterHandler copy(source);
    EXPECT_EQ(copy.getValue(50), 100);
    EXPECT_EQ(copy.getName(), "Source");
    // Rebuilding clears what was there, so without a check for itself the handler would lose the
    // values it is about to copy.
    target.assign(target);  // nothing
    EXPECT_EQ(target.getValue(50), 100);
}

TEST(ParameterHandler, Properties) {
    ParameterHandler h;
    EXPECT_EQ(h.getProperty("Missing"), "");
    h.setProperty("b", "2");
    h.setProperty("a", "1");
    h.setProperty("a", "3");
    ParameterHandler::PropertyMap map{{"old", "x"}};
    h.copyProperties(map);
    // The old entry is gone: the map passed in is replaced, not merged. The second value set for a
    // key wins.
    EXPECT_EQ(map, (ParameterHandler::PropertyMap{{"a", "3"}, {"b", "2"}}));
}

TEST(ParameterHandler, RelaysWhatItsParametersBroadcast) {
    SmallSet s;
    ParameterHandler h(&s.set, 0, 0, "", "");
    NewParameterGraph graph;
    // Puts the graph in the chain: a message goes from the parameter to its handler, on to the
    // graph and from there to the recorder.
    graph.addChild(&h);
    Recorder recorder;
    graph.addListener(&recorder);
    Parameter* p = h.getParameter(0);
    p->broadcast(kMsgTextChanged, 1, 2, 0.5f, nullptr);
    ASSERT_EQ(recorder.senders.size(), 1u);
    EXPECT_EQ(recorder.senders[0], p);  // the original sender
    EXPECT_EQ(recorder.messages[0], kMsgTextChanged);
    h.setValue(0, 3);  // value setters tell nobody
    EXPECT_EQ(recorder.senders.size(), 1u);
    // Removing the child cuts the chain, so the broadcast below no longer reaches the recorder.
    graph.removeChild(&h);
    p->broadcast(kMsgTextChanged, 1, 2, 0.5f, nullptr);
    EXPECT_EQ(recorder.senders.size(), 1u);
}

TEST(NewParameterGraph, RoutesIndicesToChildren) {
    SmallSet s;
    NewParameterGraph graph(&s.set, 0, 0, "", "");
    ParameterHandler global(&zarvoProgramTypeSet().globalSet, 0, 2010, "", "");
    ParameterHandler mode(&zarvoProgramTypeSet().controlModeSet, 0, 2013, "", "");
    graph.addChild(&global);
    graph.addChild(&mode);
    // The size includes the children: three of its own, three globals and one control mode.
    EXPECT_EQ(graph.size(), 3 + 3 + 1);
    EXPECT_EQ(graph.findHandler(0, 1), &graph);
    EXPECT_EQ(graph.findHandler(0, 2011), &global);
    EXPECT_EQ(graph.findHandler(0, 2013), &mode);
    // An index that neither the graph nor a child owns comes back to the graph, which then answers
    // with the fallback.
    EXPECT_EQ(graph.findHandler(0, 9999), &graph);
    EXPECT_EQ(graph.getParameter(2010)->getType()->getName(), "Master Tune");
    EXPECT_EQ(graph.getParameter(2013)->getType()->getName(), "Control Mode");
    EXPECT_EQ(graph.getParameter(0)->getType(), s.knob);
    EXPECT_EQ(graph.getParameter(9999), &sharedFallbackParameter());
    EXPECT_EQ(graph.findIndexByName(0, "Knob"), 0);
    EXPECT_EQ(graph.findIndexByName(0, "Control Mode"), 2013);
    EXPECT_EQ(graph.findIndexByName(0, "Nothing"), INT_MAX);
    graph.removeChild(&global);
    // With the child gone its indices are unowned again, and the size drops from 7 to 4.
    EXPECT_EQ(graph.findHandler(0, 2011), &graph);
    EXPECT_EQ(graph.size(), 4);
}

}  // namespace

namespace {

TEST(ParameterHandler, TypesWithoutAPositionAreRefused) {
    ParameterTypeSet set;
    ParameterType* negative = set.createType(0, -3, "Negative", "", 0, 0, 0, 1);
    // Accepting this position would mean a list of two billion entries for one parameter.
    ParameterType* huge = set.createType(0, 2000000000, "Huge", "", 0, 0, 0, 1);
    ParameterHandler h;
    EXPECT_EQ(h.addParameter(negative), nullptr);
    EXPECT_EQ(h.addParameter(huge), nullptr);
    EXPECT_EQ(h.size(), 0);
    EXPECT_EQ(huge->getRefCount(), 1);  // the refused parameter let go of its type
}

// Parameters made by init share one block; one inserted over them, a refused one among them,
// a clear and a second init must each let go of every type exactly once.
TEST(ParameterHandler, ParametersOfASetAreReleasedOnceWhateverReplacesThem) {
    SmallSet s;
    // A type without a valid position is passed over by init, so its count stays at the set's one
    // reference.
    ParameterType* refused = s.set.createType(0, -1, "Nowhere", "", 0, 0, 0, 1);
    ParameterType* amount = s.set.getType(1);
    ASSERT_NE(amount, nullptr);
    {
        // The block ends the handlers' lives before the last counts are read.
        ParameterHandler h(&s.set, 0, 0, "", "");
        EXPECT_EQ(refused->getRefCount(), 1);
        EXPECT_EQ(s.knob->getRefCount(), 2);  // the set's and the shared description's
        auto* replacement = new Parameter(s.knob);
        EXPECT_EQ(h.insertParameter(replacement), replacement);
        // The object replaces the shared parameter at position 0 but not the description behind
        // it, so the knob's count rises by one to 3.
        EXPECT_EQ(h.getParameter(0), replacement);
        EXPECT_EQ(s.knob->getRefCount(), 3);  // and the replacement's
        h.setValue(1, 7);
        ParameterHandler copy(h);
        EXPECT_EQ(copy.getValue(1), 7);
        h.clear();
        // Down from 3: the replacement was deleted with its reference. The copy made while it was
        // in place adds none for it.
        EXPECT_EQ(s.knob->getRefCount(), 2);  // the copy keeps the description
        h.init(&s.set, 0, 0, "", "");
        h.init(&s.set, 0, 0, "", "");  // again without a clear: the values start anew
        // The 7 set before is gone and the default is back.
        EXPECT_EQ(h.getValue(1), 2);
        EXPECT_EQ(amount->getRefCount(), 2);  // one description for both handlers
    }
    EXPECT_EQ(s.knob->getRefCount(), 1);
    EXPECT_EQ(amount->getRefCount(), 1);
    EXPECT_EQ(refused->getRefCount(), 1);
}

TEST(ParameterHandler, AParametersObjectAndTheHandlerShareOneValue) {
    SmallSet s;
    ParameterHandler h(&s.set, 0, 0, "", "");
    // Values live in the handler's array; this object is a view of position 1 and not a second
    // store, which is what the checks in both directions show.
    Parameter* p = h.getParameter(1);
    EXPECT_EQ(h.getParameter(1), p);  // asked again: the same object
    EXPECT_EQ(p->getType(), s.set.getType(1));
    p->setValue(5);
    EXPECT_EQ(h.getValue(1), 5);
    h.setValue(1, 9);
    EXPECT_EQ(p->getValue(), 9);
    ParameterHandler source(&s.set, 0, 0, "", "");
    source.setValue(1, 3);
    // Both handlers use the same set, so the values are copied into place and the object stays
    // valid.
    h.assign(source);
    EXPECT_EQ(p->getValue(), 3);  // a copied program shows through objects handed out before
    p->setType(s.knob);  // a position's type is the set's
    // Changing the type through such an object has no effect, since the shared description fixes
    // it for the handlers of the set.
    EXPECT_EQ(h.getParameterType(1), s.set.getType(1));
    EXPECT_EQ(h.getParameterType(99), sharedFallbackParameter().getType());
}

TEST(Parameter, TextIsEmptyUntilSet) {
    Parameter p;
    EXPECT_EQ(p.getText(), "");
    // Setting an empty text on a parameter that has none must read the same as never setting one.
    p.setText("");
    EXPECT_EQ(p.getText(), "");
    p.setText("Name");
    EXPECT_EQ(p.getText(), "Name");
    // An existing text can be emptied again, so empty is a value to store and not a call to
    // ignore.
    p.setText("");
    EXPECT_EQ(p.getText(), "");
}

}  // namespace
