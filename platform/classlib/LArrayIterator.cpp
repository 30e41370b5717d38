#include "classlib/LArrayIterator.h"

LArrayIterator::LArrayIterator(const LArray& inArray, ArrayIndexT inPosition) : mArray(inArray) {
    mArray.AttachIterator(this);
    ResetTo(inPosition);
}

LArrayIterator::~LArrayIterator() {
    if (mArrayAlive)
        mArray.DetachIterator(this);
}

void LArrayIterator::ResetTo(ArrayIndexT inPosition) {
    if (inPosition == from_Start)
        mPos = 1;
    else if (inPosition == from_End)
        mPos = 2 * int64_t(mArray.GetCount()) + 1;
    else
        mPos = 2 * int64_t(inPosition);
}

bool LArrayIterator::Current(void* outItem) const {
    if (!mArrayAlive || mPos % 2 != 0)
        return false;
    return mArray.FetchItemAt(ArrayIndexT(mPos / 2), outItem);
}

bool LArrayIterator::Next(void* outItem) {
    if (!mArrayAlive)
        return false;
    const int64_t target = mPos / 2 + 1;
    if (target > int64_t(mArray.GetCount())) {
        mPos = 2 * int64_t(mArray.GetCount()) + 1;
        return false;
    }
    mPos = 2 * target;
    return mArray.FetchItemAt(ArrayIndexT(target), outItem);
}

bool LArrayIterator::Previous(void* outItem) {
    if (!mArrayAlive)
        return false;
    const int64_t target = mPos % 2 == 0 ? mPos / 2 - 1 : mPos / 2;
    if (target < 1) {
        mPos = 1;
        return false;
    }
    if (target > int64_t(mArray.GetCount())) {
        mPos = 2 * int64_t(mArray.GetCount()) + 1;
        return Previous(outItem);
    }
    mPos = 2 * target;
    return mArray.FetchItemAt(ArrayIndexT(target), outItem);
}

void LArrayIterator::ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex) {
    const int64_t at = inAtIndex;
    const int64_t item = mPos / 2; // the item the iterator is at, or the one before its gap
    // Items inserted at or before the current item (or before the gap) shift the position;
    // items inserted into the gap lie ahead of a forward walk.
    if (at <= item)
        mPos += 2 * int64_t(inCount);
}

void LArrayIterator::ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex) {
    const int64_t first = inAtIndex;
    const int64_t last = first + inCount - 1;
    const int64_t item = mPos / 2;
    const bool atItem = mPos % 2 == 0;
    if (item > last || (!atItem && item == last)) {
        mPos -= 2 * int64_t(inCount);
    } else if (item >= first) {
        // The current item (or the one before the gap) went: the gap now lies before the item
        // that followed the removed ones.
        mPos = 2 * (first - 1) + 1;
    }
}
