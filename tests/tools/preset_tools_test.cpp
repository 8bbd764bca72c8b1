// The tools around bank and program files: the factory bank generator reading program
// descriptions, the render tool loading a bank or a program before it renders, and the
// sound-dump converter's command line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "RunTool.h"
#include "tools/bankgen/ProgramText.h"
#include "tools/render/MidiSong.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

namespace {

// Names and value texts match whatever their case and spacing, and a comment after a value is
// dropped. Lines above the first section belong to part 1; "[Part 2]" moves the following ones up
// by kPartParameterCount. Two settings stand before the line they depend on, LFO1 Speed before its
// clock and FX1 Size before its type, so the text cannot be applied strictly from top to bottom.
TEST(ProgramText, DescriptionsByNamesAndValueTexts) {
    std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    std::string error;
    ASSERT_TRUE(applyProgramText("Name = Test Sound   # a comment\n"
                                 "category = pad\n"
                                 "Number of Voices = 32\n"
                                 "osc 1   shape = SAW\n"
                                 "Osc 1 Octave = 16'\n"
                                 "Osc 2 Shape = xmas bell\n"
                                 "F1 Cutoff = 80\n"
                                 "Amp Velocity = -20\n"
                                 "Unisono Voices = 3\n"
                                 "LFO1 Speed = 1 bar\n"
                                 "LFO1 Clock = on\n"
                                 "[Part 2]\n"
                                 "FX1 Size = 100\n"
                                 "FX1 Type = Reverb\n",
                                 "test", *program, error))
        << error;
    EXPECT_EQ(program->getName(), "Test Sound");
    // The property keeps the list's spelling with its trailing space, not the "pad" of the text,
    // so a comparison with a trimmed name would fail.
    EXPECT_EQ(program->getProperty("Category"), "Pad ") << "stored as the program list spells it";
    EXPECT_FLOAT_EQ(program->getValue(kPartLevelIndexBase + 2), 32.0f);
    EXPECT_FLOAT_EQ(program->getValue(10), 1.0f);
    EXPECT_FLOAT_EQ(program->getValue(3), 52.0f);
    EXPECT_FLOAT_EQ(program->getValue(27), 4.0f + 61.0f) << "a wavetable by its name";
    EXPECT_FLOAT_EQ(program->getValue(86), 80.0f);
    // Centred values are stored with 64 added: -20 + 64 = 44.
    EXPECT_FLOAT_EQ(program->getValue(133), 44.0f) << "a number as it shows (\"-20\"), centred on 64";
    // The stored value counts from 0 while the text counts voices from 1, so 3 is stored as 2.
    EXPECT_FLOAT_EQ(program->getValue(64), 2.0f) << "the number as it shows (\"003\")";
    EXPECT_FLOAT_EQ(program->getValue(177), 127.0f - 31.0f) << "a synced speed, set once its clock is on";
    // Index 143 is the type of FX1 within a part, and the size is two places after it.
    EXPECT_FLOAT_EQ(program->getValue(kPartParameterCount + 143), 5.0f);
    EXPECT_FLOAT_EQ(program->getValue(kPartParameterCount + 145), 100.0f) << "named as the reverb names it";
}

// The "meant quiet" mark is a comment: the bank check reads it, the program never carries it.
TEST(ProgramText, AMeantQuietMarkIsReadBesideTheSettingsAndLeavesTheProgramAlone) {
    const std::string text = "# A soft bed.\n"
                             "Name = Soft Bed  # not this: a comment after a setting\n"
                             "#   Meant  quiet:  sits under a lead; a pad of its kind \n"
                             "# meant quiet: a second mark is not read\n"
                             "F1 Cutoff = 80\n";
    // The first mark wins, and its case and its runs of spaces do not matter. The text is trimmed
    // at both ends but keeps its semicolon. The name loses the comment behind it.
    const DescriptionNotes notes = readDescriptionNotes(text);
    EXPECT_EQ(notes.name, "Soft Bed");
    EXPECT_EQ(notes.meantQuiet, "sits under a lead; a pad of its kind");
    std::unique_ptr<ZarvoProgram> marked(createZarvoProgram());
    std::unique_ptr<ZarvoProgram> plain(createZarvoProgram());
    std::string error;
    ASSERT_TRUE(applyProgramText(text, "marked", *marked, error)) << error;
    // The same two settings without any comments; both programs start from the same defaults, so a
    // difference in a value could come only from the comment lines.
    ASSERT_TRUE(applyProgramText("Name = Soft Bed\nF1 Cutoff = 80\n", "plain", *plain, error)) << error;
    for (int i = 0; i < kPartParameterCount; ++i) EXPECT_EQ(marked->getValue(i), plain->getValue(i)) << i;

    // The words and the colon are both needed: "quiet:" alone and "meant quiet" without a colon
    // leave the note empty. The third text carries a full mark behind a setting, and there it is
    // still read.
    for (const char* unmarked : {"Name = Loud\n# quiet: not the mark\n", "Name = Loud\n# meant quiet\n",
                                 "Name = Loud # meant quiet: on a setting's line it is a comment too\n"}) {
        const DescriptionNotes other = readDescriptionNotes(unmarked);
        EXPECT_EQ(other.name, "Loud");
        // Picks out the third text by a word that occurs only in it.
        if (std::string(unmarked).find("setting's") == std::string::npos)
            EXPECT_EQ(other.meantQuiet, "") << unmarked;
        else
            EXPECT_EQ(other.meantQuiet, "on a setting's line it is a comment too");
    }
}

// Messages start with the label passed in, here "t", and the line number counted from 1. Whether a
// name is known can depend on another line: "FX2 Size" is refused because the type is Delay, while
// the reverb in the first test accepts a size. For centred values the range is the one shown, so
// -65 is refused although 64 - 65 is only just below zero.
TEST(ProgramText, RefusesWhatItDoesNotKnowWithFileAndLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Name = X\nOsc 9 Shape = Saw\n", "t:2: unknown parameter \"Osc 9 Shape\""},
        {"Name = X\nOsc 1 Shape = Sawtooth\n", "t:2: \"Sawtooth\" is not one of its values for \"Osc 1 Shape\""},
        {"F1 Type = 24dB\n", "t:1: \"24dB\" is not one of its values for \"F1 Type\" (24dB LP, 12dB LP, 24dB BP, "
                             "12dB BP, 24dB HP, 12dB HP, 24dB Notch, 12dB Notch, Comb+, Comb-)"},
        {"F1 Cutoff = 200\n", "t:1: \"200\" is outside its range for \"F1 Cutoff\" (000 to 127)"},
        {"F1 Cutoff = 63.5\n", "t:1: \"63.5\" is not one of its values for \"F1 Cutoff\" (000 to 127)"},
        // Numbers are read as the value shows them, never as the stored value behind them
        // (the stored 70 shows as "+06").
        {"Amp Velocity = +70\n", "t:1: \"+70\" is outside its range for \"Amp Velocity\" (-64 to +63)"},
        {"Amp Velocity = -65\n", "t:1: \"-65\" is outside its range for \"Amp Velocity\" (-64 to +63)"},
        {"Osc 1 Semitone = +13\n", "t:1: \"+13\" is outside its range for \"Osc 1 Semitone\" (-12 to +12)"},
        {"F1 Keytrack = +250%\n", "t:1: \"+250%\" is outside its range for \"F1 Keytrack\" (-200% to +196%)"},
        {"[Part 5]\n", "t:1: unknown section \"[Part 5]\" (sections are [Part 1] to [Part 4])"},
        {"just words\n", "t:1: expected \"Name = Value\", got \"just words\""},
        {"Name = A name far longer than hosts show\n", "t:1: the name \"A name far longer than hosts show\" is longer than 23 characters"},
        {"Category = Pads\n", "t:1: \"Pads\" is not a category (Lead, Keys, Poly, Wave, Mono, Pad, Bass, Perc, "
                               "Seq, Arp, Atmo, Drum, FX)"},
        {"Name = X\nFX2 Type = Delay\nFX2 Size = 3\n", "t:3: unknown parameter \"FX2 Size\""},
    };
    // A fresh program for each text keeps settings made before one error from reaching the next
    // case. The whole message is compared, including the list of allowed values.
    for (const auto& c : cases) {
        std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
        std::string error;
        EXPECT_FALSE(applyProgramText(c.text, "t", *program, error)) << c.text;
        EXPECT_EQ(error, c.message);
    }
    // The number comes from the leading digits of the file name, not from the folder. 0 means
    // there is none, and buildFactoryBank refuses that number.
    EXPECT_EQ(programNumberOf("resources/programs/017-bright-keys.txt"), 17);
    EXPECT_EQ(programNumberOf("bright-keys.txt"), 0);
}

