/*
 * Turns written program descriptions, lines of "Name = Value" under [Part n] headings, into
 * program settings and a set of them into a bank file image. Lines are first collected as
 * assignments; each name is then resolved to a parameter index and its text to a plain value,
 * against the program as set so far. Because the meaning of a name or value can depend on other
 * settings, effect types go first and what fails is tried once more. Names are compared through
 * key(), so case and extra blanks do not matter. The bank builder runs this for each description
 * on a fresh program and then writes the chunk behind its header.
 */
#include "tools/bankgen/ProgramText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "engine/oscillators/WavetableNames.h"
#include "framework/core/TextUtils.h"
#include "framework/files/PathRules.h"
#include "parameters/Bank.h"
#include "parameters/BankChunk.h"
#include "parameters/EffectTypeTable.h"
#include "parameters/FxbHeader.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ProgramCategories.h"
#include "parameters/ProgramValueTexts.h"
#include "parameters/ValueTexts.h"
#include "parameters/ZarvoProgram.h"

namespace {

constexpr std::size_t kMaxNameLength = 23;  // what hosts show of a program name
// Parameters with more steps than this are not matched by their texts, since that would format
// each step; they take plain numbers only.
constexpr int kMaxTextCandidates = 1024;

// Text of blanks only becomes empty. The casts matter because isspace is undefined for negative
// char values.
std::string trim(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// Lower case with runs of blanks as one blank.
std::string key(const std::string& text) {
    // For example "  FX1   Type " becomes "fx1 type". The input is trimmed first, so no blank is
    // left at either end.
    std::string out;
    for (char c : trim(text)) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// One line of a description: what it sets and its comment, each trimmed.
struct TextLine {
    std::string setting;
    std::string comment;
};

// Returns an entry for each line, blank ones too, so that a caller counting entries has the line
// number for its messages. Carriage returns go with the trimming.
std::vector<TextLine> linesOf(const std::string& text) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The first # starts the comment wherever it stands, so a name or value cannot contain
        // one.
        const std::size_t hash = line.find('#');
        lines.push_back({trim(line.substr(0, hash)), hash == std::string::npos ? std::string() : trim(line.substr(hash + 1))});
    }
    return lines;
}

// Names of the per-part and part-level rows, by key.
struct NameTables {
    NameTables() {
        // Rows without a name are left out. emplace keeps the first row when two names have the
        // same key.
        for (int row = 0; row < kPartParameterCount; ++row) {
            const char* name = PartParameterTable[std::size_t(row)].name;
            if (name && *name) partRows.emplace(key(name), row);
        }
        for (int k = 0; k < kPartLevelParameterCount; ++k) {
            const char* name = PartLevelParameterTable[std::size_t(k)].name;
            // Stored as a global index, unlike partRows, which holds rows within a part that
            // findIndex offsets by the part.
            if (name && *name) partLevelRows.emplace(key(name), kPartLevelIndexBase + k);
        }
    }
    std::map<std::string, int> partRows;
    std::map<std::string, int> partLevelRows;
};

const NameTables& names() {
    // Built on the first call and then shared, so the tables are indexed once.
    static const NameTables tables;
    return tables;
}

// The global index a name stands for in a part (effect slots first by the names their
// current effect gives them); -1 when none.
int findIndex(const ZarvoProgram& program, int part, const std::string& name) {
    // The effect's own names win over the table's rows. They are looked up through the slot's
    // current type, so the same "fx1 ..." name can mean another row, or none, after the type
    // changes.
    const std::string wanted = key(name);
    for (int slot = 0; slot < 2; ++slot) {
        const int base = slot == 0 ? PartRow::FX1Type : PartRow::FX2Type;
        const std::string prefix = slot == 0 ? "fx1 " : "fx2 ";
        if (wanted.compare(0, prefix.size(), prefix) != 0) continue;
        const int type = std::clamp(int(std::lround(program.getValue(part * kPartParameterCount + base))), 0,
                                    kNumEffectTypes - 1);
        // Offset 0 is the type itself and offset 1 is not looked up by the effect's names; both
        // can still be found through the part table below.
        for (int k = 2; k < kEffectSlotParameters; ++k) {
            const char* recordName = EffectTypeTable[std::size_t(type)].parameters[std::size_t(k)].name;
            if (*recordName && key(recordName) == wanted.substr(prefix.size())) return part * kPartParameterCount + base + k;
        }
    }
    const auto row = names().partRows.find(wanted);
    if (row != names().partRows.end()) return part * kPartParameterCount + row->second;
    const auto level = names().partLevelRows.find(wanted);
    // A part-level name gives the same index whichever section it is written in.
    return level != names().partLevelRows.end() ? level->second : -1;
}

// A text that is a whole number (a sign and digits, maybe a "%" after them).
bool readNumber(const std::string& text, double& number) {
    // strtod also takes fractions, so "0.5" counts as a number, while isfinite refuses "inf" and
    // "nan". "+12%" reads as 12, but "12 %" does not, because the blank before the sign is left
    // over.
    std::string digits = trim(text);
    if (!digits.empty() && digits.back() == '%') digits.pop_back();
    char* end = nullptr;
    number = std::strtod(digits.c_str(), &end);
    return !digits.empty() && end == digits.c_str() + digits.size() && std::isfinite(number);
}

// The plain value a text stands for: one of the parameter's value texts, or a number as the
// value shows it ("2" for "002"), else a number that is one of its plain values. False with
// the reason.
bool readValue(const ZarvoProgram& program, int index, const std::string& text, float& plain, std::string& reason,
               std::string& choices) {
    // The order matters: an exact shown text comes first, then a number equal to a shown one, and
    // the stored plain value only when none of the texts is a number.
    const ParameterType* type = program.getParameterType(index);
    const float lo = type->getMin();
    const float hi = type->getMax();
    const float steps = type->getStep();
    double typed = 0.0;
    const bool isNumber = readNumber(text, typed);
    std::vector<float> values;
    if (steps > 1.0f && steps <= float(kMaxTextCandidates)) {
        // getStep is used as the count of positions, with both ends included: 0 to 127 in 128
        // steps gives a spacing of 1.
        for (int k = 0; k < int(steps); ++k) values.push_back(lo + float(k) * (hi - lo) / (steps - 1.0f));
        std::vector<std::pair<std::string, float>> shown;
        for (float value : values) {
            const ValueTextRule rule = valueTextRule(program, index, value);
            // Wavetable names come straight from their table, and an index outside it falls
            // through and offers no text.
            if (rule.source == ValueTextRule::kWavetable && rule.value >= 0 && rule.value < kWavetableCount) {
                shown.emplace_back(kWavetableNames[rule.value], value);
                continue;
            }
            if (rule.source != ValueTextRule::kKind) continue;
            char buffer[64] = {};
            formatRuleText(program, rule, buffer, sizeof buffer);
            if (*buffer) shown.emplace_back(buffer, value);
        }
        // The first match wins when two values show the same text.
        for (const auto& [candidate, value] : shown) {
            if (key(candidate) == key(text)) {
                plain = value;
                return true;
            }
        }
        double number = 0.0;
        double shownLow = HUGE_VAL, shownHigh = -HUGE_VAL;
        std::string lowText, highText;
        for (const auto& [candidate, value] : shown) {
            if (!readNumber(candidate, number)) continue;
            // Compares the numbers and not the spelling, so "2" finds the value shown as "002".
            if (isNumber && number == typed) {
                plain = value;
                return true;
            }
            // Keeps the lowest and highest shown numbers with their texts, so the message gives
            // the range as the user sees it.
            if (number < shownLow) shownLow = number, lowText = candidate;
            if (number > shownHigh) shownHigh = number, highText = candidate;
        }
        // A value shown as a number is written as it shows: "+70" for a velocity shown from
        // -64 to +63 is out of range, not the stored value 70 (which shows as "+06").
        if (isNumber && !lowText.empty()) {
            reason = typed < shownLow || typed > shownHigh ? "is outside its range" : "is not one of its values";
            choices = " (" + trim(lowText) + " to " + trim(highText) + ")";
            return false;
        }
    }
    const double read = typed;
    // Here the number would be taken as the plain value, which a percentage is not, so a text
    // ending in "%" is refused.
    if (!isNumber || trim(text).back() == '%') {
        reason = "is not one of its values";
        std::string named;
        for (float value : values) {
            const ValueTextRule rule = valueTextRule(program, index, value);
            char buffer[64] = {};
            if (rule.source == ValueTextRule::kKind) formatRuleText(program, rule, buffer, sizeof buffer);
            double number = 0.0;
            // The choices are listed only when all of them have a text that is not a number and
            // there are at most 24; one exception drops the whole list.
            if (!*buffer || readNumber(buffer, number) || values.size() > 24) {
                named.clear();
                break;
            }
            named += (named.empty() ? "" : ", ") + std::string(buffer);
        }
        if (!named.empty()) choices = " (" + named + ")";
        return false;
    }
    if (read < lo || read > hi) {
        reason = "is outside its range";
        return false;
    }
    // A stepped parameter takes only numbers that lie on a step, within 1e-4 for float rounding.
    // With no steps listed, a number within the range is enough.
    if (!values.empty() && std::none_of(values.begin(), values.end(), [read](float v) { return std::fabs(v - read) < 1e-4; })) {
        reason = "is not one of its values";
        return false;
    }
    plain = float(read);
    return true;
}

// One "Name = Value" line waiting to be applied: line counts from 1 for messages, part from 0 for
// index arithmetic.
struct Assignment {
    int line;
    int part;
    std::string name;
    std::string value;
};

bool isEffectTypeName(const std::string& name) {
    const std::string wanted = key(name);
    return wanted == "fx1 type" || wanted == "fx2 type";
}

// A slot that takes a new effect starts from that effect's own settings, as it does when a
// player switches the type in the editor, so a description names only what differs.
void applyEffectDefaults(ZarvoProgram& program, int typeIndex) {
    const int type = std::clamp(int(std::lround(program.getValue(typeIndex))), 0, kNumEffectTypes - 1);
    // Starts at 1 so that the type just set stays.
    for (int k = 1; k < kEffectSlotParameters; ++k) {
        const EffectParameterRecord& record = EffectTypeTable[std::size_t(type)].parameters[std::size_t(k)];
        // A default above the maximum is not applied, and that parameter keeps its present value.
        if (record.defaultValue <= record.max) program.setValue(typeIndex + k, float(record.defaultValue));
    }
}

// The category as the program stores it, when the text names one of the fixed categories.
bool readCategory(const std::string& text, std::string& stored) {
    for (const char* category : kProgramCategories) {
        if (key(category) == key(text)) {
            // Stores the table's spelling and not the user's, so "bass" and "BASS" would end up
            // the same.
            stored = category;
            return true;
        }
    }
    return false;
}

std::string categoryChoices() {
    std::string list;
    for (const char* category : kProgramCategories) list += (list.empty() ? "" : ", ") + trim(category);
    return list;
}

}  // namespace

