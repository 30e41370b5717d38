// Colour matching between the scanner's input profile and an output profile.
//
// The data source names a profile by a record, SCMMProfInfo (the profile file's name, its
// description and its header), kept with the settings, rather than by a live reference. A
// profile is found again from its record by a profile search: a profile with the same
// description and header is the exact match; failing that, a profile with the same file name
// is taken. Every function closes the profiles it opens on every path.
#pragma once

#include "colorsync/ColorSync.h"
#include "colorsync/ProfileSearch.h"

#include <cstdint>

#pragma pack(push, 1)
struct SCMMProfInfo {
    Str255 fileName;             // the profile file's name, at most 63 characters
    Str255 description;          // the profile's description
    CMAppleProfileHeader header; // its header, fields in host order
};
#pragma pack(pop)
static_assert(sizeof(SCMMProfInfo) == 640, "a profile record is 640 bytes");

enum : short {
    kCMMErrProfilesFolder = 1281, // the profiles folder or the file specification not made
    kCMMErrOpenProfile = 1282,    // a profile could not be opened
    kCMMErrColorWorld = 1283,     // no colour world could be made
};

// What profile the scan needs: which scanner configuration and which light path.
struct CMMScanSetup {
    bool secondScanner = false; // the second configuration's names (string list 16061)
    uint16_t lightPath = 0;     // 0 the flatbed, otherwise film
    bool negative = false;      // the negative flag of film scanning
};

// Fills the record from the system profile (system true; the file name from its location) or
// from the profile named by the record's file name in the profiles folder. 0 or the failing
// step's result.
short GetProfileNameAndHeader(SCMMProfInfo* info, bool system);

// The record naming an open file-based profile: its file name, description and header. False
// for a profile without a file or whose description or header cannot be read.
bool GetProfileRecord(CMProfileRef profile, SCMMProfInfo* info);

// The file names are equal, case and diacritical marks significant.
bool EqualFileNameOnly(const SCMMProfInfo& a, const SCMMProfInfo& b);
// The descriptions are equal (case and diacritical marks significant) and the headers
// identical.
bool EqualProfile(const SCMMProfInfo& a, const SCMMProfInfo& b);

// The profile-search filter: refCon points to the isSource byte. Keeps only version 2
// profiles of the scanner class (source) or of the monitor or printer class with RGB data
// (destination); answers true to leave a profile out.
Boolean CMMSearchFilterProc(CMProfileRef profile, void* refCon);

// The open profile for a record (the system profile for a null record), or null when none
// is found or the search fails. The caller closes it.
CMProfileRef GetProfileReference(const SCMMProfInfo* info, bool isSource);

// A colour world from the two records: 0, or kCMMErrColorWorld with *world null.
short cmm_Open(const SCMMProfInfo* source, const SCMMProfInfo* destination, CMWorldRef* world);
short cmm_Close(CMWorldRef world);

// Opens the scanner's own input profile for the setup (by the file name of string list 16060
// or 16061: item 5 for the flatbed, 7 for negative film, 9 for positive film, in the profiles
// folder) and the system profile. 0, kCMMErrProfilesFolder or kCMMErrOpenProfile; on failure
// both are null.
short cmm_GetProfiles(CMProfileRef* source, CMProfileRef* destination, const CMMScanSetup& setup);
// The same for the scan the controller has set up now (see CMMCurrentScanSetup).
short cmm_GetProfiles(CMProfileRef* source, CMProfileRef* destination);
