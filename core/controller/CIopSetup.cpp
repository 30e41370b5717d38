#include "core/controller/CIop.h"

#include "classlib/LException.h"
#include "core/controller/ProfileCapabilities.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapHandlers.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <cstring>

namespace {

constexpr SInt16 kLanguageList = 17000;
constexpr uint32_t kCapCustomUnits = 0x8023;
constexpr uint32_t kCapTempFolder = 0x8028;
constexpr uint32_t kCapMatchToMonitor = 0x802C;

bool LanguageIsEnglish() {
    Str255 language = {};
    GetIndString(language, kLanguageList, 1);
    static constexpr char kEnglish[] = "English";
    return language[0] == sizeof kEnglish - 1 &&
           std::memcmp(language + 1, kEnglish, sizeof kEnglish - 1) == 0;
}

const SCMMProfInfo* ProfileRecord(uint32_t id) {
    return static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(id));
}

} // namespace

short CIop::SetupCapabilities() {
    try {
        if (short err = SetDefaultCapabilities())
            return err;
        // A missing or unusable settings file leaves the defaults.
        LoadCapabilities();
        SetCurrentProfile();
        return 0;
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
}

short CIop::SetDefaultCapabilities() {
    const bool english = LanguageIsEnglish();
    CCapMgr::SetCapValue(ICAP_SUPPORTEDSIZES, english ? TWSS_USLETTER : TWSS_A4, TWTY_UINT16);
    CCapMgr::SetCapValue(kCapCustomUnits, english ? TWUN_INCHES : TWUN_CENTIMETERS, TWTY_UINT16);

    FSSpec folder{};
    if (LoadDefultPrefsFolder(&folder) == 0)
        CCapMgr::SetCapPtr(kCapTempFolder, &folder);

    const short err = SetDefaultProfiles();
    if (err)
        ShowMessage(err, nullptr, 0, 0);
    return err;
}

short CIop::SetCurrentProfile() {
    if (!mScanner)
        return 0;
    if (CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16) == TWLP_REFLECTIVE)
        mScanner->SetCMProf(kInputProfile, ProfileRecord(kCapInputProfileFlatbed), 0);
    mScanner->SetCMProf(kOutputProfile, ProfileRecord(kCapOutputProfile),
                        uint8_t(CCapMgr::GetCapValue(kCapMatchToMonitor, TWTY_UINT32)));
    return 0;
}
