/*
 * Routes a data source's calls to its manager either through the entry points the manager handed
 * over or, without them, to an exported DSM_Entry and the C allocator. Each call takes a fresh
 * copy of the shared record and chooses by it, so a handle must be freed under the same
 * arrangement it was allocated under. StHandleLock builds on the lock and size functions to give
 * bounds-checked access.
 */
#include "twain/DSMEntryPoints.h"

#include "twain/TWAINMemory.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fv::twain {
namespace {

struct Link {
    std::mutex lock;
    TW_ENTRYPOINT entry{};
    bool set = false;
};

Link& TheLink() {
    static Link link;
    return link;
}

// The entry points, or an empty record when none are set.
TW_ENTRYPOINT Current() {
    // A copy is returned so that the mutex is free again before the manager is called; a manager
    // that calls back into SetEntryPoints does not deadlock.
    Link& link = TheLink();
    std::lock_guard<std::mutex> guard(link.lock);
    return link.set ? link.entry : TW_ENTRYPOINT{};
}

// A manager that sends no entry points is loaded into the host process and exports its entry
// there.
DSMENTRYPROC ProcessManagerEntry() {
    // RTLD_DEFAULT searches the global scope only: a manager loaded with RTLD_LOCAL is not found,
    // and the result is null.
    return reinterpret_cast<DSMENTRYPROC>(dlsym(RTLD_DEFAULT, "DSM_Entry"));
}

} // namespace

bool SetEntryPoints(const TW_ENTRYPOINT* entryPoints) {
    Link& link = TheLink();
    std::lock_guard<std::mutex> guard(link.lock);
    if (!entryPoints) {
        link.set = false;
        link.entry = TW_ENTRYPOINT{};
        return true;
    }
    // A refused record leaves an earlier one in force. A longer one is accepted, and only the part
    // known here is copied.
    if (entryPoints->Size < sizeof(TW_ENTRYPOINT) || !entryPoints->DSM_Entry ||
        !entryPoints->DSM_MemAllocate || !entryPoints->DSM_MemFree || !entryPoints->DSM_MemLock ||
        !entryPoints->DSM_MemUnlock)
        return false;
    link.entry = *entryPoints;
    link.set = true;
    return true;
}

bool HasEntryPoints() {
    Link& link = TheLink();
    std::lock_guard<std::mutex> guard(link.lock);
    return link.set;
}

TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                    TW_UINT16 MSG, TW_MEMREF data) {
    DSMENTRYPROC entry = Current().DSM_Entry;
    if (!entry)
        entry = ProcessManagerEntry();
    if (!entry)
        return TWRC_FAILURE;
    return entry(origin, dest, DG, DAT, MSG, data);
}

TW_HANDLE DSM_MemAllocate(TW_UINT32 size) {
    const TW_ENTRYPOINT entry = Current();
    // Zero bytes are asked for as one, since calloc may answer null for zero and null means
    // failure here.
    if (!entry.DSM_MemAllocate)
        return std::calloc(1, size == 0 ? 1 : size);
    TW_HANDLE handle = entry.DSM_MemAllocate(size);
    if (!handle)
        return nullptr;
    // A manager's allocator need not clear the block.
    void* data = entry.DSM_MemLock(handle);
    // The handle is given back, or the caller, who sees only null, could not free it.
    if (!data) {
        entry.DSM_MemFree(handle);
        return nullptr;
    }
    std::memset(data, 0, size);
    entry.DSM_MemUnlock(handle);
    return handle;
}

void DSM_MemFree(TW_HANDLE handle) {
    if (!handle)
        return;
    const TW_ENTRYPOINT entry = Current();
    if (entry.DSM_MemFree)
        entry.DSM_MemFree(handle);
    else
        std::free(handle);
}

TW_MEMREF DSM_MemLock(TW_HANDLE handle) {
    if (!handle)
        return nullptr;
    const TW_ENTRYPOINT entry = Current();
    return entry.DSM_MemLock ? entry.DSM_MemLock(handle) : handle;
}

void DSM_MemUnlock(TW_HANDLE handle) {
    if (!handle)
        return;
    const TW_ENTRYPOINT entry = Current();
    if (entry.DSM_MemUnlock)
        entry.DSM_MemUnlock(handle);
}

TW_UINT32 DSM_MemSize(TW_HANDLE handle) {
    return BlockSize(handle);
}

StHandleLock::StHandleLock(TW_HANDLE handle) : mHandle(handle) {
    if (!handle)
        return;
    mData = static_cast<uint8_t*>(DSM_MemLock(handle));
    mSize = mData ? DSM_MemSize(handle) : 0;
    // On Linux a handle that locks to itself is a block of the C allocator (the convention
    // the manager and its hosts follow), whose real size the allocator knows.
    if (mData && mSize == kUnknownBlockSize && mData == handle) {
        const size_t usable = ::malloc_usable_size(handle);
        // Capped one below the marker, so a measured size is never taken for an unknown one.
        mSize = TW_UINT32(std::min<size_t>(usable, kUnknownBlockSize - 1));
    }
}

StHandleLock::~StHandleLock() {
    if (mData)
        DSM_MemUnlock(mHandle);
}

bool StHandleLock::Covers(uint64_t offset, uint64_t length) const {
    if (!mData || mSize == kUnknownBlockSize)
        return false;
    // The sum can wrap, which shows as an end below the offset. In a block of 100 bytes, offset 96
    // covers length 4 (end 100) but not 5.
    const uint64_t end = offset + length;
    if (end < offset)
        return false;
    return end <= mSize;
}

} // namespace fv::twain
