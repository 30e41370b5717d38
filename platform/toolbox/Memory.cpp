/*
 * Builds pointer and handle blocks on the C heap, with a process-wide registry that maps a pointer
 * to its size and a data address to its handle. New blocks come from AllocateBytes; a handle adds
 * a HandleBlock whose first field is the master pointer. The mutex guards the two maps but not the
 * HandleBlock fields, so a handle must not be changed on one thread while another uses it.
 * Allocation, sizing, locking and disposal report through a per-thread error, which the next such
 * call replaces.
 */
#include "toolbox/Memory.h"

#include "toolbox/MacErrors.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <sys/sysinfo.h>

namespace {

// The master pointer comes first, so that a handle (the address of `data`) dereferences to
// the block.
struct HandleBlock {
    char* data;
    // The size asked for, not the bytes held: an empty handle stores 0 but owns one byte, and a
    // block shrunk while locked keeps its old allocation.
    Size size;
    // Holds 0 or 1, since HLock stores 1 and HUnlock stores 0: one HUnlock undoes any number of
    // HLock calls.
    int lockCount;
    bool temporary;
};

struct Registry {
    std::mutex lock;
    // Block address to its handle, for RecoverHandle; only handles with a non-null block.
    std::unordered_map<const char*, HandleBlock*> byData;
    std::unordered_map<const char*, Size> ptrSizes;
};

// Built on first use and never destroyed, so blocks can still be disposed of while static objects
// are torn down at exit.
Registry& TheRegistry() {
    static Registry* registry = new Registry; // lives as long as the process's last block
    return *registry;
}

thread_local OSErr tMemError = noErr;
std::atomic<Size> gTempFreeOverride{-1};
std::atomic<int> gFailCount{0};

OSErr SetError(OSErr err) {
    tMemError = err;
    return err;
}

// Takes one unit from the test failure count if any is left. A failed exchange reloads n, so the
// loop tests the fresh value and racing threads cannot push the count below zero. A count of 2
// fails two attempts and lets the third through.
bool ShouldFail() {
    int n = gFailCount.load();
    while (n > 0) {
        if (gFailCount.compare_exchange_weak(n, n - 1))
            return true;
    }
    return false;
}

HandleBlock* BlockOf(Handle h) { return reinterpret_cast<HandleBlock*>(h); }

// Allocates `size` bytes (one byte when empty, so that every block has its own address).
char* AllocateBytes(Size size, bool clear) {
    if (size < 0 || ShouldFail())
        return nullptr;
    size_t n = size > 0 ? size_t(size) : 1;
    void* p = clear ? std::calloc(1, n) : std::malloc(n);
    return static_cast<char*>(p);
}

Handle MakeHandle(Size size, bool clear, bool temporary) {
    if (size < 0) {
        SetError(memFullErr);
        return nullptr;
    }
    char* data = AllocateBytes(size, clear);
    if (!data) {
        SetError(memFullErr);
        return nullptr;
    }
    // With nothrow a failed allocation reaches the null check below, where the data block is given
    // back, instead of throwing at the caller.
    auto* block = new (std::nothrow) HandleBlock{data, size, 0, temporary};
    if (!block) {
        std::free(data);
        SetError(memFullErr);
        return nullptr;
    }
    Registry& r = TheRegistry();
    {
        std::lock_guard guard(r.lock);
        r.byData[data] = block;
    }
    SetError(noErr);
    return &block->data;
}

} // namespace

Ptr NewPtr(Size size) {
    char* p = AllocateBytes(size, false);
    if (!p) {
        SetError(memFullErr);
        return nullptr;
    }
    Registry& r = TheRegistry();
    {
        std::lock_guard guard(r.lock);
        r.ptrSizes[p] = size;
    }
    SetError(noErr);
    return p;
}

Ptr NewPtrClear(Size size) {
    Ptr p = NewPtr(size);
    if (p)
        std::memset(p, 0, size_t(size > 0 ? size : 1));
    return p;
}

void DisposePtr(Ptr p) {
    if (!p) {
        SetError(noErr);
        return;
    }
    Registry& r = TheRegistry();
    {
        std::lock_guard guard(r.lock);
        // The entry goes before the memory does: once freed, the address may be handed to another
        // thread's NewPtr, and a late erase would drop that block's entry.
        r.ptrSizes.erase(p);
    }
    std::free(p);
    SetError(noErr);
}

Size GetPtrSize(Ptr p) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.ptrSizes.find(p);
    if (it == r.ptrSizes.end()) {
        SetError(paramErr);
        return 0;
    }
    SetError(noErr);
    return it->second;
}

Handle NewHandle(Size size) { return MakeHandle(size, false, false); }
Handle NewHandleClear(Size size) { return MakeHandle(size, true, false); }

Handle TempNewHandle(Size size, OSErr* resultCode) {
    Handle h = MakeHandle(size, false, true);
    if (resultCode)
        *resultCode = MemError();
    return h;
}

