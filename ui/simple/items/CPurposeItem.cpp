/*
 * Builds a purpose from its descriptor, taking the first value as resolution.
 */
#include "ui/simple/items/CPurposeItem.h"

#include "core/support/StringLists.h"

CPurposeItem::CPurposeItem(const SSimItemDesc& desc)
    : CSimItem(desc), mResolution(desc.value1.AsUInt()) {
    TakeName(desc, kPurposeNames);
}
