// Programs leaving the plug-in as program files and a text that names them (clipboard and
// drag data), and coming back as files or library paths.
#include "plugin/PlugIn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/clipboard/Clipboard.h"
#include "framework/core/TextUtils.h"
#include "framework/files/CFile.h"
#include "framework/files/PathUtils.h"
#include "parameters/BankChunk.h"
#include "parameters/ZarvoProgram.h"

namespace {

// Splits at line feeds only. One empty piece at the end is dropped, so "a\nb\n" gives a and b, and
// an empty text gives no lines, while an empty line in the middle is kept.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the text's size so that the piece after a final line feed is seen
    // too. Without a further line feed, start moves to one past the size and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The program numbers that lines after the first begin with.
std::vector<int32_t> sourceLines(const std::vector<std::string>& lines) {
    std::vector<int32_t> sources;
    for (std::size_t i = 1; i < lines.size(); ++i) sources.push_back(int32_t(std::strtol(lines[i].c_str(), nullptr, 10)));
    return sources;
}

// The k-th entry of a list, continuing after its last entry with the following numbers.
int64_t listedOrFollowing(const std::vector<int32_t>& list, std::size_t k) {
    // For the list 4, 9 the entries 0 to 3 are 4, 9, 10 and 11. The list must not be empty, which
    // is why callers put the current program into an empty one first.
    if (k < list.size()) return list[k];
    // Worked out in 64 bits, so that a large number read from a text cannot overflow before the
    // caller checks its range.
    return int64_t(list.back()) + int64_t(k - list.size()) + 1;
}

std::string fileNameOf(const std::string& path) { return textAfterLastOf(path, "/"); }

}  // namespace

// Marks text as coming from this very object: the identifier, the low 32 bits of its address in
// hex, and the id. importPrograms compares the whole line, and parseProgramDragData also takes it
// apart, so the format has to change in all of them together.
std::string PlugIn::makeInstanceTag(int32_t id) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %0x %i", kPlugInIdentifier, unsigned(uintptr_t(this) & 0xFFFFFFFFu), id);
    return text;
}

// The number comes first and a tab follows, which sourceLines relies on. A number that names no
// program still gives a line, with an empty name.
std::string PlugIn::makeProgramListLine(int32_t program) {
    ZarvoProgram* source = programAt(program);
    return std::to_string(program) + "\t" + (source ? source->getName() : std::string());
}

// The tag line, then one line for each program, with no line feed at the end.
std::string PlugIn::programListText(int32_t id, const std::vector<int32_t>& programs) {
    std::string text = makeInstanceTag(id);
    for (int32_t program : programs) {
        // Appended in two steps: "\n" + line makes GCC 12 report a false overlap (-Wrestrict).
        text += '\n';
        text += makeProgramListLine(program);
    }
    return text;
}

namespace {

// A program's file name: its name, else its number.
std::string programFileName(ZarvoProgram& program, int32_t number, const std::string& extension) {
    std::string name = program.getName();
    // Programs count from 0 but the fallback name counts from 1, so a nameless program 0 becomes
    // "Program 1".
    if (CFile::makeLegalFileName(name).empty()) name = "Program " + std::to_string(number + 1);
    return name + "." + extension;
}

}  // namespace

// Makes one clipboard item per existing program and hangs the list text on item 0, beside its
// file. Numbers that name no program are left out of both, so files and lines stay in step.
bool PlugIn::exportProgramsToClipboard(int32_t, int32_t id, const std::vector<int32_t>& programs, Clipboard& clipboard) {
    clipboard.clear();
    std::vector<int32_t> listed;
    for (int32_t program : programs)
        if (programAt(program)) listed.push_back(program);
    const std::string extension = library_->getDefaultProgramExtension();
    int32_t item = 0;
    for (int32_t program : listed) {
        std::size_t size = 0;
        ZarvoProgram& source = *getProgram(program);
        std::unique_ptr<uint8_t[]> image = library_->saveProgram(source, size);
        if (image) clipboard.addFileData(item, programFileName(source, program, extension), image.get(), size);
        // Counted even when no image was made, so that item k still belongs to line k + 1 of the
        // text.
        ++item;
    }
    // It has to be item 0, because importPrograms looks for the tag there.
    clipboard.addText(0, programListText(id, listed));
    return true;
}

