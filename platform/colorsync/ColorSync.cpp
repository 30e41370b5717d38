#include "colorsync/ColorSync.h"

#include "toolbox/MacErrors.h"

#include <lcms2.h>

#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

struct OpaqueCMProfileRef {
    std::vector<unsigned char> bytes;
    cmsHPROFILE profile = nullptr;
};

// One transform per pixel layout, made on first use.
struct OpaqueCMWorldRef {
    cmsHPROFILE src = nullptr;
    cmsHPROFILE dst = nullptr;
    cmsUInt32Number intent = INTENT_PERCEPTUAL;
    bool identity = false;
    std::array<cmsHTRANSFORM, 3> transforms{};
};

namespace {

enum LayoutIndex { kLayout24, kLayout48, kLayout32 };

struct Layout {
    int index;
    cmsUInt32Number format;
    long pixelSize;
};

// 16-bit components are little-endian whatever the host.
constexpr cmsUInt32Number kRGB16Little =
    std::endian::native == std::endian::little ? TYPE_RGB_16 : TYPE_RGB_16_SE;

bool LayoutFor(CMBitmapColorSpace space, Layout& out) {
    switch (space) {
    case cmRGB24Space:
        out = {kLayout24, TYPE_RGB_8, 24};
        return true;
    case cmRGB48LSpace:
        out = {kLayout48, kRGB16Little, 48};
        return true;
    case cmXRGB32Space:
        out = {kLayout32, TYPE_ARGB_8, 32};
        return true;
    default:
        return false;
    }
}

// Little CMS reports through a process-wide handler; errors reach callers as results instead.
void SilentErrors(cmsContext, cmsUInt32Number, const char*) {}

void InstallSilentErrors() {
    static const bool installed = [] {
        cmsSetLogErrorHandler(SilentErrors);
        return true;
    }();
    (void)installed;
}

cmsHTRANSFORM TransformFor(OpaqueCMWorldRef& world, const Layout& layout) {
    cmsHTRANSFORM& t = world.transforms[size_t(layout.index)];
    if (!t)
        t = cmsCreateTransform(world.src, layout.format, world.dst, layout.format, world.intent,
                               cmsFLAGS_NOCACHE);
    return t;
}

bool BitmapFits(const CMBitmap& b, const Layout& layout) {
    if (!b.image || b.width < 0 || b.height < 0 || b.pixelSize != layout.pixelSize)
        return false;
    return b.height <= 1 || b.rowBytes >= b.width * (layout.pixelSize / 8);
}

} // namespace

CMError CMOpenProfile(CMProfileRef* prof, const CMProfileLocation* theProfile) {
    if (!prof || !theProfile)
        return cmParameterError;
    *prof = nullptr;
    if (theProfile->locType != cmBufferBasedProfile || !theProfile->u.bufferLoc.buffer)
        return cmParameterError;
    InstallSilentErrors();
    auto* ref = new (std::nothrow) OpaqueCMProfileRef;
    if (!ref)
        return memFullErr;
    const auto* bytes = static_cast<const unsigned char*>(theProfile->u.bufferLoc.buffer);
    ref->bytes.assign(bytes, bytes + theProfile->u.bufferLoc.size);
    ref->profile = cmsOpenProfileFromMem(ref->bytes.data(), cmsUInt32Number(ref->bytes.size()));
    if (!ref->profile || cmsGetColorSpace(ref->profile) != cmsSigRgbData) {
        CMCloseProfile(ref);
        return cmProfileError;
    }
    *prof = ref;
    return noErr;
}

CMError CMCloseProfile(CMProfileRef prof) {
    if (!prof)
        return cmParameterError;
    if (prof->profile)
        cmsCloseProfile(prof->profile);
    delete prof;
    return noErr;
}

CMError NCWNewColorWorld(CMWorldRef* cw, CMProfileRef src, CMProfileRef dst) {
    if (!cw)
        return cmParameterError;
    *cw = nullptr;
    if (!src || !dst)
        return cmParameterError;
    auto* world = new (std::nothrow) OpaqueCMWorldRef;
    if (!world)
        return memFullErr;
    world->identity = src == dst || src->bytes == dst->bytes;
    if (!world->identity) {
        world->src = cmsOpenProfileFromMem(src->bytes.data(), cmsUInt32Number(src->bytes.size()));
        world->dst = cmsOpenProfileFromMem(dst->bytes.data(), cmsUInt32Number(dst->bytes.size()));
        world->intent = cmsGetHeaderRenderingIntent(src->profile);
        // A pair with no transform is refused now rather than at the first bitmap.
        Layout probe{};
        LayoutFor(cmRGB24Space, probe);
        if (!world->src || !world->dst || !TransformFor(*world, probe)) {
            CWDisposeColorWorld(world);
            return cmCantXYZ;
        }
    }
    *cw = world;
    return noErr;
}

void CWDisposeColorWorld(CMWorldRef cw) {
    if (!cw)
        return;
    for (cmsHTRANSFORM t : cw->transforms)
        if (t)
            cmsDeleteTransform(t);
    if (cw->src)
        cmsCloseProfile(cw->src);
    if (cw->dst)
        cmsCloseProfile(cw->dst);
    delete cw;
}

bool CWIsIdentity(CMWorldRef cw) {
    return cw && cw->identity;
}

CMError CWMatchBitmap(CMWorldRef cw, CMBitmap* bitmap, CMBitmapCallBackUPP, void*,
                      CMBitmap* matchedBitmap) {
    if (!cw || !bitmap)
        return cmParameterError;
    Layout layout{};
    if (!LayoutFor(bitmap->space, layout))
        return cmMethodError;
    if (!BitmapFits(*bitmap, layout))
        return cmParameterError;
    CMBitmap* out = matchedBitmap ? matchedBitmap : bitmap;
    if (out != bitmap && (out->space != bitmap->space || out->width != bitmap->width ||
                          out->height != bitmap->height || !BitmapFits(*out, layout)))
        return cmParameterError;
    const size_t lineBytes = size_t(bitmap->width) * size_t(layout.pixelSize / 8);
    if (cw->identity) {
        if (out != bitmap)
            for (long y = 0; y < bitmap->height; ++y)
                std::memmove(out->image + y * out->rowBytes, bitmap->image + y * bitmap->rowBytes,
                             lineBytes);
        return noErr;
    }
    cmsHTRANSFORM t = TransformFor(*cw, layout);
    if (!t)
        return cmMethodError;
    for (long y = 0; y < bitmap->height; ++y) {
        char* from = bitmap->image + y * bitmap->rowBytes;
        char* to = out->image + y * out->rowBytes;
        if (layout.index == kLayout32 && from != to)
            for (long x = 0; x < bitmap->width; ++x)
                to[4 * x] = from[4 * x];
        cmsDoTransform(t, from, to, cmsUInt32Number(bitmap->width));
    }
    return noErr;
}
