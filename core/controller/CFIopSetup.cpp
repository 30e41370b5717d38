/*
 * Adds the film parts to the base controller's setup: the saved film frame goes to the scanner
 * before the base sets up the capabilities, while the default film profiles and the input profile
 * for film follow the base's own work.
 */
#include "core/controller/CFIop.h"

#include "core/controller/ProfileCapabilities.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapHandlers.h"
#include "core/twain/ScanArea.h"
#include "pipeline/device/CScanner.h"

#include <cstring>

short CFIop::SetupCapabilities() {
    if (mScanner) {
        // With no saved frame the scanner gets an empty area of four zeros.
        uint32_t frame[4] = {}; // left, top, right, bottom
        if (const void* saved = CCapMgr::GetCapPtr(kCapToolboxFilmFrame))
            std::memcpy(frame, saved, sizeof frame);
        TRect<uint32_t> area(frame[0], frame[1], frame[2], frame[3]);
        mScanner->SetFilmScanArea(area);
    }
    return CIop::SetupCapabilities();
}

short CFIop::SetDefaultCapabilities() {
    if (short err = CIop::SetDefaultCapabilities())
        return err;
    const short err = SetDefaultFilmProfiles();
    if (err)
        ShowMessage(err, nullptr, 0, 0);
    return err;
}

short CFIop::SetCurrentProfile() {
    const short err = CIop::SetCurrentProfile();
    if (mScanner && CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16) == TWLP_TRANSMISSIVE) {
        // For film, this replaces the input profile after the base has chosen; ICAP_AUTOBRIGHT
        // selects the negative one.
        const uint32_t input = CCapMgr::GetCapValue(ICAP_AUTOBRIGHT, TWTY_BOOL) != 0
                                   ? kCapInputProfileNegative
                                   : kCapInputProfilePositive;
        mScanner->SetCMProf(kInputProfile,
                            static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(input)), 0);
    }
    return err;
}
