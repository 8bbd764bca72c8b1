// Gathers data to hand over by format name and reads data of a named format back from the
// clipboard (framework/clipboard/ClipboardData.h). "TEXT" is UTF-8 text (lines joined by line feeds),
// "FILE" a dropped-file list; any other name carries its bytes unchanged. Blocks that must
// travel as files are written into a staging folder: the temporary folder + the plug-in
// identifier. The editor's drag source derives from it. All operations run on the thread that
// owns the object (the UI thread).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/clipboard/ClipboardData.h"

class CFile;

extern const char* const kClipboardFormatText;  // "TEXT"
extern const char* const kClipboardFormatFile;  // "FILE"

class Clipboard {
public:
    // Size of the dropped-file list header; the names follow at the offset the header gives.
    static constexpr std::size_t kFileListHeaderSize = 20;

    // identifier names the staging folder; one that is empty or not a plain file name is
    // replaced by "Zarvo", so the staging folder is never the temporary folder itself.
    explicit Clipboard(const std::string& identifier);
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;
    // The staging folder stays: receivers may still read the files.
    virtual ~Clipboard();

    // Forgets the gathered text and files and deletes the staging folder with its content.
    virtual void clear();
    // "FILE": data is a NUL-terminated UTF-8 path. "TEXT": NUL-terminated UTF-8 text, appended
    // as a new line. Other names: size bytes. The item index is not used.
    virtual bool addData(int32_t item, const std::string& format, const void* data, std::size_t size);
    virtual bool addText(int32_t item, const std::string& text);
    virtual void addFile(int32_t item, const CFile& file);
    // Writes the block as a file (legal, unique name) into the staging folder and adds it to the
    // file list; false (nothing added) when the file cannot be written whole.
    virtual bool addFileData(int32_t item, const std::string& fileName, const void* data, std::size_t size);
    // Puts the gathered data on the clipboard, replacing its content; 0 on success.
    virtual int32_t copyToClipboard();
    // Reads the clipboard's file list (replacing the gathered files); its length, at least 1.
    virtual int32_t getItemCount();
    virtual bool hasFormat(int32_t item, const std::string& format);
    virtual bool hasFormatInAnyItem(const std::string& format);
    // A copy of the clipboard's block of that format for item 0 or an item below getItemCount();
    // null and size 0 otherwise.
    virtual std::unique_ptr<uint8_t[]> getData(int32_t item, const std::string& format, std::size_t& size);
    // The clipboard's "TEXT" (UTF-8), or nothing.
    virtual std::optional<std::string> getText(int32_t item);
    // The index-th file of the clipboard's file list, or null.
    virtual std::unique_ptr<CFile> getFile(int32_t index);
    // Moves the gathered text and files into the held data object.
    virtual bool buildDataObject();
    // 13 for "TEXT", 15 for "FILE", else a number registered for the name (from 0xC000).
    static uint32_t getFormatId(const std::string& format);
    // The dropped-file list block for paths (UTF-8 names, each NUL-terminated, then one more NUL).
    static std::vector<uint8_t> buildFileList(const std::vector<std::string>& paths);
    // NUL-terminated names (UTF-16LE when wide, else UTF-8) up to an empty name or the end;
    // an unterminated last name is dropped.
    static void parseFileList(const uint8_t* data, std::size_t length, bool wide, std::vector<std::string>& list);
    // A whole dropped-file list block: the names from the offset its header gives. False (list
    // emptied) for a block too short or whose offset lies outside it.
    static bool parseFileListBlock(const uint8_t* data, std::size_t size, std::vector<std::string>& list);
    // Replaces the gathered files by the clipboard's file list, when it has one.
    virtual void readFileList();

    // The data object built so far, handed to the caller (a drag source); built first.
    std::unique_ptr<ClipboardData> takeDataObject();
    const std::string& getStagingFolder() const { return stagingFolder_; }
    const std::vector<std::string>& getStagedPaths() const { return stagedPaths_; }
    const std::vector<std::string>& getFiles() const { return files_; }

protected:
    // Creates the staging folder when missing; false unless it is a folder of this user.
    bool prepareStagingFolder();

    std::vector<std::string> stagedPaths_;
    std::vector<std::string> files_;
    std::string text_;
    std::unique_ptr<ClipboardData> dataObject_;

private:
    std::string stagingFolder_;
};
