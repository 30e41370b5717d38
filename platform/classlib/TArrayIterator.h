// A typed walk over a TArray.
#pragma once

#include "classlib/LArrayIterator.h"
#include "classlib/TArray.h"

// Narrows LArrayIterator to the item type of a TArray, so each step fills a T instead of whatever
// an untyped pointer happens to lead to.
template <typename T>
class TArrayIterator : public LArrayIterator {
public:
    explicit TArrayIterator(const TArray<T>& inArray, ArrayIndexT inPosition = from_Start)
        : LArrayIterator(inArray, inPosition) {}

    bool Current(T& outItem) const { return LArrayIterator::Current(&outItem); }
    bool Next(T& outItem) { return LArrayIterator::Next(&outItem); }
    bool Previous(T& outItem) { return LArrayIterator::Previous(&outItem); }
};
