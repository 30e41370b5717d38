/*
 * Builds an image source from its descriptor, keeping the first value as option flags.
 */
#include "ui/simple/items/CImageSourceItem.h"

namespace {
constexpr short kImageSourceNames = 17080;
}

CImageSourceItem::CImageSourceItem(const SSimItemDesc& desc)
    : CSimItem(desc), mOptions(desc.value1.AsUInt()) {
    TakeName(desc, kImageSourceNames);
}
