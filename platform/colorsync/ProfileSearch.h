// Profile search: every profile installed in the standard ICC folders, plus the built-in
// profiles, narrowed by a search record and a filter.
//
// The folders are searched in this order, each with its subfolders (three levels deep, names
// in byte order): the built-ins, $XDG_DATA_HOME/icc (~/.local/share/icc), ~/.color/icc, then
// the local profiles folder (/usr/share/color/icc, or $FV_LOCAL_PROFILES_DIR). A file that
// cannot be read, is not a whole ICC profile, or whose name does not fit a file
// specification (63 bytes) is passed over. The search keeps the profiles' locations; a
// profile is read again when it is asked for by index.
#pragma once

#include "colorsync/ColorSync.h"

#include <string>
#include <vector>

struct OpaqueCMProfileSearchRef;
using CMProfileSearchRef = OpaqueCMProfileSearchRef*;

// Answers true to leave the profile out of the search.
using CMProfileFilterUPP = Boolean (*)(CMProfileRef prof, void* refCon);

// Which fields of the search record a profile must match; 0 matches every profile.
enum : uint32_t {
    cmMatchAnyProfile = 0x00000000,
    cmMatchProfileCMMType = 0x00000001,
    cmMatchProfileClass = 0x00000002,
    cmMatchDataColorSpace = 0x00000004,
    cmMatchProfileConnectionSpace = 0x00000008,
    cmMatchManufacturer = 0x00000010,
    cmMatchModel = 0x00000020,
    cmMatchAttributes = 0x00000040,
    cmMatchProfileFlags = 0x00000080,
};

struct CMSearchRecord {
    OSType CMMType;
    OSType profileClass;
    OSType dataColorSpace;
    OSType profileConnectionSpace;
    uint32_t deviceManufacturer;
    uint32_t deviceModel;
    uint32_t deviceAttributes[2];
    uint32_t profileFlags;
    uint32_t searchMask;
    CMProfileFilterUPP filter;
};

CMError CMNewProfileSearch(const CMSearchRecord* searchSpec, void* refCon, UInt32* count,
                           CMProfileSearchRef* searchResult);
// Opens the index'th profile found (1-based); the caller closes it.
CMError CMSearchGetIndProfile(CMProfileSearchRef search, UInt32 index, CMProfileRef* prof);
CMError CMDisposeProfileSearch(CMProfileSearchRef search);

namespace fv::colorsync {

// The folders searched, in order, those that exist.
std::vector<std::string> ProfileFolders();

} // namespace fv::colorsync
