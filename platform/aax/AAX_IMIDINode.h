// The render context's MIDI and transport nodes; the host owns them and fills them for each block.
#pragma once

#include "platform/aax/AAX.h"

class AAX_ITransport {
public:
    // Audio thread.
    virtual AAX_Result GetCurrentTempo(double* bpm) const = 0;
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* location) const = 0;

protected:
    ~AAX_ITransport() = default;
};

class AAX_IMIDINode {
public:
    // Audio thread: the block's packets (null when the node carries none).
    virtual AAX_CMidiStream* GetNodeBuffer() = 0;
    // Audio thread: the transport behind a transport node (null on other nodes).
    virtual AAX_ITransport* GetTransport() = 0;

protected:
    ~AAX_IMIDINode() = default;
};
