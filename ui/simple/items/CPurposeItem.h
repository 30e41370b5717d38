// What a scan is for. Bits 0-3 of the item number also classify it: bit 0 print, bit 1 screen,
// bit 3 either of the two; bit 31 of the id ends its output-size menu with the entry for a new
// user-defined size.
#pragma once

#include "ui/simple/items/CSimItem.h"

class CPurposeItem : public CSimItem {
public:
    // The name comes from the purposes' name list when the descriptor has none; the first
    // value is the default output resolution in dots per inch.
    explicit CPurposeItem(const SSimItemDesc& desc);

    uint32_t GetResolution() const { return mResolution; }
    bool IsPrintItem() const { return (GetItemID() & 0x1) != 0; }
    bool IsScreenItem() const { return (GetItemID() & 0x2) != 0; }
    bool EitherPurpose() const { return (GetItemID() & 0x8) != 0; }
    bool IsSupportCustomMenu() const { return (GetItemID() & simitem::kCustomMenuFlag) != 0; }

private:
    uint32_t mResolution = 0;
};
