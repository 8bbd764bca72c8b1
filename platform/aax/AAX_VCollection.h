// The plug-in's view of the host's collection: wraps the host object given to ACFRegisterPlugin.
#pragma once

#include "platform/aax/AAX_IDescription.h"

class AAX_VCollection {
public:
    // Main thread: asks the host object for its collection interface.
    explicit AAX_VCollection(IACFUnknown* host);
    ~AAX_VCollection();
    AAX_VCollection(const AAX_VCollection&) = delete;
    AAX_VCollection& operator=(const AAX_VCollection&) = delete;

    // Main thread; without a collection interface descriptors are null and the rest fails.
    AAX_IEffectDescriptor* NewDescriptor();
    AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor);
    AAX_Result SetManufacturerName(const char* name);
    AAX_Result AddPackageName(const char* name);
    AAX_Result SetPackageVersion(uint32_t version);

    // The wrapped host object.
    IACFUnknown* GetIUnknown() const { return host_; }

private:
    IACFUnknown* host_;
    AAX_ICollection* collection_ = nullptr;
};
