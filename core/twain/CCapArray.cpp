/*
 * Keeps a list of 32-bit words and moves it in and out of array containers. Reading packs each
 * word at the size of the item type; setting checks the host's type and items first, then swaps
 * the whole list. Handlers run before and after either operation, and a before-handler that
 * returns true takes the place of the built-in work. KeepValue supplies the step that puts the old
 * list back.
 */
#include "core/twain/CCapArray.h"

#include "core/twain/CTwException.h"

#include <vector>

CCapArray::CCapArray(uint32_t id, TW_UINT16 itemType, const uint32_t* values, uint32_t count,
                     bool readOnly, CapHandlerProc handler)
    : CCapability(id, TWON_ARRAY, itemType, readOnly, handler), LArray(sizeof(uint32_t)) {
    for (uint32_t i = 0; i < count; ++i)
        AddItem(&values[i]);
}

bool CCapArray::GetItem(TW_CAPABILITY* cap) {
    if (!CallHandler(kMsgBeforeGet, cap)) {
        const uint32_t count = GetCount();
        const uint32_t size = GetCapSize(GetItemType());
        // The product is formed in 64 bits so that a large count cannot wrap: 0x80000000 items of
        // 4 bytes would come to 0 in 32 bits.
        StNewContainer container(offsetof(TW_ARRAY, ItemList) + uint64_t(count) * size);
        container.PutU16(offsetof(TW_ARRAY, ItemType), GetItemType());
        container.PutU32(offsetof(TW_ARRAY, NumItems), count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t value = 0;
            // List positions start at 1 and container items at 0, hence i + 1.
            FetchItemAt(ArrayIndexT(i + 1), &value);
            CopyItem(value, container.At(offsetof(TW_ARRAY, ItemList) + size_t(i) * size),
                     GetItemType());
        }
        container.HandTo(cap, TWON_ARRAY);
    }
    return CallHandler(kMsgAfterGet, cap);
}

bool CCapArray::SameAs(TW_UINT16 type, uint32_t count, const uint8_t* items) const {
    if (type != GetItemType() || count != GetCount())
        return false;
    const uint32_t size = GetCapSize(type);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        uint32_t own = 0;
        CopyItem(items + size_t(i) * size, value, type, false);
        FetchItemAt(ArrayIndexT(i + 1), &own);
        // The constructor adds its words as given, so the stored word goes through GetItemValue
        // before it is compared with the host's item.
        if (value != GetItemValue(own, type))
            return false;
    }
    return true;
}

bool CCapArray::SetItem(TW_CAPABILITY* cap) {
    StKeepForRefusal kept(*this);
    if (!CallHandler(kMsgBeforeSet, cap)) {
        ThrowIfTwNot_(cap->ConType == TWON_ARRAY, TWRC_FAILURE, TWCC_CAPBADOPERATION);
        CCapability::SetItem(cap);
        StHostContainer host(cap);
        const TW_UINT16 hostType = host.ItemType();
        RefuseUnlessWordType(hostType);
        const uint32_t count = host.U32At(offsetof(TW_ARRAY, NumItems));
        const uint32_t size = GetCapSize(hostType);
        const uint8_t* items = host.Items(offsetof(TW_ARRAY, ItemList), count, size);
        // A read-only list takes back only itself.
        if (IsReadOnly() && !SameAs(hostType, count, items))
            RefuseIfReadOnly();
        // SameAs needs the old type and list, so both are replaced only after the read-only check.
        // A count of 0 leaves the list empty.
        SetItemType(hostType);
        RemoveItemsAt(GetCount(), index_First);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t value = 0;
            CopyItem(items + size_t(i) * size, value, hostType, false);
            AddItem(&value);
        }
    }
    return kept.AfterSet(cap);
}

CCapability::UndoProc CCapArray::KeepValue() {
    std::vector<uint32_t> items(GetCount());
    for (uint32_t i = 0; i < items.size(); ++i)
        FetchItemAt(ArrayIndexT(i + 1), &items[i]);
    // The procedure owns its copy of the items but holds this as a bare pointer, so it must not
    // outlive the capability.
    return [this, items = std::move(items)] {
        RemoveItemsAt(GetCount(), index_First);
        for (uint32_t value : items)
            AddItem(&value);
    };
}
