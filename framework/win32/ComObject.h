// Win32: the IUnknown half of a COM object that offers one interface. QueryInterface answers
// IUnknown and that interface only; Release destroys the object when the count reaches 0.
#pragma once

#include <objbase.h>

template <class Interface, const IID& kInterfaceId>
class ComObject : public Interface {
public:
    // Any thread (the objects are used on the UI thread; the count is kept interlocked anyway).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, kInterfaceId)) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

protected:
    // Objects start without a reference: whoever makes one takes the first.
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    LONG references_ = 0;
};
