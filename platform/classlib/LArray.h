// An ordered array of fixed-size items, addressed by 1-based index.
//
// Iterators attached to the array follow insertions and removals, so a walk reaches items
// added behind its position and skips items removed before their turn. Locking pins the
// storage: item pointers stay valid until the matching Unlock, and adding items while the
// array is locked throws memLockedErr.
#pragma once

#include "classlib/PP_Types.h"

#include <cstdint>
#include <vector>

class LArrayIterator;

class LArray {
public:
    enum : ArrayIndexT {
        index_Bad = 0,
        index_First = 1,
        index_Last = 0x7FFFFFFF,
    };

    explicit LArray(UInt32 inItemSize = sizeof(void*));
    virtual ~LArray();
    LArray(const LArray&) = delete;
    LArray& operator=(const LArray&) = delete;

    UInt32 GetCount() const { return mItemCount; }
    UInt32 GetItemSize() const { return mItemSize; }
    // index_Last stands for the last item; true when the index names an item.
    bool ValidIndex(ArrayIndexT& ioIndex) const;

    // Appends one item; answers its index.
    ArrayIndexT AddItem(const void* inItem);
    // Inserts inCount copies of the item before inAtIndex (appends past the end); answers the
    // index of the first one.
    virtual ArrayIndexT InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem);
    // Removes up to inCount items from inAtIndex on.
    virtual void RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex);
    void RemoveAllItemsAfter(ArrayIndexT inAfterIndex);
    // Removes the first item equal (byte for byte) to inItem.
    void Remove(const void* inItem);
    // Overwrites inCount items from inAtIndex with copies of the value; answers the index.
    ArrayIndexT AssignItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue);
    // Copies the item out; false (and nothing copied) for an invalid index.
    bool FetchItemAt(ArrayIndexT inAtIndex, void* outItem) const;
    // The index of the first item equal (byte for byte) to inItem, or index_Bad.
    ArrayIndexT FetchIndexOf(const void* inItem) const;
    void SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB);

    void Lock() const { ++mLockCount; }
    void Unlock() const;
    bool IsLocked() const { return mLockCount > 0; }
    // The item's storage, or null for an invalid index; stable while the array is locked.
    void* GetItemPtr(ArrayIndexT inAtIndex) const;

    void AttachIterator(LArrayIterator* inIterator) const;
    void DetachIterator(LArrayIterator* inIterator) const;

protected:
    void ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex);
    void ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex);

private:
    uint8_t* ItemAt(ArrayIndexT inIndex) const {
        return const_cast<uint8_t*>(mItems.data()) + size_t(inIndex - 1) * mItemSize;
    }

    UInt32 mItemSize;
    UInt32 mItemCount = 0;
    std::vector<uint8_t> mItems;
    mutable UInt32 mLockCount = 0;
    mutable std::vector<LArrayIterator*> mIterators;
};
