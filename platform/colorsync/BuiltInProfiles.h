// Matrix/TRC RGB profiles made with Little CMS: the profiles built into the system (sRGB, the
// system profile, and the usual working spaces), and the maker used by the build to write the
// scanner's own profiles. The bytes depend on nothing but the description given here (the
// header carries a fixed date), so that a profile record made in one session still matches
// the same profile, header and all, in the next.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fv::colorsync {

struct Chromaticity {
    double x;
    double y;
};

// What a channel delivers, after its tone curve is undone, for no light and for the device
// white, as fractions of its full scale. A device whose black is lifted or whose channels do
// not reach full scale together (a scanner's calibration) says so here.
struct ChannelLevels {
    double black = 0.0;
    double white = 1.0;
};

struct MatrixProfileSpec {
    std::string_view description;
    OSType profileClass;          // 'mntr' for working spaces, 'scnr' for a scanner
    Chromaticity white;           // the device white
    Chromaticity primaries[3];    // red, green, blue
    double gamma;                 // a pure power law; 0 for the sRGB curve
    ChannelLevels levels[3] = {}; // red, green, blue
};

// A version 2.1 profile with the given primaries, white and gamma, dated 2000-01-01 00:00:00
// and without profile id. Channels with levels other than 0 and 1 get tone curves of their
// own that take the levels back to 0 and 1.
// Empty when Little CMS cannot make it.
std::vector<uint8_t> MakeMatrixProfile(const MatrixProfileSpec& spec);

struct BuiltInProfile {
    std::string_view fileName;
    MatrixProfileSpec spec;
};

// The built-in profiles, the system profile first.
std::span<const BuiltInProfile> BuiltInProfiles();
// The bytes of the built-in of that file name, made once; null when there is none.
const std::vector<uint8_t>* BuiltInProfileBytes(std::string_view fileName);

constexpr std::string_view kSystemProfileFileName = "sRGB Profile.icc";

} // namespace fv::colorsync
