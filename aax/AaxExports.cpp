// The seven ACF entry points, the only symbols ZarvoAax exports. No exception leaves them.
#include <exception>

#include "aax/AaxDescription.h"
#include "platform/aax/AAX_Exports.h"
#include "platform/aax/AAX_VHostServices.h"

// C linkage keeps the plain function names the host looks up, and default visibility exports them
// even when the module is built with hidden symbols.
#define ACF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Lives from ACFStartup to ACFShutdown; both come from the host's main thread.
AAX_VHostServices* g_hostServices = nullptr;

// Runs the body of an entry point and turns anything it throws into an error code, because
// unwinding must not cross the C boundary into the host.
template <typename F>
ACFRESULT guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        return AAX_ERROR_UNEXPECTED;
    }
}

}  // namespace

ACF_EXPORT ACFRESULT ACFRegisterPlugin(IACFUnknown* host, IACFPluginDefinition** definition) {
    return guarded([&]() -> ACFRESULT {
        AAX_VCollection collection(host);
        const AAX_Result result = GetEffectDescriptions(&collection);
        // When describing the effects fails, the host's pointer is left as it was and only the
        // code tells it so.
        if (result != AAX_SUCCESS) return result;
        if (!definition) return AAX_ERROR_NULL_OBJECT;
        *definition = nullptr;
        IACFUnknown* object = collection.GetIUnknown();
        void* found = nullptr;
        // QueryInterface adds a reference of its own, which passes to the host with the pointer
        // and outlives the local collection.
        if (!object || object->QueryInterface(IID_IACFPluginDefinition, &found) != ACF_OK || !found) return AAX_ERROR_NULL_OBJECT;
        *definition = static_cast<IACFPluginDefinition*>(found);
        return AAX_SUCCESS;
    });
}

// There are no separate components to offer, so the answer is success with a null pointer.
ACF_EXPORT ACFRESULT ACFRegisterComponent(IACFUnknown*, uint32_t, IACFUnknown** component) {
    if (component) *component = nullptr;
    return AAX_SUCCESS;
}

ACF_EXPORT ACFRESULT ACFGetClassFactory(IACFUnknown*, const acfUID&, const acfIID&, void** factory) {
    if (factory) *factory = nullptr;
    return AAX_ERROR_UNIMPLEMENTED;
}

// The count doubles as the result: zero reads as yes, and live objects give a nonzero value that
// keeps the module loaded.
ACF_EXPORT ACFRESULT ACFCanUnloadNow(IACFUnknown*) { return CACFUnknown::GetActiveObjectCount(); }

ACF_EXPORT ACFRESULT ACFStartup(IACFUnknown* host) {
    return guarded([&]() -> ACFRESULT {
        // A repeated startup keeps the existing services object and ignores the new host pointer.
        if (!g_hostServices) g_hostServices = new AAX_VHostServices(host);
        return AAX_SUCCESS;
    });
}

ACF_EXPORT ACFRESULT ACFShutdown(IACFUnknown*) {
    return guarded([&]() -> ACFRESULT {
        delete g_hostServices;
        // Cleared so that a second shutdown deletes null and a later startup builds a new object.
        g_hostServices = nullptr;
        return AAX_SUCCESS;
    });
}

ACF_EXPORT ACFRESULT ACFGetSDKVersion(uint64_t* version) {
    if (!version) return AAX_ERROR_NULL_OBJECT;
    *version = AAX_SDK_VERSION;
    return AAX_SUCCESS;
}