bool applyProgramText(const std::string& text, const std::string& source, ZarvoProgram& program, std::string& error) {
    // For callers that do not need the line of the name.
    int nameLine = 0;
    return applyProgramText(text, source, program, error, nameLine);
}

bool applyProgramText(const std::string& text, const std::string& source, ZarvoProgram& program, std::string& error,
                      int& nameLine) {
    // Builds "source:line: message" and returns false, so a failing branch can return it directly.
    // Settings made before the failure stay in program; callers must not use it then.
    auto fail = [&](int line, const std::string& message) {
        error = source + ":" + std::to_string(line) + ": " + message;
        return false;
    };
    std::vector<Assignment> assignments;
    int part = 0;
    int lineNumber = 0;
    for (const TextLine& read : linesOf(text)) {
        // Counted before blank lines are skipped, so the number matches the text.
        ++lineNumber;
        const std::string& line = read.setting;
        if (line.empty()) continue;
        if (line.front() == '[') {
            const std::string section = key(line);
            // key() turns "[PART  2]" into "[part 2]", 8 characters with the digit at position 6.
            // Lines before the first heading belong to part 1.
            if (section.size() == 8 && section.compare(0, 6, "[part ") == 0 && section[6] >= '1' && section[6] <= '4' &&
                section[7] == ']') {
                part = section[6] - '1';
                continue;
            }
            return fail(lineNumber, "unknown section \"" + line + "\" (sections are [Part 1] to [Part 4])");
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) return fail(lineNumber, "expected \"Name = Value\", got \"" + line + "\"");
        // Split at the first equals sign, so a value may contain more of them.
        assignments.push_back({lineNumber, part, trim(line.substr(0, equals)), trim(line.substr(equals + 1))});
    }

    // A slot's effect type first: it brings that effect's settings, which the other lines of
    // the slot then change.
    std::stable_partition(assignments.begin(), assignments.end(),
                          [](const Assignment& a) { return isEffectTypeName(a.name); });

    // Values whose texts depend on others (a synced LFO's speed, an effect's own names) are
    // tried again once everything else is set.
    std::vector<Assignment> later;
    std::string lastReason;
    // The first pass puts aside lines whose name or value is not understood yet; the second pass
    // tries those against the now filled program and reports the first that still fails.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Assignment>& todo = pass == 0 ? assignments : later;
        std::vector<Assignment> failed;
        for (const Assignment& a : todo) {
            const std::string name = key(a.name);
            if (name == "name") {
                // The length is in bytes, so a character outside ASCII counts more than once in
                // UTF-8.
                if (a.value.size() > kMaxNameLength)
                    return fail(a.line, "the name \"" + a.value + "\" is longer than 23 characters");
                program.setName(a.value);
                // Name and category hold for the whole program, whatever section they stand in.
                // With several name lines the last one counts.
                nameLine = a.line;
                continue;
            }
            if (name == "category") {
                std::string stored;
                if (!readCategory(a.value, stored))
                    return fail(a.line, "\"" + a.value + "\" is not a category (" + categoryChoices() + ")");
                program.setProperty("Category", stored);
                continue;
            }
            const int index = findIndex(program, a.part, a.name);
            if (index < 0) {
                // An effect's own name can be unknown only because its slot's type is still
                // waiting, so it gets a second try.
                if (pass == 0) {
                    failed.push_back(a);
                    continue;
                }
                return fail(a.line, "unknown parameter \"" + a.name + "\"");
            }
            float plain = 0.0f;
            std::string reason, choices;
            if (!readValue(program, index, a.value, plain, reason, choices)) {
                if (pass == 0) {
                    failed.push_back(a);
                    continue;
                }
                return fail(a.line, "\"" + a.value + "\" " + reason + " for \"" + a.name + "\"" + choices);
            }
            // Set at once, because the lines that follow are resolved against this state.
            program.setValue(index, plain);
            if (isEffectTypeName(a.name)) applyEffectDefaults(program, index);
        }
        later = std::move(failed);
        if (later.empty()) break;
    }
    return true;
}

