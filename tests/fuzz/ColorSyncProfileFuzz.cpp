// ICC profiles from outside: the input is opened as a profile; when that succeeds, its header,
// description and location can be read, worlds from it to sRGB and from sRGB to it match
// small bitmaps of every layout in place, the latter exactly as Little CMS's own transform
// between the two does, and a world from an RGB profile to itself must leave them unchanged
// (a profile of another colour space joins no world).
// fuzz-link: PkgConfig::LCMS2
#include "colorsync/ColorSync.h"

#include <lcms2.h>

#include <algorithm>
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

// What Little CMS makes of one line of pixels between the two profiles; empty when it makes
// no transform.
std::vector<unsigned char> Stock(const std::vector<unsigned char>& from, const uint8_t* to,
                                 size_t toSize, cmsUInt32Number format,
                                 std::vector<unsigned char> line, cmsUInt32Number pixels) {
    cmsHPROFILE a = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE b = cmsOpenProfileFromMem(to, cmsUInt32Number(toSize));
    cmsHTRANSFORM t = a && b ? cmsCreateTransform(a, format, b, format,
                                                  cmsGetHeaderRenderingIntent(a), cmsFLAGS_NOCACHE)
                             : nullptr;
    if (t) {
        cmsDoTransform(t, line.data(), line.data(), pixels);
        cmsDeleteTransform(t);
    } else {
        line.clear();
    }
    if (a)
        cmsCloseProfile(a);
    if (b)
        cmsCloseProfile(b);
    return line;
}

struct StockPair {
    const std::vector<unsigned char>& from;
    const uint8_t* to;
    size_t toSize;
};

void MatchAll(CMWorldRef world, bool mustKeep, const StockPair* stock = nullptr) {
    static const CMBitmapColorSpace spaces[] = {cmRGB24Space, cmRGB48LSpace, cmXRGB32Space};
    static const long sizes[] = {24, 48, 32};
    static const cmsUInt32Number formats[] = {TYPE_RGB_8, TYPE_RGB_16, TYPE_ARGB_8};
    for (int i = 0; i < 3; ++i) {
        std::vector<unsigned char> px(3 * 2 * 6 + 4);
        for (size_t k = 0; k < px.size(); ++k)
            px[k] = uint8_t(k * 37);
        const std::vector<unsigned char> before = px;
        CMBitmap b{reinterpret_cast<char*>(px.data()), 3, 2, 3 * 6, sizes[i], spaces[i], 0, 0};
        const CMError err = CWMatchBitmap(world, &b, nullptr, nullptr, nullptr);
        if (mustKeep && (err != 0 || px != before))
            __builtin_trap();
        if (stock && err == 0) {
            // The first line's three pixels (the fuzzer's machines are little-endian).
            const size_t lineBytes = size_t(3 * sizes[i] / 8);
            const std::vector<unsigned char> line(before.begin(), before.begin() + long(lineBytes));
            const std::vector<unsigned char> want =
                Stock(stock->from, stock->to, stock->toSize, formats[i], line, 3);
            if (want.empty() || !std::equal(want.begin(), want.end(), px.begin()))
                __builtin_trap();
        }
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
        const StockPair pair{srgbBytes, data, size};
        MatchAll(world, false, &pair);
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
