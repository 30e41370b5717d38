// Capability containers as a TWAIN host sees them: built from values for MSG_SET and read back
// from the handles a source answers with, at the offsets of TWAIN's records on Linux.
#pragma once

#include "twain/TWAIN.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace fv::test {

struct TwContainer {
    TW_UINT16 conType = 0;
    std::vector<uint8_t> bytes;

    // A one-value whose 32-bit item slot holds `slot` as it lies in memory.
    static TwContainer OneValue(TW_UINT16 itemType, uint32_t slot);
    // A one-value whose item is the given bytes.
    static TwContainer OneValueBytes(TW_UINT16 itemType, const void* item, size_t size);
    // Items of `itemSize` bytes each (the low bytes of the values).
    static TwContainer Array(TW_UINT16 itemType, size_t itemSize,
                             const std::vector<uint32_t>& items);
    static TwContainer Enumeration(TW_UINT16 itemType, size_t itemSize,
                                   const std::vector<uint32_t>& items, uint32_t currentIndex,
                                   uint32_t defaultIndex);
    static TwContainer Range(TW_UINT16 itemType, uint32_t minValue, uint32_t maxValue,
                             uint32_t step, uint32_t defaultValue, uint32_t currentValue);

    TW_UINT16 ItemType() const;
    // The 32-bit field at the offset (0 beyond the end).
    uint32_t U32(size_t offset) const;
    // The one-value's item slot.
    uint32_t Item() const;
    uint32_t NumItems() const;
    uint32_t CurrentIndex() const;
    uint32_t DefaultIndex() const;
    // The items of an array or enumeration, each `itemSize` bytes, zero-extended.
    std::vector<uint32_t> Items(size_t itemSize) const;
};

// The container a source answered with in `cap`, copied and freed with the host's memory
// functions; a container of unknown size fails the test.
TwContainer TakeContainer(TW_CAPABILITY& cap, const TW_ENTRYPOINT& memory);
// A copy of `in` in a new handle of the host's memory, put into `cap`.
void PutContainer(TW_CAPABILITY& cap, const TW_ENTRYPOINT& memory, const TwContainer& in);

// Sends one triplet to a data source.
using TripletSender =
    std::function<TW_UINT16(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data)>;

// A capability triplet that answers a container (MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT,
// MSG_RESET). On success the container is copied into `out` and freed with the host's memory
// functions; a source that answers success without a container of known size fails the test.
TW_UINT16 GetCapability(const TripletSender& send, const TW_ENTRYPOINT& memory, TW_UINT16 msg,
                        TW_UINT16 capID, TwContainer& out);
// MSG_SET with a copy of `in` in a handle of the host's memory, freed afterwards.
TW_UINT16 SetCapability(const TripletSender& send, const TW_ENTRYPOINT& memory, TW_UINT16 capID,
                        const TwContainer& in);
// DAT_STATUS of the source: its condition code.
TW_UINT16 SourceCondition(const TripletSender& send);

} // namespace fv::test
