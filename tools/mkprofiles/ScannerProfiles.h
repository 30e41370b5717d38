// The scanner's own input profiles, one per scanner configuration and light path.
//
// The emulated scanner's sensor is linear in reflectance, and its three colour rows see the
// scene through the sRGB primaries (the scene's components are linear-light sRGB), so after
// shading to the white strip the scanner's RGB is linear sRGB with a D65 white. Colour
// matching receives it with the 1.8 soft gamma applied; the profiles describe exactly that.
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
