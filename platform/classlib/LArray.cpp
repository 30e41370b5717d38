/*
 * Keeps items as raw bytes, back to back in one vector, copied and compared without regard to
 * their type; item n, counted from 1, starts at byte (n - 1) * mItemSize. Insertions and removals
 * change the storage and the count first and tell the attached iterators afterwards, so that these
 * see the new state. The iterators are not owned: they attach and detach themselves.
 */
#include "classlib/LArray.h"

#include "classlib/LArrayIterator.h"
#include "classlib/LException.h"

#include <algorithm>
#include <cstring>

LArray::LArray(UInt32 inItemSize) : mItemSize(inItemSize) {
    if (mItemSize == 0)
        Throw_(paramErr);
}

LArray::~LArray() {
    // An iterator may outlive the array; unless told, its destructor would call DetachIterator on
    // a dead object.
    for (LArrayIterator* it : mIterators)
        it->ArrayDied();
}

// Rewrites index_Last in the caller's variable to the real index. In an empty array that is 0, so
// the answer is false.
bool LArray::ValidIndex(ArrayIndexT& ioIndex) const {
    if (ioIndex == index_Last)
        ioIndex = ArrayIndexT(mItemCount);
    return ioIndex >= index_First && UInt32(ioIndex) <= mItemCount;
}

void LArray::Unlock() const {
    // A surplus Unlock is ignored, as the unsigned count would otherwise wrap and leave the array
    // locked.
    if (mLockCount > 0)
        --mLockCount;
}

ArrayIndexT LArray::AddItem(const void* inItem) {
    return InsertItemsAt(1, index_Last, inItem);
}

ArrayIndexT LArray::InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem) {
    if (inCount == 0 || !inItem)
        return index_Bad;
    if (IsLocked())
        Throw_(memLockedErr);
    // Added in 64 bits so that the sum cannot wrap. The limit keeps real indexes below index_Last,
    // which has a meaning of its own.
    if (uint64_t(mItemCount) + inCount > uint64_t(index_Last) - 1)
        Throw_(memFullErr);
    if (inAtIndex < index_First)
        inAtIndex = index_First;
    // With 3 items, both index_Last and 9 become 4, the place after the end.
    if (inAtIndex == index_Last || UInt32(inAtIndex) > mItemCount)
        inAtIndex = ArrayIndexT(mItemCount + 1);
    const size_t at = size_t(inAtIndex - 1) * mItemSize;
    // The copies are made first because inItem may point into mItems, whose storage the insertion
    // can move.
    std::vector<uint8_t> copies(size_t(inCount) * mItemSize);
    for (UInt32 i = 0; i < inCount; ++i)
        std::memcpy(copies.data() + size_t(i) * mItemSize, inItem, mItemSize);
    mItems.insert(mItems.begin() + ptrdiff_t(at), copies.begin(), copies.end());
    mItemCount += inCount;
    ItemsInserted(inCount, inAtIndex);
    return inAtIndex;
}

void LArray::RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex) {
    if (inCount == 0 || !ValidIndex(inAtIndex))
        return;
    // Cut to what is there: with 5 items, 10 from index 4 become 5 - 4 + 1 = 2.
    inCount = std::min(inCount, mItemCount - UInt32(inAtIndex) + 1);
    const size_t at = size_t(inAtIndex - 1) * mItemSize;
    mItems.erase(mItems.begin() + ptrdiff_t(at),
                 mItems.begin() + ptrdiff_t(at + size_t(inCount) * mItemSize));
    mItemCount -= inCount;
    ItemsRemoved(inCount, inAtIndex);
}

void LArray::RemoveAllItemsAfter(ArrayIndexT inAfterIndex) {
    // Zero or a negative index empties the array.
    if (inAfterIndex < 0)
        inAfterIndex = 0;
    if (UInt32(inAfterIndex) < mItemCount)
        RemoveItemsAt(mItemCount - UInt32(inAfterIndex), inAfterIndex + 1);
}

void LArray::Remove(const void* inItem) {
    ArrayIndexT index = FetchIndexOf(inItem);
    if (index != index_Bad)
        RemoveItemsAt(1, index);
}

ArrayIndexT LArray::AssignItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue) {
    if (!inValue || !ValidIndex(inAtIndex))
        return index_Bad;
    inCount = std::min(inCount, mItemCount - UInt32(inAtIndex) + 1);
    // Overwriting shifts no item, so the iterators are not told.
    for (UInt32 i = 0; i < inCount; ++i)
        std::memcpy(ItemAt(inAtIndex + ArrayIndexT(i)), inValue, mItemSize);
    return inAtIndex;
}

bool LArray::FetchItemAt(ArrayIndexT inAtIndex, void* outItem) const {
    if (!outItem || !ValidIndex(inAtIndex))
        return false;
    std::memcpy(outItem, ItemAt(inAtIndex), mItemSize);
    return true;
}

ArrayIndexT LArray::FetchIndexOf(const void* inItem) const {
    if (!inItem)
        return index_Bad;
    for (UInt32 i = 0; i < mItemCount; ++i) {
        // Padding bytes inside an item count in the comparison too.
        if (std::memcmp(mItems.data() + size_t(i) * mItemSize, inItem, mItemSize) == 0)
            return ArrayIndexT(i + 1);
    }
    return index_Bad;
}

void LArray::SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB) {
    // The indexes are compared after ValidIndex has resolved index_Last, so the last item named in
    // two ways counts as the same; swap_ranges must not be given overlapping ranges.
    if (!ValidIndex(inIndexA) || !ValidIndex(inIndexB) || inIndexA == inIndexB)
        return;
    std::swap_ranges(ItemAt(inIndexA), ItemAt(inIndexA) + mItemSize, ItemAt(inIndexB));
}

void* LArray::GetItemPtr(ArrayIndexT inAtIndex) const {
    return ValidIndex(inAtIndex) ? ItemAt(inAtIndex) : nullptr;
}

void LArray::AttachIterator(LArrayIterator* inIterator) const {
    mIterators.push_back(inIterator);
}

void LArray::DetachIterator(LArrayIterator* inIterator) const {
    std::erase(mIterators, inIterator);
}

void LArray::ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex) {
    for (LArrayIterator* it : mIterators)
        it->ItemsInserted(inCount, inAtIndex);
}

void LArray::ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex) {
    for (LArrayIterator* it : mIterators)
        it->ItemsRemoved(inCount, inAtIndex);
}
