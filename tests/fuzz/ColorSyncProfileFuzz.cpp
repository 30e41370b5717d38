// ICC profiles from outside: the input is opened as a profile; when that succeeds, its header,
// description and location can be read, worlds from it to sRGB and from sRGB to it match
// small bitmaps of every layout in place, and a world from an RGB profile to itself must
// leave them unchanged (a profile of another colour space joins no world).
// fuzz-link: PkgConfig::LCMS2
#include "colorsync/ColorSync.h"

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> SRGB() {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

CMProfileRef Open(const void* bytes, size_t size) {
    CMProfileLocation loc{};
    loc.locType = cmBufferBasedProfile;
    loc.u.bufferLoc = {bytes, uint32_t(size)};
    CMProfileRef ref = nullptr;
    return CMOpenProfile(&ref, &loc) == 0 ? ref : nullptr;
}

void MatchAll(CMWorldRef world, bool mustKeep) {
    static const CMBitmapColorSpace spaces[] = {cmRGB24Space, cmRGB48LSpace, cmXRGB32Space};
    static const long sizes[] = {24, 48, 32};
    for (int i = 0; i < 3; ++i) {
        std::vector<unsigned char> px(3 * 2 * 6 + 4);
        for (size_t k = 0; k < px.size(); ++k)
            px[k] = uint8_t(k * 37);
        const std::vector<unsigned char> before = px;
        CMBitmap b{reinterpret_cast<char*>(px.data()), 3, 2, 3 * 6, sizes[i], spaces[i], 0, 0};
        const CMError err = CWMatchBitmap(world, &b, nullptr, nullptr, nullptr);
        if (mustKeep && (err != 0 || px != before))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<unsigned char> srgbBytes = SRGB();
    CMProfileRef profile = Open(data, size);
    if (!profile)
        return 0;
    CMProfileRef srgb = Open(srgbBytes.data(), srgbBytes.size());
    CMWorldRef world = nullptr;
    if (NCWNewColorWorld(&world, profile, srgb) == 0) {
        MatchAll(world, false);
        CWDisposeColorWorld(world);
    }
    if (NCWNewColorWorld(&world, srgb, profile) == 0) {
        MatchAll(world, false);
        CWDisposeColorWorld(world);
    }
    // Any profile that opens has a header and a description; an RGB one matches to itself.
    CMAppleProfileHeader header{};
    Str255 description{};
    CMProfileLocation location{};
    if (CMGetProfileHeader(profile, &header) != 0 ||
        CMGetScriptProfileDescription(profile, description, nullptr) != 0 ||
        CMGetProfileLocation(profile, &location) != 0)
        __builtin_trap();
    const bool rgb = header.cm2.dataColorSpace == cmRGBData;
    if ((NCWNewColorWorld(&world, profile, profile) == 0) != rgb)
        __builtin_trap();
    if (rgb) {
        MatchAll(world, true);
        CWDisposeColorWorld(world);
    }
    CMCloseProfile(srgb);
    CMCloseProfile(profile);
    return 0;
}
