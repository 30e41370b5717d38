// A typed array of trivially copyable items, 1-based.
#pragma once

#include "classlib/LArray.h"
#include "classlib/LException.h"

#include <type_traits>

// Puts a typed face on LArray, which handles items as raw bytes of a fixed size: the constructor
// passes sizeof(T), and the calls pass item addresses on, so callers need no void pointers.
// Because items are copied as bytes, T must be trivially copyable. ContainsItem rests on
// FetchIndexOf, and both subscript operators share one checked lookup.
template <typename T>
class TArray : public LArray {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied as bytes");

public:
    TArray() : LArray(sizeof(T)) {}

    ArrayIndexT AddItem(const T& inItem) { return LArray::AddItem(&inItem); }
    ArrayIndexT InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const T& inItem) {
        return LArray::InsertItemsAt(inCount, inAtIndex, &inItem);
    }
    using LArray::InsertItemsAt;
    ArrayIndexT AssignItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const T& inValue) {
        return LArray::AssignItemsAt(inCount, inAtIndex, &inValue);
    }
    bool FetchItemAt(ArrayIndexT inAtIndex, T& outItem) const {
        return LArray::FetchItemAt(inAtIndex, &outItem);
    }
    ArrayIndexT FetchIndexOf(const T& inItem) const { return LArray::FetchIndexOf(&inItem); }
    bool ContainsItem(const T& inItem) const { return FetchIndexOf(inItem) != index_Bad; }
    void Remove(const T& inItem) { LArray::Remove(&inItem); }

    // The item itself; an index outside the array throws paramErr.
    T& operator[](ArrayIndexT inAtIndex) {
        void* p = GetItemPtr(inAtIndex);
        if (!p)
            Throw_(paramErr);
        return *static_cast<T*>(p);
    }
    const T& operator[](ArrayIndexT inAtIndex) const {
        // The cast only lets the const form share the checked lookup above; the item still comes
        // back as const.
        return const_cast<TArray&>(*this)[inAtIndex];
    }
};
