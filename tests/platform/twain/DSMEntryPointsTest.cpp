/*
 * Checks the source's side of the manager connection: memory calls, locking and the entry call,
 * with and without a table of entry points. SetEntryPoints installs the table for the whole
 * process, and the DSM_ functions then go to the CountingManager, whose counters show what reached
 * it. Without a table, memory comes from the C allocator and a handle is its own pointer. Because
 * the table outlives a test, the fixture removes it after each one.
 */
#include "twain/DSMEntryPoints.h"
#include "twain/TWAINMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using fv::twain::BlockSize;
using fv::twain::DisposeBlock;
using fv::twain::DSM_MemAllocate;
using fv::twain::DSM_MemFree;
using fv::twain::DSM_MemLock;
using fv::twain::DSM_MemSize;
using fv::twain::DSM_MemUnlock;
using fv::twain::HasEntryPoints;
using fv::twain::kUnknownBlockSize;
using fv::twain::NewBlock;
using fv::twain::SetEntryPoints;
using fv::twain::StHandleLock;

namespace {

// A manager whose allocator leaves garbage in its blocks and which counts what is asked of it.
struct CountingManager {
    // The counters are static because the entry points are plain function pointers and carry no
    // object to count in.
    static inline int locks = 0;
    static inline int unlocks = 0;
    static inline int frees = 0;
    static inline int entries = 0;

    // Answers success for one message only, so a caller that sees TWRC_SUCCESS knows its message
    // code arrived in the right argument.
    static TW_UINT16 Entry(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 MSG,
                           TW_MEMREF) {
        ++entries;
        return MSG == MSG_INVOKE_CALLBACK ? TWRC_SUCCESS : TWRC_CANCEL;
    }
    static TW_HANDLE Allocate(TW_UINT32 size) {
        TW_HANDLE block = NewBlock(size);
        // Filling with a nonzero byte makes the later check for zeros mean something; fresh memory
        // might happen to be zero already.
        std::memset(block, 0xAB, size);
        return block;
    }
    static void Free(TW_HANDLE handle) {
        ++frees;
        DisposeBlock(handle);
    }
    static TW_MEMREF Lock(TW_HANDLE handle) {
        ++locks;
        return handle;
    }
    static void Unlock(TW_HANDLE) { ++unlocks; }

    static TW_ENTRYPOINT EntryPoints() {
        return {sizeof(TW_ENTRYPOINT), &Entry, &Allocate, &Free, &Lock, &Unlock};
    }
};

class DSMEntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CountingManager::locks = CountingManager::unlocks = 0;
        CountingManager::frees = CountingManager::entries = 0;
    }
    // Without this a later test that expects no entry points would still find the table of the one
    // before.
    void TearDown() override { SetEntryPoints(nullptr); }
};

} // namespace

TEST_F(DSMEntryPointsTest, WithoutEntryPointsMemoryFollowsTheLinuxConvention) {
    ASSERT_FALSE(HasEntryPoints());
    TW_HANDLE handle = DSM_MemAllocate(24);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(DSM_MemLock(handle), handle);
    const auto* bytes = static_cast<const uint8_t*>(handle);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // The host frees such a block itself, so no size can be vouched for.
    EXPECT_EQ(DSM_MemSize(handle), kUnknownBlockSize);
    DSM_MemUnlock(handle);
    std::free(handle);
}

TEST_F(DSMEntryPointsTest, WithEntryPointsEverythingGoesThroughTheManager) {
    const TW_ENTRYPOINT entry = CountingManager::EntryPoints();
    ASSERT_TRUE(SetEntryPoints(&entry));
    EXPECT_TRUE(HasEntryPoints());

    TW_HANDLE handle = DSM_MemAllocate(16);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(DSM_MemSize(handle), 16u);
    {
        // The inner scope ends the lock before the counters are compared and before the block is
        // freed.
        const StHandleLock lock(handle);
        ASSERT_NE(lock.Data(), nullptr);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(lock.Data()[i], 0) << "the source clears what the manager allocates";
    }
    EXPECT_EQ(CountingManager::locks, CountingManager::unlocks);
    DSM_MemFree(handle);
    EXPECT_EQ(CountingManager::frees, 1);

    TW_CALLBACK callback{};
    EXPECT_EQ(fv::twain::DSM_Entry(nullptr, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK,
                                   &callback),
              TWRC_SUCCESS);
    // Exactly one call also shows that SetEntryPoints itself did not call the manager's entry.
    EXPECT_EQ(CountingManager::entries, 1);
}

TEST_F(DSMEntryPointsTest, IncompleteEntryPointsAreRefusedAndTheOldOnesKept) {
    const TW_ENTRYPOINT good = CountingManager::EntryPoints();
    ASSERT_TRUE(SetEntryPoints(&good));
    TW_ENTRYPOINT shortRecord = good;
    // One byte short is enough to be refused, although the pointers are all filled in.
    shortRecord.Size = sizeof(TW_ENTRYPOINT) - 1;
    TW_ENTRYPOINT noFree = good;
    noFree.DSM_MemFree = nullptr;
    EXPECT_FALSE(SetEntryPoints(&shortRecord));
    EXPECT_FALSE(SetEntryPoints(&noFree));
    // The answer is ignored, as Entry returns TWRC_CANCEL for this message; the count of 1 shows
    // that the good table is still in use.
    fv::twain::DSM_Entry(nullptr, nullptr, DG_CONTROL, DAT_NULL, MSG_NULL, nullptr);
    EXPECT_EQ(CountingManager::entries, 1);
}

TEST_F(DSMEntryPointsTest, HandleLockCoversOnlyTheBlock) {
    TW_HANDLE known = NewBlock(10);
    TW_HANDLE unknown = std::calloc(1, 10);
    struct Case {
        TW_HANDLE handle;
        uint64_t offset;
        uint64_t length;
        bool covered;
    };
    // With a 10-byte block, 6+4 ends exactly at 10 and fits, while 6+5 reaches 11. An empty range
    // may start at 10 but not at 11. The largest offset plus 2 wraps round to 1, so a check that
    // simply added the two would accept it.
    const Case cases[] = {
        {known, 0, 10, true},
        {known, 6, 4, true},
        {known, 10, 0, true},
        {known, 6, 5, false},
        {known, 11, 0, false},
        {known, std::numeric_limits<uint64_t>::max(), 2, false},
        // A block of the C allocator that is its own handle ends where the allocator says.
        {unknown, 0, 10, true},
        {unknown, 0, 1000, false},
        {nullptr, 0, 0, false},
    };
    for (const Case& c : cases) {
        const StHandleLock lock(c.handle);
        EXPECT_EQ(lock.Covers(c.offset, c.length), c.covered) << c.offset << "+" << c.length;
    }
    DisposeBlock(known);
    std::free(unknown);
}

TEST(TWAINMemory, BlocksKeepTheirSizeUntilFreed) {
    TW_HANDLE empty = NewBlock(0);
    TW_HANDLE block = NewBlock(300);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockSize(empty), 0u);
    EXPECT_EQ(BlockSize(block), 300u);
    DisposeBlock(block);
    // Asked before anything else is allocated, since a new block could get the same address and a
    // size of its own.
    EXPECT_EQ(BlockSize(block), kUnknownBlockSize);
    DisposeBlock(empty);
    DisposeBlock(nullptr);
}
