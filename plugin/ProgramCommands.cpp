// The menu commands of the internal menu parameters, the editor's program-list commands with
// their enabling rules, sorting, and the program editing commands of the plug-in base.
#include "plugin/PlugIn.h"

#include <algorithm>
#include <cmath>

#include "framework/clipboard/Clipboard.h"
#include "framework/core/TextUtils.h"
#include "framework/files/CFile.h"
#include "parameters/Bank.h"
#include "parameters/ValueConversion.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/ProgramMenus.h"

namespace {

constexpr const char* kHexFormat = "HEX";
constexpr const char* kInitProgramName = "Init Program";

// A range test, so it holds only while the sort commands have consecutive values, with SortNameUp
// the lowest and SortCategoryDown the highest.
bool isSortCommand(int32_t command) {
    return command >= ProgramCommand::SortNameUp && command <= ProgramCommand::SortCategoryDown;
}

// Program numbers the editor hands over, without the ones that name no program.
std::vector<int32_t> validPrograms(std::vector<int32_t> programs) {
    // The order of the list and any duplicates survive; only numbers outside 0 to
    // kZarvoNumPrograms - 1 go.
    std::erase_if(programs, [](int32_t p) { return p < 0 || p >= kZarvoNumPrograms; });
    return programs;
}

}  // namespace

// The value is a row number in the menu that id names. The row's table entry then supplies both
// the command and what it acts on, so the menu text and its effect stay together.
void PlugIn::runMenuCommand(int32_t part, int32_t id, float value) {
    // NaN is turned away before the conversion, since it has no integer value. A row outside the
    // menu gives null and ends the call here.
    const ProgramMenuEntry* entry = std::isnan(value) ? nullptr : programMenuRow(id, truncateToInt(value));
    if (!entry) return;
    const int32_t target = entry->target;
    const int32_t current = curProgram;
    switch (entry->command) {
    case ProgramCommand::Copy:
        if (target == MenuTarget::CurrentProgram)
            copyProgram(current);
        else
            copyPart(part);
        break;
    case ProgramCommand::Paste:
        if (target == MenuTarget::CurrentProgram)
            pasteProgram(current);
        else
            pastePart(part);
        break;
    case ProgramCommand::Init:
        if (target == MenuTarget::CurrentProgram)
            initProgram(current);
        else
            initPart(part);
        break;
    // For a part this row leads to resetPart, not to a call of its own.
    case ProgramCommand::Randomize:
        if (target == MenuTarget::CurrentProgram)
            randomizeProgram(current);
        else
            resetPart(part);
        break;
    // Recall tells three targets apart; the edit commands above take anything but the current
    // program as the part.
    case ProgramCommand::Recall:
        if (target == MenuTarget::Bank)
            restoreFactoryPrograms();
        else if (target == MenuTarget::CurrentProgram)
            recallProgram();
        else
            recallPart(part);
        break;
    case ProgramCommand::Load:
        // The flag picks one program or the whole bank. The callback ignores its argument, so the
        // program list is refreshed whatever the dialog reports.
        loadWithDialog(target == MenuTarget::CurrentProgram,
                       [this](bool) { updateEditorParameter(InternalId::ProgramList); });
        break;
    case ProgramCommand::Save:
        saveWithDialog(target == MenuTarget::CurrentProgram);
        break;
    case ProgramCommand::SaveUpToCurrent: {
        std::vector<int32_t> programs;
        // The current program is included: with program 3 current, programs 0, 1, 2 and 3 are
        // saved.
        for (int32_t p = 0; p <= current; ++p) programs.push_back(p);
        saveProgramsToFolder(programs);
        break;
    }
    default:
        if (isSortCommand(entry->command)) {
            std::vector<int32_t> programs;
            // The empty list makes sortPrograms take programs 0 to the current one, which is what
            // the menu's sort rows announce.
            sortPrograms(entry->command, programs);
            updateEditorParameter(InternalId::ProgramList);
        }
        break;
    }
}