// Choosing a type fills in that effect's own values, and settings written in the text win over
// them even from a line above. Applying the lines in plain order would let the delay's own
// feedback overwrite the 30.
TEST(ProgramText, AnEffectTypeBringsItsOwnSettingsWhereverItsLineStands) {
    std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    std::string error;
    ASSERT_TRUE(applyProgramText("FX2 Feedback = 30\n"
                                 "FX2 Type = Delay\n"
                                 "FX1 Type = Overdrive\n",
                                 "t", *program, error))
        << error;
    // An effect's settings follow its type in fixed places, so the offsets below count from this
    // index.
    const int fx2 = PartRow::FX2Type;
    EXPECT_FLOAT_EQ(program->getValue(fx2), 4.0f);
    EXPECT_FLOAT_EQ(program->getValue(fx2 + 1), 64.0f) << "the delay's mix";
    EXPECT_FLOAT_EQ(program->getValue(fx2 + 5), 105.0f) << "the delay's own time";
    EXPECT_FLOAT_EQ(program->getValue(fx2 + 6), 30.0f) << "the line above the type still counts";
    EXPECT_FLOAT_EQ(program->getValue(fx2 + 7), 100.0f) << "the delay's low pass";
    EXPECT_FLOAT_EQ(program->getValue(PartRow::FX1Mix), 127.0f) << "the overdrive is all wet";
    EXPECT_FLOAT_EQ(program->getValue(PartRow::FX1Type + 3), 100.0f) << "its drive";
}

