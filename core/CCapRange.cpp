/*
 * Answers and accepts a numeric range with a current and a default value, held as 32-bit members.
 * GetItem and SetItem bracket their own work with two handler calls: a true answer to the first
 * replaces the built-in step, and the answer to the second is the result. Values pass through
 * CopyItem on their way into or out of a container, in the layout of the item type.
 */
#include "core/CCapRange.h"

#include "core/CTwException.h"

// The maximum comes before the minimum here, unlike in TW_RANGE, and the default before the
// current value. All are uint32_t, so a swapped pair compiles unnoticed.
CCapRange::CCapRange(uint32_t id, TW_UINT16 itemType, uint32_t maxValue, uint32_t minValue,
                     uint32_t step, uint32_t defaultValue, uint32_t currentValue, bool readOnly,
                     CapHandlerProc handler)
    : CCapability(id, TWON_RANGE, itemType, readOnly, handler), mCurrentValue(currentValue),
      mDefaultValue(defaultValue), mMaxValue(maxValue), mMinValue(minValue), mStep(step) {}

bool CCapRange::GetItem(TW_CAPABILITY* cap) {
    if (!CallHandler(kMsgBeforeGet, cap)) {
        StNewContainer container(sizeof(TW_RANGE));
        container.PutU16(offsetof(TW_RANGE, ItemType), GetItemType());
        const struct {
            size_t offset;
            uint32_t value;
        } fields[] = {
            {offsetof(TW_RANGE, MinValue), mMinValue},
            {offsetof(TW_RANGE, MaxValue), mMaxValue},
            {offsetof(TW_RANGE, StepSize), mStep},
            {offsetof(TW_RANGE, DefaultValue), mDefaultValue},
            {offsetof(TW_RANGE, CurrentValue), mCurrentValue},
        };
        for (const auto& field : fields) {
            // Cleared for each field, so that bytes a narrow item type leaves unwritten go out as
            // zero.
            uint32_t slot = 0;
            CopyItem(field.value, slot, GetItemType());
            container.PutU32(field.offset, slot);
        }
        container.HandTo(cap, TWON_RANGE);
    }
    return CallHandler(kMsgAfterGet, cap);
}

void CCapRange::GetCurrentItem(TW_CAPABILITY* cap) {
    uint32_t slot = 0;
    CopyItem(mCurrentValue, slot, GetItemType());
    GiveOneValue(cap, GetItemType(), slot);
}

void CCapRange::GetDefaultItem(TW_CAPABILITY* cap) {
    uint32_t slot = 0;
    CopyItem(mDefaultValue, slot, GetItemType());
    GiveOneValue(cap, GetItemType(), slot);
}

bool CCapRange::SetItem(TW_CAPABILITY* cap) {
    if (!CallHandler(kMsgBeforeSet, cap)) {
        ThrowIfTwNot_(cap->ConType == TWON_RANGE || cap->ConType == TWON_ONEVALUE, TWRC_CHECKSTATUS,
                      TWCC_CAPBADOPERATION);
        CCapability::SetItem(cap);
        StHostContainer host(cap);
        const TW_UINT16 hostType = host.ItemType();
        const auto read = [&](size_t offset) {
            uint32_t value = 0;
            CopyItem(host.Bytes(offset, sizeof(uint32_t)), value, hostType, true);
            return GetItemValue(value, hostType);
        };
        if (cap->ConType == TWON_RANGE) {
            // All five are read before any is stored, so an exception from a read leaves the five
            // old members as they were.
            const uint32_t minValue = read(offsetof(TW_RANGE, MinValue));
            const uint32_t maxValue = read(offsetof(TW_RANGE, MaxValue));
            const uint32_t step = read(offsetof(TW_RANGE, StepSize));
            const uint32_t defaultValue = read(offsetof(TW_RANGE, DefaultValue));
            const uint32_t currentValue = read(offsetof(TW_RANGE, CurrentValue));
            mMinValue = minValue;
            mMaxValue = maxValue;
            mStep = step;
            mDefaultValue = defaultValue;
            mCurrentValue = currentValue;
        } else {
            // A single value moves only the current value; the bounds, the step and the default
            // stay.
            mCurrentValue = read(offsetof(TW_ONEVALUE, Item));
        }
        // Done for both container kinds, since the values were read in the host's type.
        SetItemType(hostType);
    }
    return CallHandler(kMsgAfterSet, cap);
}
