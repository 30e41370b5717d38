// A menu-item table: a static array of values behind a pop-up menu, looked up by 1-based menu
// index. The table does not own its array; the arrays are built at load time and live as long
// as the framework.
#pragma once

#include <cstring>
#include <type_traits>

template <class T>
class TItem {
    static_assert(std::is_trivially_copyable_v<T>, "TItem compares its values byte for byte");

public:
    constexpr TItem(const T* values, short count) : mValues(values), mCount(count) {}

    // The 1-based position of the first entry equal to value byte for byte, -1 when absent.
    short GetIndex(const T& value) const {
        for (short i = 0; i < mCount; ++i) {
            if (std::memcmp(&mValues[i], &value, sizeof(T)) == 0)
                return short(i + 1);
        }
        return -1;
    }
    // The entry at a 1-based position; callers pass a valid position.
    const T& GetValue(short index) const { return mValues[index - 1]; }
    bool IsValidIndex(short index) const { return index >= 1 && index <= mCount; }
    short GetCount() const { return mCount; }

private:
    const T* mValues;
    short mCount;
};
