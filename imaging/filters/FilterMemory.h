// Work buffers of the filters: zero-filled blocks of the framework's memory pair, freed at the
// end of their owner's life.
#pragma once

#include "core/support/CCommonRoutine.h"

#include <cstdint>
#include <memory>

namespace fv::filters {

struct FilterBlockFree {
    void operator()(uint8_t* block) const { kDisposePtr(reinterpret_cast<char*>(block)); }
};
using FilterBlock = std::unique_ptr<uint8_t[], FilterBlockFree>;

// Null when the size does not fit the allocator or no memory is left.
inline FilterBlock NewFilterBlock(uint64_t size) {
    if (size == 0 || size > uint64_t(0x7FFFFFFF))
        return FilterBlock();
    return FilterBlock(reinterpret_cast<uint8_t*>(kNewPtr(long(size))));
}

} // namespace fv::filters
