// POSIX only: where the clipboard (framework/clipboard/ClipboardData.h) lives. By default it is the X11
// CLIPBOARD selection wherever DISPLAY names a reachable X server, else one set of blocks
// shared inside the process.
#pragma once

namespace SystemClipboard {

// Any thread. true: from now on the clipboard stays inside this process whatever DISPLAY says
// (tests that must not meet the copies of other processes); false: the default again.
void keepInProcess(bool inProcess);

}  // namespace SystemClipboard
