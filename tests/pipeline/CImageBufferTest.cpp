/*
 * Exercises a fixed-capacity queue of image rows: appends add rows at the end, reads and seeks
 * remove them from the front, and the current position is the number of rows held. Row counts are
 * passed by pointer or reference and come back as the number really moved. The rows carry
 * consecutive numbers, so a lost, repeated or misplaced row shows up in the bytes. Locking of the
 * underlying memory block and failed allocations are tested as well.
 */
#include "pipeline/buffers/CImageBuffer.h"

#include "classlib/LException.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Rows of 4 bytes, each filled with its number.
std::vector<unsigned char> Rows(unsigned char first, unsigned count) {
    std::vector<unsigned char> bytes;
    for (unsigned r = 0; r < count; ++r)
        bytes.insert(bytes.end(), 4, static_cast<unsigned char>(first + r));
    return bytes;
}

TEST(CImageBuffer, AppendTakesWhatFitsAndReadTakesTheOldest) {
    CImageBuffer buffer(4, 5);
    auto two = Rows(1, 2);
    // The count goes in as the rows offered and comes back as the rows taken.
    unsigned long n = 2;
    ASSERT_TRUE(buffer.Append(two.data(), &n));
    EXPECT_EQ(n, 2u);
    auto five = Rows(3, 5);
    n = 5;
    ASSERT_TRUE(buffer.Append(five.data(), &n));
    EXPECT_EQ(n, 3u); // three rows were free
    n = 5;
    EXPECT_FALSE(buffer.Append(five.data(), &n));
    EXPECT_EQ(n, 5u); // left as the caller set it
    EXPECT_FALSE(buffer.Append(five.data()));
    EXPECT_EQ(buffer.GetCurrentPos(), 5u);

    // Seek drops rows from the front: rows 1 and 2 go. On an empty buffer, as further down, it
    // leaves the position at 0.
    buffer.Seek(2);
    EXPECT_EQ(buffer.GetCurrentPos(), 3u);
    EXPECT_EQ(buffer.GetImagePtr()[0], 3); // rows 3 to 5 are held

    std::vector<unsigned char> out(40, 0);
    n = 10;
    buffer.Read(out.data(), n);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 12), Rows(3, 3));
    EXPECT_EQ(buffer.GetCurrentPos(), 0u);
    n = 4;
    buffer.Read(out.data(), n);
    EXPECT_EQ(n, 0u);
    buffer.Seek(9);
    EXPECT_EQ(buffer.GetCurrentPos(), 0u);
}

// Rows come out in the order they went in however reads and appends interleave, every free
// row of the block usable.
TEST(CImageBuffer, RowsKeepTheirOrderAcrossReadsAndAppends) {
    CImageBuffer buffer(4, 5);
    unsigned char next = 1, expected = 1;
    // An ASSERT in here returns from the lambda only, not from the test.
    const auto append = [&](unsigned count) {
        auto rows = Rows(next, count);
        unsigned long n = count;
        ASSERT_TRUE(buffer.Append(rows.data(), &n));
        ASSERT_EQ(n, count);
        next = static_cast<unsigned char>(next + count);
    };
    const auto read = [&](unsigned count) {
        std::vector<unsigned char> out(4 * count);
        unsigned long n = count;
        buffer.Read(out.data(), n);
        ASSERT_EQ(n, count);
        EXPECT_EQ(out, Rows(expected, count));
        expected = static_cast<unsigned char>(expected + count);
    };
    // (rows appended, rows then read)
    const std::pair<unsigned, unsigned> steps[] = {{5, 3}, {3, 1}, {1, 4}, {4, 2}, {2, 5}};
    for (const auto& [in, out] : steps) {
        append(in);
        EXPECT_EQ(buffer.GetImagePtr()[0], expected);
        read(out);
    }
    EXPECT_EQ(buffer.GetCurrentPos(), 0u);
    // Skipped rows are gone; the next one is the oldest.
    append(4);
    buffer.Seek(3);
    EXPECT_EQ(buffer.GetImagePtr()[0], expected + 3);
}

TEST(CImageBuffer, CopiesKeepTheCallersLock) {
    CImageBuffer buffer(4, 3);
    buffer.LockImage();
    // Taken while the buffer is empty, before any row moves in or out, so that it can serve to
    // find the block's handle later.
    unsigned char* start = buffer.GetImagePtr();
    auto row = Rows(9, 1);
    ASSERT_TRUE(buffer.Append(row.data()));
    unsigned long n = 1;
    buffer.Read(row.data(), n);
    EXPECT_TRUE(fv::memory::IsLocked(RecoverHandle(reinterpret_cast<Ptr>(start))));
    buffer.UnlockImage();
    EXPECT_FALSE(fv::memory::IsLocked(RecoverHandle(reinterpret_cast<Ptr>(start))));
}

TEST(CImageBuffer, RefusesWhatCannotBeAllocated) {
    fv::memory::FailNextAllocationsForTesting(2);
    try {
        CImageBuffer buffer(4, 3);
        FAIL();
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), memFullErr);
    }
    // Clears failures that were not used up, which would otherwise hit later allocations.
    fv::memory::FailNextAllocationsForTesting(0);
    EXPECT_THROW(CImageBuffer(-1, 3), LException);
    // The product is just under 2^64, too large for a signed 64-bit size, and its low 32 bits are
    // 1, so a size cut to 32 bits would look like a tiny, valid request.
    EXPECT_THROW(CImageBuffer(0xFFFFFFFFL, 0xFFFFFFFFL), LException);
}

} // namespace