// Checks nothing else, so a description that applyProgramText would refuse still yields its notes.
DescriptionNotes readDescriptionNotes(const std::string& text) {
    static const std::string kQuietMark = "meant quiet:";
    DescriptionNotes notes;
    for (const TextLine& line : linesOf(text)) {
        const std::size_t equals = line.setting.find('=');
        if (equals != std::string::npos && key(line.setting.substr(0, equals)) == "name")
            notes.name = trim(line.setting.substr(equals + 1));
        // The mark is found in the key, so "# Meant  Quiet: Soft pad" matches, but the reason is
        // cut from the comment itself and keeps its capitals. The first mark with a reason wins;
        // one without a reason leaves meantQuiet empty.
        if (notes.meantQuiet.empty() && key(line.comment).compare(0, kQuietMark.size(), kQuietMark) == 0)
            notes.meantQuiet = trim(line.comment.substr(line.comment.find(':') + 1));
    }
    return notes;
}

int programNumberOf(const std::string& fileName) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    const std::string name = fileName.substr(fileName.find_last_of(pathSeparators()) + 1);
    int number = 0;
    std::size_t i = 0;
    // Reads at most four digits, so the number cannot overflow: "005-Pad.txt" gives 5 and
    // "12345.txt" gives 1234. A name that does not begin with a digit gives 0, which callers treat
    // as no number.
    for (; i < name.size() && i < 4 && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
        number = number * 10 + (name[i] - '0');
    return i == 0 ? 0 : number;
}

