/*
 * Copies bytes between the caller's buffer and the marker position. Both transfers clip the
 * request to what lies between marker and length, advance the marker by the bytes moved, and
 * return that count in ioByteCount.
 */
#include "classlib/LDataStream.h"

#include <algorithm>
#include <cstring>

// A null buffer gets capacity 0, whatever length was passed.
LDataStream::LDataStream(void* inBuffer, SInt32 inLength)
    : mBuffer(static_cast<unsigned char*>(inBuffer)), mCapacity(inBuffer ? inLength : 0) {
    if (mCapacity < 0)
        Throw_(paramErr);
    mLength = mCapacity;
}

void LDataStream::SetLength(SInt32 inLength) {
    if (inLength > mCapacity)
        Throw_(paramErr);
    LStream::SetLength(inLength);
}

ExceptionCode LDataStream::PutBytes(const void* inBuffer, SInt32& ioByteCount) {
    const SInt32 wanted = std::max<SInt32>(ioByteCount, 0);
    // With length 10 and the marker at 8, a request for 5 moves 2 bytes, leaves the marker at 10
    // and returns ioErr. Writing does not extend the length.
    ioByteCount = std::min(wanted, mLength - mMarker);
    if (ioByteCount > 0)
        std::memcpy(mBuffer + mMarker, inBuffer, size_t(ioByteCount));
    mMarker += ioByteCount;
    return ioByteCount < wanted ? ExceptionCode(ioErr) : ExceptionCode(noErr);
}

ExceptionCode LDataStream::GetBytes(void* outBuffer, SInt32& ioByteCount) {
    // A negative count is treated as 0 and succeeds.
    const SInt32 wanted = std::max<SInt32>(ioByteCount, 0);
    ioByteCount = std::min(wanted, mLength - mMarker);
    if (ioByteCount > 0)
        std::memcpy(outBuffer, mBuffer + mMarker, size_t(ioByteCount));
    mMarker += ioByteCount;
    return ioByteCount < wanted ? ExceptionCode(eofErr) : ExceptionCode(noErr);
}
