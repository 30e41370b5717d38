// A typed, zero-filled working block of the region searches, taken with kNewPtr and given
// back with kDisposePtr when it goes out of scope.
#pragma once

#include "core/support/CCommonRoutine.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace fv::regions {

// The largest working block a search takes (1 GiB): images of a whole glass at the working
// resolutions need a small fraction of it, so a larger request can only come from a damaged
// record and is refused as out of memory instead of being attempted.
constexpr uint64_t kMaxWorkingBytes = uint64_t(1) << 30;

template <class T>
class TWorkBlock {
public:
    TWorkBlock() = default;
    // Null (and Get() null) when the count is too large or memory runs out.
    explicit TWorkBlock(uint64_t count) { Allocate(count); }
    ~TWorkBlock() { Reset(); }
    TWorkBlock(const TWorkBlock&) = delete;
    TWorkBlock& operator=(const TWorkBlock&) = delete;
    TWorkBlock(TWorkBlock&& o) noexcept : mData(o.mData), mCount(o.mCount) {
        o.mData = nullptr;
        o.mCount = 0;
    }
    TWorkBlock& operator=(TWorkBlock&& o) noexcept {
        if (this != &o) {
            Reset();
            mData = o.mData;
            mCount = o.mCount;
            o.mData = nullptr;
            o.mCount = 0;
        }
        return *this;
    }

    bool Allocate(uint64_t count) {
        Reset();
        if (count > kMaxWorkingBytes / sizeof(T))
            return false;
        const uint64_t bytes = count * sizeof(T);
        mData = reinterpret_cast<T*>(kNewPtr(static_cast<long>(bytes)));
        mCount = mData ? count : 0;
        return mData != nullptr;
    }
    void Reset() {
        kDisposePtr(reinterpret_cast<char*>(mData));
        mData = nullptr;
        mCount = 0;
    }
    // Gives the block up to the caller, who frees it with kDisposePtr.
    T* Release() {
        T* p = mData;
        mData = nullptr;
        mCount = 0;
        return p;
    }

    T* Get() const { return mData; }
    explicit operator bool() const { return mData != nullptr; }
    T& operator[](uint64_t i) const { return mData[i]; }
    T& operator*() const { return *mData; }
    T* operator->() const { return mData; }
    uint64_t Count() const { return mCount; }

private:
    T* mData = nullptr;
    uint64_t mCount = 0;
};

} // namespace fv::regions
