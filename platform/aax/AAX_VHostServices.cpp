/*
 * Holds the host's trace interface from construction to destruction; without one, Trace drops the
 * message and still answers AAX_SUCCESS, so callers need no check.
 */
#include "platform/aax/AAX_VHostServices.h"

AAX_VHostServices::AAX_VHostServices(IACFUnknown* host) {
    void* services = nullptr;
    if (host && host->QueryInterface(IID_AAX_IHostServices, &services) == ACF_OK)
        services_ = static_cast<AAX_IHostServices*>(services);
}

AAX_VHostServices::~AAX_VHostServices() {
    if (services_) services_->Release();
}

AAX_Result AAX_VHostServices::Trace(int32_t priority, const char* message) {
    return services_ ? services_->Trace(priority, message) : AAX_SUCCESS;
}
