/*
 * Turns typed values, Pascal strings and raw blocks into bytes at a moving marker, and back. The
 * operators reduce each value to unsigned bits or a length-prefixed string, which pass through
 * WriteData or ReadData and from there to the virtual PutBytes or GetBytes that a subclass
 * supplies. Errors come back as codes from that bottom layer and become exceptions one level up,
 * so chained operators need no checks. Nothing in the data marks its type: values must be read in
 * the order and with the types they were written.
 */
#include "classlib/LStream.h"

#include <bit>
#include <cstring>
#include <type_traits>

LStream::~LStream() = default;

// Works in 64 bits so that adding an offset to a large marker cannot overflow, then clamps to the
// stream instead of failing. With a length of 100, an offset of 10 from the end gives 90, while
// -10 gives 110 and is cut to 100. Only an unknown origin throws.
void LStream::SetMarker(SInt32 inOffset, EStreamFrom inFromWhere) {
    int64_t marker = mMarker;
    switch (inFromWhere) {
    case streamFrom_Start:
        marker = inOffset;
        break;
    case streamFrom_End:
        marker = int64_t(GetLength()) - inOffset;
        break;
    case streamFrom_Marker:
        marker = int64_t(GetMarker()) + inOffset;
        break;
    default:
        Throw_(paramErr);
    }
    if (marker < 0)
        marker = 0;
    if (marker > GetLength())
        marker = GetLength();
    mMarker = SInt32(marker);
}

SInt32 LStream::GetMarker() const {
    return mMarker;
}

void LStream::SetLength(SInt32 inLength) {
    if (inLength < 0)
        Throw_(paramErr);
    mLength = inLength;
    if (mMarker > mLength)
        mMarker = mLength;
}

SInt32 LStream::GetLength() const {
    return mLength;
}

// With no storage here, reports zero bytes moved along with the error, so a caller that looks only
// at the count still sees that nothing was transferred.
ExceptionCode LStream::PutBytes(const void*, SInt32& ioByteCount) {
    ioByteCount = 0;
    return ioErr;
}

ExceptionCode LStream::GetBytes(void*, SInt32& ioByteCount) {
    ioByteCount = 0;
    return ioErr;
}

// The error code is dropped, so a short or failed read shows only in the returned count. The
// marker is saved as an absolute position and put back whatever GetBytes did.
SInt32 LStream::PeekData(void* outBuffer, SInt32 inByteCount) {
    const SInt32 marker = GetMarker();
    SInt32 count = inByteCount;
    GetBytes(outBuffer, count);
    SetMarker(marker, streamFrom_Start);
    return count;
}

SInt32 LStream::WriteData(const void* inBuffer, SInt32 inByteCount) {
    if (inByteCount < 0)
        Throw_(paramErr);
    SInt32 count = inByteCount;
    const ExceptionCode err = PutBytes(inBuffer, count);
    // The transfer's own error goes first; the count check then catches a short write that was
    // reported as successful.
    ThrowIfError_(err);
    if (count != inByteCount)
        Throw_(ioErr);
    return count;
}

// On a throw, outBuffer may already hold part of the data, and nothing here moves the marker back.
SInt32 LStream::ReadData(void* outBuffer, SInt32 inByteCount) {
    if (inByteCount < 0)
        Throw_(paramErr);
    SInt32 count = inByteCount;
    const ExceptionCode err = GetBytes(outBuffer, count);
    ThrowIfError_(err);
    if (count != inByteCount)
        Throw_(eofErr);
    return count;
}

// A null string is written as an empty one, a single zero byte. The result counts the length byte
// too.
SInt32 LStream::WritePString(ConstStringPtr inString) {
    const UInt8 length = inString ? inString[0] : 0;
    WriteData(&length, 1);
    if (length)
        WriteData(inString + 1, length);
    return SInt32(length) + 1;
}

SInt32 LStream::ReadPString(StringPtr outString, size_t inCapacity) {
    if (!outString || inCapacity == 0)
        Throw_(paramErr);
    UInt8 length = 0;
    ReadData(&length, 1);
    // All characters pass through a buffer sized for the longest Pascal string, so the marker ends
    // after the whole string even when the caller's buffer is smaller. A 40-character string read
    // with capacity 32 keeps 31 characters, stores 31 as its length and returns 41.
    unsigned char bytes[255];
    if (length)
        ReadData(bytes, length);
    const size_t kept = length < inCapacity - 1 ? length : inCapacity - 1;
    std::memcpy(outString + 1, bytes, kept);
    outString[0] = UInt8(kept);
    return SInt32(length) + 1;
}

