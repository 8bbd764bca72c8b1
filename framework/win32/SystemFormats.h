// Win32: the formats this system exchanges ("TEXT" as Unicode text, "FILE" as the shell's
// dropped-file list with wide names, any other name as the format registered for it), turned
// from ClipboardData's blocks into the system's global memory blocks and back. The clipboard
// and the OLE drag objects share them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A new movable global block of the system's form for a block in ClipboardData's form; null
// for a malformed block or when memory runs out. The caller owns it.
HGLOBAL makeSystemBlock(UINT format, const std::vector<uint8_t>& block);
// A system global block of the format in ClipboardData's form; false (bytes emptied) when it
// cannot be read.
bool readSystemBlock(UINT format, HGLOBAL data, std::vector<uint8_t>& bytes);
// The name a format goes by here; empty for the formats this system does not exchange.
std::string systemFormatName(UINT format);
