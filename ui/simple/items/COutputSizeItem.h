// An output size: free crop, a screen size in pixels, a print size or a size the user defined.
// Width and height are pixels for units 5 and 1/1200 inch otherwise (the units then only choose
// how the size is shown). The pour type is the purpose class the size belongs to.
#pragma once

#include "ui/simple/items/CSimItem.h"

class COutputSizeItem : public CSimItem {
public:
    // The name comes from the output sizes' name list when the descriptor has none; width and
    // height are the first two values, the units the third. Not swapped, no purpose class.
    explicit COutputSizeItem(const SSimItemDesc& desc);
    // A copy of another size (name, values, class and swap mode) outside the registry, for
    // the free-crop entry that each purpose holds on its own.
    COutputSizeItem(const COutputSizeItem& other);

    double GetWidth() const { return mWidth; }
    double GetHeight() const { return mHeight; }
    uint32_t GetUnits() const { return mUnits; }
    void SetUnits(uint32_t units) { mUnits = units; }
    uint32_t GetPourType() const { return mPourType; }
    void SetPourType(uint32_t pourType) { mPourType = pourType; }
    bool GetSwapMode() const { return mSwapped; }
    void SwapWH() { mSwapped = !mSwapped; }
    void ResetSwapWH() { mSwapped = false; }

    bool IsCustomItem() const { return IsCustomItem(GetItemID()); }
    bool IsFreeCropItem() const { return IsFreeCropItem(GetItemID()); }
    static bool IsCustomItem(uint32_t id) { return (id & simitem::kCustomSizeFlag) != 0; }
    static bool IsFreeCropItem(uint32_t id) { return (id & simitem::kFreeCropFlag) != 0; }

    using CSimItem::Flatten;
    // The record of a user-defined size: id, name, width, height, units and purpose class.
    void Flatten(SAdvItemDesc* desc) const;

private:
    bool mSwapped = false;
    double mWidth = 0.0;
    double mHeight = 0.0;
    uint32_t mUnits = 0;
    uint32_t mPourType = 0;
};
