/*
 * Gives the capabilities their starting values and hands the colour profiles to the scanner. The
 * set-up has a fixed order: the defaults first, then the saved settings over them, then the
 * profiles, which are read back from the capabilities those steps leave behind. The capability
 * manager is the state these steps share. Separate helpers write the language record into the
 * settings file and decide whether dust removal suits the current colour mode, light path and film
 * type.
 */
#include "core/controller/CIop.h"

#include "classlib/LException.h"
#include "core/messages/ShowMessage.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/StringLists.h"
#include "core/support/LayoutLanguage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "pipeline/color/ColorMatching.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

// The language of the installation: "English" selects US sizes and inches.
constexpr char kEnglish[] = "English";

// Paper sizes and units of ICAP_SUPPORTEDSIZES and the interface's units.
constexpr uint32_t kPaperUSLetter = 3;
constexpr uint32_t kPaperA4 = 1;

// The language record of the settings file's resource fork.
constexpr ResType kLanguageResType = FourCC("LRes");
constexpr short kLanguageResID = 16010;
constexpr size_t kLanguageRecordSize = 64;

} // namespace

// An LException from any step becomes a return code here. A failed default ends the set-up before
// the settings file is read or a profile reaches the scanner.
short CIop::SetupCapabilities() {
    try {
        if (const short err = SetDefaultCapabilities(); err != noErr)
            return err;
        // A missing or unusable settings file leaves the defaults.
        LoadCapabilities();
        SetCurrentProfile();
        return noErr;
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
}

short CIop::SetDefaultCapabilities() {
    const bool english = IsLayoutLanguage(kEnglish);
    CCapMgr::SetCapValue(ICAP_SUPPORTEDSIZES, english ? kPaperUSLetter : kPaperA4, TWTY_UINT16);
    CCapMgr::SetCapValue(kCapUnits, english ? TWUN_INCHES : TWUN_CENTIMETERS, TWTY_UINT32);

    // Without a preferences folder the temporary folder capability is left as it was, and the
    // set-up goes on.
    FSSpec prefs{};
    if (LoadDefultPrefsFolder(&prefs) == noErr)
        CCapMgr::SetCapPtr(kCapTempFolder, &prefs);

    // The records are filled aside and stored only when complete, so that a profile that
    // cannot be read leaves no half-named record behind.
    SCMMProfInfo source{};
    GetIndString(source.fileName, DriverFilesList(), kFlatbedProfileItem);
    short err = GetProfileNameAndHeader(&source, false);
    if (err == noErr) {
        // The input profile stays stored even when the output profile then fails.
        CCapMgr::SetCapPtr(kCapInputProfileFlatbed, &source);
        SCMMProfInfo output{};
        err = GetProfileNameAndHeader(&output, true);
        if (err == noErr)
            CCapMgr::SetCapPtr(kCapOutputProfile, &output);
    }
    if (err != noErr) {
        ShowMessage(err, nullptr, 0, 1);
        return err;
    }
    return noErr;
}

short CIop::SetCurrentProfile() {
    if (!mScanner)
        return noErr;
    // The flatbed input profile goes only to a reflective scan; the output profile is set for
    // every light path.
    if (CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32) == TWLP_REFLECTIVE)
        mScanner->SetCMProf(
            kInputProfile,
            static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(kCapInputProfileFlatbed)), 0);
    const auto option = uint8_t(CCapMgr::GetCapValue(kCapMatchToMonitor, TWTY_UINT32) & 0xFF);
    mScanner->SetCMProf(kOutputProfile,
                        static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(kCapOutputProfile)),
                        option);
    return noErr;
}

bool CIop::SaveLocalizeInfoRes() {
    uint8_t record[kLanguageRecordSize] = {};
    Str255 language{};
    GetIndString(language, kLanguageList, kLanguageItem);
    // The record is a length byte, then the text, padded with zeros. Its 64 bytes hold 63
    // characters, so a name of 70 is cut to 63 and the length byte says 63.
    const size_t length = std::min<size_t>(language[0], kLanguageRecordSize - 1);
    record[0] = uint8_t(length);
    std::memcpy(record + 1, language + 1, length);
    FSSpec settings{};
    if (GetPrefFileSpec(settings, true) != noErr)
        return false;
    return SetResource(settings, kLanguageResType, kLanguageResID, record, sizeof record);
}

// The answer starts as true and each test can only turn it to false, so their order does not
// matter. The two unnamed arguments play no part.
bool CIop::IsValidRemoveDust(unsigned char setting, unsigned char, unsigned char force,
                             unsigned char) {
    bool valid = true;
    if (CCapMgr::GetCapValue(kCapColorMode, TWTY_UINT32) == 0)
        valid = false;
    if (CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32) == TWLP_TRANSMISSIVE) {
        if (CScannerTables::GetDeviceType(kDeviceTypeNoDustRemoval) != 0)
            valid = false;
        // The film type counts only for a transmissive scan; a value left over from film cannot
        // refuse a reflective one.
        const uint32_t filmType = CCapMgr::GetCapValue(kCapFilmType, TWTY_UINT32);
        if (filmType == 2 || filmType == 3)
            valid = false;
    }
    // A setting of 0 is refused unless force is given.
    if (setting == 0 && force == 0)
        valid = false;
    return valid;
}
