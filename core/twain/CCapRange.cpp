/*
 * Holds a minimum, maximum, step, default and current value as 32-bit words and exchanges them
 * with the host. A range container replaces all five, while a one-value container changes the
 * current value; either can change the item type. Words are compared through OrderKey because
 * their raw bits do not order as the numbers do for signed and fixed-point types. The limits, step
 * and default from construction are kept in mInitial for RestoreConstraint.
 */
#include "core/twain/CCapRange.h"

#include "core/twain/CTwException.h"

namespace {

// The number a word of the item type stands for, in a form that orders as the numbers do: a
// TW_FIX32 word holds its signed whole part in the low half and its fraction in the high half.
int64_t OrderKey(uint32_t word, TW_UINT16 type) {
    switch (type) {
    case TWTY_INT8:
    case TWTY_INT16:
    case TWTY_INT32:
        // The whole word is read as signed, so a negative 8-bit or 16-bit item must arrive
        // widened: 0xFFFFFFFF orders as -1, but 0x000000FF as 255.
        return int32_t(word);
    case TWTY_FIX32:
        // The key is the number times 65536. For -0.5 the word is 0x8000FFFF: whole part -1 gives
        // -65536, the fraction adds 32768, and the key is -32768.
        return int64_t(int16_t(word & 0xFFFF)) * 65536 + int64_t(word >> 16);
    default:
        return word;
    }
}

// Strictly above: equal words give false, which lets a range have the same minimum and maximum.
bool Above(uint32_t a, uint32_t b, TW_UINT16 type) {
    return OrderKey(a, type) > OrderKey(b, type);
}

} // namespace

CCapRange::CCapRange(uint32_t id, TW_UINT16 itemType, uint32_t maxValue, uint32_t minValue,
                     uint32_t step, uint32_t defaultValue, uint32_t currentValue, bool readOnly,
                     CapHandlerProc handler)
    : CCapability(id, TWON_RANGE, itemType, readOnly, handler), mCurrentValue(currentValue),
      mDefaultValue(defaultValue), mMaxValue(maxValue), mMinValue(minValue), mStep(step),
      mInitial{maxValue, minValue, step, defaultValue} {}

// The current value is left as it is, even if it lies outside the restored limits.
void CCapRange::RestoreConstraint() {
    mMaxValue = mInitial.maxValue;
    mMinValue = mInitial.minValue;
    mStep = mInitial.step;
    mDefaultValue = mInitial.defaultValue;
}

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
        // The container's five value fields are full 32-bit slots whatever the item type, so each
        // value is first laid out in a zeroed slot and then written whole.
        for (const auto& field : fields) {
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
    StKeepForRefusal kept(*this);
    if (!CallHandler(kMsgBeforeSet, cap)) {
        ThrowIfTwNot_(cap->ConType == TWON_RANGE || cap->ConType == TWON_ONEVALUE, TWRC_FAILURE,
                      TWCC_CAPBADOPERATION);
        CCapability::SetItem(cap);
        StHostContainer host(cap);
        const TW_UINT16 hostType = host.ItemType();
        RefuseUnlessWordType(hostType);
        // A whole number sent to a fixed-point range is taken as that number in fixed point;
        // the range keeps its type.
        bool converted = false;
        // Reads one 32-bit slot of the host's container and returns it as a word to store. As a
        // side effect it sets converted, so the resulting type can be worked out only after the
        // reads.
        const auto read = [&](size_t offset) {
            uint32_t value = 0;
            CopyItem(host.Bytes(offset, sizeof(uint32_t)), value, hostType, true);
            uint32_t word = 0;
            if (TakeAsOwnFixed(hostType, value, word)) {
                converted = true;
                return word;
            }
            return GetItemValue(value, hostType);
        };
        if (cap->ConType == TWON_RANGE) {
            const uint32_t minValue = read(offsetof(TW_RANGE, MinValue));
            const uint32_t maxValue = read(offsetof(TW_RANGE, MaxValue));
            const uint32_t step = read(offsetof(TW_RANGE, StepSize));
            const uint32_t defaultValue = read(offsetof(TW_RANGE, DefaultValue));
            const uint32_t currentValue = read(offsetof(TW_RANGE, CurrentValue));
            const TW_UINT16 type = converted ? TW_UINT16(TWTY_FIX32) : hostType;
            // The comparison uses the converted words and the resulting type, so a whole-number
            // range that equals a read-only fixed-point one is accepted.
            if (IsReadOnly() &&
                (type != GetItemType() || minValue != mMinValue || maxValue != mMaxValue ||
                 step != mStep || defaultValue != mDefaultValue || currentValue != mCurrentValue))
                RefuseIfReadOnly();
            // A step of 0 or a minimum above the maximum is refused before any member changes. In
            // fixed point a minimum of -0.5 (0x8000FFFF) and a maximum of 1 (0x00000001) pass,
            // with keys -32768 and 65536; compared as raw words they would look reversed.
            ThrowIfTwNot_(step != 0 && !Above(minValue, maxValue, type), TWRC_FAILURE,
                          TWCC_BADVALUE);
            mMinValue = minValue;
            mMaxValue = maxValue;
            mStep = step;
            mDefaultValue = defaultValue;
            mCurrentValue = currentValue;
        } else {
            const uint32_t value = read(offsetof(TW_ONEVALUE, Item));
            // A read-only range takes only its present type and value.
            const TW_UINT16 type = converted ? TW_UINT16(TWTY_FIX32) : hostType;
            if (IsReadOnly() && (type != GetItemType() || value != mCurrentValue))
                RefuseIfReadOnly();
            mCurrentValue = value;
        }
        // The type changes last, because the read-only tests above compare against the old one.
        SetItemType(converted ? TW_UINT16(TWTY_FIX32) : hostType);
    }
    return kept.AfterSet(cap);
}

CCapability::UndoProc CCapRange::KeepValue() {
    // The five values are captured by copy and put back without checks, as they were the range's
    // own state. The procedure holds this as a bare pointer and must not outlive the capability.
    return [this, current = mCurrentValue, deflt = mDefaultValue, maxValue = mMaxValue,
            minValue = mMinValue, step = mStep] {
        mCurrentValue = current;
        mDefaultValue = deflt;
        mMaxValue = maxValue;
        mMinValue = minValue;
        mStep = step;
    };
}
