/*
 * Builds TWAIN capability containers as plain bytes, reads fields back from them and carries them
 * through handles of the host's memory. The builders write each field at its offset in the TWAIN
 * record, and the readers check the length before they copy. GetCapability and SetCapability wrap
 * these steps around one triplet. Ownership differs by direction: a container that is answered is
 * freed here once copied, and one that is sent stays the host's and is freed after the call.
 */
#include "TwainContainer.h"

#include "twain/TWAINMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace fv::test {
namespace {

// Grows the bytes to the end of the field and never shrinks them, so fields may be put in any
// order. A gap is filled with zeros: two bytes put at offset 4 of an empty vector give six bytes,
// the first four zero.
void Put(std::vector<uint8_t>& bytes, size_t offset, const void* value, size_t size) {
    if (bytes.size() < offset + size)
        bytes.resize(offset + size);
    std::memcpy(bytes.data() + offset, value, size);
}

void PutU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    Put(bytes, offset, &value, sizeof value);
}

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    Put(bytes, offset, &value, sizeof value);
}

// Sets the exact final length, so the list must be the last field written. Three 2-byte items end
// six bytes after the offset, and an empty list ends at the offset itself.
void PutItems(std::vector<uint8_t>& bytes, size_t offset, size_t itemSize,
              const std::vector<uint32_t>& items) {
    bytes.resize(offset + items.size() * itemSize);
    // A value has only four bytes, so in wider items the rest stays zero. Narrower items take the
    // first bytes in memory, which are the low ones on a little-endian machine: 0x1234 as one byte
    // becomes 0x34.
    for (size_t i = 0; i < items.size(); ++i)
        std::memcpy(bytes.data() + offset + i * itemSize, &items[i], std::min<size_t>(itemSize, 4));
}

} // namespace

TwContainer TwContainer::OneValue(TW_UINT16 itemType, uint32_t slot) {
    TwContainer c{TWON_ONEVALUE, {}};
    PutU16(c.bytes, offsetof(TW_ONEVALUE, ItemType), itemType);
    PutU32(c.bytes, offsetof(TW_ONEVALUE, Item), slot);
    return c;
}

// The container ends with the item, whatever its size. A 2-byte item leaves the 32-bit slot
// incomplete, and Item() then answers 0.
TwContainer TwContainer::OneValueBytes(TW_UINT16 itemType, const void* item, size_t size) {
    TwContainer c{TWON_ONEVALUE, {}};
    PutU16(c.bytes, offsetof(TW_ONEVALUE, ItemType), itemType);
    Put(c.bytes, offsetof(TW_ONEVALUE, Item), item, size);
    return c;
}

TwContainer TwContainer::Array(TW_UINT16 itemType, size_t itemSize,
                               const std::vector<uint32_t>& items) {
    TwContainer c{TWON_ARRAY, {}};
    PutU16(c.bytes, offsetof(TW_ARRAY, ItemType), itemType);
    PutU32(c.bytes, offsetof(TW_ARRAY, NumItems), uint32_t(items.size()));
    PutItems(c.bytes, offsetof(TW_ARRAY, ItemList), itemSize, items);
    return c;
}

// The indexes are stored as given and not compared with the item count.
TwContainer TwContainer::Enumeration(TW_UINT16 itemType, size_t itemSize,
                                     const std::vector<uint32_t>& items, uint32_t currentIndex,
                                     uint32_t defaultIndex) {
    TwContainer c{TWON_ENUMERATION, {}};
    PutU16(c.bytes, offsetof(TW_ENUMERATION, ItemType), itemType);
    PutU32(c.bytes, offsetof(TW_ENUMERATION, NumItems), uint32_t(items.size()));
    PutU32(c.bytes, offsetof(TW_ENUMERATION, CurrentIndex), currentIndex);
    PutU32(c.bytes, offsetof(TW_ENUMERATION, DefaultIndex), defaultIndex);
    PutItems(c.bytes, offsetof(TW_ENUMERATION, ItemList), itemSize, items);
    return c;
}

// All five values are raw 32-bit patterns; the item type does not convert them, so a fixed-point
// value must come already packed.
TwContainer TwContainer::Range(TW_UINT16 itemType, uint32_t minValue, uint32_t maxValue,
                               uint32_t step, uint32_t defaultValue, uint32_t currentValue) {
    TwContainer c{TWON_RANGE, {}};
    PutU16(c.bytes, offsetof(TW_RANGE, ItemType), itemType);
    PutU32(c.bytes, offsetof(TW_RANGE, MinValue), minValue);
    PutU32(c.bytes, offsetof(TW_RANGE, MaxValue), maxValue);
    PutU32(c.bytes, offsetof(TW_RANGE, StepSize), step);
    PutU32(c.bytes, offsetof(TW_RANGE, DefaultValue), defaultValue);
    PutU32(c.bytes, offsetof(TW_RANGE, CurrentValue), currentValue);
    return c;
}

