/*
 * Checks that kNewPtr hands out zeroed, locked blocks from the pool the free temporary memory
 * calls for, and that the swaps reverse byte order.
 */
#include "core/support/CCommonRoutine.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

TEST(CommonRoutineMemory, BlocksComeFromThePoolThatHasRoom) {
    struct Case {
        Size tempFree;
        bool fromTemp;
    };
    // The bound is strict: 0x500000 free still avoids temporary memory, one more uses it.
    for (Case c : {Case{0x500000, false}, Case{0x500001, true}, Case{0, false}}) {
        fv::memory::SetTempFreeMemForTesting(c.tempFree);
        char* p = kNewPtr(1000);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(p[i], 0);
        Handle h = RecoverHandle(p);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(fv::memory::IsTempHandle(h), c.fromTemp) << c.tempFree;
        EXPECT_TRUE(fv::memory::IsLocked(h));
        kDisposePtr(p);
    }
    fv::memory::SetTempFreeMemForTesting(-1);
}

TEST(CommonRoutineMemory, EmptyNullAndExhaustion) {
    char* empty = kNewPtr(0);
    EXPECT_NE(empty, nullptr);
    kDisposePtr(empty);
    kDisposePtr(nullptr);

    // With 0 free the temporary pool is passed over, so one forced failure is enough for null.
    fv::memory::SetTempFreeMemForTesting(0);
    fv::memory::FailNextAllocationsForTesting(1);
    EXPECT_EQ(kNewPtr(16), nullptr);
    fv::memory::SetTempFreeMemForTesting(-1);
}

TEST(CommonRoutineBytes, Swaps) {
    // All four bytes differ, so swapping only the halves (0x33441122) would show.
    EXPECT_EQ(swap32(0x11223344ul), 0x44332211ul);
    EXPECT_EQ(swap16(0xA1B2), 0xB2A1);
}
