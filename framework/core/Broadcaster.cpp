/*
 * Holds plain pointers to listeners it does not own and passes messages on by direct virtual
 * calls. A listener must therefore be removed before it is destroyed.
 */
#include "framework/core/Broadcaster.h"

#include <algorithm>

// Defined once here so that senders and receivers see the same address, which comparing by address
// depends on.
const char* const kMsgExecutionFinished = "Execution Finished";
const char* const kMsgExecutionProgressing = "Execution Progressing";
const char* const kMsgSelectionChanged = "Selection Changed";
const char* const kMsgTextChanged = "Text Changed";
const char* const kMsgExecuteSearch = "Execute Search";

void Listener::notify(Broadcaster*, const char*, int32_t, int32_t, float, void*) {}

void Broadcaster::addListener(Listener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Broadcaster::removeListener(Listener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Broadcaster::broadcast(const char* message, int32_t first, int32_t second, float amount, void* data) {
    notifyListeners(this, message, first, second, amount, data);
}

void Broadcaster::notifyListeners(Broadcaster* sender, const char* message, int32_t first, int32_t second,
                                  float amount, void* data) {
    // Walks the live list: adding or removing a listener from within notify could invalidate the
    // iteration.
    for (Listener* listener : listeners_)
        listener->notify(sender, message, first, second, amount, data);
}