// Cases that change programs here break to the list refresh at the end. Copy and the saves return
// early because they alter no program, and Load because its callback does the refresh.
void PlugIn::performProgramListAction(int32_t part, int32_t id, std::vector<int32_t> programs, int32_t command) {
    if (id != InternalId::ProgramList) return;
    programs = validPrograms(std::move(programs));
    switch (command) {
    case ProgramCommand::Copy:
        exportProgramsToClipboard(part, id, programs, *clipboard_);
        clipboard_->copyToClipboard();
        return;
    case ProgramCommand::Paste:
    case ProgramCommand::PasteExchange:
        // An empty list is allowed here: importPrograms then starts at the current program.
        pasteFromClipboard(part, id, programs, command);
        break;
    case ProgramCommand::Init:
        initPrograms(programs);
        break;
    case ProgramCommand::Load: {
        // The dialog loads into the program current now, the first listed one.
        const int32_t remembered = curProgram;
        // With an empty list the current program stays the one that is loaded into.
        if (!programs.empty()) setProgram(programs.front());
        loadWithDialog(true, [this](bool) { updateEditorParameter(InternalId::ProgramList); });
        setProgram(remembered);
        return;
    }
    case ProgramCommand::Save:
    // Both commands save just the programs handed in; the range up to the current program is built
    // only by runMenuCommand.
    case ProgramCommand::SaveUpToCurrent:
        saveProgramsToFolder(programs);
        return;
    default:
        if (!isSortCommand(command)) return;
        sortPrograms(command, programs);
        break;
    }
    updateEditorParameter(InternalId::ProgramList);
}

bool PlugIn::isProgramListActionEnabled(int32_t, int32_t id, int32_t command) {
    if (id != InternalId::ProgramList || command < 1 || command > 15) return false;
    // Exchange is refused here even though performProgramListAction carries it out when called
    // with it.
    if (command == ProgramCommand::PasteExchange || command == 6) return false;
    // A bank of one program has nothing to sort.
    if (isSortCommand(command)) return bank_->getNumPrograms() > 1;
    return true;
}

bool PlugIn::canPasteProgramData(int32_t, int32_t id, const std::vector<int32_t>&, int32_t command) {
    if (id != InternalId::ProgramList) return false;
    switch (command) {
    case ProgramCommand::Paste:
        // Only the formats are looked at, not whether the data loads. A paste that then takes
        // nothing is explained to the user by pasteFromClipboard.
        return clipboard_->hasFormatInAnyItem(kHexFormat) || clipboard_->hasFormatInAnyItem(kClipboardFormatFile);
    case ProgramCommand::Copy:
    case ProgramCommand::Init:
    case ProgramCommand::Randomize:
    case ProgramCommand::Recall:
    case ProgramCommand::Load:
    case ProgramCommand::Save:
    case ProgramCommand::SaveUpToCurrent:
    case 11:
        return true;
    default:
        return isSortCommand(command) && bank_->getNumPrograms() > 1;
    }
}

// Sorts the contents among the listed positions and leaves the other programs alone. Positions 2,
// 5 and 9 holding C, A and B end up holding A, B and C when names ascend. An empty list is filled
// in for the caller with programs 0 to the current one.
void PlugIn::sortPrograms(int32_t command, std::vector<int32_t>& programs) {
    if (programs.empty())
        for (int32_t p = 0; p <= curProgram; ++p) programs.push_back(p);
    std::vector<int32_t> positions = validPrograms(programs);
    std::vector<std::unique_ptr<ZarvoProgram>> copies;
    // All programs are copied before any is written back, because writing in place would overwrite
    // one that still has to move.
    for (int32_t p : positions) copies.push_back(std::make_unique<ZarvoProgram>(*getProgram(p)));

    const bool byName = command == ProgramCommand::SortNameUp || command == ProgramCommand::SortNameDown;
    // Stable, so programs with equal keys keep their order when ascending.
    std::stable_sort(copies.begin(), copies.end(), [byName](const auto& a, const auto& b) {
        if (byName) return compareNoCase(a->getName(), b->getName()) < 0;
        // Compared as unsigned, so a negative value would sort after the others instead of before
        // them.
        return uint64_t(a->getUserData()) < uint64_t(b->getUserData());
    });
    // Descending is the ascending result turned round, which also turns round equal keys: two
    // programs named Pad at 0 and 1 swap places.
    if (command == ProgramCommand::SortNameDown || command == ProgramCommand::SortCategoryDown)
        std::reverse(copies.begin(), copies.end());
    for (std::size_t i = 0; i < positions.size(); ++i) getProgram(positions[i])->assign(*copies[i]);
    // The current number stays, but the program under it may now be another, so it is selected
    // again.
    setProgram(curProgram);
}

