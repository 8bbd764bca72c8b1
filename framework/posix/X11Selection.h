// The X11 CLIPBOARD selection, on connections of this library's own (never the host's or the
// editor's): a background thread owns the selection for this process and answers the other
// programs' requests; readers ask the current owner on a connection of the calling thread,
// opened for the question and closed again. Errors on these connections (a requestor that
// went away, a lost server) are caught on the connection itself, so they never reach the
// host's Xlib error handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ClipboardData;
struct _XDisplay;

namespace x11selection {

// How long another program has to answer a request (and each part of a long transfer).
constexpr int kAnswerTimeoutMs = 1000;

enum class Published { taken, refused, noServer };
// UI thread. Takes the selection for content, served until another program takes it; null
// leaves the selection empty (whoever owned it).
Published publish(std::shared_ptr<const ClipboardData> content);

// A question to the selection's current owner, on a connection of the calling thread.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Whether an X server took the connection.
    bool connected() const { return display_ != nullptr; }
    // The owner's window (0: nobody owns the selection), and whether it is this process's.
    unsigned long owner() const { return owner_; }
    bool ownedHere() const;
    // The targets the owner offers; false when it did not answer in time or answered garbage.
    bool targets(std::vector<std::string>& names);
    // The owner's data for target (8-bit data whose type is target, or for a text target any
    // text type), through an incremental transfer where the owner uses one. False (data
    // emptied) for no answer in time, another type or format, or more than the block limit.
    bool fetch(const std::string& target, std::vector<uint8_t>& data);

private:
    // Waits for a SelectionNotify about target; its property, or 0 when refused or late.
    unsigned long convert(unsigned long target);
    bool receiveIncrementally(std::vector<uint8_t>& data);

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long owner_ = 0;
};

}  // namespace x11selection
