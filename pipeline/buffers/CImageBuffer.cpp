/*
 * Keeps the rows as one unbroken run in a relocatable handle, mCount rows long from row mFirst.
 * Append copies in behind the run, Read and Seek shorten it from the front through Drop, and
 * Compact slides it back to row 0. Append, Read and Seek can each move the run, so a pointer from
 * GetImagePtr has to be fetched again after them.
 */
#include "pipeline/buffers/CImageBuffer.h"

#include "classlib/LException.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Locks the handle for one copy and leaves it as it was (the rotated transfer may hold it
// locked across calls).
class StLockForCopy {
public:
    // The earlier state is read before the body locks the handle; read afterwards it would show
    // locked, and the destructor would not unlock.
    explicit StLockForCopy(Handle h) : mHandle(h), mWasLocked(fv::memory::IsLocked(h)) {
        HLock(mHandle);
    }
    ~StLockForCopy() {
        if (!mWasLocked)
            HUnlock(mHandle);
    }
    StLockForCopy(const StLockForCopy&) = delete;
    StLockForCopy& operator=(const StLockForCopy&) = delete;

private:
    Handle mHandle;
    bool mWasLocked;
};

} // namespace

CImageBuffer::CImageBuffer(long rowBytes, long rows)
    : mRowBytes(uint32_t(rowBytes)), mCapacity(uint32_t(rows)) {
    if (rowBytes < 0 || rows < 0 || rowBytes > long(UINT32_MAX) || rows > long(UINT32_MAX))
        Throw_(paramErr);
    // Two 32-bit factors cannot overflow 64 bits, so the limit below is tested on the exact
    // product.
    const uint64_t size = uint64_t(mRowBytes) * mCapacity;
    if (size > uint64_t(LONG_MAX))
        Throw_(memFullErr);
    OSErr err = noErr;
    mData = TempNewHandle(Size(size), &err);
    if (!mData)
        mData = NewHandle(Size(size));
    if (!mData) {
        OSErr memErr = MemError();
        Throw_(memErr != noErr ? memErr : OSErr(memFullErr));
    }
}

CImageBuffer::~CImageBuffer() {
    if (mData)
        DisposeHandle(mData);
}

bool CImageBuffer::Append(unsigned char* row) {
    unsigned long n = 1;
    return Append(row, &n);
}

bool CImageBuffer::Append(unsigned char* rows, unsigned long* n) {
    if (mCount >= mCapacity || !n)
        return false;
    const uint32_t k = uint32_t(std::min<unsigned long>(mCapacity - mCount, *n));
    if (k > 0 && rows) {
        StLockForCopy lock(mData);
        // With capacity 10, mFirst 3 and mCount 6, appending 4 rows would end at 13, so the 6 rows
        // go down to 0 and the new ones land at 6 to 9. As k is at most the free room, they fit
        // after that.
        if (uint64_t(mFirst) + mCount + k > mCapacity)
            Compact();
        std::memcpy(Row(mFirst + mCount), rows, size_t(k) * mRowBytes);
    }
    mCount += rows ? k : 0;
    *n = rows ? k : 0;
    return true;
}

void CImageBuffer::Read(unsigned char* dst, unsigned long& n) {
    const uint32_t k = uint32_t(std::min<unsigned long>(n, mCount));
    if (k > 0 && dst) {
        StLockForCopy lock(mData);
        std::memcpy(dst, Row(mFirst), size_t(k) * mRowBytes);
    }
    n = dst ? k : 0;
    if (dst)
        Drop(k);
}

void CImageBuffer::Seek(unsigned long n) {
    Drop(uint32_t(std::min<unsigned long>(n, mCount)));
}

void CImageBuffer::Drop(uint32_t rows) {
    mCount -= rows;
    mFirst = mCount == 0 ? 0 : mFirst + rows;
    // Rows that fit before their start go down at once: that costs no more than the rows just
    // taken out, and the rows stay at the front of the block, in pages already in use.
    if (mCount <= mFirst)
        Compact();
}

void CImageBuffer::Compact() {
    if (mFirst == 0)
        return;
    // From Append the two ranges can overlap, as when 6 rows move from 3 to 0, so memcpy would not
    // do.
    std::memmove(Row(0), Row(mFirst), size_t(mCount) * mRowBytes);
    mFirst = 0;
}

unsigned char* CImageBuffer::Row(uint32_t index) const {
    return reinterpret_cast<unsigned char*>(*mData) + size_t(index) * mRowBytes;
}

void CImageBuffer::LockImage() {
    if (mData)
        HLock(mData);
}

void CImageBuffer::UnlockImage() {
    if (mData)
        HUnlock(mData);
}

unsigned char* CImageBuffer::GetImagePtr() const {
    return mData ? Row(mFirst) : nullptr;
}
