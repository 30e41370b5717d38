// The scanner's own input profiles, one per scanner configuration and light path.
//
// The emulated scanner's sensor is linear in reflectance, and its three colour rows see the
// scene through the sRGB primaries (the scene's components are linear-light sRGB) with a white
// calibration strip that reflects all light (D65). The flatbed calibration does not bring that
// strip to full scale in every channel alike: the shading takes each channel to a white target
// of its own (264, 258 and 250 where 256 is full scale, so red and green clip just below the
// strip's white), and it keeps the dark level 256 units below the measured one, which lifts
// black by 256 of the white-to-dark span the analog calibration aims at. Colour matching
// receives that with the 1.8 soft gamma applied; the reflective profiles describe exactly that,
// the levels in their tone curves.
#pragma once

#include "colorsync/BuiltInProfiles.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fv::mkprofiles {

// The tone curve of the data colour matching receives.
constexpr double kScannerGamma = 1.8;

struct ScannerProfile {
    std::string_view fileName; // as the data source's file-name lists give it
    colorsync::MatrixProfileSpec spec;
};

std::span<const ScannerProfile> ScannerProfiles();

} // namespace fv::mkprofiles
