// ICAP_SUPPORTEDSIZES as TWAIN hosts see it: the standard paper sizes that fit on the glass,
// each with the dimensions the standard gives it, and TWSS_NONE for the whole glass. A size the
// host sets becomes the frame, that size at the glass's corner; the current size is the one the
// frame is, TWSS_NONE for the whole glass or any other frame.
//
// The capability object itself keeps the main window's paper-size choice (its own list of
// codes and photo sizes); hosts never meet that list.
#pragma once

#include "twain/TWAIN.h"

namespace fv::twain::papersizes {

// MSG_GET: an enumeration of the sizes, current and default index with them.
void Get(TW_CAPABILITY* cap);
// MSG_GETCURRENT and MSG_GETDEFAULT: one-values of the frame's size and of TWSS_NONE.
void GetCurrent(TW_CAPABILITY* cap);
void GetDefault(TW_CAPABILITY* cap);
// MSG_SET: a one-value or an enumeration's current item; a size that is not listed (larger
// than the glass or unknown) is refused (TWRC_FAILURE, TWCC_BADVALUE), other containers
// (TWRC_FAILURE, TWCC_CAPBADOPERATION).
void Set(TW_CAPABILITY* cap);
// MSG_RESET: the frame back to the whole glass.
void Reset();

} // namespace fv::twain::papersizes