// Fills paths with the staged files' paths one after another, each closed by a zero byte. The text
// is filled in either case, but the paths are all or nothing: if one program could not be staged,
// paths stays empty.
bool PlugIn::exportProgramsToBuffers(int32_t, int32_t id, const std::vector<int32_t>& programs, std::vector<char>& paths,
                                     std::string& text) {
    paths.clear();
    std::vector<int32_t> listed;
    for (int32_t program : programs)
        if (programAt(program)) listed.push_back(program);
    text = programListText(id, listed);
    Clipboard staging(kPlugInIdentifier);
    const std::string extension = library_->getDefaultProgramExtension();
    bool every = true;
    for (std::size_t k = 0; k < listed.size(); ++k) {
        std::size_t size = 0;
        ZarvoProgram& source = *getProgram(listed[k]);
        std::unique_ptr<uint8_t[]> image = library_->saveProgram(source, size);
        if (!image ||
            !staging.addFileData(int32_t(k), programFileName(source, listed[k], extension), image.get(), size))
            every = false;
    }
    // A partial list of paths would no longer match the lines of the text.
    if (every) {
        for (const std::string& path : staging.getStagedPaths()) {
            paths.insert(paths.end(), path.begin(), path.end());
            paths.push_back(0);
        }
    }
    return true;
}

bool PlugIn::loadProgramFile(ZarvoProgram& program, const std::string& path) {
    return library_->loadProgramFile(program, path, fileNameOf(path));
}

// The program a load goes into: a copy of the target it replaces. A load that fails leaves
// the copy to the next try, refreshed, so that a drop of many lines naming nothing builds one
// program rather than one per line; a line or file that no load could take builds none.
static ZarvoProgram& scratchFor(std::unique_ptr<ZarvoProgram>& scratch, const ZarvoProgram& target) {
    // A successful load moves the program out and leaves this pointer null, so the next call
    // builds a new one. Assigning the target again also wipes whatever a failed load had already
    // changed.
    if (scratch)
        scratch->assign(target);
    else
        scratch = std::make_unique<ZarvoProgram>(target);
    return *scratch;
}

// Writes the loaded programs into the targets (the listed programs, then the following
// ones, up to program 127). With sources (an exchange), the programs the targets held move
// into the places the sources leave free, so that no program is lost when the two ranges
// overlap. True when any program was written; currentWritten tells whether the current one was.
static bool writeExchanged(PlugIn& plugIn, const std::vector<int32_t>& targets,
                           std::vector<std::unique_ptr<ZarvoProgram>>& loaded, const std::vector<int32_t>* sources,
                           bool& currentWritten) {
    currentWritten = false;
    std::vector<int32_t> written;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        const int64_t t = listedOrFollowing(targets, i);
        // Programs past the last place are dropped: three loaded programs for target 126 fill 126
        // and 127 only.
        if (t > kZarvoNumPrograms - 1) break;
        written.push_back(int32_t(t));
    }
    if (written.empty()) return false;

    // Freed are source places that nothing is written to; displaced are targets that are not
    // sources and would otherwise be lost. Moving programs 3 and 4 onto 4 and 5 frees 3 and
    // displaces 5, so the old program 5 goes to 3.
    std::vector<int32_t> freed, displaced;
    if (sources && !sources->empty()) {
        std::vector<int32_t> used;
        // Only as many sources count as programs are written, so a source whose program found no
        // place is not given away. Numbers out of range and repeats are skipped.
        for (std::size_t i = 0; i < written.size(); ++i) {
            const int64_t s = listedOrFollowing(*sources, i);
            if (s >= 0 && s < kZarvoNumPrograms && std::find(used.begin(), used.end(), s) == used.end())
                used.push_back(int32_t(s));
        }
        for (int32_t s : used)
            if (std::find(written.begin(), written.end(), s) == written.end()) freed.push_back(s);
        for (int32_t t : written)
            if (std::find(used.begin(), used.end(), t) == used.end() &&
                std::find(displaced.begin(), displaced.end(), t) == displaced.end())
                displaced.push_back(t);
    }
    // The two lists can differ in length, for instance when a source was out of range, so only
    // complete pairs move.
    const std::size_t moves = std::min(freed.size(), displaced.size());
    std::vector<std::unique_ptr<ZarvoProgram>> kept;
    // Copied before the writes below, which overwrite exactly these programs.
    for (std::size_t j = 0; j < moves; ++j) kept.push_back(std::make_unique<ZarvoProgram>(*plugIn.getProgram(displaced[j])));

    const int32_t current = plugIn.getProgram();
    for (std::size_t i = 0; i < written.size(); ++i) {
        plugIn.getProgram(written[i])->assign(*loaded[i]);
        currentWritten = currentWritten || written[i] == current;
    }
    // Freed places are never among the written ones, so this cannot undo the loop above.
    for (std::size_t j = 0; j < moves; ++j) {
        plugIn.getProgram(freed[j])->assign(*kept[j]);
        currentWritten = currentWritten || freed[j] == current;
    }
    return true;
}