// Stops at the first description that fails. image is written only at the end, so it is unchanged
// when this returns false.
bool buildFactoryBank(const std::vector<DescribedProgram>& programs, std::vector<uint8_t>& image, std::string& error) {
    ZarvoBank bank(kBankPrograms);
    // Programs without a description keep this name in the finished bank.
    for (int i = 0; i < kBankPrograms; ++i) bank.getProgram(i)->setName("Init Program");
    std::set<int> used;
    std::map<std::string, std::string> names;  // by key, the source that uses it
    for (const DescribedProgram& described : programs) {
        if (described.number < 1 || described.number > kBankPrograms) {
            error = described.source + ": the file name must begin with a program number from 001 to 128";
            return false;
        }
        if (!used.insert(described.number).second) {
            error = described.source + ": program " + std::to_string(described.number) + " is described twice";
            return false;
        }
        ZarvoProgram* program = bank.getProgram(described.number - 1);
        std::unique_ptr<ZarvoProgram> fresh(createZarvoProgram());
        program->assign(*fresh);
        // The fresh program may bring a name of its own; clearing it lets the check below notice a
        // description without one.
        program->setName("");
        int nameLine = 0;
        if (!applyProgramText(described.text, described.source, *program, error, nameLine)) return false;
        if (program->getName().empty()) {
            error = described.source + ": the program has no \"Name = ...\" line";
            return false;
        }
        // Compared by key, so "Warm Pad" and "warm  pad" clash, and the message points to the
        // description that came first.
        const auto [named, inserted] = names.emplace(key(program->getName()), described.source);
        if (!inserted) {
            error = described.source + ":" + std::to_string(nameLine) + ": the name \"" + program->getName() +
                    "\" is already used by " + named->second;
            return false;
        }
    }
    const std::vector<uint8_t> chunk = buildBankChunk(bank, 0);
    // The image is the header followed by the chunk, allocated whole before either is written.
    image.assign(kFxBankChunkHeaderSize + chunk.size(), 0);
    writeBankHeader(image.data(), kBankPrograms, 0);
    std::copy(chunk.begin(), chunk.end(), image.begin() + kFxBankChunkHeaderSize);
    // The sizes come last, when the header is in place and the full length is known.
    patchBankSizes(image.data(), image.size());
    return true;
}
