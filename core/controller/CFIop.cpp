/*
 * Extends the controller CIop with film settings, mostly by letting the base do its part and then
 * adding the film's. SaveCapabilitiesSelf fills the settings block in host order and
 * SaveCapSwapHostToBig then makes it big-endian; on loading, LoadCapSwapBigToHost must come before
 * LoadCapabilitiesSelf. All four go through the one list FilmCapFields, so they stay in step. The
 * light path capability chooses between the film's profile, dialog and window and the base's.
 */
#include "core/controller/CFIop.h"

#include "core/controller/SettingsFile.h"
#include "core/messages/ProgressWindows.h"
#include "core/messages/ShowMessage.h"
#include "core/support/StringLists.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "pipeline/color/ColorMatching.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <utility>

using namespace fv::settings;

unsigned long CFIop::GetFVCapDataSize() {
    return kFilmCapBlockSize;
}

bool CFIop::LoadCapabilitiesSelf(const void* block) {
    const auto* b = static_cast<const uint8_t*>(block);
    // Checked before anything is applied, so that a damaged block leaves every default.
    if (HostLong(b, kFilmPartOffset) != kFilmPartMarker)
        return false;
    // The film fields wait until the base has accepted the block, so a refusal there leaves them
    // untouched.
    if (!CIop::LoadCapabilitiesSelf(block))
        return false;
    ApplyCapFields(FilmCapFields(), b);
    return true;
}

bool CFIop::SaveCapabilitiesSelf(void* block) {
    if (!CIop::SaveCapabilitiesSelf(block))
        return false;
    auto* b = static_cast<uint8_t*>(block);
    SetHostLong(b, kFilmPartOffset, kFilmPartMarker);
    StoreCapFields(FilmCapFields(), b);
    return true;
}

void CFIop::LoadCapSwapBigToHost(void* block) {
    CIop::LoadCapSwapBigToHost(block);
    auto* b = static_cast<uint8_t*>(block);
    // The marker is swapped on its own, apart from the field list, because loading compares it in
    // host order.
    Long_SwapBigToHost(b + kFilmPartOffset);
    SwapCapFields(FilmCapFields(), b, true);
}

void CFIop::SaveCapSwapHostToBig(void* block) {
    CIop::SaveCapSwapHostToBig(block);
    auto* b = static_cast<uint8_t*>(block);
    Long_SwapHostToBig(b + kFilmPartOffset);
    SwapCapFields(FilmCapFields(), b, false);
}

namespace {

// The bits of the required-file flags that the film items of the driver-data list set.
constexpr unsigned long kNegativeProfileBit = 0x4;
constexpr unsigned long kPositiveProfileBit = 0x8;
constexpr unsigned long kNegativeDataBit = 0x20;
constexpr unsigned long kPositiveDataBit = 0x40;
constexpr unsigned long kFrameSearchBit = 0x80;

} // namespace

short CFIop::CheckSubFileExistence() {
    const short err = CIop::CheckSubFileExistence();
    if (err != noErr)
        return err;
    const SInt16 list = DriverFilesList();
    // Every result is recorded before the test at the end, so one missing file does not hide the
    // state of the others.
    SetFileExistence(kNegativeProfileBit, FileInProfilesFolder(list, kNegativeProfileItem),
                     nullptr);
    SetFileExistence(kPositiveProfileBit, FileInProfilesFolder(list, kPositiveProfileItem),
                     nullptr);
    SetFileExistence(kNegativeDataBit, FileInPrefDriverFolder(list, kNegativeDataItem), nullptr);
    SetFileExistence(kPositiveDataBit, FileInPrefDriverFolder(list, kPositiveDataItem), nullptr);
    SetFileExistence(kFrameSearchBit, FileInPrefDriverFolder(list, kFrameSearchItem), nullptr);
    // The five bits make the mask 0xEC (0x4 + 0x8 + 0x20 + 0x40 + 0x80); 0x10 is not among them.
    return ExistTheFile(kNegativeProfileBit | kPositiveProfileBit | kNegativeDataBit |
                        kPositiveDataBit | kFrameSearchBit)
               ? noErr
               : fnfErr;
}

short CFIop::SetupCapabilities() {
    if (CScanner* scanner = GetScanner()) {
        if (const auto* area = static_cast<const uint8_t*>(CCapMgr::GetCapPtr(kCapFilmScanArea))) {
            uint32_t edges[4];
            // The capability's data is read as four 32-bit edges; copying them makes no demand on
            // the alignment of the pointer.
            std::memcpy(edges, area, sizeof edges);
            TRect<uint32_t> rect(edges[0], edges[1], edges[2], edges[3]);
            scanner->SetFilmScanArea(rect);
        }
    }
    return CIop::SetupCapabilities();
}

short CFIop::SetDefaultCapabilities() {
    short err = CIop::SetDefaultCapabilities();
    if (err != noErr)
        return err;
    const SInt16 list = DriverFilesList();
    // The negative profile is stored before the positive one is looked up, so an error in the
    // second round leaves the first profile set.
    for (auto [item, capID] : {std::pair{kNegativeProfileItem, kCapInputProfileNegative},
                               std::pair{kPositiveProfileItem, kCapInputProfilePositive}}) {
        // A cleared record for each round, so that nothing of the negative film's profile carries
        // over into the positive one's.
        SCMMProfInfo record{};
        GetIndString(record.fileName, list, item);
        err = GetProfileNameAndHeader(&record, false);
        if (err != noErr) {
            ShowMessage(err, nullptr, 0, 1);
            return err;
        }
        CCapMgr::SetCapPtr(capID, &record);
    }
    return noErr;
}

short CFIop::SetCurrentProfile() {
    // The base runs first, so that for film the profile set below has the last word. An error from
    // the base is returned at the end but does not keep the film profile from being set.
    const short err = CIop::SetCurrentProfile();
    CScanner* scanner = GetScanner();
    if (scanner && CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32) == TWLP_TRANSMISSIVE) {
        const uint32_t capID = CCapMgr::GetCapValue(kCapNegativeFilm, TWTY_UINT32) != 0
                                   ? kCapInputProfileNegative
                                   : kCapInputProfilePositive;
        scanner->SetCMProf(kInputProfile,
                           static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(capID)), 0);
    }
    return err;
}

void CFIop::SetRegisterUIClass() {
    CIop::SetRegisterUIClass();
}

short CFIop::GetScanDlog() {
    if (CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16) == TWLP_TRANSMISSIVE)
        return kFilmProgressWindowID;
    return CIop::GetScanDlog();
}

short CFIop::GetMainUIWindowID() {
    constexpr short kReducedWindow = 600;
    // Both conditions must hold: film in another mode, or the chosen-frames mode with another
    // light path, gets the base's window.
    if (CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32) == TWLP_TRANSMISSIVE &&
        CCapMgr::GetCapValue(kCapFilmMode, TWTY_UINT32) == kFilmModeChosenFrames)
        return kReducedWindow;
    return CIop::GetMainUIWindowID();
}
