#include "colorsync/BuiltInProfiles.h"

#include <lcms2.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace fv::colorsync {

namespace {

// D65 and D50 as chromaticities.
constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kD50{0.3457, 0.3585};

constexpr std::array<BuiltInProfile, 5> kBuiltIns = {{
    {kSystemProfileFileName,
     {"sRGB IEC61966-2.1", 'mntr', kD65, {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}, 0.0}},
    {"Compatible with Adobe RGB 1998.icc",
     {"Compatible with Adobe RGB (1998)", 'mntr', kD65,
      {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}}, 563.0 / 256.0}},
    {"Apple RGB.icc",
     {"Apple RGB", 'mntr', kD65, {{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}}, 1.8}},
    {"ColorMatch RGB.icc",
     {"ColorMatch RGB", 'mntr', kD50, {{0.63, 0.34}, {0.295, 0.605}, {0.15, 0.075}}, 1.8}},
    {"ProPhoto RGB.icc",
     {"ProPhoto RGB", 'mntr', kD50, {{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}},
      1.8}},
}};

// Header offsets of the fields made fixed after saving.
constexpr size_t kDateOffset = 24;
constexpr size_t kProfileIdOffset = 84;
constexpr uint8_t kFixedDate[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};

cmsToneCurve* CurveFor(double gamma) {
    if (gamma > 0)
        return cmsBuildGamma(nullptr, gamma);
    // IEC 61966-2.1: Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

} // namespace

std::vector<uint8_t> MakeMatrixProfile(const MatrixProfileSpec& spec) {
    const cmsCIExyY white{spec.white.x, spec.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries{{spec.primaries[0].x, spec.primaries[0].y, 1.0},
                                    {spec.primaries[1].x, spec.primaries[1].y, 1.0},
                                    {spec.primaries[2].x, spec.primaries[2].y, 1.0}};
    cmsToneCurve* curve = CurveFor(spec.gamma);
    if (!curve)
        return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile)
        return {};
    std::vector<uint8_t> bytes;
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsProfileClassSignature(spec.profileClass));
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    const std::string description(spec.description);
    cmsUInt32Number size = 0;
    if (text && cmsMLUsetASCII(text, "en", "US", description.c_str()) &&
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text) &&
        cmsSaveProfileToMem(profile, nullptr, &size) && size > kProfileIdOffset + 16) {
        bytes.resize(size);
        if (cmsSaveProfileToMem(profile, bytes.data(), &size)) {
            std::memcpy(bytes.data() + kDateOffset, kFixedDate, sizeof kFixedDate);
            std::memset(bytes.data() + kProfileIdOffset, 0, 16);
        } else {
            bytes.clear();
        }
    }
    if (text)
        cmsMLUfree(text);
    cmsCloseProfile(profile);
    return bytes;
}

std::span<const BuiltInProfile> BuiltInProfiles() {
    return kBuiltIns;
}

const std::vector<uint8_t>* BuiltInProfileBytes(std::string_view fileName) {
    static std::mutex lock;
    static std::map<std::string, std::vector<uint8_t>, std::less<>> made;
    for (const BuiltInProfile& builtIn : kBuiltIns) {
        if (builtIn.fileName != fileName)
            continue;
        std::lock_guard guard(lock);
        auto it = made.find(fileName);
        if (it == made.end())
            it = made.emplace(std::string(fileName), MakeMatrixProfile(builtIn.spec)).first;
        return it->second.empty() ? nullptr : &it->second;
    }
    return nullptr;
}

} // namespace fv::colorsync