// Each container record starts with its item type, so no look at conType is needed. Fewer than two
// bytes give 0.
TW_UINT16 TwContainer::ItemType() const {
    uint16_t type = 0;
    if (bytes.size() >= sizeof type)
        std::memcpy(&type, bytes.data(), sizeof type);
    return type;
}

uint32_t TwContainer::U32(size_t offset) const {
    uint32_t value = 0;
    if (bytes.size() >= offset + sizeof value)
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

uint32_t TwContainer::Item() const {
    return U32(offsetof(TW_ONEVALUE, Item));
}

// An array and an enumeration both keep the count right after the item type, so one offset serves
// both.
uint32_t TwContainer::NumItems() const {
    return U32(offsetof(TW_ARRAY, NumItems));
}

// Only means something for an enumeration; conType is not checked.
uint32_t TwContainer::CurrentIndex() const {
    return U32(offsetof(TW_ENUMERATION, CurrentIndex));
}

uint32_t TwContainer::DefaultIndex() const {
    return U32(offsetof(TW_ENUMERATION, DefaultIndex));
}

// An enumeration has its two indexes before the list, so its items start later; any other type is
// read as an array.
std::vector<uint32_t> TwContainer::Items(size_t itemSize) const {
    const size_t offset = conType == TWON_ENUMERATION ? offsetof(TW_ENUMERATION, ItemList)
                                                      : offsetof(TW_ARRAY, ItemList);
    std::vector<uint32_t> items;
    // Stops at the stated count or at the last item that fits, whichever comes first: a count of 5
    // with bytes for 3 items gives 3.
    for (uint32_t i = 0; i < NumItems() && offset + (i + 1) * itemSize <= bytes.size(); ++i) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + offset + i * itemSize, std::min<size_t>(itemSize, 4));
        items.push_back(value);
    }
    return items;
}

TwContainer TakeContainer(TW_CAPABILITY& cap, const TW_ENTRYPOINT& memory) {
    TwContainer out;
    if (!cap.hContainer) {
        ADD_FAILURE() << "no container";
        return out;
    }
    const TW_UINT32 size = fv::twain::BlockSize(cap.hContainer);
    // A non-fatal check, so the handle is still unlocked and freed below and the result has no
    // bytes.
    EXPECT_NE(size, fv::twain::kUnknownBlockSize) << "a container of unknown size";
    const auto* data = static_cast<const uint8_t*>(memory.DSM_MemLock(cap.hContainer));
    out.conType = cap.ConType;
    if (data && size != fv::twain::kUnknownBlockSize)
        out.bytes.assign(data, data + size);
    memory.DSM_MemUnlock(cap.hContainer);
    memory.DSM_MemFree(cap.hContainer);
    // The handle is gone, so the caller cannot free or read it again.
    cap.hContainer = nullptr;
    return out;
}

// The new handle belongs to the caller, who has to free it.
void PutContainer(TW_CAPABILITY& cap, const TW_ENTRYPOINT& memory, const TwContainer& in) {
    cap.ConType = in.conType;
    cap.hContainer = memory.DSM_MemAllocate(TW_UINT32(in.bytes.size()));
    auto* data = static_cast<uint8_t*>(memory.DSM_MemLock(cap.hContainer));
    std::memcpy(data, in.bytes.data(), in.bytes.size());
    memory.DSM_MemUnlock(cap.hContainer);
}

TW_UINT16 GetCapability(const TripletSender& send, const TW_ENTRYPOINT& memory, TW_UINT16 msg,
                        TW_UINT16 capID, TwContainer& out) {
    TW_CAPABILITY cap{};
    cap.Cap = capID;
    cap.ConType = TWON_DONTCARE16;
    const TW_UINT16 result = send(DG_CONTROL, DAT_CAPABILITY, msg, &cap);
    // Cleared first, so a failed call does not leave an earlier answer in `out`.
    out = TwContainer{};
    if (result == TWRC_SUCCESS && cap.hContainer)
        out = TakeContainer(cap, memory);
    return result;
}

TW_UINT16 SetCapability(const TripletSender& send, const TW_ENTRYPOINT& memory, TW_UINT16 capID,
                        const TwContainer& in) {
    TW_CAPABILITY cap{};
    cap.Cap = capID;
    PutContainer(cap, memory, in);
    // Kept apart because the source is given `cap` and could change its handle; the block
    // allocated here is freed whatever the result.
    const TW_HANDLE handle = cap.hContainer;
    const TW_UINT16 result = send(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    memory.DSM_MemFree(handle);
    return result;
}

TW_UINT16 SourceCondition(const TripletSender& send) {
    TW_STATUS status{};
    // Preset to a value other than TWCC_SUCCESS, which is 0, so a source that writes nothing does
    // not look like success.
    status.ConditionCode = 0xFFFF;
    send(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return status.ConditionCode;
}

} // namespace fv::test
