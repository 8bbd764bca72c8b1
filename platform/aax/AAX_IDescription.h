// What the host offers a plug-in to describe its effects: the collection, one descriptor per
// effect, the algorithm component with its render-context fields, and property maps. The host
// owns every one of these objects; a plug-in only calls them while it describes itself.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

// The algorithm's render callback: the host passes the contexts of every instance it renders.
using AAX_CProcessProc = void (*)(void* const instancesBegin[], const void* instancesEnd);

class AAX_IPropertyMap {
public:
    // Main thread.
    virtual AAX_Result AddProperty(AAX_EProperty property, int32_t value) = 0;

protected:
    ~AAX_IPropertyMap() = default;
};

class AAX_IComponentDescriptor {
public:
    // Main thread: the render context's fields, by their index in pointers.
    virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name, uint32_t mask) = 0;
    virtual AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, uint32_t options) = 0;
    virtual AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, uint32_t stemFormat, const char* name) = 0;
    // Main thread: a property map owned by this component (null when the host has none).
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) = 0;

protected:
    ~AAX_IComponentDescriptor() = default;
};

class AAX_IEffectDescriptor {
public:
    // Main thread: a component owned by this descriptor (null when the host has none).
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(uint32_t category) = 0;
    // Main thread: one of the create procedures (kAAX_ProcPtrID_...).
    virtual AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) = 0;

protected:
    ~AAX_IEffectDescriptor() = default;
};

// The host object given to ACFRegisterPlugin answers this interface.
class AAX_ICollection : public IACFUnknown {
public:
    // Main thread: a descriptor owned by the collection (null when the host has none).
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;

protected:
    ~AAX_ICollection() = default;
};

constexpr acfIID IID_AAX_ICollection = {0xe3794105, 0x1e59, 0x498c, {0xbc, 0xf2, 0xe9, 0x97, 0x7b, 0x1f, 0x46, 0x33}};

// Create procedures registered with AddProcPtr.
class AAX_IEffectParameters;
class AAX_IEffectGUI;
using AAX_CreateEffectParametersProc = AAX_IEffectParameters* (*)();
using AAX_CreateEffectGUIProc = AAX_IEffectGUI* (*)();
