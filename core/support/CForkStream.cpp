/*
 * Gives the stream interface random access to an open data fork. The 32-bit and long overloads end
 * in the long long ones, which ask the File Manager, so position and size are not kept here a
 * second time. PutBytes and GetBytes start at the fork's current position, where SetMarker or the
 * previous transfer left it.
 */
#include "core/support/CForkStream.h"

#include <limits>

CForkStream::CForkStream(const FSSpec& inFileSpec) : CFork(inFileSpec) {}

CForkStream::~CForkStream() = default;

void CForkStream::SetMarker(SInt32 inOffset, EStreamFrom inFromWhere) {
    SetMarker(static_cast<long long>(inOffset), inFromWhere);
}

void CForkStream::SetMarker(long long inOffset, EStreamFrom inFromWhere) {
    long long offset = inOffset;
    if (inFromWhere == streamFrom_End) {
        // The smallest 64-bit value has no positive counterpart, so negating it would overflow. An
        // offset of 10 from the end becomes -10, ten bytes before the fork's end.
        if (offset == std::numeric_limits<long long>::min())
            Throw_(posErr);
        offset = -offset;
    }
    ThrowIfOSErr_(FSSetForkPosition(mDataForkRefNum, UInt16(inFromWhere), offset));
}

SInt32 CForkStream::GetMarker() const {
    long long marker = 0;
    GetMarker(&marker);
    // A position of 2^32 + 5 comes back as 5, and one from 2^31 to 2^32 - 1 as a negative number.
    return static_cast<SInt32>(static_cast<uint32_t>(marker));
}

void CForkStream::GetMarker(long long* outMarker) const {
    SInt64 marker = 0;
    ThrowIfOSErr_(FSGetForkPosition(mDataForkRefNum, &marker));
    *outMarker = marker;
}

void CForkStream::SetLength(SInt32 inLength) {
    SetLength(static_cast<long long>(inLength));
}

void CForkStream::SetLength(long long inLength) {
    ThrowIfOSErr_(FSSetForkSize(mDataForkRefNum, fsFromStart, inLength));
}

SInt32 CForkStream::GetLength() const {
    long long length = 0;
    GetLength(&length);
    return static_cast<SInt32>(static_cast<uint32_t>(length));
}

void CForkStream::GetLength(long long* outLength) const {
    SInt64 length = 0;
    ThrowIfOSErr_(FSGetForkSize(mDataForkRefNum, &length));
    *outLength = length;
}

void CForkStream::GetMarker(long* outMarker) const {
    long long marker = 0;
    GetMarker(&marker);
    *outMarker = long(marker);
}

void CForkStream::GetLength(long* outLength) const {
    long long length = 0;
    GetLength(&length);
    *outLength = long(length);
}

ExceptionCode CForkStream::PutBytes(const void* inData, SInt32& ioCount) {
    // Converted to the unsigned ByteCount, a negative count would ask for a huge transfer.
    if (ioCount < 0) {
        ioCount = 0;
        return paramErr;
    }
    ByteCount actual = 0;
    const OSErr err =
        FSWriteFork(mDataForkRefNum, fsFromMark, 0, ByteCount(ioCount), inData, &actual);
    ioCount = SInt32(actual);
    return err;
}

ExceptionCode CForkStream::GetBytes(void* outData, SInt32& ioCount) {
    if (ioCount < 0) {
        ioCount = 0;
        return paramErr;
    }
    ByteCount actual = 0;
    const OSErr err =
        FSReadFork(mDataForkRefNum, fsFromMark, 0, ByteCount(ioCount), outData, &actual);
    // With 30 bytes left and 100 asked for, the count becomes 30 beside eofErr.
    ioCount = SInt32(actual);
    return err;
}
