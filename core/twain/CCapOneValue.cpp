/*
 * Holds a single 32-bit word and exchanges it with the host in a one-value container. Setting
 * reads the value at the host's declared type, then either converts it to the capability's own
 * fixed point or adopts the host's type along with the value. Handlers run around both operations,
 * and a before-handler that returns true takes the place of the built-in work.
 */
#include "core/twain/CCapOneValue.h"

#include "core/twain/CTwException.h"

CCapOneValue::CCapOneValue(uint32_t id, TW_UINT16 itemType, uint32_t value, bool readOnly,
                           CapHandlerProc handler)
    : CCapability(id, TWON_ONEVALUE, itemType, readOnly, handler), mDefaultValue(value),
      mCurrentValue(value) {}

bool CCapOneValue::GetItem(TW_CAPABILITY* cap) {
    if (!CallHandler(kMsgBeforeGet, cap)) {
        uint32_t slot = 0;
        CopyItem(mCurrentValue, slot, GetItemType());
        GiveOneValue(cap, GetItemType(), slot);
    }
    return CallHandler(kMsgAfterGet, cap);
}

bool CCapOneValue::SetItem(TW_CAPABILITY* cap) {
    StKeepForRefusal kept(*this);
    if (!CallHandler(kMsgBeforeSet, cap)) {
        ThrowIfTwNot_(cap->ConType == TWON_ONEVALUE || cap->ConType == TWON_ENUMERATION,
                      TWRC_FAILURE, TWCC_CAPBADOPERATION);
        CCapability::SetItem(cap);
        StHostContainer host(cap);
        const TW_UINT16 hostType = host.ItemType();
        RefuseUnlessWordType(hostType);
        uint32_t value = 0;
        if (cap->ConType == TWON_ONEVALUE) {
            // Read at the size the host declares: a wider value read at this capability's
            // size would lose its high bits.
            CopyItem(host.Bytes(offsetof(TW_ONEVALUE, Item), sizeof(uint32_t)), value, hostType,
                     true);
        } else {
            const uint32_t count = host.U32At(offsetof(TW_ENUMERATION, NumItems));
            const uint32_t index = host.U32At(offsetof(TW_ENUMERATION, CurrentIndex));
            // An index equal to the count is already outside the list, and an empty enumeration
            // fails here too.
            ThrowIfTwNot_(index < count, TWRC_FAILURE, TWCC_BADVALUE);
            const uint32_t size = GetCapSize(hostType);
            const uint8_t* items = host.Items(offsetof(TW_ENUMERATION, ItemList), count, size);
            CopyItem(items + uint64_t(index) * size, value, hostType, false);
        }
        // A whole number sent to a fixed-point capability is that number in fixed point; the
        // capability keeps its type.
        uint32_t fixed = 0;
        // This path leaves before SetItemType, which would turn the capability into an integer
        // one. A host's 200 is stored as 0x000000C8: whole part 200, fraction 0. The read-only
        // test compares the converted word.
        if (TakeAsOwnFixed(hostType, value, fixed)) {
            if (IsReadOnly() && fixed != mCurrentValue)
                CTwException::Throw(TWRC_FAILURE, TWCC_CAPBADOPERATION);
            mCurrentValue = fixed;
            return kept.AfterSet(cap);
        }
        // Equal numbers are not enough for a read-only capability: 200 sent as another item type
        // is refused too.
        if (IsReadOnly() && (hostType != GetItemType() || value != mCurrentValue))
            CTwException::Throw(TWRC_FAILURE, TWCC_CAPBADOPERATION);
        // From here on the capability answers in the host's type.
        SetItemType(hostType);
        mCurrentValue = GetItemValue(value, hostType);
    }
    return kept.AfterSet(cap);
}

CCapability::UndoProc CCapOneValue::KeepValue() {
    // The old value is captured by copy, since the member will have changed by the time the undo
    // runs.
    return [this, value = mCurrentValue] { mCurrentValue = value; };
}
