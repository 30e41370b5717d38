#include "pipeline/color/ScanSetup.h"

#include "core/twain/CCapMgr.h"
#include "pipeline/device/CScanner.h"

CMMScanSetup CMMCurrentScanSetup() {
    CMMScanSetup setup;
    setup.secondScanner = CScanner::Is2ndScanner();
    if (CCapMgr::GetCapMgr()) {
        setup.lightPath = uint16_t(CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16));
        // The film mode handler keeps the negative flag in ICAP_AUTOBRIGHT.
        setup.negative = CCapMgr::GetCapValue(ICAP_AUTOBRIGHT, TWTY_BOOL) != 0;
    }
    return setup;
}
