// The plug-in's view of the host's process-wide services, made by ACFStartup.
#pragma once

#include "platform/aax/AAX_IHostServices.h"

class AAX_VHostServices {
public:
    // Main thread.
    explicit AAX_VHostServices(IACFUnknown* host);
    ~AAX_VHostServices();
    AAX_VHostServices(const AAX_VHostServices&) = delete;
    AAX_VHostServices& operator=(const AAX_VHostServices&) = delete;

    // Main thread: nothing happens when the host offers no services.
    AAX_Result Trace(int32_t priority, const char* message);

private:
    AAX_IHostServices* services_ = nullptr;
};
