// VST 2 bank (.fxb) and program (.fxp) files of the plug-in: all four forms are read
// ("FxBk", "FBCh", "FxCk", "FPCh"), the chunk forms are written. A file is checked whole
// before anything is applied: one that is refused (another plug-in's, cut short, of an
// unknown form) changes nothing. User-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PlugIn;
class ZarvoProgram;
struct BankChunkLayout;
struct FxbHeader;

// Applies a bank or program file image. A bank must carry the plug-in's unique ID (or, with
// a non-empty acceptedIds, its first entry); a program always the unique ID. A program file
// lands in the current program; a bank file replaces the bank. True when it was taken.
bool applyPresetFile(PlugIn* plugIn, const uint8_t* data, std::size_t size,
                     const std::vector<uint32_t>* acceptedIds = nullptr);
// The bank chunk an "FBCh" bank file image holds, with its layout; null when the header names
// another form or the chunk does not fit the image or does not parse.
const uint8_t* bankChunkOfFile(const FxbHeader& header, const uint8_t* data, std::size_t size,
                               BankChunkLayout& layout);
// Reads the file at the UTF-8 path whole and applies it; false when it cannot be read.
bool loadPresetFile(PlugIn* plugIn, const std::string& path, const std::vector<uint32_t>* acceptedIds = nullptr);
// A complete program file (8101 bytes) or bank file (1,037,033 bytes) of the plug-in's state;
// empty when its programs are not chunks.
std::vector<uint8_t> buildPresetFileImage(PlugIn* plugIn, bool isProgram);
// Writes the image to the path; false when nothing could be built or the file was not
// written whole (an existing file is then left as it was, and whyNot says why).
bool savePresetFile(PlugIn* plugIn, bool isProgram, const std::string& path, std::string* whyNot = nullptr);

// A program file image ("FPCh" or "FxCk" of the given ID) into one program object, without
// touching the plug-in; false (program unchanged) for anything else.
bool readProgramFileInto(ZarvoProgram& program, const uint8_t* data, std::size_t size, uint32_t uniqueId);
// The whole file at path, or false when it cannot be read or is larger than limit bytes.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t limit);
// Writes the bytes to path through a temporary file in the same folder and a rename
// (framework/files/FileSystemOps.h); whyNot says why it was refused.
bool writeFileAtomically(const std::string& path, const uint8_t* data, std::size_t size, std::string* whyNot = nullptr);

// Files larger than this are no bank or program file of this plug-in.
inline constexpr uint64_t kMaxPresetFileSize = 64u << 20;