TEST(ProgramText, FactoryBankFromDescriptions) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(buildFactoryBank({{2, "002-a.txt", "Name = Second\n"}}, image, error)) << error;
    // One description gives a bank of full size; the other programs are present without having
    // been described. The complete factory bank has the same length, as the render test checks.
    EXPECT_EQ(image.size(), 1037033u);
    // A number may be used once. The message names the later of the two descriptions, which is the
    // one given second.
    EXPECT_FALSE(buildFactoryBank({{2, "a", "Name = A\n"}, {2, "b", "Name = B\n"}}, image, error));
    EXPECT_EQ(error, "b: program 2 is described twice");
    EXPECT_FALSE(buildFactoryBank({{0, "nameless.txt", "Name = A\n"}}, image, error));
    EXPECT_FALSE(buildFactoryBank({{3, "003-x.txt", "F1 Cutoff = 3\n"}}, image, error));
    EXPECT_EQ(error, "003-x.txt: the program has no \"Name = ...\" line");
    EXPECT_FALSE(buildFactoryBank({{1, "001-a.txt", "Name = Warm Pad\n"}, {2, "002-b.txt", "# b\n\nname =  warm  PAD\n"}},
                                  image, error));
    EXPECT_EQ(error, "002-b.txt:3: the name \"warm  PAD\" is already used by 001-a.txt");
}

// What the build runs: a bad description stops it with the file and line.
TEST(BankGenerator, StopsOnABadDescriptionNamingFileAndLine) {
    TempFolder dir("zarvo_bankgen");
    // Writes a description into the temporary folder and returns its full path, ready to be an
    // argument of the tool.
    const auto write = [&](const std::string& name, const std::string& text) {
        writeBytes(dir.path() / name, std::vector<uint8_t>(text.begin(), text.end()));
        return (dir.path() / name).string();
    };
    const std::string good = write("001-good.txt", "Name = Good\nCategory = Bass\nF1 Cutoff = 40\n");
    const std::string out = (dir.path() / "bank.fxb").string();
    // The output path comes first and the descriptions follow it. This good run proves that the
    // later failures come from the added file.
    ToolResult r = runTool({ZARVO_BANKGEN_BIN, out, good}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readBytes(out).size(), 1037033u);

    const struct {
        const char* file;
        const char* text;
        const char* message;
    } bad[] = {
        {"002-unknown.txt", "Name = B\n\nF9 Cutoff = 3\n", "002-unknown.txt:3: unknown parameter \"F9 Cutoff\""},
        {"002-range.txt", "Name = B\nF1 Resonance = 128\n", "002-range.txt:2: \"128\" is outside its range"},
        {"002-twice.txt", "# the same name\nName = GOOD\n", "002-twice.txt:2: the name \"GOOD\" is already used by"},
    };
    for (const auto& b : bad) {
        // Removes the bank of the good run; otherwise the check that no bank was written would
        // find the old one.
        std::filesystem::remove(out);
        // The good description is passed along each time because the duplicate name needs
        // something to clash with. Messages are searched for by the bare file name, since the tool
        // may print the path in front of it.
        r = runTool({ZARVO_BANKGEN_BIN, out, good, write(b.file, b.text)}, dir.path());
        EXPECT_EQ(r.exitCode, 1) << b.file;
        EXPECT_NE(r.output.find(b.message), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(out)) << "no bank is written";
    }
}

