/*
 * Builds output sizes from descriptors, copies them outside the registry and flattens them into
 * storable records.
 */
#include "ui/simple/items/COutputSizeItem.h"

namespace {
constexpr short kOutputSizeNames = 17082;
}

COutputSizeItem::COutputSizeItem(const SSimItemDesc& desc)
    : CSimItem(desc), mWidth(desc.value1.AsDouble()), mHeight(desc.value2.AsDouble()),
      mUnits(desc.value3.AsUInt()) {
    TakeName(desc, kOutputSizeNames);
}

COutputSizeItem::COutputSizeItem(const COutputSizeItem& other) = default;

void COutputSizeItem::Flatten(SAdvItemDesc* desc) const {
    // Resets the whole inner descriptor, so it has to run before the values are set.
    CSimItem::Flatten(&desc->desc);
    desc->desc.value1 = UDataType(mWidth);
    desc->desc.value2 = UDataType(mHeight);
    desc->desc.value3 = UDataType(mUnits);
    desc->pourType = mPourType;
}
