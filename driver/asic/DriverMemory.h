// Memory of the plug-in: the support library's memory pair (zero-filled blocks that never
// move, null when none can be had), heap arrays of setting records, and KBlock, which holds
// one block for the scope that needs it.
#pragma once

#include "core/support/CCommonRoutine.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace fv::driver {

// Heap arrays of the setting records (the parsed rows and curves), zero-filled; null when no
// memory can be had.
void* NewArrayBytes(size_t bytes);
void DisposeArray(void* array);
template <class T>
T* NewArray(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T))
        return nullptr;
    return static_cast<T*>(NewArrayBytes(count * sizeof(T)));
}

struct KPtrDeleter {
    void operator()(char* block) const { kDisposePtr(block); }
};

// A block of `count` zero-filled elements of a trivial type, owned until the scope ends.
// Check it with `operator bool` before use: the allocation may have failed.
template <class T>
class KBlock {
public:
    KBlock() = default;
    explicit KBlock(size_t count) {
        if (count > size_t(std::numeric_limits<long>::max()) / sizeof(T))
            return;
        block_.reset(kNewPtr(long(count * sizeof(T))));
        if (block_)
            count_ = count;
    }

    explicit operator bool() const { return block_ != nullptr; }
    T* get() const { return reinterpret_cast<T*>(block_.get()); }
    T& operator[](size_t i) const { return get()[i]; }
    size_t size() const { return count_; }
    void reset() {
        block_.reset();
        count_ = 0;
    }

private:
    std::unique_ptr<char, KPtrDeleter> block_;
    size_t count_ = 0;
};

} // namespace fv::driver