Size TempFreeMem() {
    Size overridden = gTempFreeOverride.load();
    if (overridden >= 0)
        return overridden;
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    return Size(info.freeram) * Size(info.mem_unit);
}

void DisposeHandle(Handle h) {
    if (!h) {
        SetError(nilHandleErr);
        return;
    }
    HandleBlock* block = BlockOf(h);
    Registry& r = TheRegistry();
    {
        std::lock_guard guard(r.lock);
        if (block->data)
            r.byData.erase(block->data);
    }
    std::free(block->data);
    delete block;
    SetError(noErr);
}

Size GetHandleSize(Handle h) {
    if (!h) {
        SetError(nilHandleErr);
        return 0;
    }
    SetError(noErr);
    return BlockOf(h)->size;
}

void SetHandleSize(Handle h, Size newSize) {
    if (!h) {
        SetError(nilHandleErr);
        return;
    }
    if (newSize < 0) {
        SetError(memFullErr);
        return;
    }
    HandleBlock* block = BlockOf(h);
    if (newSize == block->size) {
        SetError(noErr);
        return;
    }
    // A locked block cannot move, so it can only shrink in place.
    if (block->lockCount > 0 && newSize > block->size) {
        SetError(memLockedErr);
        return;
    }
    // Tested after the early returns, so same-size and refused requests use up no planned failure;
    // shrinking a locked block does, though it allocates nothing.
    if (ShouldFail()) {
        SetError(memFullErr);
        return;
    }
    if (block->lockCount > 0) {
        block->size = newSize;
        SetError(noErr);
        return;
    }
    // When realloc fails the old block is intact, so the result goes to a separate variable and
    // the handle keeps its data and size. Bytes added by growing are not cleared.
    char* grown = static_cast<char*>(std::realloc(block->data, size_t(newSize > 0 ? newSize : 1)));
    if (!grown) {
        SetError(memFullErr);
        return;
    }
    Registry& r = TheRegistry();
    {
        std::lock_guard guard(r.lock);
        // The block may have moved, so its key must follow or RecoverHandle would miss the new
        // address. The handle stays the same, but a pointer taken from *h earlier may be stale.
        r.byData.erase(block->data);
        r.byData[grown] = block;
    }
    block->data = grown;
    block->size = newSize;
    SetError(noErr);
}

void HLock(Handle h) {
    if (!h) {
        SetError(nilHandleErr);
        return;
    }
    BlockOf(h)->lockCount = 1;
    SetError(noErr);
}

void HLockHi(Handle h) { HLock(h); }

void HUnlock(Handle h) {
    if (!h) {
        SetError(nilHandleErr);
        return;
    }
    BlockOf(h)->lockCount = 0;
    SetError(noErr);
}

Handle RecoverHandle(Ptr p) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.byData.find(p);
    if (it == r.byData.end()) {
        SetError(memWZErr);
        return nullptr;
    }
    SetError(noErr);
    return &it->second->data;
}

OSErr MemError() { return tMemError; }

// The two ranges may overlap; a zero or negative count does nothing, and MemError is left as it
// was.
void BlockMoveData(const void* src, void* dst, Size count) {
    if (count > 0)
        std::memmove(dst, src, size_t(count));
}

void BlockMove(const void* src, void* dst, Size count) { BlockMoveData(src, dst, count); }

void BlockZero(void* dst, Size count) {
    if (count > 0)
        std::memset(dst, 0, size_t(count));
}

OSErr PtrToHand(const void* src, Handle* dst, Size size) {
    Handle h = NewHandle(size);
    if (!h)
        return MemError();
    BlockMoveData(src, *h, size);
    *dst = h;
    return noErr;
}

OSErr HandToHand(Handle* h) {
    if (!h || !*h)
        return SetError(nilHandleErr);
    // On success *h becomes the copy, so a caller that still needs the original, or must dispose
    // of it, has to keep that handle elsewhere. On failure *h is unchanged.
    Handle source = *h;
    Handle copy = NewHandle(GetHandleSize(source));
    if (!copy)
        return MemError();
    BlockMoveData(*source, *copy, GetHandleSize(source));
    *h = copy;
    return noErr;
}

Handle fv::memory::TempNewHandleClear(Size size, OSErr* resultCode) {
    Handle h = MakeHandle(size, true, true);
    if (resultCode)
        *resultCode = MemError();
    return h;
}

bool fv::memory::IsTempHandle(Handle h) { return h && BlockOf(h)->temporary; }
bool fv::memory::IsLocked(Handle h) { return h && BlockOf(h)->lockCount > 0; }
void fv::memory::SetTempFreeMemForTesting(Size bytes) { gTempFreeOverride.store(bytes); }
void fv::memory::FailNextAllocationsForTesting(int count) { gFailCount.store(count); }
