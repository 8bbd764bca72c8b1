// The on-screen keyboard on a frame of its own: note names, the key layout from templates,
// playing with the mouse (what reaches the editor), lighting from MIDI, and drawing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "RecordingDrawContext.h"
#include "editor/controls/CKeyboard.h"
#include "platform/vstgui/vstgui.h"

namespace {

using namespace VSTGUI;

// The editor as the keyboard finds it through its frame: it hears the notes played.
struct NoteEditor : VSTGUIEditorInterface, IMIDIControlListener {
    // The checks on type, size and frame offset run inside the callback, so they apply to each
    // event the keyboard sends in tests that only compare the notes.
    void sendMidiFromControl(IMIDIControl*, const VstMidiEvent& event) override {
        // The casts go through unsigned char because plain char may be signed: a status of 0x90
        // would otherwise be stored as -112 and match no expected note.
        sent.push_back({static_cast<unsigned char>(event.midiData[0]), static_cast<unsigned char>(event.midiData[1]),
                        static_cast<unsigned char>(event.midiData[2])});
        EXPECT_EQ(event.type, kVstMidiType);
        EXPECT_EQ(event.byteSize, int32_t(sizeof(VstMidiEvent)));
        EXPECT_EQ(event.deltaFrames, 0);
    }
    struct Note {
        int status, note, velocity;
        bool operator==(const Note&) const = default;
    };
    std::vector<Note> sent;
};

// Lets a failed comparison print a note as "90 36 64". The stream is set back to decimal after the
// status, since std::hex would otherwise stay in force for the note and velocity.
std::ostream& operator<<(std::ostream& out, const NoteEditor::Note& n) {
    return out << std::hex << n.status << std::dec << " " << n.note << " " << n.velocity;
}

MATCHER_P3(NoteIs, status, note, velocity, "") { return arg.status == status && arg.note == note && arg.velocity == velocity; }

// One octave of templates without octave numbers: white keys 14 x 60, black keys 8 x 36.
struct KeyboardFixture : ::testing::Test {
    // The keyboard sits away from the frame's origin so that mixing up frame and view coordinates
    // shows: mouse points and drawn rectangles include this offset, key rectangles don't.
    static constexpr CCoord kLeft = 10, kTop = 20;

    // The frame takes over the keyboard's reference through addView, which is why TearDown
    // releases the frame but never the keyboard.
    void SetUp() override {
        frame = new CFrame(CRect(0, 0, 800, 400), nullptr, &editor);
        keyboard = new CKeyboard(CRect(kLeft, kTop, kLeft + 600, kTop + 60), nullptr, -98, nullptr, 0);
        frame->addView(keyboard);
    }
    // The frame goes first and takes the keyboard with it; only then does the fixture give up its
    // own references to the bitmaps, which it has held since construction.
    void TearDown() override {
        frame->forget();
        white->forget();
        black->forget();
        other->forget();
    }
    // Seven white keys of 14 make the octave width of 98. Each black key straddles the border
    // between two white ones: C# covers 10 to 18 around the border at 14, so a point such as (12,
    // 10) lies in both C and C#.
    void addOctaveTemplates() {
        const char* whites[] = {"C", "D", "E", "F", "G", "A", "B"};
        for (int i = 0; i < 7; ++i) keyboard->addKeyTemplate(whites[i], white, CRect(i * 14, 0, i * 14 + 14, 60));
        const std::pair<const char*, CCoord> blacks[] = {{"C#", 10}, {"D#", 24}, {"F#", 52}, {"G#", 66}, {"A#", 80}};
        for (const auto& [name, x] : blacks) keyboard->addKeyTemplate(name, black, CRect(x, 0, x + 8, 36));
        keyboard->setOctaveWidth(98);
    }
    // Takes frame coordinates. The point is a named local because the mouse handlers take it by
    // reference.
    void down(CCoord x, CCoord y, CButtonState buttons = kLButton) {
        CPoint p(x, y);
        keyboard->onMouseDown(p, buttons);
    }
    void move(CCoord x, CCoord y, CButtonState buttons = kLButton) {
        CPoint p(x, y);
        keyboard->onMouseMoved(p, buttons);
    }
    // The release is reported at (0, 0), outside the keyboard, so a Note Off seen after it can't
    // depend on where the mouse was let go.
    void up() {
        CPoint p;
        keyboard->onMouseUp(p, kLButton);
    }
    void midi(int status, int data1, int data2) {
        VstMidiEvent event{};
        event.type = kVstMidiType;
        event.midiData[0] = char(status);
        event.midiData[1] = char(data1);
        event.midiData[2] = char(data2);
        keyboard->onMidiEvent(event);
    }
    // Returns -1 for a note that has no key, so a check for 0 also proves that the key exists.
    int held(int note) {
        const CKey* key = keyboard->keyForNote(note);
        return key ? key->heldCount : -1;
    }

