/*
 * Turns stored profile records into open profiles and open profiles into records, and makes colour
 * worlds from them. GetProfileReference runs a profile search with CMMSearchFilterProc as its
 * filter, builds a record of each candidate and compares it with the wanted one; cmm_Open joins
 * two such references in a world. cmm_GetProfiles does not search: it opens the scanner's profile
 * by a file name from a string list. References handed out through a result or an out parameter
 * are the caller's to close.
 */
#include "pipeline/color/ColorMatching.h"

#include "core/support/StringLists.h"
#include "pipeline/color/ScanSetup.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace {

struct ProfileCloser {
    // unique_ptr calls this only for a non-null pointer, so an empty owner closes nothing.
    void operator()(OpaqueCMProfileRef* prof) const { CMCloseProfile(prof); }
};
using OwnedProfile = std::unique_ptr<OpaqueCMProfileRef, ProfileCloser>;

struct SearchDisposer {
    void operator()(OpaqueCMProfileSearchRef* search) const { CMDisposeProfileSearch(search); }
};
using OwnedSearch = std::unique_ptr<OpaqueCMProfileSearchRef, SearchDisposer>;

// Profile versions the search offers: 2.x.
constexpr uint32_t kVersionMask = 0xFF000000;
constexpr uint32_t kVersion2 = 0x02000000;

bool EqualPascal(const unsigned char* a, const unsigned char* b) {
    // Byte 0 is the length, so strings of different length differ at once and bytes beyond the
    // length play no part.
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

// Description and header of an open profile into the record.
CMError FillFromProfile(CMProfileRef prof, SCMMProfInfo& info) {
    ScriptCode script = 0;
    if (CMError err = CMGetScriptProfileDescription(prof, info.description, &script))
        return err;
    return CMGetProfileHeader(prof, &info.header);
}

// A record's file name names a file of the profiles folder itself: 1 to 63 characters, no
// folder separator of either kind, and not a step up.
bool IsPlainFileName(ConstStr255Param name) {
    // The limit of 63 applies to names from records and from the string list alike, as both pass
    // through here before a specification is made.
    if (name[0] == 0 || name[0] > 63)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(name + 1), name[0]);
    return text.find_first_of(":/") == std::string_view::npos && text != "." && text != "..";
}

// The file specification of a name in the profiles folder of the system disk.
OSErr ProfileSpec(ConstStr255Param name, FSSpec& spec) {
    if (!IsPlainFileName(name))
        return bdNamErr;
    SInt16 vRefNum = 0;
    long dirID = 0;
    if (OSErr err = FindFolder(kOnSystemDisk, kColorSyncProfilesFolderType, kDontCreateFolder,
                               &vRefNum, &dirID))
        return err;
    // For a missing file this gives fnfErr, which the caller passes on without trying to open
    // anything.
    return FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec);
}

CMError OpenFile(const FSSpec& spec, CMProfileRef* prof) {
    CMProfileLocation loc{};
    loc.locType = cmFileBasedProfile;
    loc.u.fileLoc.spec = spec;
    return CMOpenProfile(prof, &loc);
}

// A record made of a profile the search found: file name from its location.
bool RecordOf(CMProfileRef prof, SCMMProfInfo& record) {
    // Cleared first because the name copied below fills only the front of fileName, and the rest
    // would otherwise hold stray bytes. On a false return the record may be partly filled.
    std::memset(&record, 0, sizeof record);
    CMProfileLocation loc{};
    if (CMGetProfileLocation(prof, &loc) != noErr || loc.locType != cmFileBasedProfile)
        return false;
    std::memcpy(record.fileName, loc.u.fileLoc.spec.name, sizeof loc.u.fileLoc.spec.name);
    return FillFromProfile(prof, record) == noErr;
}

} // namespace

short GetProfileNameAndHeader(SCMMProfInfo* info, bool system) {
    if (!info)
        return short(paramErr);
    CMProfileRef raw = nullptr;
    if (system) {
        if (CMError err = CMGetSystemProfile(&raw))
            return short(err);
        // Owned from here on, so the early return below closes it too.
        OwnedProfile prof(raw);
        CMProfileLocation loc{};
        if (CMError err = CMGetProfileLocation(prof.get(), &loc))
            return short(err);
        // A system profile that is not file-based leaves an empty name, yet its description and
        // header are still read.
        std::memset(info->fileName, 0, sizeof info->fileName);
        if (loc.locType == cmFileBasedProfile)
            std::memcpy(info->fileName, loc.u.fileLoc.spec.name, sizeof loc.u.fileLoc.spec.name);
        return short(FillFromProfile(prof.get(), *info));
    }
    FSSpec spec{};
    if (OSErr err = ProfileSpec(info->fileName, spec))
        return short(err);
    if (CMError err = OpenFile(spec, &raw))
        return short(err);
    OwnedProfile prof(raw);
    return short(FillFromProfile(prof.get(), *info));
}

bool GetProfileRecord(CMProfileRef profile, SCMMProfInfo* info) {
    return profile && info && RecordOf(profile, *info);
}

bool EqualFileNameOnly(const SCMMProfInfo& a, const SCMMProfInfo& b) {
    return EqualPascal(a.fileName, b.fileName);
}

bool EqualProfile(const SCMMProfInfo& a, const SCMMProfInfo& b) {
    return EqualPascal(a.description, b.description) &&
           std::memcmp(a.header.raw, b.header.raw, sizeof a.header.raw) == 0;
}

