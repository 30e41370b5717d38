// The capabilities the controller reads while it is enabled, and the tests of them that
// several of its duties share.
#pragma once

#include "core/twain/PrivateCaps.h"

#include <cstdint>

namespace iopcaps {

// Transmissive light path in the reduced-window film mode.
bool IsReducedWindowFilmCase();
// Private capability 0x800A set.
bool IsUIOff();
// CAP_XFERCOUNT as the host sees it (-1: any number).
int16_t GetXferCount();
void SetXferCount(int16_t count);

} // namespace iopcaps
