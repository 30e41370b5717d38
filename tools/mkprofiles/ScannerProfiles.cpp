#include "tools/mkprofiles/ScannerProfiles.h"

#include <array>

namespace fv::mkprofiles {

namespace {

constexpr colorsync::Chromaticity kD65{0.3127, 0.3290};
constexpr colorsync::Chromaticity kRed{0.64, 0.33};
constexpr colorsync::Chromaticity kGreen{0.30, 0.60};
constexpr colorsync::Chromaticity kBlue{0.15, 0.06};

// The flatbed calibration: the shading's white targets (256 is full scale) and the units the
// dark level is kept below the measured one, both in 16-bit units of 256; and the white and
// dark levels (of 255) that the analog front end's gain and offset searches aim at, whose
// difference is the span the shading divides.
constexpr double kFullScale = 65535.0;
constexpr double kWhiteTargets[3] = {264.0, 258.0, 250.0};
constexpr double kTargetUnit = 256.0;
constexpr double kBlackPedestal = 256.0;
constexpr double kGainAim = 220.0;
constexpr double kOffsetAim = 8.0;

constexpr colorsync::MatrixProfileSpec Scanner(std::string_view description) {
    return {description, 'scnr', kD65, {kRed, kGreen, kBlue}, kScannerGamma};
}

// What a channel of a calibrated flatbed scan delivers for black and for the strip's white,
// as fractions of full scale (before the 1.8 gamma):
//     out = (reflectance x span + pedestal) / (span + pedestal) x white target
constexpr colorsync::ChannelLevels FlatbedLevels(int channel) {
    const double span = (kGainAim - kOffsetAim) * kTargetUnit;
    const double white = kWhiteTargets[channel] * kTargetUnit / kFullScale;
    return {white * kBlackPedestal / (span + kBlackPedestal), white};
}

constexpr colorsync::MatrixProfileSpec Flatbed(std::string_view description) {
    colorsync::MatrixProfileSpec spec = Scanner(description);
    for (int c = 0; c < 3; ++c)
        spec.levels[c] = FlatbedLevels(c);
    return spec;
}

// The film paths have no response of their own in the emulator (it has no film adapter's
// light), and their calibration and film processing are not characterised: they keep the
// sensor's plain description and differ by name and description.
constexpr std::array<ScannerProfile, 6> kProfiles = {{
    {"Quelmora 7100K Reflective.icc", Flatbed("Quelmora 7100K Reflective")},
    {"Quelmora 7100K Negative.icc", Scanner("Quelmora 7100K Negative")},
    {"Quelmora 7100K Positive.icc", Scanner("Quelmora 7100K Positive")},
    {"Quelmora 7300K Reflective.icc", Flatbed("Quelmora 7300K Reflective")},
    {"Quelmora 7300K Negative.icc", Scanner("Quelmora 7300K Negative")},
    {"Quelmora 7300K Positive.icc", Scanner("Quelmora 7300K Positive")},
}};

} // namespace

std::span<const ScannerProfile> ScannerProfiles() {
    return kProfiles;
}

} // namespace fv::mkprofiles
