// Programs described as readable text, for sound designers: one file per program with the
// values that differ from a new program, named by the parameter names and value texts the
// plug-in shows.
//
//   # comments run to the end of a line
//   Name = Soft Pad
//   Category = Pad               (one of the program list's categories: Lead, Keys, Poly, Wave,
//                                 Mono, Pad, Bass, Perc, Seq, Arp, Atmo, Drum, FX)
//   Number of Voices = 32        (the part-level parameters)
//   Osc 1 Shape = Saw            (part parameters before any section are part 1's)
//   F1 Cutoff = 80               (a plain number where the value shows as a number)
//   [Part 2]
//   Part Active = on
//   FX1 Type = Reverb            (a slot's type brings that effect's own settings first)
//   FX1 Size = 96                (effect slots are named as the slot's effect names them)
//   # meant quiet: a bed for other parts, quieter than its category's other programs
//                                (the reason a program sits quieter than its category; the bank
//                                 check reads it, the bank does not carry it)
//
// Names and value texts compare without regard to case. Unknown names, unknown texts and
// numbers outside a parameter's values are refused with the file and line; so is a program
// name that another description already uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ZarvoProgram;

// Applies a description to a new program made by the caller. False, with a message naming
// source and line, for anything that cannot be read.
bool applyProgramText(const std::string& text, const std::string& source, ZarvoProgram& program, std::string& error);
// The same, also giving the line of the "Name = ..." line (0 when there is none).
bool applyProgramText(const std::string& text, const std::string& source, ZarvoProgram& program, std::string& error,
                      int& nameLine);

struct DescribedProgram {
    int number = 0;  // 1..128, as the file name's leading digits give it
    std::string source;
    std::string text;
};

// What a description says beside its settings.
struct DescriptionNotes {
    std::string name;        // of its "Name = ..." line; empty when it has none
    std::string meantQuiet;  // the reason of its "# meant quiet: ..." comment; empty when it has none
};
DescriptionNotes readDescriptionNotes(const std::string& text);

// The program number a file name starts with ("001-init.txt" gives 1); 0 when none.
int programNumberOf(const std::string& fileName);

// The factory bank file (.fxb, chunk form) of the described programs; the others are new
// programs named "Init Program". False with a message for a bad description or number.
bool buildFactoryBank(const std::vector<DescribedProgram>& programs, std::vector<uint8_t>& image, std::string& error);
