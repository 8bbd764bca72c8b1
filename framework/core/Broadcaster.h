// Program-wide change notification: a Broadcaster calls its Listeners synchronously,
// in registration order, on the thread that broadcasts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Broadcaster;

// Message texts: each exists once; receivers compare addresses, never characters.
extern const char* const kMsgExecutionFinished;   // "Execution Finished"
extern const char* const kMsgExecutionProgressing;  // "Execution Progressing"
extern const char* const kMsgSelectionChanged;    // "Selection Changed"
extern const char* const kMsgTextChanged;         // "Text Changed"
extern const char* const kMsgExecuteSearch;       // "Execute Search"

class Listener {
public:
    virtual ~Listener() = default;
    // Called on the broadcasting thread; the default ignores every message.
    virtual void notify(Broadcaster* sender, const char* message, int32_t first, int32_t second, float amount,
                        void* data);
};

class Broadcaster {
public:
    Broadcaster() = default;
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;
    virtual ~Broadcaster() = default;

    // Appends unless already registered. Never during a broadcast of this object.
    virtual void addListener(Listener* listener);
    // Removes every entry equal to the listener, keeping the order of the others.
    virtual void removeListener(Listener* listener);
    // notifyListeners with this object as the sender.
    virtual void broadcast(const char* message, int32_t first, int32_t second, float amount, void* data);
    // Calls every listener with exactly these arguments; relays pass the original sender.
    virtual void notifyListeners(Broadcaster* sender, const char* message, int32_t first, int32_t second,
                                 float amount, void* data);

    std::size_t listenerCount() const { return listeners_.size(); }

private:
    std::vector<Listener*> listeners_;
};
