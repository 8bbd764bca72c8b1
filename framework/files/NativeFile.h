// The system's side of a file object (CFile): what a path names, probing and creating, open
// files, sizes, times and date texts. Paths are the UTF-8 texts a CFile stores; the Win32 side
// turns them into wide long paths for each call. Nothing here keeps state between calls, so
// every function may run on any thread (each open file belongs to one thread at a time).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace nativefile {

// An open file: a descriptor (POSIX) or a handle (Win32), held as an integer.
using Handle = intptr_t;
constexpr Handle kNoHandle = -1;

enum class Kind {
    Missing,  // nothing there, or its kind cannot be read
    File,     // a regular file
    Folder,
    Other,    // a device, a pipe, a socket
};

// What the path names, through links.
Kind kindOf(const std::string& path);
// Whether an entry is at the path, a link counting as itself (whatever it points to).
bool entryExists(const std::string& path);

// What a path reaches, the same for every path that reaches it (through links): device and
// inode (POSIX), volume serial number and file index (Win32).
struct Identity {
    uint64_t volume = 0;
    uint64_t file = 0;
    bool operator==(const Identity&) const = default;
};
// False when the path reaches nothing that can be asked.
bool identity(const std::string& path, Identity& id);

// Opens the file for a moment (createMode 0: it must exist; 1: created empty when missing) with
// the access (1 read, else write) and closes it again. A folder, and an entry whose kind cannot
// be read, also pass when the system refuses only for lack of access. A file that may only be
// read passes a write probe.
bool probe(const std::string& path, int32_t createMode, int32_t access);
// Creates the folder (only the last level). True also when an entry of that name exists.
bool createFolder(const std::string& path);

// Opens an existing regular file: access 1 for reading, else for writing. kNoHandle on failure.
Handle open(const std::string& path, int32_t access);
void close(Handle handle);

enum class ReadResult { Ok, Failed, EndOfFile };
// Reads until count bytes have come or the file ends; the bytes read.
uint32_t read(Handle handle, void* buffer, uint32_t count, ReadResult& result);
// Writes all count bytes unless the system refuses; the bytes written.
uint32_t write(Handle handle, const void* buffer, uint32_t count, bool& ok);
// origin 0 from the start, 2 from the end, anything else from the current position.
bool seek(Handle handle, int64_t offset, int32_t origin, int64_t& position);
// Cuts the file at its start (it becomes empty) and moves there.
bool truncate(Handle handle);
// The size of a regular file (through the handle when there is one); 0 for anything else.
uint64_t size(Handle handle, const std::string& path);
// Milliseconds since 1900-01-01 00:00 UTC (through the handle when there is one); false when
// the system gives no times. A system without creation times answers the last write instead.
bool times(Handle handle, const std::string& path, double& creation, double& modification, double& access);
// The UTC date of ms (since 1900) in the user's short date format; empty when there is none.
std::string formatShortDate(double ms);

// A C runtime stream for the path (fopen's modes), for readers and writers that work on streams.
std::FILE* openStream(const std::string& path, const char* mode);

}  // namespace nativefile
