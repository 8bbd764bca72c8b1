// Win32: the OLE objects that carry clipboard formats to other programs in a drag. CIDataObject
// holds (format descriptor, storage medium) pairs, CEnumFormatEtc walks its descriptors and
// CIDropSource answers the system during the drag. They follow COM's contracts and never throw.
#pragma once

#include <ole2.h>

#include <vector>

#include "framework/win32/ComObject.h"

class ClipboardData;

class CIDataObject : public ComObject<IDataObject, IID_IDataObject> {
public:
    // The drop source it is made for is kept, not used.
    explicit CIDataObject(IDropSource* source = nullptr) : source_(source) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    // release true: the medium is taken over as it is; false: a copy is kept.
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** enumerator) override;

private:
    ~CIDataObject() override;

    [[maybe_unused]] IDropSource* source_;
    std::vector<FORMATETC> formats_;
    std::vector<STGMEDIUM> media_;
};

class CEnumFormatEtc : public ComObject<IEnumFORMATETC, IID_IEnumFORMATETC> {
public:
    // Copies of the descriptors, walked from position.
    explicit CEnumFormatEtc(const std::vector<FORMATETC>& formats, ULONG position = 0);

    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override;

private:
    ~CEnumFormatEtc() override;

    std::vector<FORMATETC> formats_;
    ULONG position_;
};

class CIDropSource : public ComObject<IDropSource, IID_IDropSource> {
public:
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keys) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;
    // Whether the drag ended in a drop.
    bool dropped() const { return dropped_; }

private:
    bool dropped_ = false;
};

// UI thread. A data object with one reference, offering every format of data in the system's
// form (ClipboardData's names: "TEXT", "FILE", registered names); formats that cannot be made
// are left out.
IDataObject* makeDataObject(const ClipboardData& data, IDropSource* source);
