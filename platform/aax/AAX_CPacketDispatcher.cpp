/*
 * Keeps a list of packets, each with a dirty mark, and sends the marked ones to the controller.
 * RegisterPacket and SetDirty set marks under the mutex; Dispatch collects and clears them under
 * the same mutex, then builds and posts outside it. Initialize must come first for packets to
 * reach a controller and for singleValue to find its parameter.
 */
#include "platform/aax/AAX_CPacketDispatcher.h"

#include "platform/aax/AAX_CParameterManager.h"
#include "platform/aax/AAX_IController.h"

void AAX_CPacketDispatcher::Initialize(AAX_IController* controller, AAX_CParameterManager* parameters) {
    std::lock_guard lock(mutex_);
    controller_ = controller;
    parameters_ = parameters;
}

AAX_Result AAX_CPacketDispatcher::RegisterPacket(AAX_CParamID id, AAX_CFieldIndex port) {
    return RegisterPacket(id, port, [this](AAX_CPacket& packet) { return singleValue(packet); });
}

AAX_Result AAX_CPacketDispatcher::RegisterPacket(AAX_CParamID id, AAX_CFieldIndex port, Handler handler) {
    // An empty std::function is refused here because calling it in Dispatch would throw.
    if (!id || !handler) return AAX_ERROR_NULL_OBJECT;
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.id == id) return AAX_ERROR_NULL_OBJECT;
    // Starting dirty makes the first Dispatch send the initial value without any change.
    entries_.push_back(Entry{id, port, std::move(handler), true});
    return AAX_SUCCESS;
}

void AAX_CPacketDispatcher::SetDirty(AAX_CParamID id, bool dirty) {
    if (!id) return;
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_)
        if (entry.id == id) entry.dirty = dirty;
}

bool AAX_CPacketDispatcher::IsDirty(AAX_CParamID id) const {
    if (!id) return false;
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.id == id) return entry.dirty;
    return false;
}

AAX_Result AAX_CPacketDispatcher::Dispatch() {
    std::vector<Entry> due;
    AAX_IController* controller;
    {
        std::lock_guard lock(mutex_);
        controller = controller_;
        for (Entry& entry : entries_) {
            if (!entry.dirty) continue;
            // Cleared before the handler runs, so a mark set meanwhile survives for the next
            // Dispatch.
            entry.dirty = false;
            // Copied, since a registration during the handlers could reallocate entries_.
            due.push_back(entry);
        }
    }
    // Outside the lock: a handler may mark packets again.
    AAX_Result result = AAX_SUCCESS;
    for (Entry& entry : due) {
        AAX_CPacket packet{entry.id.c_str(), entry.port, {0, 0, 0, 0}, 0};
        AAX_Result step = entry.handler(packet);
        if (step == AAX_SUCCESS && controller) step = controller->PostPacket(packet.port, packet.data, packet.size);
        if (result == AAX_SUCCESS) result = step;
    }
    return result;
}

AAX_Result AAX_CPacketDispatcher::singleValue(AAX_CPacket& packet) const {
    AAX_IParameter* parameter = parameters_ ? parameters_->GetParameterByID(packet.id) : nullptr;
    if (!parameter) return AAX_ERROR_NULL_OBJECT;
    bool on = false;
    float value = 0.0f;
    // Both forms fill four bytes: a bool goes as int32_t 0 or 1, a number as float, and the
    // normalised value stands in when neither getter answers.
    if (parameter->GetValueAsBool(&on)) packet.Set<int32_t>(on ? 1 : 0);
    else if (parameter->GetValueAsFloat(&value)) packet.Set<float>(value);
    else packet.Set<float>(float(parameter->GetNormalizedValue()));
    return AAX_SUCCESS;
}
