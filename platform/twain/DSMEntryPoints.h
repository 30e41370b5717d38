// The data source's way back to its source manager.
//
// A TWAIN 2 manager hands a source its entry points with DG_CONTROL / DAT_ENTRYPOINT /
// MSG_SET: its DSM_Entry, through which the source sends callbacks to the host, and the memory
// functions with which the source must allocate every handle it gives the host (the host
// frees them with the same manager). The functions below go through those entry points once
// they are set. With a manager that sends none, DSM_Entry is the manager's exported DSM_Entry
// found in the process, and memory follows the Linux convention: a zero-filled calloc block
// that is its own lock and is freed with free. Such blocks have no known size: the host frees
// them itself, so no record of them could be kept true.
#pragma once

#include "twain/TWAIN.h"
#include "twain/TWAINMemory.h"

#include <cstdint>

namespace fv::twain {

// Keeps a copy of the manager's entry points; null forgets them. False (and nothing kept)
// when the record is too short or lacks a function.
bool SetEntryPoints(const TW_ENTRYPOINT* entryPoints);
bool HasEntryPoints();

// Sends a triplet to the source manager; TWRC_FAILURE when no manager can be reached.
TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                    TW_UINT16 MSG, TW_MEMREF data);

// A zero-filled handle of `size` bytes for the host; null when memory is short.
TW_HANDLE DSM_MemAllocate(TW_UINT32 size);
void DSM_MemFree(TW_HANDLE handle);
TW_MEMREF DSM_MemLock(TW_HANDLE handle);
void DSM_MemUnlock(TW_HANDLE handle);
// The handle's size when a manager allocated it through TWAINMemory.h, else
// kUnknownBlockSize.
TW_UINT32 DSM_MemSize(TW_HANDLE handle);

// Locks a handle for a scope. A null handle, or one that cannot be locked, gives null data.
class StHandleLock {
public:
    explicit StHandleLock(TW_HANDLE handle);
    ~StHandleLock();
    StHandleLock(const StHandleLock&) = delete;
    StHandleLock& operator=(const StHandleLock&) = delete;

    uint8_t* Data() const { return mData; }
    // The block's size: the manager's record of it, else, for a handle that is its own
    // address, the C allocator's; kUnknownBlockSize when neither knows it.
    TW_UINT32 Size() const { return mSize; }
    // True when the data is there and [offset, offset + length) lies inside the block; never
    // for a block of unknown size.
    bool Covers(uint64_t offset, uint64_t length) const;

private:
    TW_HANDLE mHandle;
    uint8_t* mData = nullptr;
    TW_UINT32 mSize = 0;
};

} // namespace fv::twain