template <typename T>
LStream& LStream::WriteBigEndian(T value) {
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    unsigned char bytes[sizeof(T)];
    // The highest byte goes first whatever the processor's own order: 0x1234 in 16 bits is shifted
    // by 8 for 0x12, then by 0 for 0x34.
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * (sizeof(T) - 1 - i)));
    WriteData(bytes, SInt32(sizeof(T)));
    return *this;
}

template <typename T>
LStream& LStream::ReadBigEndian(T& value) {
    using U = std::make_unsigned_t<T>;
    unsigned char bytes[sizeof(T)];
    ReadData(bytes, SInt32(sizeof(T)));
    U bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<U>((bits << 8) | bytes[i]);
    // Assigned only after ReadData succeeded, so a throw leaves the caller's value as it was.
    value = static_cast<T>(bits);
    return *this;
}

LStream& LStream::operator<<(SInt8 inNum) {
    return WriteBigEndian(inNum);
}
LStream& LStream::operator<<(UInt8 inNum) {
    return WriteBigEndian(inNum);
}
LStream& LStream::operator<<(SInt16 inNum) {
    return WriteBigEndian(inNum);
}
LStream& LStream::operator<<(UInt16 inNum) {
    return WriteBigEndian(inNum);
}
LStream& LStream::operator<<(SInt32 inNum) {
    return WriteBigEndian(inNum);
}
LStream& LStream::operator<<(UInt32 inNum) {
    return WriteBigEndian(inNum);
}
LStream& LStream::operator<<(SInt64 inNum) {
    return WriteBigEndian(inNum);
}
LStream& LStream::operator<<(UInt64 inNum) {
    return WriteBigEndian(inNum);
}
LStream& LStream::operator<<(bool inBool) {
    return WriteBigEndian(UInt8(inBool ? 1 : 0));
}
// The bit pattern travels as an integer of the same size, so no rounding takes place on the way
// out or back.
LStream& LStream::operator<<(float inNum) {
    return WriteBigEndian(std::bit_cast<UInt32>(inNum));
}
LStream& LStream::operator<<(double inNum) {
    return WriteBigEndian(std::bit_cast<UInt64>(inNum));
}

// The field order is part of the stored format and must match the reading operator for Rect.
LStream& LStream::operator<<(const Rect& inRect) {
    return *this << inRect.top << inRect.left << inRect.bottom << inRect.right;
}

LStream& LStream::operator<<(const Point& inPoint) {
    return *this << inPoint.v << inPoint.h;
}

LStream& LStream::operator<<(ConstStringPtr inString) {
    WritePString(inString);
    return *this;
}

LStream& LStream::operator>>(SInt8& outNum) {
    return ReadBigEndian(outNum);
}
LStream& LStream::operator>>(UInt8& outNum) {
    return ReadBigEndian(outNum);
}
LStream& LStream::operator>>(SInt16& outNum) {
    return ReadBigEndian(outNum);
}
LStream& LStream::operator>>(UInt16& outNum) {
    return ReadBigEndian(outNum);
}
LStream& LStream::operator>>(SInt32& outNum) {
    return ReadBigEndian(outNum);
}
LStream& LStream::operator>>(UInt32& outNum) {
    return ReadBigEndian(outNum);
}
LStream& LStream::operator>>(SInt64& outNum) {
    return ReadBigEndian(outNum);
}
LStream& LStream::operator>>(UInt64& outNum) {
    return ReadBigEndian(outNum);
}

LStream& LStream::operator>>(bool& outBool) {
    UInt8 byte = 0;
    ReadBigEndian(byte);
    outBool = byte != 0;
    return *this;
}

LStream& LStream::operator>>(float& outNum) {
    UInt32 bits = 0;
    ReadBigEndian(bits);
    outNum = std::bit_cast<float>(bits);
    return *this;
}

LStream& LStream::operator>>(double& outNum) {
    UInt64 bits = 0;
    ReadBigEndian(bits);
    outNum = std::bit_cast<double>(bits);
    return *this;
}

LStream& LStream::operator>>(Rect& outRect) {
    return *this >> outRect.top >> outRect.left >> outRect.bottom >> outRect.right;
}

LStream& LStream::operator>>(Point& outPoint) {
    return *this >> outPoint.v >> outPoint.h;
}

// The parameter is a reference to an array, so sizeof gives the full buffer with its length byte,
// not the size of a pointer. The shorter string types below rely on the same.
LStream& LStream::operator>>(Str255& outString) {
    ReadPString(outString, sizeof outString);
    return *this;
}

LStream& LStream::operator>>(Str63& outString) {
    ReadPString(outString, sizeof outString);
    return *this;
}

LStream& LStream::operator>>(Str31& outString) {
    ReadPString(outString, sizeof outString);
    return *this;
}
