// The descriptor table the capability store is built from: one row per capability, with its
// container, item type, initial values and read-only flag, in the order lookups find them.
// Also the list CAP_SUPPORTEDCAPS reports and the (empty) list of CAP_EXTENDEDCAPS.
#pragma once

#include "core/twain/CCapMgr.h"

#include <cstdint>

extern const SMakeCapParam sCapDesc[];
extern const uint32_t sNumOfCapDesc;

extern const uint32_t sSuppotedCapsList[];
extern const uint32_t sNumOfSuppotedCaps;
// The list CAP_SUPPORTEDCAPS reports: the capabilities of sSuppotedCapsList the table has,
// then the standard ones it has that the list leaves out.
const uint32_t* SupportedCapsList(uint32_t* count);
extern const uint32_t sNumOfExtendedCaps;
