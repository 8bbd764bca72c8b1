// The host's window for a plug-in's editor, and the way edit gestures reach the host's
// automation (parameter mouse down, drag and up with the modifier mask).
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

class AAX_IViewContainer : public IACFUnknown {
public:
    // User-interface thread.
    virtual AAX_EViewContainer_Type GetType() = 0;
    // User-interface thread: the native window (an X11 Window id here), null when headless.
    virtual void* GetPtr() = 0;
    virtual AAX_Result SetViewSize(AAX_Point& size) = 0;
    virtual AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) = 0;
    virtual AAX_Result HandleParameterMouseDrag(AAX_CParamID id, uint32_t modifiers) = 0;
    virtual AAX_Result HandleParameterMouseUp(AAX_CParamID id, uint32_t modifiers) = 0;

protected:
    ~AAX_IViewContainer() = default;
};

constexpr acfIID IID_AAX_IViewContainer = {0x8fea4edb, 0xb97c, 0x408f, {0xa1, 0xec, 0x7a, 0xfe, 0x17, 0x07, 0xd3, 0xbc}};
