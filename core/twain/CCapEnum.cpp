/*
 * Keeps a list of 32-bit words with a current and a default position, and moves it in and out of
 * TWAIN containers. The host can either pick an item by value, which moves the current index, or
 * send a new list, which replaces items, type and both indices together. The list, default and
 * current index given at construction are kept apart, so that RestoreConstraint can bring back the
 * first list after the host has narrowed it. Handlers run around GetItem and SetItem, and a
 * before-handler that returns true takes the place of the built-in work.
 */
#include "core/twain/CCapEnum.h"

#include "core/twain/CTwException.h"

#include <vector>

// The values are copied twice, into the live list and into mInitialItems; the second copy is what
// a later restore reads, so the caller's table is not needed after construction.
CCapEnum::CCapEnum(uint32_t id, TW_UINT16 itemType, const uint32_t* values, uint32_t count,
                   uint32_t defaultIndex, uint32_t currentIndex, bool readOnly,
                   CapHandlerProc handler)
    : CCapability(id, TWON_ENUMERATION, itemType, readOnly, handler), LArray(sizeof(uint32_t)),
      mDefaultIndex(defaultIndex), mInitialIndex(currentIndex), mCurrentIndex(currentIndex),
      mInitialItems(values, values + count), mInitialDefaultIndex(defaultIndex) {
    for (uint32_t i = 0; i < count; ++i)
        AddItem(&values[i]);
}

// The current position survives when it still fits the restored list, even if another value now
// stands there. With 3 initial items, a current index of 2 stays and one of 5 falls back to
// mInitialIndex.
void CCapEnum::RestoreConstraint() {
    RemoveItemsAt(GetCount(), index_First);
    for (uint32_t value : mInitialItems)
        AddItem(&value);
    mDefaultIndex = mInitialDefaultIndex;
    if (mCurrentIndex >= GetCount())
        mCurrentIndex = mInitialIndex;
}

// Takes a 0-based index and turns it into the list's 1-based position. An index past the end, as
// with an empty list, gives 0 instead of a fetch outside the list.
uint32_t CCapEnum::ItemAtIndex(uint32_t index) const {
    uint32_t value = 0;
    if (index < GetCount())
        FetchItemAt(ArrayIndexT(index + 1), &value);
    return value;
}

bool CCapEnum::GetItem(TW_CAPABILITY* cap) {
    if (!CallHandler(kMsgBeforeGet, cap)) {
        const uint32_t count = GetCount();
        const uint32_t size = GetCapSize(GetItemType());
        // The size is computed in 64 bits so that a large count cannot wrap to a small allocation.
        StNewContainer container(offsetof(TW_ENUMERATION, ItemList) + uint64_t(count) * size);
        container.PutU16(offsetof(TW_ENUMERATION, ItemType), GetItemType());
        container.PutU32(offsetof(TW_ENUMERATION, NumItems), count);
        container.PutU32(offsetof(TW_ENUMERATION, CurrentIndex), mCurrentIndex);
        container.PutU32(offsetof(TW_ENUMERATION, DefaultIndex), mDefaultIndex);
        for (uint32_t i = 0; i < count; ++i)
            CopyItem(ItemAtIndex(i),
                     container.At(offsetof(TW_ENUMERATION, ItemList) + size_t(i) * size),
                     GetItemType());
        container.HandTo(cap, TWON_ENUMERATION);
    }
    return CallHandler(kMsgAfterGet, cap);
}

void CCapEnum::GetCurrentItem(TW_CAPABILITY* cap) {
    uint32_t slot = 0;
    CopyItem(ItemAtIndex(mCurrentIndex), slot, GetItemType());
    GiveOneValue(cap, GetItemType(), slot);
}

void CCapEnum::GetDefaultItem(TW_CAPABILITY* cap) {
    StNewContainer container(sizeof(TW_ONEVALUE));
    container.PutU16(offsetof(TW_ONEVALUE, ItemType), GetItemType());
    CopyItem(ItemAtIndex(mDefaultIndex), container.At(offsetof(TW_ONEVALUE, Item)), GetItemType());
    container.HandTo(cap, TWON_ONEVALUE);
}

