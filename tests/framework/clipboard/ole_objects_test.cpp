// The OLE drag objects' COM contracts (Windows only: they are Win32 objects).
#if defined(_WIN32)

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/clipboard/Clipboard.h"
#include "framework/clipboard/ClipboardData.h"
#include "framework/win32/OleDataObject.h"

namespace {

// An lindex of -1 asks for the whole content, the only value these tests use; the defaults make
// the plain request that the object answers.
FORMATETC formatOf(CLIPFORMAT format, DWORD tymed = TYMED_HGLOBAL, DWORD aspect = DVASPECT_CONTENT) {
    return FORMATETC{format, nullptr, aspect, -1, tymed};
}

// A data object holding the program formats of a drag: two lines of text and two files.
class OleObjects : public testing::Test {
protected:
    // The object starts with one reference, which the fixture owns. The text goes in with its
    // terminating NUL, the files as a block from buildFileList().
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        ClipboardData data;
        const std::string text = "Zarvo 7\n12 Lead";
        data.add("TEXT", std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1));
        data.add("FILE", Clipboard::buildFileList({"C:\\tmp\\a.fxp", "C:\\tmp\\b.fxp"}));
        object_ = makeDataObject(data, nullptr);
        ASSERT_NE(object_, nullptr);
    }
    // A test must hand back each reference it took, as this last Release() has to return 0.
    // TearDown() also runs when SetUp() failed, hence the null check, and the object goes before
    // OLE is shut down.
    void TearDown() override {
        if (object_) {
            EXPECT_EQ(object_->Release(), 0u);
        }
        ::OleUninitialize();
    }

    IDataObject* object_ = nullptr;
};

TEST_F(OleObjects, AnswerOnlyTheirOwnInterfacesAndCountReferences) {
    // The count is 1 from the fixture, 2 and 3 after the two successful queries, 4 after AddRef()
    // and 3 again after Release(); the two releases at the end leave the fixture's one. A refused
    // query adds none.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(object_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    IDataObject* again = nullptr;
    ASSERT_EQ(object_->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, object_);
    // Not null at first, to prove that a refusal writes null.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(object_->QueryInterface(IID_IDropSource, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(object_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(object_->AddRef(), 4u);
    EXPECT_EQ(object_->Release(), 3u);
    unknown->Release();
    again->Release();
}

TEST_F(OleObjects, GiveTextAndFilesInTheSystemsForm) {
    FORMATETC text = formatOf(CF_UNICODETEXT);
    STGMEDIUM medium{};
    ASSERT_EQ(object_->GetData(&text, &medium), S_OK);
    ASSERT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
    const auto* wide = static_cast<const wchar_t*>(::GlobalLock(medium.hGlobal));
    // The UTF-8 text arrives as UTF-16 with its line feed unchanged, not widened to CR LF.
    EXPECT_EQ(std::wstring(wide), L"Zarvo 7\n12 Lead");
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);

    FORMATETC files = formatOf(CF_HDROP);
    ASSERT_EQ(object_->GetData(&files, &medium), S_OK);
    // The handle is only viewed as an HDROP; it still belongs to the medium, so ReleaseStgMedium()
    // frees it and DragFinish() must not.
    auto drop = static_cast<HDROP>(medium.hGlobal);
    ASSERT_EQ(::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    wchar_t name[MAX_PATH];
    ::DragQueryFileW(drop, 1, name, MAX_PATH);
    EXPECT_EQ(std::wstring(name), L"C:\\tmp\\b.fxp");
    ::ReleaseStgMedium(&medium);
    // Each caller gets its own copy: the object still answers.
    EXPECT_EQ(object_->GetData(&files, &medium), S_OK);
    ::ReleaseStgMedium(&medium);
}

TEST_F(OleObjects, RefuseBadOrUnknownDescriptors) {
    STGMEDIUM medium{};
    FORMATETC text = formatOf(CF_UNICODETEXT);
    EXPECT_EQ(object_->GetData(nullptr, &medium), E_INVALIDARG);
    EXPECT_EQ(object_->GetData(&text, nullptr), E_INVALIDARG);
    EXPECT_EQ(object_->QueryGetData(nullptr), E_INVALIDARG);

    struct Case {
        FORMATETC format;
        HRESULT get, query;
    };
    // QueryGetData() tells which field failed: format, medium or aspect. GetData() answers
    // DV_E_FORMATETC for all three, so each row holds both codes.
    const Case cases[] = {
        {formatOf(CF_UNICODETEXT), S_OK, S_OK},
        {formatOf(CF_BITMAP), DV_E_FORMATETC, DV_E_CLIPFORMAT},
        {formatOf(CF_UNICODETEXT, TYMED_ISTREAM), DV_E_FORMATETC, DV_E_TYMED},
        {formatOf(CF_UNICODETEXT, TYMED_HGLOBAL, DVASPECT_ICON), DV_E_FORMATETC, DV_E_DVASPECT},
    };
    for (const Case& c : cases) {
        FORMATETC format = c.format;
        EXPECT_EQ(object_->QueryGetData(&format), c.query) << format.cfFormat << " " << format.tymed;
        STGMEDIUM got{};
        const HRESULT answer = object_->GetData(&format, &got);
        EXPECT_EQ(answer, c.get) << format.cfFormat << " " << format.tymed;
        if (answer == S_OK) ::ReleaseStgMedium(&got);
    }
    EXPECT_EQ(object_->GetDataHere(&text, &medium), E_NOTIMPL);
    FORMATETC out{};
    EXPECT_EQ(object_->GetCanonicalFormatEtc(&text, nullptr), E_INVALIDARG);
    EXPECT_EQ(object_->GetCanonicalFormatEtc(&text, &out), DATA_S_SAMEFORMATETC);
}

