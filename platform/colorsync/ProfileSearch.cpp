/*
 * Finds ICC profiles by opening each candidate, testing it and keeping the locations of those that
 * pass. CMNewProfileSearch offers the built-ins and then the files under each folder of
 * ProfileFolders, and both kinds go through Consider, so the same tests decide for both. The
 * result is an opaque search object that the caller owns: its list is filled before the handle is
 * given out and does not change afterwards, so an index keeps its meaning until
 * CMDisposeProfileSearch frees it.
 */
#include "colorsync/ProfileSearch.h"

#include "colorsync/BuiltInProfiles.h"
#include "toolbox/FileNodes.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

struct OpaqueCMProfileSearchRef {
    std::vector<CMProfileLocation> found;
};

namespace fv::colorsync {

namespace {

// Subfolders deeper than this are not searched (and a loop of links ends here).
constexpr int kMaxFolderDepth = 3;

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of a folder in byte order; nothing when it cannot be read.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives the file system's own order; sorting makes the indexes of a search repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Appends to files, entering a subfolder at the place where its name sorts. The first call passes
// depth 1, so root/a/b/x.icc is taken at depth 3, while a folder root/a/b/c is not entered.
void CollectFiles(const std::string& folder, int depth, std::vector<std::string>& files) {
    for (const std::string& name : Entries(folder)) {
        const std::string path = files::JoinPath(folder, name);
        struct stat st {};
        // stat follows links, so a linked file or folder counts as its target, and a dangling link
        // is skipped.
        if (::stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < kMaxFolderDepth)
                CollectFiles(path, depth + 1, files);
        } else if (S_ISREG(st.st_mode)) {
            files.push_back(path);
        }
    }
}

bool Matches(const CM2Header& h, const CMSearchRecord& r) {
    // A clear bit passes its field unseen, and every set bit has to agree: a mask of 0x06 compares
    // just the class and the data colour space.
    const uint32_t m = r.searchMask;
    return (!(m & cmMatchProfileCMMType) || h.CMMType == r.CMMType) &&
           (!(m & cmMatchProfileClass) || h.profileClass == r.profileClass) &&
           (!(m & cmMatchDataColorSpace) || h.dataColorSpace == r.dataColorSpace) &&
           (!(m & cmMatchProfileConnectionSpace) ||
            h.profileConnectionSpace == r.profileConnectionSpace) &&
           (!(m & cmMatchManufacturer) || h.deviceManufacturer == r.deviceManufacturer) &&
           (!(m & cmMatchModel) || h.deviceModel == r.deviceModel) &&
           (!(m & cmMatchAttributes) || (h.deviceAttributes[0] == r.deviceAttributes[0] &&
                                         h.deviceAttributes[1] == r.deviceAttributes[1])) &&
           (!(m & cmMatchProfileFlags) || h.flags == r.profileFlags);
}

// Opens a candidate and keeps its location when it is a profile the search asks for.
void Consider(const CMProfileLocation& candidate, const CMSearchRecord* spec, void* refCon,
              std::vector<CMProfileLocation>& found) {
    CMProfileRef prof = nullptr;
    if (CMOpenProfile(&prof, &candidate) != noErr)
        return;
    CMAppleProfileHeader header{};
    CMProfileLocation location{};
    // The order matters: the caller's filter comes last, so it sees only profiles that passed the
    // header tests, and a true answer from it rejects.
    const bool keep = CMGetProfileHeader(prof, &header) == noErr &&
                      CMGetProfileLocation(prof, &location) == noErr &&
                      location.locType == cmFileBasedProfile &&
                      (!spec || Matches(header.cm2, *spec)) &&
                      !(spec && spec->filter && spec->filter(prof, refCon));
    CMCloseProfile(prof);
    if (keep)
        found.push_back(location);
}

} // namespace

std::vector<std::string> ProfileFolders() {
    std::vector<std::string> folders;
    auto add = [&](const std::string& path) {
        if (path.empty() || !IsDirectory(path))
            return;
        // Paths are compared in normal form and the first place wins, so a folder named by two of
        // the settings is searched once and its profiles are not listed twice.
        const std::string normal = files::NormalizePath(path);
        if (std::find(folders.begin(), folders.end(), normal) == folders.end())
            folders.push_back(normal);
    };
    std::string path;
    if (folders::FindFolderPath(kUserDomain, kColorSyncProfilesFolderType, false, path) == noErr)
        add(path);
    add(files::JoinPath(folders::HomeFolder(), ".color/icc"));
    path.clear();
    if (folders::FindFolderPath(kLocalDomain, kColorSyncProfilesFolderType, false, path) == noErr)
        add(path);
    return folders;
}

} // namespace fv::colorsync

CMError CMNewProfileSearch(const CMSearchRecord* searchSpec, void* refCon, UInt32* count,
                           CMProfileSearchRef* searchResult) {
    if (!count || !searchResult)
        return cmParameterError;
    *count = 0;
    *searchResult = nullptr;
    auto* search = new (std::nothrow) OpaqueCMProfileSearchRef;
    if (!search)
        return memFullErr;
    for (const fv::colorsync::BuiltInProfile& builtIn : fv::colorsync::BuiltInProfiles()) {
        CMProfileLocation loc{};
        loc.locType = cmFileBasedProfile;
        // The name is a Pascal string: its length goes in byte 0 and the characters follow without
        // a terminator, so it has to fit the 63 bytes of a specification.
        loc.u.fileLoc.spec.name[0] = uint8_t(builtIn.fileName.size());
        std::memcpy(loc.u.fileLoc.spec.name + 1, builtIn.fileName.data(), builtIn.fileName.size());
        fv::colorsync::Consider(loc, searchSpec, refCon, search->found);
    }
    for (const std::string& folder : fv::colorsync::ProfileFolders()) {
        std::vector<std::string> files;
        fv::colorsync::CollectFiles(folder, 1, files);
        for (const std::string& file : files) {
            CMProfileLocation loc{};
            loc.locType = cmFileBasedProfile;
            if (fv::files::PathToSpec(file, loc.u.fileLoc.spec) != noErr)
                continue;
            fv::colorsync::Consider(loc, searchSpec, refCon, search->found);
        }
    }
    *count = UInt32(search->found.size());
    *searchResult = search;
    // Finding nothing is a success too: the count is 0 and the search still has to be disposed of.
    return noErr;
}

CMError CMSearchGetIndProfile(CMProfileSearchRef search, UInt32 index, CMProfileRef* prof) {
    if (!prof)
        return cmParameterError;
    *prof = nullptr;
    // Index 0 is refused here because index - 1 would wrap round to a huge position.
    if (!search || index < 1 || index > search->found.size())
        return cmParameterError;
    return CMOpenProfile(prof, &search->found[index - 1]);
}

CMError CMDisposeProfileSearch(CMProfileSearchRef search) {
    delete search;
    return noErr;
}
