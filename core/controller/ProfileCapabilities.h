// The colour-matching profiles of the settings: the scanner's input profiles for the flatbed
// (0x802D), negative film (0x8081) and positive film (0x8082), and the output profile (0x802E),
// each a profile record (SCMMProfInfo) kept in the capability store. The scanner's profiles are
// the ICC files installed with the data source, named by the driver-file string list; the
// output profile is the system's unless another installed profile is chosen.
#pragma once

#include "pipeline/color/ColorMatching.h"

#include <cstdint>
#include <vector>

// Whether the id is one of the four profile records; *isSource (when not null) says whether it
// holds an input profile.
bool IsProfileCapability(uint32_t id, bool* isSource);

// The flatbed's defaults: its scanner profile into 0x802D (item 5 of the driver-file list of
// the selected configuration), then, when that is installed, the system profile into 0x802E.
// 0, or the error of the step that failed (the records of the failed steps are left alone).
short SetDefaultProfiles();
// The film adapter's defaults: the negative (item 7) and positive (item 9) scanner profiles
// into 0x8081 and 0x8082. 0 or the first error.
short SetDefaultFilmProfiles();

// The installed profiles a record may hold: scanner profiles for an input record, RGB display
// and output profiles for the output record; empty for another id or when the search fails.
std::vector<SCMMProfInfo> ListProfiles(uint32_t id);
// Makes an installed profile the record's: the profile is found again among the installed
// ones (the same description and header, else the same file name) and the record filled from
// it. 0; paramErr for an id that is not a profile record; kCMMErrOpenProfile, with the record
// unchanged, when no installed profile of the record's kind answers to it.
short ChooseProfile(uint32_t id, const SCMMProfInfo& profile);
