// Which window's messages go to which editor.
#include "framework/system/MessageBox.h"

#include <mutex>
#include <thread>
#include <vector>

namespace {

// At most one entry exists per window, because registering again overwrites the old one; lookups
// can stop at the first match.
struct Registration {
    void* window;
    MessagePresenter* presenter;
    std::thread::id thread;
};

// A lock, since a message may come from any thread; only the registering thread gets an answer.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

// Built on first use, so it exists even for a caller in static initialisation. Hold registryLock()
// for as long as the returned reference is used.
std::vector<Registration>& registry() {
    static std::vector<Registration> registrations;
    return registrations;
}

}  // namespace

void registerMessagePresenter(void* window, MessagePresenter* presenter) {
    if (!window || !presenter) return;
    std::lock_guard<std::mutex> guard(registryLock());
    for (Registration& r : registry())
        if (r.window == window) {
            r = {window, presenter, std::this_thread::get_id()};
            return;
        }
    registry().push_back({window, presenter, std::this_thread::get_id()});
}

void unregisterMessagePresenter(void* window, MessagePresenter* presenter) {
    std::lock_guard<std::mutex> guard(registryLock());
    auto& registrations = registry();
    for (auto it = registrations.begin(); it != registrations.end(); ++it)
        if (it->window == window && it->presenter == presenter) {
            registrations.erase(it);
            return;
        }
}

MessagePresenter* findMessagePresenter(void* window) {
    if (!window) return nullptr;
    std::lock_guard<std::mutex> guard(registryLock());
    // The lock ends with this call. The thread check keeps the pointer usable afterwards, since
    // its presenter leaves on that same thread.
    for (const Registration& r : registry())
        if (r.window == window) return r.thread == std::this_thread::get_id() ? r.presenter : nullptr;
    return nullptr;
}
