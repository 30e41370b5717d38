/*
 * Builds RGB display profiles in memory with Little CMS from white point, primaries and tone
 * curves, and keeps a small table of well-known colour spaces. MakeMatrixProfile turns one spec
 * into profile bytes, or an empty vector on failure. BuiltInProfileBytes finds a table entry by
 * file name, makes its bytes on first request and keeps them in a map guarded by a mutex.
 */
#include "colorsync/BuiltInProfiles.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace fv::colorsync {

namespace {

// D65 and D50 as chromaticities.
constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kD50{0.3457, 0.3585};

// The last number of each spec is the gamma, where 0.0 picks the sRGB curve in CurveFor. 563 / 256
// is 2.19921875, which is 2.2 rounded to eight fraction bits.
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
    // Type 4 takes g, a, b, c and d: (aX + b)^g from d upward and cX below it. At 0.04045 both
    // parts give about 0.0031, so the curve has no step there.
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

// Entries of a tabulated curve.
constexpr cmsUInt32Number kCurveEntries = 4096;

bool IsFullRange(const ChannelLevels& levels) {
    return levels.black == 0.0 && levels.white == 1.0;
}

// The curve of a channel whose levels are not 0 and 1: the power law, then the black and
// white levels taken back to 0 and 1 (clipped there).
cmsToneCurve* LevelledCurve(double gamma, const ChannelLevels& levels) {
    // Written as negations so that NaN is refused as well. The sRGB curve (gamma 0) has no
    // levelled form, so such a spec gives no profile.
    if (!(gamma > 0) || !(levels.white > levels.black))
        return nullptr;
    std::array<cmsFloat32Number, kCurveEntries> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const double linear = std::pow(double(i) / double(table.size() - 1), gamma);
        // With black 0.1 and white 0.9, a linear 0.5 stays 0.5, while 0.05 becomes -0.0625 and is
        // clipped to 0.
        const double v = (linear - levels.black) / (levels.white - levels.black);
        table[i] = cmsFloat32Number(std::clamp(v, 0.0, 1.0));
    }
    return cmsBuildTabulatedToneCurveFloat(nullptr, kCurveEntries, table.data());
}

} // namespace

std::vector<uint8_t> MakeMatrixProfile(const MatrixProfileSpec& spec) {
    const cmsCIExyY white{spec.white.x, spec.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries{{spec.primaries[0].x, spec.primaries[0].y, 1.0},
                                    {spec.primaries[1].x, spec.primaries[1].y, 1.0},
                                    {spec.primaries[2].x, spec.primaries[2].y, 1.0}};
    // Channels of full range share one curve, which the profile then holds once.
    cmsToneCurve* shared = CurveFor(spec.gamma);
    // Holds just the curves made for single channels. Several entries of curves may point at the
    // shared one, so freeing through that array could free it twice.
    cmsToneCurve* own[3] = {};
    cmsToneCurve* curves[3] = {};
    bool made = shared != nullptr;
    for (size_t c = 0; c < 3; ++c) {
        if (!IsFullRange(spec.levels[c]))
            own[c] = LevelledCurve(spec.gamma, spec.levels[c]);
        curves[c] = IsFullRange(spec.levels[c]) ? shared : own[c];
        made = made && curves[c];
    }
    // The profile keeps its own copies of the curves, so they can be freed right after this call.
    cmsHPROFILE profile = made ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    for (cmsToneCurve* curve : own) {
        if (curve)
            cmsFreeToneCurve(curve);
    }
    if (shared)
        cmsFreeToneCurve(shared);
    if (!profile)
        return {};
    std::vector<uint8_t> bytes;
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsProfileClassSignature(spec.profileClass));
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    const std::string description(spec.description);
    cmsUInt32Number size = 0;
    // The first save has no buffer and only reports the size; the second writes the bytes. The
    // size must exceed 84 + 16 = 100, so that both header patches below stay inside the buffer.
    if (text && cmsMLUsetASCII(text, "en", "US", description.c_str()) &&
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text) &&
        cmsSaveProfileToMem(profile, nullptr, &size) && size > kProfileIdOffset + 16) {
        bytes.resize(size);
        if (cmsSaveProfileToMem(profile, bytes.data(), &size)) {
            // Little CMS stamps the creation time into the header; a fixed date and a cleared
            // profile ID let equal specs give equal bytes.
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

// The pointer leads into a static map whose entries are never erased or changed, so it stays good
// after the lock is released. Names outside the table answer null without taking the lock.
const std::vector<uint8_t>* BuiltInProfileBytes(std::string_view fileName) {
    static std::mutex lock;
    static std::map<std::string, std::vector<uint8_t>, std::less<>> made;
    for (const BuiltInProfile& builtIn : kBuiltIns) {
        if (builtIn.fileName != fileName)
            continue;
        // Held while the profile is made, so threads asking together wait and share one result.
        std::lock_guard guard(lock);
        auto it = made.find(fileName);
        if (it == made.end())
            it = made.emplace(std::string(fileName), MakeMatrixProfile(builtIn.spec)).first;
        // A failed attempt stays in the map as an empty vector, so later calls answer null without
        // trying again.
        return it->second.empty() ? nullptr : &it->second;
    }
    return nullptr;
}

} // namespace fv::colorsync