// Loads every item into a program of its own first and only then writes to the bank. An item that
// fails therefore leaves the programs as they were, and false means that no program was written.
bool PlugIn::importPrograms(int32_t, int32_t id, std::vector<int32_t> programs, Clipboard& clipboard, int32_t mode) {
    std::erase_if(programs, [](int32_t p) { return p < 0 || p >= kZarvoNumPrograms; });
    if (programs.empty()) programs.push_back(curProgram);

    std::vector<int32_t> sources;
    const bool exchange = mode == ProgramCommand::PasteExchange;
    if (exchange) {
        const std::optional<std::string> text =
            clipboard.hasFormat(0, kClipboardFormatText) ? clipboard.getText(0) : std::nullopt;
        const std::vector<std::string> lines = text ? splitLines(*text) : std::vector<std::string>();
        // Only a list copied from this object under the same id can be exchanged, since its
        // numbers mean places in this bank. Other contents leave sources empty and are pasted
        // plainly if there is a file or HEX item, else refused.
        if (!lines.empty() && lines.front() == makeInstanceTag(id))
            sources = sourceLines(lines);
        else if (!clipboard.hasFormatInAnyItem(kClipboardFormatFile) && !clipboard.hasFormatInAnyItem("HEX"))
            return false;
    }

    std::vector<std::unique_ptr<ZarvoProgram>> loaded;
    std::unique_ptr<ZarvoProgram> scratch;
    const int32_t items = clipboard.getItemCount();
    for (int32_t k = 0; k < items; ++k) {
        // Counts loaded programs rather than items, so an item that fails uses up no place: with
        // target 10 and a good, a bad and a good file, programs 10 and 11 are written.
        const int64_t target = listedOrFollowing(programs, loaded.size());
        if (target > kZarvoNumPrograms - 1) break;
        bool ok = false;
        // The file goes before the text. Item 0 of an export has both, and its text is the program
        // list, not a path.
        if (clipboard.hasFormat(k, kClipboardFormatFile)) {
            std::unique_ptr<CFile> file = clipboard.getFile(k);
            if (!file || !library_->mayLoadProgram(file->getPath(), false)) continue;
            ok = loadProgramFile(scratchFor(scratch, *getProgram(int32_t(target))), file->getPath());
        } else if (clipboard.hasFormat(k, kClipboardFormatText)) {
            const std::optional<std::string> path = clipboard.getText(k);
            // The whole text is taken as one library path here; dropPrograms tries each line
            // instead.
            if (!path || !library_->mayLoadProgram(*path, true)) continue;
            ok = library_->loadProgramFromLibraryPath(*path, scratchFor(scratch, *getProgram(int32_t(target))));
        }
        if (ok) loaded.push_back(std::move(scratch));
    }
    bool currentWritten = false;
    if (!writeExchanged(*this, programs, loaded, exchange && !sources.empty() ? &sources : nullptr, currentWritten))
        return false;
    // Selected again only when its contents changed, so pasting elsewhere leaves the current
    // program undisturbed.
    if (currentWritten) setProgram(curProgram);
    updateEditorParameter(InternalId::ProgramList);
    return true;
}

// Tells whether the data could be programs and where they come from. A text passed in goes before
// the first drag item. Only fromThisInstance is reset; sourceId and foreign keep the caller's
// values unless something is found, so they must be set before the call.
bool PlugIn::parseProgramDragData(int32_t, int32_t id, const std::vector<int32_t>&, const ProgramDragData* dragData,
                                  const std::string* text, bool& fromThisInstance, int32_t& sourceId,
                                  int32_t& foreign) {
    fromThisInstance = false;
    std::string examined;
    bool haveText = text != nullptr;
    if (text) examined = *text;
    if (dragData) {
        // Drag data that is present but empty is refused, even if a text was passed in.
        if (dragData->empty()) return false;
        if (!haveText && dragData->front().kind == ProgramDragItem::kText) {
            examined = dragData->front().data;
            haveText = true;
        }
    }
    if (haveText) {
        const std::vector<std::string> lines = splitLines(examined);
        if (!lines.empty()) {
            const std::string& first = lines.front();
            if (first == makeInstanceTag(id)) {
                fromThisInstance = true;
                sourceId = id;
            } else {
                // Anything but the exact tag counts as foreign, even a list from this same object
                // under another id.
                foreign = 1;
                if (first.find(kPlugInIdentifier) != std::string::npos) {
                    std::vector<std::string> tokens;
                    tokenize(first, tokens, " ", "", "\"", "\\");
                    char number[16];
                    std::snprintf(number, sizeof number, "%0x", unsigned(uintptr_t(this) & 0xFFFFFFFFu));
                    // Token 1 is the address and token 2 the id, which holds as long as the
                    // identifier is a single word. The number is printed with the same format as
                    // in makeInstanceTag, so the strings can be compared directly.
                    fromThisInstance = tokens.size() > 1 && tokens[1] == number;
                    if (tokens.size() > 2) sourceId = int32_t(std::strtol(tokens[2].c_str(), nullptr, 10));
                }
            }
            // Any text with at least one line is accepted; whether its lines load is found out in
            // dropPrograms.
            return true;
        }
    }
    // Reached without usable text, so one file among the items is enough.
    if (dragData && !dragData->empty()) {
        for (const ProgramDragItem& item : *dragData) {
            if (item.kind == ProgramDragItem::kFile) {
                foreign = 1;
                return true;
            }
        }
    }
    return false;
}

