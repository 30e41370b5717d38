// The class library's stream: a marker and a length over bytes kept by a subclass, with
// byte transfers that report their result (PutBytes/GetBytes), transfers that throw
// (WriteData/ReadData, WriteBlock/ReadBlock) and typed values in big-endian order.
//
// Subclasses keep their bytes and override PutBytes and GetBytes, and SetMarker/GetMarker,
// SetLength/GetLength when the marker and length live elsewhere (a file's own position and
// size). The base keeps mMarker and mLength within [0, length].
#pragma once

#include "classlib/LException.h"
#include "toolbox/MacTypes.h"

#include <cstddef>

enum EStreamFrom {
    streamFrom_Start = 1,
    streamFrom_End = 2,
    streamFrom_Marker = 3,
};

class LStream {
public:
    LStream() = default;
    virtual ~LStream();
    LStream(const LStream&) = delete;
    LStream& operator=(const LStream&) = delete;

    // From the end, a positive offset counts back towards the start.
    virtual void SetMarker(SInt32 inOffset, EStreamFrom inFromWhere);
    virtual SInt32 GetMarker() const;
    // A negative length throws paramErr; the marker is pulled back to a shorter length.
    virtual void SetLength(SInt32 inLength);
    virtual SInt32 GetLength() const;
    bool AtEnd() const { return GetMarker() >= GetLength(); }

    // Move up to ioByteCount bytes at the marker and advance it; ioByteCount becomes the
    // number moved and the result the error met (the base stream holds no bytes: 0 and ioErr).
    virtual ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount);
    virtual ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount);

    // Reads without moving the marker; answers the bytes read.
    SInt32 PeekData(void* outBuffer, SInt32 inByteCount);

    // Transfers that throw: the error met, or eofErr (reading) / ioErr (writing) when fewer
    // bytes than asked were moved. They answer the byte count.
    SInt32 WriteData(const void* inBuffer, SInt32 inByteCount);
    SInt32 ReadData(void* outBuffer, SInt32 inByteCount);
    void WriteBlock(const void* inBuffer, SInt32 inByteCount) { WriteData(inBuffer, inByteCount); }
    void ReadBlock(void* outBuffer, SInt32 inByteCount) { ReadData(outBuffer, inByteCount); }

    // A Pascal string: its length byte and characters.
    SInt32 WritePString(ConstStringPtr inString);
    // Reads a Pascal string into a buffer of inCapacity bytes; characters that do not fit
    // are read and dropped.
    SInt32 ReadPString(StringPtr outString, size_t inCapacity = sizeof(Str255));

    // Typed values, big-endian; bool is one byte (0 or 1).
    LStream& operator<<(SInt8 inNum);
    LStream& operator<<(UInt8 inNum);
    LStream& operator<<(SInt16 inNum);
    LStream& operator<<(UInt16 inNum);
    LStream& operator<<(SInt32 inNum);
    LStream& operator<<(UInt32 inNum);
    LStream& operator<<(SInt64 inNum);
    LStream& operator<<(UInt64 inNum);
    LStream& operator<<(bool inBool);
    LStream& operator<<(float inNum);
    LStream& operator<<(double inNum);
    LStream& operator<<(const Rect& inRect);
    LStream& operator<<(const Point& inPoint);
    LStream& operator<<(ConstStringPtr inString);

    LStream& operator>>(SInt8& outNum);
    LStream& operator>>(UInt8& outNum);
    LStream& operator>>(SInt16& outNum);
    LStream& operator>>(UInt16& outNum);
    LStream& operator>>(SInt32& outNum);
    LStream& operator>>(UInt32& outNum);
    LStream& operator>>(SInt64& outNum);
    LStream& operator>>(UInt64& outNum);
    LStream& operator>>(bool& outBool);
    LStream& operator>>(float& outNum);
    LStream& operator>>(double& outNum);
    LStream& operator>>(Rect& outRect);
    LStream& operator>>(Point& outPoint);
    LStream& operator>>(Str255& outString);
    LStream& operator>>(Str63& outString);
    LStream& operator>>(Str31& outString);

protected:
    SInt32 mMarker = 0;
    SInt32 mLength = 0;

private:
    template <typename T>
    LStream& WriteBigEndian(T value);
    template <typename T>
    LStream& ReadBigEndian(T& value);
};