Boolean CMMSearchFilterProc(CMProfileRef profile, void* refCon) {
    CMAppleProfileHeader header{};
    // True leaves the profile out, so one whose header cannot be read is skipped and the search
    // goes on.
    if (!refCon || CMGetProfileHeader(profile, &header) != noErr)
        return true;
    const CM2Header& h = header.cm2;
    // Only the top byte counts: 0x02400000 masks to 0x02000000 and stays, 0x04000000 is left out.
    if ((h.profileVersion & kVersionMask) != kVersion2)
        return true;
    const bool isSource = *static_cast<const uint8_t*>(refCon) != 0;
    if (isSource)
        return h.profileClass != cmInputClass;
    const bool outputClass = h.profileClass == cmDisplayClass || h.profileClass == cmOutputClass;
    return !(outputClass && h.dataColorSpace == cmRGBData);
}

CMProfileRef GetProfileReference(const SCMMProfInfo* info, bool isSource) {
    CMProfileRef raw = nullptr;
    // Without a record isSource has no effect: either side gets the system profile.
    if (!info)
        return CMGetSystemProfile(&raw) == noErr ? raw : nullptr;
    // The filter reads this byte through refCon, so it must live as long as the search; declared
    // ahead of the search's owner, it does.
    uint8_t kind = isSource ? 1 : 0;
    CMSearchRecord spec{};
    spec.searchMask = cmMatchAnyProfile;
    spec.filter = CMMSearchFilterProc;
    UInt32 count = 0;
    CMProfileSearchRef rawSearch = nullptr;
    if (CMNewProfileSearch(&spec, &kind, &count, &rawSearch) != noErr)
        return nullptr;
    OwnedSearch search(rawSearch);
    OwnedProfile fallback;
    // Search indices run from 1 to count inclusive.
    for (UInt32 index = 1; index <= count; ++index) {
        if (CMSearchGetIndProfile(search.get(), index, &raw) != noErr)
            return nullptr; // the fallback kept so far closes with it
        OwnedProfile candidate(raw);
        SCMMProfInfo record;
        if (!RecordOf(candidate.get(), record))
            return nullptr;
        // An exact match ends the search at once; release hands it to the caller, while a fallback
        // held so far is closed on return.
        if (EqualProfile(record, *info))
            return candidate.release();
        // A later profile with the same file name replaces an earlier one, which the assignment
        // closes, so the last name match is returned when no exact match turns up.
        if (EqualFileNameOnly(record, *info))
            fallback = std::move(candidate);
    }
    return fallback.release();
}

short cmm_Open(const SCMMProfInfo* source, const SCMMProfInfo* destination, CMWorldRef* world) {
    if (!world)
        return kCMMErrColorWorld;
    *world = nullptr;
    OwnedProfile src(GetProfileReference(source, true));
    OwnedProfile dst(GetProfileReference(destination, false));
    // Both profiles are closed when the function returns, whether or not the world was made. The
    // world is set back to null on failure, so a caller never sees a value left by a failed call.
    if (!src || !dst || NCWNewColorWorld(world, src.get(), dst.get()) != noErr) {
        *world = nullptr;
        return kCMMErrColorWorld;
    }
    return 0;
}

short cmm_Close(CMWorldRef world) {
    CWDisposeColorWorld(world);
    return 0;
}

short cmm_GetProfiles(CMProfileRef* source, CMProfileRef* destination,
                      const CMMScanSetup& setup) {
    if (!source || !destination)
        return short(paramErr);
    *source = nullptr;
    *destination = nullptr;
    SInt16 vRefNum = 0;
    long dirID = 0;
    if (FindFolder(kOnSystemDisk, kColorSyncProfilesFolderType, kDontCreateFolder, &vRefNum,
                   &dirID) != noErr)
        return kCMMErrProfilesFolder;
    // The light path is tested first, so the negative flag counts only for film: lightPath 0 with
    // negative set still takes the flatbed item.
    const SInt16 item = setup.lightPath == 0 ? kFlatbedProfileItem
                        : setup.negative     ? kNegativeProfileItem
                                             : kPositiveProfileItem;
    Str255 name = {};
    // If the list gives an empty name, IsPlainFileName refuses it and the result is
    // kCMMErrProfilesFolder, not kCMMErrOpenProfile.
    GetIndString(name, setup.secondScanner ? kDriverFilesList2nd : kDriverFilesList, item);
    FSSpec spec{};
    // A missing file still gives its specification; opening it then fails.
    const OSErr made = !IsPlainFileName(name)
                           ? OSErr(bdNamErr)
                           : FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec);
    if (made != noErr && made != fnfErr)
        return kCMMErrProfilesFolder;
    CMProfileRef src = nullptr;
    CMProfileRef dst = nullptr;
    // The system profile is asked for only once the file is open, so src is the one profile to
    // close on failure. The out parameters are set after both have succeeded and stay null until
    // then.
    if (OpenFile(spec, &src) != noErr || CMGetSystemProfile(&dst) != noErr) {
        CMCloseProfile(src);
        return kCMMErrOpenProfile;
    }
    *source = src;
    *destination = dst;
    return 0;
}

short cmm_GetProfiles(CMProfileRef* source, CMProfileRef* destination) {
    return cmm_GetProfiles(source, destination, CMMCurrentScanSetup());
}
