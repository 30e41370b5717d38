/*
 * Fills the profile records of the capability store from installed profiles: the defaults by file
 * name or from the system, a chosen one by finding it again. Each path builds its SCMMProfInfo on
 * the stack and passes it to SetCapPtr only after the lookup has succeeded.
 */
#include "core/controller/ProfileCapabilities.h"

#include "core/support/StringLists.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapHandlers.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <memory>

namespace {

struct ProfileCloser {
    void operator()(OpaqueCMProfileRef* prof) const { CMCloseProfile(prof); }
};
using OwnedProfile = std::unique_ptr<OpaqueCMProfileRef, ProfileCloser>;

struct SearchDisposer {
    void operator()(OpaqueCMProfileSearchRef* search) const { CMDisposeProfileSearch(search); }
};
using OwnedSearch = std::unique_ptr<OpaqueCMProfileSearchRef, SearchDisposer>;

// The record of an installed scanner profile named by the driver-file list; stored only when
// the profile is there.
short SetScannerProfile(uint32_t id, SInt16 item) {
    SCMMProfInfo record;
    std::memset(&record, 0, sizeof record);
    GetIndString(record.fileName, CScanner::Is2ndScanner() ? kDriverFilesList2nd : kDriverFilesList,
                 item);
    // GetIndString reports no error: a missing list or item shows only as a Pascal string of
    // length 0.
    if (record.fileName[0] == 0)
        return short(resNotFound);
    if (short err = GetProfileNameAndHeader(&record, false))
        return err;
    CCapMgr::SetCapPtr(id, &record);
    return 0;
}

} // namespace

bool IsProfileCapability(uint32_t id, bool* isSource) {
    const bool input = id == kCapInputProfileFlatbed || id == kCapInputProfileNegative ||
                       id == kCapInputProfilePositive;
    // Written for a foreign id too, as false; only the return value tells that id from the output
    // profile.
    if (isSource)
        *isSource = input;
    return input || id == kCapOutputProfile;
}

short SetDefaultProfiles() {
    if (short err = SetScannerProfile(kCapInputProfileFlatbed, kFlatbedProfileItem))
        return err;
    SCMMProfInfo system;
    std::memset(&system, 0, sizeof system);
    if (short err = GetProfileNameAndHeader(&system, true))
        return err;
    CCapMgr::SetCapPtr(kCapOutputProfile, &system);
    return 0;
}

short SetDefaultFilmProfiles() {
    if (short err = SetScannerProfile(kCapInputProfileNegative, kNegativeProfileItem))
        return err;
    // When this second step fails, the negative profile stored above stays.
    return SetScannerProfile(kCapInputProfilePositive, kPositiveProfileItem);
}

std::vector<SCMMProfInfo> ListProfiles(uint32_t id) {
    std::vector<SCMMProfInfo> profiles;
    bool isSource = false;
    if (!IsProfileCapability(id, &isSource))
        return profiles;
    // Reaches the filter by address as the search's refCon; the mask matches any profile, so the
    // filter alone selects.
    uint8_t kind = isSource ? 1 : 0;
    CMSearchRecord spec{};
    spec.searchMask = cmMatchAnyProfile;
    spec.filter = CMMSearchFilterProc;
    UInt32 count = 0;
    CMProfileSearchRef raw = nullptr;
    if (CMNewProfileSearch(&spec, &kind, &count, &raw) != noErr)
        return profiles;
    OwnedSearch search(raw);
    // ColorSync counts from 1: a count of 3 means indexes 1, 2 and 3. A profile that cannot be
    // fetched is skipped.
    for (UInt32 index = 1; index <= count; ++index) {
        CMProfileRef found = nullptr;
        if (CMSearchGetIndProfile(search.get(), index, &found) != noErr)
            continue;
        // Closes the reference at the end of each pass, also when no record could be made.
        OwnedProfile profile(found);
        SCMMProfInfo record;
        if (GetProfileRecord(profile.get(), &record))
            profiles.push_back(record);
    }
    return profiles;
}

short ChooseProfile(uint32_t id, const SCMMProfInfo& profile) {
    bool isSource = false;
    if (!IsProfileCapability(id, &isSource))
        return short(paramErr);
    OwnedProfile installed(GetProfileReference(&profile, isSource));
    SCMMProfInfo record;
    // The null test comes first, so the record is read only from an open profile; what is stored
    // comes from that profile, not from the caller's copy.
    if (!installed || !GetProfileRecord(installed.get(), &record))
        return kCMMErrOpenProfile;
    CCapMgr::SetCapPtr(id, &record);
    return 0;
}
