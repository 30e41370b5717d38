/*
 * Checks handles and pointers: resizing, locking, finding a handle from its block's address, and
 * failed allocations. MemError is read straight after the call it belongs to, because the next
 * call sets it anew.
 */
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

TEST(Memory, HandlesResizeLockAndRecover) {
    Handle h = NewHandleClear(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((*h)[i], 0);
    EXPECT_EQ(RecoverHandle(*h), h);

    SetHandleSize(h, 4096);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 4096);
    EXPECT_EQ(RecoverHandle(*h), h); // the registry follows a moved block

    HLock(h);
    char* fixed = *h;
    SetHandleSize(h, 8192); // a locked block cannot grow
    EXPECT_EQ(MemError(), memLockedErr);
    SetHandleSize(h, 100); // but shrinks in place
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(*h, fixed);
    HUnlock(h);
    DisposeHandle(h);

    // An address on the stack belongs to no handle, so the lookup must answer null.
    int local = 0;
    EXPECT_EQ(RecoverHandle(reinterpret_cast<Ptr>(&local)), nullptr);
}

TEST(Memory, TempHandlesAndFailures) {
    OSErr err = 1;
    Handle t = TempNewHandle(10, &err);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(err, noErr);
    EXPECT_TRUE(fv::memory::IsTempHandle(t));
    DisposeHandle(t);

    fv::memory::FailNextAllocationsForTesting(1);
    EXPECT_EQ(NewHandle(10), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    // The forced failure was used up by NewHandle above; this one fails because of the negative
    // size.
    EXPECT_EQ(NewPtr(-1), nullptr);

    fv::memory::SetTempFreeMemForTesting(123);
    EXPECT_EQ(TempFreeMem(), 123);
    fv::memory::SetTempFreeMemForTesting(-1);
}

TEST(Memory, EmptyBlocksAreDistinct) {
    // Even a block of size 0 gets an address of its own, so null can still mean failure.
    Ptr a = NewPtrClear(0);
    Ptr b = NewPtrClear(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(GetPtrSize(a), 0);
    DisposePtr(a);
    DisposePtr(b);
}
