// A capability that offers a list of values of which one is current, answered in an
// enumeration container. Indices are 0-based. A host may set an enumeration whose indices lie
// outside its items; such an index reads as the value 0.
#pragma once

#include "classlib/LArray.h"
#include "core/CCapability.h"

class CCapEnum : public CCapability, public LArray {
public:
    CCapEnum(uint32_t id, TW_UINT16 itemType, const uint32_t* values, uint32_t count,
             uint32_t defaultIndex, uint32_t currentIndex, bool readOnly, CapHandlerProc handler);

    bool GetItem(TW_CAPABILITY* cap) override;
    // A one-value or range picks the item equal to its value; any other container but an
    // array replaces the list, its type and both indices.
    bool SetItem(TW_CAPABILITY* cap) override;
    // One-value containers of the current and the default item; the handler is not called.
    void GetCurrentItem(TW_CAPABILITY* cap) override;
    void GetDefaultItem(TW_CAPABILITY* cap) override;

    uint32_t GetCurrentValue() const override { return ItemAtIndex(mCurrentIndex); }
    // Makes the item equal to value current; a value missing from the list throws
    // (TWRC_FAILURE, TWCC_BADVALUE).
    void SetCurrentValue(uint32_t value) override;
    // The item that was current when the capability was made.
    uint32_t GetDefaultValue() const override { return ItemAtIndex(mInitialIndex); }

private:
    uint32_t ItemAtIndex(uint32_t index) const;

    uint32_t mDefaultIndex;
    uint32_t mInitialIndex;
    uint32_t mCurrentIndex;
};
