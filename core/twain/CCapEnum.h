// A capability that offers a list of values of which one is current, answered in an
// enumeration container. Indices are 0-based; an enumeration whose indices lie outside its
// items is refused (TWRC_FAILURE, TWCC_BADVALUE).
#pragma once

#include "classlib/LArray.h"
#include "core/twain/CCapability.h"

#include <vector>

class CCapEnum : public CCapability, public LArray {
public:
    CCapEnum(uint32_t id, TW_UINT16 itemType, const uint32_t* values, uint32_t count,
             uint32_t defaultIndex, uint32_t currentIndex, bool readOnly, CapHandlerProc handler);

    bool GetItem(TW_CAPABILITY* cap) override;
    // A one-value or range picks the item equal to its value; any other container but an
    // array replaces the list, its type and both indices (until a reset). A read-only capability takes only
    // its current item, or an enumeration equal to its own (else TWRC_FAILURE,
    // TWCC_CAPBADOPERATION); items that are not 1, 2 or 4 bytes are refused (TWRC_FAILURE,
    // TWCC_BADVALUE).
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

protected:
    UndoProc KeepValue() override;
    // The list and default index the capability was made with.
    void RestoreConstraint() override;

private:
    uint32_t ItemAtIndex(uint32_t index) const;
    // True when the host's enumeration is this list as it stands.
    bool SameAs(TW_UINT16 type, uint32_t count, uint32_t current, uint32_t deflt,
                const uint8_t* items) const;

    uint32_t mDefaultIndex;
    uint32_t mInitialIndex;
    uint32_t mCurrentIndex;
    std::vector<uint32_t> mInitialItems;
    uint32_t mInitialDefaultIndex;
};
