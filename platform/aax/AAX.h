// Our own declarations of the AAX types, constants and records that ZarvoAax and the test host
// exchange. Written from what the adapter needs of them; values the adapter does not name are
// our own choice and mean nothing to a real AAX host.
#pragma once

#include <cstddef>
#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;      // four-character codes
using AAX_CParamID = const char*;  // parameter identifiers are texts
using AAX_CFieldIndex = int32_t;   // a field of the render context, counted in pointers
using AAX_CProcPtrID = uint32_t;

// Result codes.
enum : AAX_Result {
    AAX_SUCCESS = 0,
    AAX_ERROR_NULL_OBJECT = -20004,           // a description or interface failure
    AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
    AAX_ERROR_INVALID_CHUNK_ID = -20007,
    AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008,
    AAX_ERROR_UNIMPLEMENTED = -20009,         // no class factory
};
// What an ACF export answers when an exception reached it.
constexpr AAX_Result AAX_ERROR_UNEXPECTED = static_cast<AAX_Result>(0x8000FFFFu);

// The version ACFGetSDKVersion reports.
constexpr uint64_t AAX_SDK_VERSION = 0x000002000061125CULL;

constexpr AAX_CTypeID AAX_FourCC(char a, char b, char c, char d) {
    return (AAX_CTypeID(uint8_t(a)) << 24) | (AAX_CTypeID(uint8_t(b)) << 16) | (AAX_CTypeID(uint8_t(c)) << 8) |
           AAX_CTypeID(uint8_t(d));
}

// Stem formats: layout index in the high 16 bits, channel count in the low 16 bits.
enum AAX_EStemFormat : uint32_t {
    AAX_eStemFormat_Mono = 0x00000001,
    AAX_eStemFormat_Stereo = 0x00010002,
    AAX_eStemFormat_None = 0xFF9C0000,
};
constexpr int32_t AAX_StemChannelCount(uint32_t format) {
    return format == AAX_eStemFormat_None ? 0 : int32_t(format & 0xFFFF);
}

enum AAX_EPlugInCategory : uint32_t {
    AAX_ePlugInCategory_SWGenerators = 0x00000800,  // instruments
    AAX_ePlugInCategory_Effect = 0x00001000,
};

// Component properties of the static description.
enum AAX_EProperty : int32_t {
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    AAX_eProperty_CanBypass = 60,
};

// Procedures an effect registers with AddProcPtr.
enum : AAX_CProcPtrID {
    kAAX_ProcPtrID_Create_EffectParameters = 0,
    kAAX_ProcPtrID_Create_EffectGUI = 1,
};

enum AAX_EMIDINodeType : int32_t {
    AAX_eMIDINodeType_LocalInput = 0,
    AAX_eMIDINodeType_LocalOutput = 1,
    AAX_eMIDINodeType_Global = 2,
    AAX_eMIDINodeType_Transport = 3,
};

enum AAX_EParameterType : int32_t {
    AAX_eParameterType_Discrete = 0,
    AAX_eParameterType_Continuous = 1,
};

// Who asked for a parameter update.
enum AAX_EUpdateSource : int32_t {
    AAX_eUpdateSource_Unspecified = 0,
    AAX_eUpdateSource_Parameter = 1,
    AAX_eUpdateSource_Chunk = 2,
    AAX_eUpdateSource_Delay = 3,
};

// What a view container's native pointer is.
enum AAX_EViewContainer_Type : int32_t {
    AAX_eViewContainer_Type_NULL = 0,
    AAX_eViewContainer_Type_X11Window = 1,  // an X11 Window id
    AAX_eViewContainer_Type_HWND = 3,       // a Win32 window handle
};

struct AAX_Point {
    float vert;
    float horz;
};

struct AAX_Rect {
    float top;
    float left;
    float width;
    float height;
};

// One MIDI packet of a node's buffer: the sample offset in the block, the number of bytes used.
struct AAX_CMidiPacket {
    uint32_t mTimestamp;
    uint32_t mLength;
    uint8_t mData[4];
    bool mIsImmediate;
};

struct AAX_CMidiStream {
    uint32_t mBufferSize;  // packets in mBuffer
    AAX_CMidiPacket* mBuffer;
};

// A state chunk as host and plug-in exchange it: a header, then fSize bytes of data. The host
// allocates the header and as many data bytes as GetChunkSize answered.
struct AAX_SPlugInChunk {
    int32_t fSize;
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    unsigned char fName[32];
    char fData[1];
};
constexpr std::size_t AAX_ChunkHeaderSize = offsetof(AAX_SPlugInChunk, fData);
static_assert(AAX_ChunkHeaderSize == 56);
