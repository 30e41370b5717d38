// The first-in-first-out store of finished image rows between the scan thread, which appends
// them, and the memory transfer, which takes them out strip by strip. Reading or skipping rows
// moves the held rows down to the start of the block only when they are no more than the rows
// taken out; otherwise the start of the held rows moves on, and they go down when an append
// needs the room behind them.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstdint>

class CImageBuffer {
public:
    // Room for `rows` rows of `rowBytes` bytes, from temporary memory when it can be had, else
    // from the application heap. Throws the Memory Manager's error (memFullErr when it has
    // none), and paramErr for a negative size.
    CImageBuffer(long rowBytes, long rows);
    ~CImageBuffer();
    CImageBuffer(const CImageBuffer&) = delete;
    CImageBuffer& operator=(const CImageBuffer&) = delete;

    // One row after the last; false when the buffer is full.
    bool Append(unsigned char* row);
    // As many of the *n rows as there is room for; *n becomes the number taken. False (and *n
    // unchanged) when the buffer is full.
    bool Append(unsigned char* rows, unsigned long* n);
    // Copies out the min(n, held) oldest rows; n becomes that number.
    void Read(unsigned char* dst, unsigned long& n);
    // Drops the min(n, held) oldest rows.
    void Seek(unsigned long n);

    void LockImage();
    void UnlockImage();
    // The oldest row; null when there is no block.
    unsigned char* GetImagePtr() const;
    // The number of rows held.
    unsigned long GetCurrentPos() const { return mCount; }

    uint32_t GetRowBytes() const { return mRowBytes; }
    uint32_t GetCapacity() const { return mCapacity; }

private:
    void Drop(uint32_t rows);
    // The held rows moved down to the start of the block.
    void Compact();
    unsigned char* Row(uint32_t index) const;

    Handle mData = nullptr;
    uint32_t mRowBytes;
    uint32_t mCapacity;
    uint32_t mCount = 0;
    // The oldest held row's place in the block.
    uint32_t mFirst = 0;
};