// --- editing commands of the base ----------------------------------------------------

void PlugIn::restoreFactoryPrograms() {}

void PlugIn::copyProgram(int32_t program) {
    if (!programAt(program)) return;
    // The part is not used by the export. The id goes into the first line of the text, so this
    // copy carries a different tag from one made in the program list.
    exportProgramsToClipboard(-1, MenuTarget::CurrentProgram, {program}, *clipboard_);
    clipboard_->copyToClipboard();
}

void PlugIn::pasteProgram(int32_t program) {
    if (!programAt(program)) return;
    // Mode 1 is a plain paste: importPrograms treats only PasteExchange differently.
    pasteFromClipboard(-1, MenuTarget::CurrentProgram, {program}, 1);
    setProgram(curProgram);
    updateEditorParameter(InternalId::ProgramList);
}

// importPrograms does all the pasting; the rest runs only when it wrote nothing, and words the
// message.
void PlugIn::pasteFromClipboard(int32_t part, int32_t id, const std::vector<int32_t>& programs, int32_t mode) {
    if (importPrograms(part, id, programs, *clipboard_, mode)) return;
    // Say what the clipboard held, so the user knows what to copy instead.
    std::string held = "nothing Zarvo can paste";
    // A file ends the search because it tells the user most; text is only remembered, in case a
    // later item is a file.
    for (int32_t k = 0; k < clipboard_->getItemCount(); ++k) {
        if (clipboard_->hasFormat(k, kClipboardFormatFile)) {
            const std::unique_ptr<CFile> file = clipboard_->getFile(k);
            // The file can be missing although its format is announced, so the message has a name
            // to fall back on.
            const std::string name = file ? file->getFileName(true) : std::string("a file");
            held = "\"" + name + "\", which is not a Zarvo program file or is damaged";
            break;
        }
        if (clipboard_->hasFormat(k, kClipboardFormatText)) held = "text that is no Zarvo program";
    }
    tellUser("Nothing was pasted: the clipboard holds " + held + ". Every program is unchanged.");
}

void PlugIn::recallProgram() {
    serviceUiNotices();  // the recall copy follows a program change from the audio thread first
    // Only the contents are replaced; the current number stays, and the program is then selected
    // again.
    getCurrentProgram()->assign(*recallCopy_);
    setProgram(curProgram);
    updateEditorParameter(InternalId::ProgramName);
    updateEditorParameter(InternalId::ProgramList);
}

void PlugIn::initProgram(int32_t program) {
    ZarvoProgram* target = programAt(program);
    if (!target) return;
    target->resetToDefaults();
    target->setName(kInitProgramName);
    // Only the current program needs selecting again; for another one the change to the bank is
    // enough.
    if (program == curProgram) setProgram(curProgram);
    updateEditorParameter(InternalId::ProgramName);
    updateEditorParameter(InternalId::ProgramList);
}

// Puts the program back to its defaults; no random values are drawn. Unlike initProgram, it sets
// no name afterwards.
void PlugIn::randomizeProgram(int32_t program) {
    ZarvoProgram* target = programAt(program);
    if (!target) return;
    target->resetToDefaults();
    if (program == curProgram) setProgram(curProgram);
    updateEditorParameter(InternalId::ProgramName);
    updateEditorParameter(InternalId::ProgramList);
}

void PlugIn::initPrograms(const std::vector<int32_t>& programs) {
    // An empty list initializes nothing; there is no fallback to the current program as there is
    // when importing.
    for (int32_t program : validPrograms(programs)) initProgram(program);
    updateEditorParameter(InternalId::ProgramName);
    updateEditorParameter(InternalId::ProgramList);
}

void PlugIn::copyPart(int32_t) {}

void PlugIn::pastePart(int32_t) {}

void PlugIn::recallPart(int32_t) {}

void PlugIn::initPart(int32_t) {}

void PlugIn::resetPart(int32_t) {}
