/*
 * Forwards a plug-in's registration calls to the host's collection interface, which the
 * constructor asks for and the destructor releases. When the query fails, collection_ stays null
 * and the calls answer null or AAX_ERROR_NULL_OBJECT.
 */
#include "platform/aax/AAX_VCollection.h"

AAX_VCollection::AAX_VCollection(IACFUnknown* host) : host_(host) {
    void* collection = nullptr;
    // The query hands over a reference, which the destructor gives back; host_ itself is kept
    // without AddRef, so the host object must outlive any use of GetIUnknown.
    if (host_ && host_->QueryInterface(IID_AAX_ICollection, &collection) == ACF_OK)
        collection_ = static_cast<AAX_ICollection*>(collection);
}

AAX_VCollection::~AAX_VCollection() {
    if (collection_) collection_->Release();
}

AAX_IEffectDescriptor* AAX_VCollection::NewDescriptor() { return collection_ ? collection_->NewDescriptor() : nullptr; }

AAX_Result AAX_VCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) {
    return collection_ ? collection_->AddEffect(effectID, descriptor) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VCollection::SetManufacturerName(const char* name) {
    return collection_ ? collection_->SetManufacturerName(name) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VCollection::AddPackageName(const char* name) {
    return collection_ ? collection_->AddPackageName(name) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VCollection::SetPackageVersion(uint32_t version) {
    return collection_ ? collection_->SetPackageVersion(version) : AAX_ERROR_NULL_OBJECT;
}