bool CCapEnum::SetItem(TW_CAPABILITY* cap) {
    StKeepForRefusal kept(*this);
    if (!CallHandler(kMsgBeforeSet, cap)) {
        ThrowIfTwNot_(cap->ConType != TWON_ARRAY, TWRC_FAILURE, TWCC_CAPBADOPERATION);
        CCapability::SetItem(cap);
        StHostContainer host(cap);
        const TW_UINT16 hostType = host.ItemType();
        RefuseUnlessWordType(hostType);
        // A range counts here only through its CurrentValue; its limits and step are not read.
        // Either way the value must equal a listed item.
        if (cap->ConType == TWON_ONEVALUE || cap->ConType == TWON_RANGE) {
            const size_t offset = cap->ConType == TWON_ONEVALUE ? offsetof(TW_ONEVALUE, Item)
                                                                : offsetof(TW_RANGE, CurrentValue);
            uint32_t value = 0;
            CopyItem(host.Bytes(offset, sizeof(uint32_t)), value, hostType, true);
            // A read-only list takes only the item it already has current.
            if (IsReadOnly() && value != GetCurrentValue()) {
                uint32_t probe = value;
                // Two refusals are told apart: a value missing from the list is a bad value, while
                // a listed one that is not current is an operation the read-only capability does
                // not allow.
                ThrowIfTwNot_(FetchIndexOf(&probe) != index_Bad, TWRC_FAILURE, TWCC_BADVALUE);
                RefuseIfReadOnly();
            }
            SetCurrentValue(value);
        } else {
            const uint32_t count = host.U32At(offsetof(TW_ENUMERATION, NumItems));
            const uint32_t current = host.U32At(offsetof(TW_ENUMERATION, CurrentIndex));
            const uint32_t deflt = host.U32At(offsetof(TW_ENUMERATION, DefaultIndex));
            const uint32_t size = GetCapSize(hostType);
            const uint8_t* items = host.Items(offsetof(TW_ENUMERATION, ItemList), count, size);
            // A read-only list takes back only itself.
            if (IsReadOnly() && !SameAs(hostType, count, current, deflt, items))
                RefuseIfReadOnly();
            // Both indices are 0-based, so with 3 items 2 passes and 3 is refused. An empty
            // enumeration is refused as well, since no index is below 0. The test stands before
            // the first assignment so that a throw here leaves the list and indices as they were.
            ThrowIfTwNot_(current < count && deflt < count, TWRC_FAILURE, TWCC_BADVALUE);
            SetItemType(hostType);
            mCurrentIndex = current;
            mDefaultIndex = deflt;
            RemoveItemsAt(GetCount(), index_First);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t value = 0;
                CopyItem(items + size_t(i) * size, value, hostType, false);
                AddItem(&value);
            }
        }
    }
    return kept.AfterSet(cap);
}

bool CCapEnum::SameAs(TW_UINT16 type, uint32_t count, uint32_t current, uint32_t deflt,
                      const uint8_t* items) const {
    if (type != GetItemType() || count != GetCount() || current != mCurrentIndex ||
        deflt != mDefaultIndex)
        return false;
    const uint32_t size = GetCapSize(type);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        CopyItem(items + size_t(i) * size, value, type, false);
        if (value != GetItemValue(ItemAtIndex(i), type))
            return false;
    }
    return true;
}

void CCapEnum::SetCurrentValue(uint32_t value) {
    const ArrayIndexT index = FetchIndexOf(&value);
    ThrowIfTwNot_(index != index_Bad, TWRC_FAILURE, TWCC_BADVALUE);
    // The search answers a 1-based position; index_Bad has to be ruled out before 1 is taken off.
    mCurrentIndex = uint32_t(index - 1);
}

CCapability::UndoProc CCapEnum::KeepValue() {
    std::vector<uint32_t> items(GetCount());
    for (uint32_t i = 0; i < items.size(); ++i)
        items[i] = ItemAtIndex(i);
    // The undo writes the indices directly instead of calling SetCurrentValue, which searches by
    // value and can throw. It holds this as a bare pointer, so it must not outlive the capability.
    return [this, items = std::move(items), current = mCurrentIndex, deflt = mDefaultIndex] {
        RemoveItemsAt(GetCount(), index_First);
        for (uint32_t value : items)
            AddItem(&value);
        mCurrentIndex = current;
        mDefaultIndex = deflt;
    };
}
