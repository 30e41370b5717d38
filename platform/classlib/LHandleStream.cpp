/*
 * Keeps a stream's bytes in a relocatable block and updates mLength whenever it resizes or
 * replaces that block. Writing copies in at the marker and grows the block if needed; reading
 * copies out and stops at the end. Each copy dereferences the handle afresh, because resizing can
 * move the block.
 */
#include "classlib/LHandleStream.h"

#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

Handle NewEmptyHandle() {
    Handle h = NewHandle(0);
    ThrowIfMemFail_(h);
    return h;
}

} // namespace

LHandleStream::LHandleStream() : mDataH(NewEmptyHandle()) {}

LHandleStream::LHandleStream(Handle inHandle) {
    SetDataHandle(inHandle);
}

LHandleStream::~LHandleStream() {
    if (mDataH)
        DisposeHandle(mDataH);
}

Handle LHandleStream::DetachDataHandle() {
    // Allocated first: if this throws, the stream still holds its old block.
    Handle fresh = NewEmptyHandle();
    Handle detached = mDataH;
    mDataH = fresh;
    mLength = 0;
    mMarker = 0;
    return detached;
}

void LHandleStream::SetDataHandle(Handle inHandle) {
    Handle h = inHandle ? inHandle : NewEmptyHandle();
    Size size = GetHandleSize(h);
    if (size > Size(INT32_MAX))
        Throw_(paramErr);
    // Setting the handle already held must not dispose of it; only length and marker are then
    // reset.
    if (mDataH && mDataH != h)
        DisposeHandle(mDataH);
    mDataH = h;
    mLength = SInt32(size);
    mMarker = 0;
}

void LHandleStream::SetLength(SInt32 inLength) {
    if (inLength < 0)
        Throw_(paramErr);
    SetHandleSize(mDataH, inLength);
    ThrowIfMemError_();
    LStream::SetLength(inLength);
}

ExceptionCode LHandleStream::PutBytes(const void* inBuffer, SInt32& ioByteCount) {
    if (ioByteCount <= 0) {
        ioByteCount = 0;
        return noErr;
    }
    const int64_t end = int64_t(mMarker) + ioByteCount;
    if (end > INT32_MAX) {
        ioByteCount = 0;
        return memFullErr;
    }
    // With length 10 and marker 8, writing 5 bytes gives end 13 and grows the block; writing 2
    // fits as it is.
    if (end > mLength) {
        SetHandleSize(mDataH, Size(end));
        if (OSErr err = MemError()) {
            ioByteCount = 0;
            return err;
        }
        mLength = SInt32(end);
    }
    std::memcpy(*mDataH + mMarker, inBuffer, size_t(ioByteCount));
    mMarker += ioByteCount;
    return noErr;
}

ExceptionCode LHandleStream::GetBytes(void* outBuffer, SInt32& ioByteCount) {
    const SInt32 wanted = std::max<SInt32>(ioByteCount, 0);
    // With length 10 and marker 8, asking for 5 delivers 2, moves the marker to 10 and returns
    // eofErr.
    ioByteCount = std::min(wanted, mLength - mMarker);
    if (ioByteCount > 0)
        std::memcpy(outBuffer, *mDataH + mMarker, size_t(ioByteCount));
    mMarker += ioByteCount;
    return ioByteCount < wanted ? ExceptionCode(eofErr) : ExceptionCode(noErr);
}
