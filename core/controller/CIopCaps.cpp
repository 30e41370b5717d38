/*
 * Reads and writes single capabilities in the store at the moment of the call, with nothing kept
 * here between calls.
 */
#include "core/controller/CIopCaps.h"

#include "core/twain/CCapMgr.h"
#include "twain/TWAIN.h"

namespace iopcaps {

bool IsReducedWindowFilmCase() {
    return CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16) == TWLP_TRANSMISSIVE &&
           CCapMgr::GetCapValue(kCapFilmMode, TWTY_UINT16) == kFilmModeChosenFrames;
}

bool IsUIOff() {
    return CCapMgr::GetCapValue(kCapUIOffMode, TWTY_BOOL) != 0;
}

int16_t GetXferCount() {
    return static_cast<int16_t>(CCapMgr::GetCapValue(CAP_XFERCOUNT, TWTY_INT16));
}

void SetXferCount(int16_t count) {
    // A count of -1 travels as 0xFFFFFFFF, and the cast in GetXferCount brings it back to -1.
    CCapMgr::SetCapValue(CAP_XFERCOUNT, static_cast<uint32_t>(count), TWTY_INT16);
}

} // namespace iopcaps