TEST(RenderTool, LoadsABankAndAProgramBeforeRendering) {
    TempFolder dir("zarvo_render_presets");
    const std::vector<uint8_t> bank = readBytes(ZARVO_FACTORY_BANK);
    ASSERT_EQ(bank.size(), 1037033u);
    // Program 3 of the bank is a complete program block: a program file of its own.
    const std::size_t third = 160 + 2 * 8100;
    // The bank has 160 bytes before its programs, and each program block is 8100 bytes long. The
    // third starts at 160 + 2 * 8100 = 16360 and ends before 24460.
    writeBytes(dir.path() / "third.fxp", std::vector<uint8_t>(bank.begin() + long(third), bank.begin() + long(third + 8100)));
    std::vector<uint8_t> foreign = bank;
    // Byte 16 starts the four-character plug-in ID in the bank header, so "Q7M4" becomes "X7M4"
    // and the rest of the file stays valid.
    foreign[16] = 'X';
    writeBytes(dir.path() / "foreign.fxb", foreign);

    // One short note is song enough: the current program is reported before anything plays.
    MidiSong note;
    // The writer needs a tempo to turn seconds into ticks. At 120 bpm and 960 ticks per quarter
    // the note's end at 0.25 s is half a beat, exactly 480 ticks.
    note.tempos = {MidiTempoPoint{0.0, 0.0, 120.0}};
    for (const auto& [seconds, status] : {std::pair{0.0, 0x90}, std::pair{0.25, 0x80}}) {
        MidiSongEvent event;
        event.seconds = seconds;
        event.bytes[0] = uint8_t(status);
        event.bytes[1] = 60;
        event.bytes[2] = 100;
        event.size = 3;
        note.events.push_back(event);
    }
    note.lengthSeconds = 0.25;
    const std::string song = (dir.path() / "note.mid").string();
    writeBytes(song, writeMidiFile(note, 960));

    const auto wav = dir.path() / "out.wav";
    // Programs are selected by numbers counted from 1. The tail of 0 keeps the run as short as the
    // note.
    ToolResult r = runTool({ZARVO_RENDER_BIN, ZARVO_PLUGIN_PATH, song, "--tail", "0", "--out", wav, "--bank",
                            ZARVO_FACTORY_BANK, "--select", "2"},
                           dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("program 2 \"Sync Scream\""), std::string::npos) << r.output;

    // The program file goes into the selected slot: the output gives number 5 but the name stored
    // in the bank's third program. No bank is loaded here, so the name can come only from the
    // file.
    r = runTool({ZARVO_RENDER_BIN, ZARVO_PLUGIN_PATH, song, "--tail", "0", "--out", wav, "--select", "5", "--program",
                 (dir.path() / "third.fxp").string()},
                dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("program 5 \"Fat Lead\""), std::string::npos) << r.output;

    // The ID is compared before anything is loaded, and the message shows the one found and the
    // one expected.
    r = runTool({ZARVO_RENDER_BIN, ZARVO_PLUGIN_PATH, "--demo", "--out", wav, "--bank", (dir.path() / "foreign.fxb").string()},
                dir.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("made for the plug-in 'X7M4', not 'Q7M4'"), std::string::npos) << r.output;
    // A bank passed as a program is refused with a message that says what it is, instead of having
    // its first program taken.
    r = runTool({ZARVO_RENDER_BIN, ZARVO_PLUGIN_PATH, "--demo", "--out", wav, "--program", ZARVO_FACTORY_BANK}, dir.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("a bank file, not a program"), std::string::npos) << r.output;
}

TEST(SoundDumpTool, WritesBanksBesideItsInput) {
    TempFolder dir("zarvo_sounddump");
    std::vector<uint8_t> file;
    for (int i = 0; i < 3; ++i) {
        // Three system exclusive messages of 402 bytes: 0xF0, 400 data bytes and 0xF7. The first
        // data byte is the manufacturer's ID, here 0x7D, and the bytes in between stay below 0x80
        // as MIDI requires.
        std::vector<uint8_t> d(400, 0);
        d[0] = 0x7D;
        d[1] = 0x10;
        d[3] = 0x10;
        file.push_back(0xF0);
        file.insert(file.end(), d.begin(), d.end());
        file.push_back(0xF7);
    }
    writeBytes(dir.path() / "dumps.syx", file);
    ToolResult r = runTool({ZARVO_SOUNDDUMP_BIN, (dir.path() / "dumps.syx").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("3 sounds converted"), std::string::npos) << r.output;
    // The result is named after the input and placed in the same folder. Three sounds still make a
    // bank of full size.
    EXPECT_EQ(readBytes(dir.path() / "dumps converted Bank A.fxb").size(), 1037033u);

    // The same file searched for another manufacturer: 0x41 does not match the 0x7D of the dumps,
    // so none is found.
    r = runTool({ZARVO_SOUNDDUMP_BIN, "--manufacturer", "0x41", (dir.path() / "dumps.syx").string()}, dir.path());
    EXPECT_NE(r.output.find("no sound dumps found"), std::string::npos) << r.output;
    r = runTool({ZARVO_SOUNDDUMP_BIN, (dir.path() / "missing.syx").string()}, dir.path());
    EXPECT_NE(r.exitCode, 0);
}

}  // namespace