TEST_F(OleObjects, SupportNoAdviseSinks) {
    FORMATETC text = formatOf(CF_UNICODETEXT);
    DWORD connection = 0;
    EXPECT_EQ(object_->DAdvise(&text, 0, nullptr, &connection), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(object_->DUnadvise(connection), E_NOTIMPL);
    IEnumSTATDATA* advises = nullptr;
    EXPECT_EQ(object_->EnumDAdvise(&advises), OLE_E_ADVISENOTSUPPORTED);
}

TEST_F(OleObjects, KeepWhatSetDataHandsOverAndCopyWhatItLends) {
    const UINT hex = ::RegisterClipboardFormatW(L"HEX");
    // A registered format's number lies from 0xC000 to 0xFFFF, so the cast to the 16-bit
    // CLIPFORMAT loses nothing.
    FORMATETC format = formatOf(static_cast<CLIPFORMAT>(hex));
    STGMEDIUM lent{};
    lent.tymed = TYMED_HGLOBAL;
    lent.hGlobal = ::GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(::GlobalLock(lent.hGlobal), "abc", 3);
    ::GlobalUnlock(lent.hGlobal);
    EXPECT_EQ(object_->SetData(nullptr, &lent, FALSE), E_INVALIDARG);
    // FALSE leaves the medium with the caller, who releases it below; the read after that works
    // only if the object copied the three bytes.
    ASSERT_EQ(object_->SetData(&format, &lent, FALSE), S_OK);
    ::ReleaseStgMedium(&lent);  // the object kept a copy of its own
    STGMEDIUM got{};
    ASSERT_EQ(object_->GetData(&format, &got), S_OK);
    EXPECT_EQ(::GlobalSize(got.hGlobal), 3u);
    EXPECT_EQ(std::memcmp(::GlobalLock(got.hGlobal), "abc", 3), 0);
    ::GlobalUnlock(got.hGlobal);
    ::ReleaseStgMedium(&got);
}

TEST_F(OleObjects, EnumerateTheirFormats) {
    IEnumFORMATETC* formats = nullptr;
    EXPECT_EQ(object_->EnumFormatEtc(DATADIR_GET, nullptr), E_POINTER);
    EXPECT_EQ(object_->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
    ASSERT_EQ(object_->EnumFormatEtc(DATADIR_GET, &formats), S_OK);

    FORMATETC got[3]{};
    // Starts at 9 to show that Next() writes the real count even when it returns S_FALSE for fewer
    // than asked.
    ULONG fetched = 9;
    EXPECT_EQ(formats->Next(3, got, &fetched), S_FALSE);  // only two
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].cfFormat, CF_UNICODETEXT);
    EXPECT_EQ(got[1].cfFormat, CF_HDROP);
    EXPECT_EQ(got[1].tymed, DWORD(TYMED_HGLOBAL));
    EXPECT_EQ(formats->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // The position is 0 after Reset(), still 0 after the refused Next() and Skip(2), and 1 after
    // Skip(1). The clone starts from that position, so its first format is CF_HDROP. It has a
    // reference count of its own, and both counts reach 0 separately.
    EXPECT_EQ(formats->Reset(), S_OK);
    EXPECT_EQ(formats->Next(2, got, nullptr), S_FALSE);  // without a count only one at a time
    EXPECT_EQ(formats->Skip(2), S_FALSE);                 // exactly the rest: refused, position kept
    EXPECT_EQ(formats->Skip(1), S_OK);
    IEnumFORMATETC* clone = nullptr;
    EXPECT_EQ(formats->Clone(nullptr), E_POINTER);
    ASSERT_EQ(formats->Clone(&clone), S_OK);
    EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, CF_HDROP);
    EXPECT_EQ(clone->Release(), 0u);
    EXPECT_EQ(formats->Release(), 0u);
}

TEST(OleDropSource, FollowsTheButtonsAndEscape) {
    auto* source = new CIDropSource;
    // A new drop source starts at count 0, so this first reference is the one that the final
    // Release() gives back.
    source->AddRef();
    // Escape wins even while a button is held, and a cancel does not count as dropped.
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    // The right button keeps a drag going as well. Modifier keys alone do not, so MK_SHIFT without
    // a button means a drop.
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_RBUTTON | MK_SHIFT), S_OK);
    EXPECT_FALSE(source->dropped());
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_SHIFT), DRAGDROP_S_DROP);
    EXPECT_TRUE(source->dropped());
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    void* other = nullptr;
    EXPECT_EQ(source->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
    EXPECT_EQ(source->Release(), 0u);
}

}  // namespace

#endif
