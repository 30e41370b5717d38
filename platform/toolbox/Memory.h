// Memory Manager: non-relocating blocks (pointers) and relocatable blocks (handles).
//
// A handle points at its block's master pointer, so `*h` is the data. Blocks never move
// while locked; an unlocked handle may move when resized. Handles come from two pools, the
// application heap and temporary memory; both are freed the same way.
#pragma once

#include "toolbox/MacTypes.h"

Ptr NewPtr(Size size);
Ptr NewPtrClear(Size size);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

Handle NewHandle(Size size);
Handle NewHandleClear(Size size);
Handle TempNewHandle(Size size, OSErr* resultCode);
// Free temporary memory, in bytes.
Size TempFreeMem();
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HLockHi(Handle h);
void HUnlock(Handle h);
// The handle whose block starts at `p`, or null when `p` is no handle's block.
Handle RecoverHandle(Ptr p);
// Result of the last Memory Manager call on this thread.
OSErr MemError();
void BlockMoveData(const void* src, void* dst, Size count);
void BlockMove(const void* src, void* dst, Size count);
void BlockZero(void* dst, Size count);
OSErr PtrToHand(const void* src, Handle* dst, Size size);
OSErr HandToHand(Handle* h);

namespace fv::memory {

// TempNewHandle's block zero-filled. A large block comes straight from the system's zeroed
// pages, so that none of it is written before the caller uses it: pages never touched cost
// nothing.
Handle TempNewHandleClear(Size size, OSErr* resultCode);
// True when the handle was allocated from temporary memory.
bool IsTempHandle(Handle h);
// True when the handle is locked.
bool IsLocked(Handle h);
// Replaces the free temporary memory that TempFreeMem reports (tests); a negative value
// returns to the measured amount.
void SetTempFreeMemForTesting(Size bytes);
// Makes the next `count` allocations fail with memFullErr (tests).
void FailNextAllocationsForTesting(int count);

} // namespace fv::memory