    NoteEditor editor;
    CFrame* frame = nullptr;
    CKeyboard* keyboard = nullptr;
    CBitmap* white = new CBitmap(14, 180);  // unlit, lit, lit beside a lit key
    CBitmap* black = new CBitmap(8, 72);    // unlit, lit
    CBitmap* other = new CBitmap(14, 120);
};

TEST(KeyboardNoteNames, ReadLetterSharpAndOctave) {
    struct Case {
        const char* name;
        bool parses;
        int note;
        bool sharp, noOctave;
    };
    // The expected notes follow (octave + 2) * 12 + semitone: A-1 is 1 * 12 + 9 = 21, and b-3 is
    // -12 + 11 = -1, which still parses although it is no MIDI note. The octave follows C number
    // prefixes, so 0x1 reads as 1 and 010 as 8, giving 120.
    const Case cases[] = {
        {"C1", true, 36, false, false},   {"C6", true, 96, false, false},  {"A-1", true, 21, false, false},
        {"C#3", true, 61, true, false},   {"c#2", true, 49, true, false},  {"F#", true, 6, true, true},
        {"B", true, 11, false, true},     {"b-3", true, -1, false, false}, {"C0x1", true, 36, false, false},
        {"C010", true, 120, false, false},  // a leading 0 reads octal
        {"H", false, 0, false, true},     {"", false, 0, false, true},      {"#1", false, 0, false, true},
        {"x3", false, 0, false, true},
        // An octave whose note does not fit an int is refused; one too large to read is none.
        {"C300000000", false, 0, false, true}, {"C99999999999999999999", true, 0, false, true},
    };
    CKeyboard keyboard(CRect(0, 0, 10, 10), nullptr, -98, nullptr, 0);
    for (const Case& c : cases) {
        int32_t note = -1;
        // Both flags start at the opposite of what a plain name with an octave gives, so the
        // parser has to write them itself to pass those rows.
        bool sharp = true, noOctave = false;
        EXPECT_EQ(keyboard.parseNoteName(c.name, note, sharp, noOctave), c.parses) << c.name;
        // The outputs are compared only for names that parse; in refused rows the last three
        // columns are not checked.
        if (!c.parses) continue;
        EXPECT_EQ(note, c.note) << c.name;
        EXPECT_EQ(sharp, c.sharp) << c.name;
        EXPECT_EQ(noOctave, c.noOctave) << c.name;
    }
    int32_t note = 0;
    bool sharp = false, noOctave = false;
    EXPECT_FALSE(keyboard.parseNoteName(nullptr, note, sharp, noOctave));
}

TEST_F(KeyboardFixture, RangeFromNamesKeepsWhatDoesNotParseAndSwapsAReversedRange) {
    addOctaveTemplates();
    EXPECT_EQ(keyboard->getKeys().size(), 0u) << "laid out at the first draw";
    keyboard->layoutKeys();
    EXPECT_EQ(keyboard->getKeys().size(), 62u) << "36 to 97 by default";

    struct Case {
        const char* start;
        const char* end;
        int first, last;
    };
    // The rows build on each other, because an end that is refused keeps its value from the row
    // before. "C3" to "Z" sets the start to 60 and keeps 48 as the end, which gives 48 to 60 once
    // swapped, and the next row expects exactly that range to survive. Reordering rows changes the
    // expected values.
    const Case cases[] = {
        {"C1", "C6", 36, 96},  {"C6", "C1", 36, 96}, {"H", "C2", 36, 48},    {"C3", "Z", 60, 48},
        {"C-3", "G9", 48, 60},  // notes below 0 and above 127 are not MIDI notes: kept
        {"C-2", "G8", 0, 127},
    };
    for (const Case& c : cases) {
        keyboard->setRange(c.start, c.end);
        EXPECT_EQ(keyboard->getStartNote(), std::min(c.first, c.last)) << c.start << " " << c.end;
        EXPECT_EQ(keyboard->getEndNote(), std::max(c.first, c.last)) << c.start << " " << c.end;
    }
    keyboard->setRange("C1", "C6");
    EXPECT_TRUE(keyboard->needsLayout());
    // The new range takes effect on the keys only here: 96 - 36 + 1 = 61, both ends included.
    keyboard->layoutKeys();
    EXPECT_EQ(keyboard->getKeys().size(), 61u);
}

TEST_F(KeyboardFixture, TemplatesRepeatEveryOctaveFromTheStartNoteAndNamedOctavesReplaceThem) {
    addOctaveTemplates();
    keyboard->addKeyTemplate("C6", other, CRect(0, 0, 20, 50));
    keyboard->addKeyTemplate("C9", other, CRect(0, 0, 20, 50));  // outside the range: skipped
    keyboard->addKeyTemplate("K2", other, CRect(0, 0, 20, 50));  // refused
    // The twelve of the octave plus C6 and C9. A template outside the range is still stored and
    // merely finds no key at layout, while K2 is turned away when added.
    EXPECT_EQ(keyboard->getKeyTemplates().size(), 14u);
    keyboard->setRange("C1", "C6");
    keyboard->setOctaveWidth(98);
    keyboard->layoutKeys();
    ASSERT_EQ(keyboard->getKeys().size(), 61u);
    for (std::size_t i = 0; i < keyboard->getKeys().size(); ++i) EXPECT_EQ(keyboard->getKeys()[i].note, int(36 + i));

    const CKey* c3 = keyboard->keyForNote(60);
    ASSERT_NE(c3, nullptr);
    EXPECT_EQ(c3->rect, CRect(2 * 98, 0, 2 * 98 + 14, 60)) << "two octaves above the start note";
    EXPECT_EQ(c3->bitmap, white);
    EXPECT_EQ(keyboard->keyForNote(61)->rect, CRect(2 * 98 + 10, 0, 2 * 98 + 18, 36));
    EXPECT_TRUE(keyboard->keyForNote(61)->black);
    const CKey* c6 = keyboard->keyForNote(96);
    EXPECT_EQ(c6->bitmap, other);
    EXPECT_EQ(c6->rect, CRect(5 * 98, 0, 5 * 98 + 20, 50));
    EXPECT_EQ(keyboard->keyForNote(97), nullptr);
    EXPECT_EQ(keyboard->keyForNote(35), nullptr);

    // Octaves count from the start note, not from C: starting on A the C above is in octave 0.
    keyboard->setRange("A0", "C2");
    // A0 is note 33, so note 36 is (36 - 33) / 12 = octave 0 and keeps its template's left edge of
    // 0. Note 45 is exactly twelve above the start, so that A moves one octave width to the right
    // of its template position at 70.
    keyboard->layoutKeys();
    EXPECT_EQ(keyboard->keyForNote(36)->rect.left, 0);
    EXPECT_EQ(keyboard->keyForNote(45)->rect.left, 98 + 70);
}

TEST_F(KeyboardFixture, AVerticalKeyboardClimbsFromTheBottomEdge) {
    auto* vertical = new CKeyboard(CRect(0, 0, 60, 300), nullptr, -98, nullptr, CKeyboard::kVerticalStyle);
    frame->addView(vertical);
    EXPECT_FALSE(vertical->isHorizontal());
    EXPECT_TRUE(keyboard->isHorizontal()) << "no direction bit is horizontal";
    // Vertical templates are measured from the bottom edge, with negative values going up: -14 to
    // 0 becomes 286 to 300 in a view 300 high, and one octave higher 188 to 202.
    vertical->addKeyTemplate("C", white, CRect(0, -14, 60, 0));
    vertical->setOctaveWidth(98);
    vertical->setRange("C1", "C3");
    vertical->layoutKeys();
    EXPECT_EQ(vertical->keyForNote(36)->rect, CRect(0, 300 - 14, 60, 300));
    EXPECT_EQ(vertical->keyForNote(48)->rect, CRect(0, 300 - 98 - 14, 60, 300 - 98));
}

TEST_F(KeyboardFixture, AClickPlaysFromVelocity1AtTheTopEdgeTo127AtTheBottomEdge) {
    addOctaveTemplates();
    down(kLeft + 2, kTop);  // C1, top edge
    up();
    down(kLeft + 2, kTop + 60);  // bottom edge
    up();
    // Halfway down a 60 high key gives 1 + 126 * 30 / 60 = 64. No release follows, so C1 stays
    // pressed and the next click has to end it first.
    down(kLeft + 2, kTop + 30);
    EXPECT_THAT(editor.sent, ::testing::ElementsAre(NoteIs(0x90, 36, 1), NoteIs(0x80, 36, 0), NoteIs(0x90, 36, 127),
                                                    NoteIs(0x80, 36, 0), NoteIs(0x90, 36, 64)));
    editor.sent.clear();
    // The point lies in both C and C#, and C# wins. Velocity is scaled to the height of the key
    // that was hit: 1 + 126 * 10 / 36 = 36, where the white key would have given 22.
    down(kLeft + 12, kTop + 10);  // black keys lie on top
    EXPECT_THAT(editor.sent, ::testing::ElementsAre(NoteIs(0x80, 36, 0), NoteIs(0x90, 37, 36)));
    EXPECT_EQ(keyboard->getCurrentKey()->note, 37);
    editor.sent.clear();
    // The default range ends at note 97, whose black key stops at 5 * 98 + 18 = 508. C# is still
    // pressed from the click before, and a click that misses the keys doesn't release it either.
    down(kLeft + 599, kTop + 59);  // no key there
    down(kLeft - 1, kTop + 10);    // outside the view
    EXPECT_TRUE(editor.sent.empty());
    EXPECT_EQ(held(37), 0) << "a played key lights only when the plug-in's echo comes back";
}

TEST_F(KeyboardFixture, ChordsHeldWithAModifierAndAClickOnAHeldKeyReleasesIt) {
    addOctaveTemplates();
    down(kLeft + 2, kTop + 50, kLButton | kShift);
    // Shift keeps earlier keys down when another is clicked, but the key under the mouse still
    // ends with the button. That is why C has to be pressed again below before D joins it.
    up();  // releases the current key only
    down(kLeft + 2, kTop + 50, kLButton | kShift);
    down(kLeft + 16, kTop + 50, kLButton | kShift);
    editor.sent.clear();
    down(kLeft + 2, kTop + 50, kLButton | kShift);  // C still held: the click releases it
    EXPECT_THAT(editor.sent, ::testing::ElementsAre(NoteIs(0x80, 36, 0)));
    editor.sent.clear();
    // At this height the point is below D#, so it hits E. Only D gets a Note Off, since C was
    // already released by the click above.
    down(kLeft + 30, kTop + 50);  // a plain click releases every held key first
    EXPECT_THAT(editor.sent, ::testing::ElementsAre(NoteIs(0x80, 38, 0), NoteIs(0x90, 40, 106)));
}

TEST_F(KeyboardFixture, AGlideKeepsTheStartingVelocityAndReleasesTheKeyItLeaves) {
    addOctaveTemplates();
    down(kLeft + 2, kTop + 30);
    move(kLeft + 3, kTop + 40);   // same key: nothing
    // At this height a fresh click would give a velocity of about 116; D is expected at 64, the
    // velocity of the first press.
    move(kLeft + 16, kTop + 55);  // onto D
    move(kLeft + 17, kTop + 55, kLButton | kShift);  // other buttons: nothing
    // This point lies on E, so a glide would have changed keys; with Shift added to the buttons D
    // stays the sounding key, and the release that follows ends D.
    move(kLeft + 30, kTop + 55, kLButton | kShift);
    up();
    EXPECT_THAT(editor.sent, ::testing::ElementsAre(NoteIs(0x90, 36, 64), NoteIs(0x80, 36, 0), NoteIs(0x90, 38, 64),
                                                    NoteIs(0x80, 38, 0)));
    editor.sent.clear();
    up();
    move(kLeft + 600, kTop + 70);  // off the keys
    EXPECT_TRUE(editor.sent.empty());
}

TEST_F(KeyboardFixture, KeysWithoutATemplateOrWithoutHeightAreNeverHit) {
    keyboard->addKeyTemplate("D", white, CRect(14, 0, 28, 60));
    keyboard->addKeyTemplate("E", white, CRect(28, 0, 42, 0));  // no height
    keyboard->addKeyTemplate("F", white, CRect(42, 0, 42, 60));  // no width
    keyboard->setOctaveWidth(98);
    // C has no template, so its key exists with an empty rectangle at the view's origin. Were
    // edges counted as inside, this corner would play it.
    down(kLeft, kTop);  // the corner where the empty keys' zero rectangles lie
    // E has no height, so the velocity, a share of the key's height, would have nothing to divide
    // by.
    down(kLeft + 30, kTop);
    down(kLeft + 42, kTop + 30);
    EXPECT_TRUE(editor.sent.empty());
    EXPECT_EQ(keyboard->keyAt(CPoint(kLeft, kTop)), nullptr);
    down(kLeft + 20, kTop + 30);
    EXPECT_THAT(editor.sent, ::testing::ElementsAre(NoteIs(0x90, 38, 64)));

    // A keyboard without templates, or without extent, finds nothing and draws nothing.
    auto* empty = new CKeyboard(CRect(0, 0, 0, 0), nullptr, -98, nullptr, CKeyboard::kVerticalStyle);
    frame->addView(empty);
    EXPECT_EQ(empty->keyAt(CPoint(0, 0)), nullptr);
    RecordingDrawContext context(10, 10);
    empty->draw(&context);
    EXPECT_TRUE(context.shapes.empty());
}

TEST_F(KeyboardFixture, WithoutAnEditorNothingIsSent) {
    addOctaveTemplates();
    // This keyboard never joins a frame, so it has no way to an editor, and the test has to
    // release it itself. The click still lays out the keys and marks the first one, note 36, as
    // pressed.
    auto* loose = new CKeyboard(CRect(0, 0, 600, 60), nullptr, -98, nullptr, 0);
    loose->addKeyTemplate("C", white, CRect(0, 0, 14, 60));
    CPoint p(2, 30);
    EXPECT_EQ(loose->onMouseDown(p, kLButton), kMouseEventHandled);
    EXPECT_TRUE(loose->getKeys()[0].pressed);
    loose->forget();
    EXPECT_TRUE(editor.sent.empty());
}

TEST_F(KeyboardFixture, NotesReceivedLightKeysUntilTheirNoteOffOrAReset) {
    addOctaveTemplates();
    midi(0x90, 60, 100);  // before any draw: the keys are laid out for it
    // A repeated Note On raises the count and replaces the velocity, yet the Note Off below clears
    // the count to 0 instead of taking one away.
    midi(0x90, 60, 90);
    EXPECT_EQ(held(60), 2);
    EXPECT_EQ(keyboard->keyForNote(60)->velocity, 90);
    midi(0x80, 60, 30);
    EXPECT_EQ(held(60), 0) << "one Note Off ends both";
    midi(0x93, 62, 100);
    midi(0x93, 62, 0);  // a Note On with velocity 0 is a Note Off
    EXPECT_EQ(held(62), 0);
    // Notes 20 and 98 have no key in the default range of 36 to 97; they must pass without harm,
    // 98 being the first note above the end.
    midi(0x90, 20, 100);   // outside the range
    midi(0x90, 98, 100);
    midi(0xA0, 64, 100);   // aftertouch changes nothing
    EXPECT_EQ(held(64), 0);

    struct Reset {
        int status, data1;
        bool resets;
    };
    // All Notes Off (123), All Sound Off (120) and a program change clear the keys, on whichever
    // of the tested channels they arrive. Reset All Controllers (121) and pitch bend leave them as
    // they are.
    const Reset resets[] = {{0xB0, 123, true}, {0xB2, 120, true}, {0xC0, 5, true}, {0xB0, 121, false}, {0xE0, 0, false}};
    for (const Reset& r : resets) {
        midi(0x90, 64, 100);
        down(kLeft + 2 * 98 + 2, kTop + 30, kLButton | kShift);  // pressed with the mouse
        midi(r.status, r.data1, 0);
        EXPECT_EQ(held(64) == 0, r.resets) << std::hex << r.status;
        EXPECT_EQ(!keyboard->keyForNote(60)->pressed, r.resets) << std::hex << r.status;
        // Needed after the rows that don't reset: with note 60 still pressed, the next round's
        // click would release it instead of pressing it, and the lit count of 64 would carry over.
        keyboard->resetKeys();
    }
}

TEST_F(KeyboardFixture, WhiteKeysDrawFirstAndLitKeysShowTheirLitFrame) {
    addOctaveTemplates();
    keyboard->setRange("C1", "B1");
    midi(0x90, 36, 100);  // C and D lit side by side: D shows the third frame
    midi(0x90, 38, 100);
    midi(0x90, 37, 100);
    midi(0x90, 41, 100);  // F lit after an unlit E: the lit frame
    down(kLeft + 58, kTop + 50, kLButton | kShift);  // G pressed but not echoed: unlit
    RecordingDrawContext context(800, 400);
    keyboard->draw(&context);
    const std::vector<DrawnShape> blits = context.of(DrawnShape::kBitmap);
    ASSERT_EQ(blits.size(), 12u);
    // The source y tells which frame was drawn. White frames are 60 high, so 0, 60 and 120 are
    // unlit, lit and lit beside a lit key; black frames are 36 high, so C# lit reads from 36. The
    // order also counts: seven white keys from left to right, then the five black ones.
    std::vector<std::tuple<CCoord, CCoord, CCoord>> drawn;  // left, source y, height
    for (const auto& blit : blits) drawn.emplace_back(blit.rect.left, blit.offset.y, blit.rect.getHeight());
    const std::vector<std::tuple<CCoord, CCoord, CCoord>> expected = {
        {kLeft + 0, 60, 60},  {kLeft + 14, 120, 60}, {kLeft + 28, 0, 60}, {kLeft + 42, 60, 60},
        {kLeft + 56, 0, 60},  {kLeft + 70, 0, 60},   {kLeft + 84, 0, 60}, {kLeft + 10, 36, 36},
        {kLeft + 24, 0, 36},  {kLeft + 52, 0, 36},   {kLeft + 66, 0, 36}, {kLeft + 80, 0, 36},
    };
    EXPECT_EQ(drawn, expected);
    for (const auto& blit : blits) EXPECT_EQ(blit.rect.top, kTop);

    // A two-frame white key never shows a third frame.
    auto* twoFrames = new CBitmap(14, 120);
    // The template with an octave replaces the general D for note 38 alone. Its bitmap is 120
    // high, two frames of 60, so reading at 120 would start past its end.
    keyboard->addKeyTemplate("D1", twoFrames, CRect(14, 0, 28, 60));
    // The test drops its reference before drawing, so it relies on the template to keep the bitmap
    // alive.
    twoFrames->forget();
    // The keys on hand were laid out with the old D, so the new template is used only after
    // another layout. The notes are sent again afterwards, so C and D are lit whatever that layout
    // keeps.
    keyboard->setNeedsLayout(true);
    midi(0x90, 36, 100);
    midi(0x90, 38, 100);
    context.shapes.clear();
    keyboard->draw(&context);
    EXPECT_EQ(context.of(DrawnShape::kBitmap)[1].offset.y, 60);
}

TEST_F(KeyboardFixture, ACopyKeepsTemplatesKeysAndSettingsButNoCurrentKey) {
    addOctaveTemplates();
    keyboard->setRange("C2", "C4");
    keyboard->setOctaveWidth(98);
    down(kLeft + 2, kTop + 30);
    ASSERT_NE(keyboard->getCurrentKey(), nullptr);
    // Counted after the click, when the original's keys are already laid out, so that any rise
    // comes from the copy alone.
    const int32_t references = white->getNbReference();
    auto* copy = static_cast<CKeyboard*>(keyboard->newCopy());
    EXPECT_GT(white->getNbReference(), references) << "the copy's keys hold their bitmaps";
    EXPECT_TRUE(copy->isTypeOf("CKeyboard"));
    EXPECT_TRUE(copy->isTypeOf("CControl"));
    EXPECT_EQ(copy->getCurrentKey(), nullptr);
    EXPECT_EQ(copy->getStartNote(), 48);
    EXPECT_EQ(copy->getOctaveWidth(), 98);
    EXPECT_EQ(copy->getKeyTemplates().size(), 12u);
    EXPECT_EQ(copy->getKeys().size(), keyboard->getKeys().size());
    // The copy belongs to the caller. Releasing it must bring the bitmap's count back to exactly
    // the earlier number: a higher one would mean a leak, a lower one a reference released twice.
    copy->forget();
    EXPECT_EQ(white->getNbReference(), references);
}

}  // namespace
