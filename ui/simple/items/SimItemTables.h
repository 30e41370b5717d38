// The built-in image sources, purposes and output sizes of the scanning window, as descriptors
// from which the item tree is built (output sizes first, then purposes, then image sources).
// Names come from the name lists at each row's index. Print sizes are read from the main
// window's paper tables when the tables are filled, at load time.
#pragma once

#include "ui/simple/items/SSimItemDesc.h"

extern const SSimItemDesc* const sImageSourceItemDesc;
extern const long sImageSourceItemCount;
extern const SSimItemDesc* const sPurposeItemDesc;
extern const long sPurposeItemCount;
extern const SSimItemDesc* const sOutputSizeItemDesc;
extern const long sOutputSizeItemCount;
