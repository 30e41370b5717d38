// RGB profiles made on the spot for colour-matching tests: sRGB, and the sRGB primaries with
// a linear tone curve, so that matching between them changes every mid-tone.
#pragma once

#include "colorsync/ColorSync.h"
#include "support/TestEnvironment.h"

#include <lcms2.h>

#include <cmath>
#include <vector>

namespace colorsync_test {

// ICC folders of the test's own for its lifetime: a made-up user's home (with its data folder)
// and an empty local profiles folder, so that no profile outside the test is found.
struct PrivateProfileFolders {
    fv::test::TempDir home_;
    fv::test::ScopedEnv homeEnv_{"HOME", home_.path()};
    fv::test::ScopedEnv dataEnv_{"XDG_DATA_HOME", home_ / "data"};
    fv::test::TempDir local_;
    fv::test::ScopedEnv localEnv_{"FV_LOCAL_PROFILES_DIR", local_.path()};
};

inline std::vector<unsigned char> Save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

inline std::vector<unsigned char> SRGBBytes() {
    return Save(cmsCreate_sRGBProfile());
}

inline std::vector<unsigned char> LinearRGBBytes() {
    cmsCIExyY white{};
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    return Save(p);
}

// A matrix profile of the given class, version and description, the sRGB primaries; with
// cmyk a CMYK output profile (a small LUT profile made by Little CMS) instead.
inline std::vector<unsigned char> MadeProfile(cmsProfileClassSignature cls, double version,
                                              const char* description, bool cmyk = false) {
    cmsHPROFILE p = nullptr;
    if (cmyk) {
        p = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300);
        cmsSetDeviceClass(p, cls);
    } else {
        p = cmsCreate_sRGBProfile();
        cmsSetDeviceClass(p, cls);
    }
    cmsSetProfileVersion(p, version);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return Save(p);
}

inline CMProfileRef Open(const std::vector<unsigned char>& bytes) {
    CMProfileLocation loc{};
    loc.locType = cmBufferBasedProfile;
    loc.u.bufferLoc = {bytes.data(), uint32_t(bytes.size())};
    CMProfileRef ref = nullptr;
    return CMOpenProfile(&ref, &loc) == 0 ? ref : nullptr;
}

// What Little CMS itself makes of the pixels, for comparison.
inline std::vector<unsigned char>
Reference(const std::vector<unsigned char>& from, const std::vector<unsigned char>& to,
          cmsUInt32Number format, const std::vector<unsigned char>& pixels, size_t count) {
    cmsHPROFILE a = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE b = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
    cmsHTRANSFORM t =
        cmsCreateTransform(a, format, b, format, cmsGetHeaderRenderingIntent(a), cmsFLAGS_NOCACHE);
    std::vector<unsigned char> out(pixels);
    cmsDoTransform(t, pixels.data(), out.data(), cmsUInt32Number(count));
    cmsDeleteTransform(t);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    return out;
}

} // namespace colorsync_test