bool PlugIn::dropPrograms(int32_t part, int32_t id, std::vector<int32_t> programs, const ProgramDragData& dragData,
                          int32_t mode) {
    if (dragData.empty()) return false;
    bool fromThisInstance = false;
    int32_t sourceId = 0;
    int32_t foreign = 0;
    if (!parseProgramDragData(part, id, programs, &dragData, nullptr, fromThisInstance, sourceId, foreign)) return false;
    // The numbers in a foreign list are no places in this list, so an exchange becomes a plain
    // paste.
    if (mode == ProgramCommand::PasteExchange && foreign) mode = 1;
    std::erase_if(programs, [](int32_t p) { return p < 0 || p >= kZarvoNumPrograms; });
    if (programs.empty()) programs.push_back(curProgram);

    std::vector<int32_t> sources;
    std::vector<std::string> lines;
    if (dragData.front().kind == ProgramDragItem::kText) {
        lines = splitLines(dragData.front().data);
        if (mode == ProgramCommand::PasteExchange) sources = sourceLines(lines);
    }

    std::vector<std::unique_ptr<ZarvoProgram>> loaded;
    std::unique_ptr<ZarvoProgram> scratch;
    auto tryLoad = [&](bool isFile, const std::string& data) {
        // As in importPrograms, the place depends on how many programs have loaded so far, and a
        // failed line or file takes none.
        const int64_t target = listedOrFollowing(programs, loaded.size());
        if (target > kZarvoNumPrograms - 1 || !library_->mayLoadProgram(data, !isFile)) return;
        ZarvoProgram& program = scratchFor(scratch, *getProgram(int32_t(target)));
        // Only program files of this plug-in load: a dropped file of any other kind leaves
        // the programs as they are.
        const bool ok = isFile ? loadProgramFile(program, data) : library_->loadProgramFromLibraryPath(data, program);
        if (ok) loaded.push_back(std::move(scratch));
    };
    for (std::size_t k = 0; k < dragData.size(); ++k) {
        const ProgramDragItem& item = dragData[k];
        if (item.kind == ProgramDragItem::kFile) {
            tryLoad(true, item.data);
        } else {
            // The first item's lines were split above and are used again. Each line is tried as a
            // library path, the first one included.
            for (const std::string& line : k == 0 ? lines : splitLines(item.data)) tryLoad(false, line);
        }
    }
    bool currentWritten = false;
    // An empty source list has the same effect as none: writeExchanged then moves no displaced
    // programs.
    if (!writeExchanged(*this, programs, loaded, mode == ProgramCommand::PasteExchange ? &sources : nullptr,
                        currentWritten))
        return false;
    if (currentWritten) setProgram(curProgram);
    updateEditorParameter(InternalId::ProgramList);
    return true;
}

// Reads program blocks that stand back to back and writes them straight into the bank. Blocks
// before a broken one therefore stay written, and the answer is true even when nothing was read.
bool PlugIn::setProgramsFromChunks(int32_t, int32_t, const std::vector<int32_t>& programs, const uint8_t* data,
                                   std::size_t size) {
    std::vector<int32_t> targets = programs;
    std::erase_if(targets, [](int32_t p) { return p < 0 || p >= kZarvoNumPrograms; });
    if (targets.empty()) targets.push_back(curProgram);
    bool currentWritten = false;
    std::size_t position = 0;
    // Null data skips the loop.
    for (std::size_t k = 0; data && position < size; ++k) {
        const int64_t target = listedOrFollowing(targets, k);
        if (target > kZarvoNumPrograms - 1) break;
        // Given only the bytes that are left, so a block's length is judged against what is really
        // there.
        const std::size_t length = programBlockLength(data + position, size - position);
        if (length == 0) break;  // a block cut short, or one that takes no bytes
        getProgram(int32_t(target))->readProgramChunk(data + position, length);
        currentWritten = currentWritten || target == curProgram;
        position += length;
    }
    if (currentWritten) setProgram(curProgram);
    updateEditorParameter(InternalId::ProgramList);
    return true;
}

void PlugIn::addStringToList(const char* text, bool clear) {
    // Clearing takes precedence: a text passed along with it is not added. A null text without
    // clear changes nothing.
    if (clear)
        stringList_.clear();
    else if (text)
        stringList_.emplace_back(text);
}
