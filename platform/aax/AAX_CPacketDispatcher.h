// Turns changed parameters into coefficient packets for the algorithm: each registered packet
// belongs to one parameter and one port; a packet marked dirty is built by its handler and
// posted through the controller at the next dispatch, which clears the mark.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/aax/AAX.h"

class AAX_IController;
class AAX_CParameterManager;

struct AAX_CPacket {
    AAX_CParamID id;
    AAX_CFieldIndex port;
    uint8_t data[4];
    uint32_t size;

    template <typename T>
    void Set(T value) {
        static_assert(sizeof(T) <= sizeof(data));
        std::memcpy(data, &value, sizeof(T));
        size = sizeof(T);
    }
};

class AAX_CPacketDispatcher {
public:
    using Handler = std::function<AAX_Result(AAX_CPacket&)>;

    // Main thread.
    void Initialize(AAX_IController* controller, AAX_CParameterManager* parameters);
    // Main thread: a packet with the single-value handler (the parameter's value as its data);
    // registered packets start dirty. A second registration of an identifier is refused.
    AAX_Result RegisterPacket(AAX_CParamID id, AAX_CFieldIndex port);
    AAX_Result RegisterPacket(AAX_CParamID id, AAX_CFieldIndex port, Handler handler);
    // Any thread but the audio thread.
    void SetDirty(AAX_CParamID id, bool dirty = true);
    bool IsDirty(AAX_CParamID id) const;
    // Main thread: handles and posts every dirty packet; the first failure is answered.
    AAX_Result Dispatch();

private:
    struct Entry {
        std::string id;
        AAX_CFieldIndex port;
        Handler handler;
        bool dirty;
    };

    AAX_Result singleValue(AAX_CPacket& packet) const;

    mutable std::mutex mutex_;  // registration and marks come from the main and user-interface threads
    std::vector<Entry> entries_;
    AAX_IController* controller_ = nullptr;
    AAX_CParameterManager* parameters_ = nullptr;
};
