#include "tools/mkprofiles/ScannerProfiles.h"

#include <array>

namespace fv::mkprofiles {

namespace {

constexpr colorsync::Chromaticity kD65{0.3127, 0.3290};
constexpr colorsync::Chromaticity kRed{0.64, 0.33};
constexpr colorsync::Chromaticity kGreen{0.30, 0.60};
constexpr colorsync::Chromaticity kBlue{0.15, 0.06};

constexpr colorsync::MatrixProfileSpec Scanner(std::string_view description) {
    return {description, 'scnr', kD65, {kRed, kGreen, kBlue}, kScannerGamma};
}

// The film paths have no response of their own in the emulator (it has no film adapter's
// light): they share the sensor's and differ by name and description.
constexpr std::array<ScannerProfile, 6> kProfiles = {{
    {"Quelmora 7100K Reflective.icc", Scanner("Quelmora 7100K Reflective")},
    {"Quelmora 7100K Negative.icc", Scanner("Quelmora 7100K Negative")},
    {"Quelmora 7100K Positive.icc", Scanner("Quelmora 7100K Positive")},
    {"Quelmora 7300K Reflective.icc", Scanner("Quelmora 7300K Reflective")},
    {"Quelmora 7300K Negative.icc", Scanner("Quelmora 7300K Negative")},
    {"Quelmora 7300K Positive.icc", Scanner("Quelmora 7300K Positive")},
}};

} // namespace

std::span<const ScannerProfile> ScannerProfiles() {
    return kProfiles;
}

} // namespace fv::mkprofiles
