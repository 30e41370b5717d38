// What lies on the glass or in the film holder. The option flags say the colour mode (bit 2
// black and white, bit 1 grayscale, neither colour) and which corrections start switched on
// (bit 8 unsharp mask, bit 9 descreening).
#pragma once

#include "ui/simple/items/CSimItem.h"

class CImageSourceItem : public CSimItem {
public:
    // The name comes from the image sources' name list when the descriptor has none; the first
    // value holds the option flags.
    explicit CImageSourceItem(const SSimItemDesc& desc);

    uint32_t GetOptions() const { return mOptions; }
    bool IsGray() const { return (mOptions & 0x2) != 0; }
    bool IsBW() const { return (mOptions & 0x4) != 0; }
    bool IsUSM() const { return (mOptions & 0x100) != 0; }
    bool IsDescreen() const { return (mOptions & 0x200) != 0; }

private:
    uint32_t mOptions = 0;
};
