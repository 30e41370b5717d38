/*
 * Maps the stream calls onto File Manager calls on one data fork. Position and length are asked of
 * the fork each time, so no copy here can go stale. Without an open fork the setters throw
 * fnOpnErr, the getters answer 0 and the transfers return fnOpnErr with a count of 0.
 */
#include "classlib/LFileStream.h"

#include <algorithm>

void LFileStream::SetMarker(SInt32 inOffset, EStreamFrom inFromWhere) {
    if (mDataForkRefNum == refNum_Undefined)
        Throw_(fnOpnErr);
    // Worked out in 64 bits so that marker plus offset cannot overflow before the clamp.
    int64_t marker = 0;
    switch (inFromWhere) {
    case streamFrom_Start:
        marker = inOffset;
        break;
    case streamFrom_End:
        // The offset counts back from the end: in a fork of 100 bytes, 10 gives 90, while -10
        // gives 110 and is clamped to 100.
        marker = int64_t(GetLength()) - inOffset;
        break;
    case streamFrom_Marker:
        marker = int64_t(GetMarker()) + inOffset;
        break;
    default:
        Throw_(paramErr);
    }
    marker = std::clamp<int64_t>(marker, 0, GetLength());
    ThrowIfOSErr_(SetFPos(mDataForkRefNum, fsFromStart, long(marker)));
}

SInt32 LFileStream::GetMarker() const {
    if (mDataForkRefNum == refNum_Undefined)
        return 0;
    SInt32 position = 0;
    ThrowIfOSErr_(GetFPos(mDataForkRefNum, &position));
    return position;
}

void LFileStream::SetLength(SInt32 inLength) {
    if (inLength < 0)
        Throw_(paramErr);
    if (mDataForkRefNum == refNum_Undefined)
        Throw_(fnOpnErr);
    ThrowIfOSErr_(SetEOF(mDataForkRefNum, inLength));
}

SInt32 LFileStream::GetLength() const {
    if (mDataForkRefNum == refNum_Undefined)
        return 0;
    SInt32 length = 0;
    ThrowIfOSErr_(GetEOF(mDataForkRefNum, &length));
    return length;
}

ExceptionCode LFileStream::PutBytes(const void* inBuffer, SInt32& ioByteCount) {
    if (mDataForkRefNum == refNum_Undefined) {
        ioByteCount = 0;
        return fnOpnErr;
    }
    return FSWrite(mDataForkRefNum, &ioByteCount, inBuffer);
}

ExceptionCode LFileStream::GetBytes(void* outBuffer, SInt32& ioByteCount) {
    if (mDataForkRefNum == refNum_Undefined) {
        ioByteCount = 0;
        return fnOpnErr;
    }
    return FSRead(mDataForkRefNum, &ioByteCount, outBuffer);
}
