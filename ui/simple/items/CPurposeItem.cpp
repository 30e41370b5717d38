#include "ui/simple/items/CPurposeItem.h"

namespace {
constexpr short kPurposeNames = 17081;
}

CPurposeItem::CPurposeItem(const SSimItemDesc& desc)
    : CSimItem(desc), mResolution(desc.value1.AsUInt()) {
    TakeName(desc, kPurposeNames);
}
