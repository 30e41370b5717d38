/*
 * Covers the one-based array, the iterators that walk it, and the lock on its storage. Iterators
 * stay tied to their array: edits during a walk shift their position, and deleting the array ends
 * the walk. Bad indexes are reported in two ways, by a false or index_Bad result from the fetch
 * calls and by an LException from the subscript.
 */
#include "classlib/LException.h"
#include "classlib/TArray.h"
#include "classlib/TArrayIterator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs from 1 up to and including the count, since index 0 is not an item.
std::vector<int> Items(const TArray<int>& a) {
    std::vector<int> out;
    for (ArrayIndexT i = 1; i <= ArrayIndexT(a.GetCount()); ++i)
        out.push_back(a[i]);
    return out;
}

TEST(LArray, OneBasedEditing) {
    TArray<int> a;
    EXPECT_EQ(a.AddItem(10), 1);
    EXPECT_EQ(a.AddItem(30), 2);
    // Arguments are count, position and value. This makes 10, 20, 20, 30, and the result is the
    // index where the first new item landed.
    EXPECT_EQ(a.InsertItemsAt(2, 2, 20), 2);
    EXPECT_EQ(a.InsertItemsAt(1, 99, 40), 5); // past the end: appended
    EXPECT_EQ(a.InsertItemsAt(1, 0, 5), 1);   // before the first
    EXPECT_EQ(Items(a), (std::vector<int>{5, 10, 20, 20, 30, 40}));

    int v = 0;
    EXPECT_TRUE(a.FetchItemAt(LArray::index_Last, v));
    EXPECT_EQ(v, 40);
    EXPECT_FALSE(a.FetchItemAt(7, v));
    EXPECT_FALSE(a.FetchItemAt(0, v));
    EXPECT_EQ(a.FetchIndexOf(20), 3);
    EXPECT_EQ(a.FetchIndexOf(99), LArray::index_Bad);

    // Remove takes a value and drops its first match, leaving 5, 10, 20, 30, 40. The next call
    // asks for ten items from index 5 and takes just the 40.
    a.Remove(20);
    a.RemoveItemsAt(10, 5); // more than there are: up to the end
    a.AssignItemsAt(1, 1, 7);
    EXPECT_EQ(Items(a), (std::vector<int>{7, 10, 20, 30}));
    // Swapping the ends gives 30, 10, 20, 7, of which the first two are kept.
    a.SwapItems(1, 4);
    a.RemoveAllItemsAfter(2);
    EXPECT_EQ(Items(a), (std::vector<int>{30, 10}));
    try {
        a[3];
        FAIL();
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), paramErr);
    }
}

TEST(LArray, IteratorFollowsChangesMadeDuringTheWalk) {
    TArray<int> a;
    for (int v : {1, 2, 3, 4, 5})
        a.AddItem(v);
    std::vector<int> seen;
    TArrayIterator<int> it(a);
    int v = 0;
    while (it.Next(v)) {
        seen.push_back(v);
        if (v == 2) {
            // Remove goes by value. The four edits turn 1, 2, 3, 4, 5 into 0, 1, 3, 5, 6 with the
            // walk between 1 and 3, so Next gives 3. The current index is 0 meanwhile, because the
            // item it stood on is gone.
            a.Remove(4);                  // not yet reached: skipped
            a.InsertItemsAt(1, 1, 0);     // before the position: not reached
            a.AddItem(6);                 // behind the position: reached
            a.Remove(2);                  // the current item itself
            EXPECT_EQ(it.GetCurrentIndex(), 0);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 5, 6}));

    std::vector<int> backwards;
    TArrayIterator<int> back(a, LArrayIterator::from_End);
    while (back.Previous(v))
        backwards.push_back(v);
    EXPECT_EQ(backwards, (std::vector<int>{6, 5, 3, 1, 0}));
}

TEST(LArray, IteratorOutlivesItsArray) {
    auto* a = new TArray<int>;
    a->AddItem(1);
    TArrayIterator<int> it(*a);
    int v = 0;
    EXPECT_TRUE(it.Next(v));
    // The iterator must learn of the deletion, or Next would read freed memory.
    delete a;
    EXPECT_FALSE(it.Next(v));
}

TEST(LArray, LockPinsTheStorage) {
    TArray<int> a;
    a.AddItem(1);
    a.AddItem(2);
    a.Lock();
    // Adding an item may move the storage and leave this pointer dangling. While locked, the array
    // therefore throws and keeps both its address and its count.
    int* first = static_cast<int*>(a.GetItemPtr(1));
    try {
        a.AddItem(3);
        FAIL();
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), memLockedErr);
    }
    EXPECT_EQ(a.GetItemPtr(1), first);
    EXPECT_EQ(a.GetCount(), 2u);
    a.Unlock();
    a.AddItem(3);
    EXPECT_EQ(a.GetCount(), 3u);
}

} // namespace
