// A walk over an LArray, forwards or backwards, that stays correct while the array changes:
// items inserted behind the position are reached, removed items are skipped.
#pragma once

#include "classlib/LArray.h"

class LArrayIterator {
public:
    enum : ArrayIndexT {
        from_Start = 0,
        from_End = LArray::index_Last,
    };

    explicit LArrayIterator(const LArray& inArray, ArrayIndexT inPosition = from_Start);
    virtual ~LArrayIterator();
    LArrayIterator(const LArrayIterator&) = delete;
    LArrayIterator& operator=(const LArrayIterator&) = delete;

    // from_Start: before the first item; from_End: after the last; else at that index.
    void ResetTo(ArrayIndexT inPosition);
    // The item the iterator is at, or 0 (before the first, after the last, or removed).
    ArrayIndexT GetCurrentIndex() const { return mPos % 2 == 0 ? ArrayIndexT(mPos / 2) : 0; }
    const LArray& GetArray() const { return mArray; }

    bool Current(void* outItem) const;
    bool Next(void* outItem);
    bool Previous(void* outItem);

    // Called by the array.
    void ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex);
    void ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex);
    void ArrayDied() { mArrayAlive = false; }

private:
    const LArray& mArray;
    bool mArrayAlive = true;
    // Twice an index: even at that item, odd in the gap after item (mPos - 1) / 2.
    int64_t mPos = 1;
};
