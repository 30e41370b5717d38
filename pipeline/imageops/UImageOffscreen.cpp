/*
 * Creates offscreen worlds and gray colour tables, and converts between packed three-byte RGB and
 * four-byte pixels with a leading filler byte. The pixmap overloads first have ViewOf check and
 * describe the pixmap, then pass its address and stride to the plain-memory overloads. Worlds and
 * tables returned from here belong to the caller, and failure to create one shows up as null.
 * UpdateOffscreen also takes over the world it is given and may delete it.
 */
#include "classlib/LException.h"
#include "classlib/LGWorld.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawGWorlds.h"

#include <new>

namespace {

// The top two bits of a PixMap's rowBytes are flags, not part of the stride.
constexpr int16_t kPixMapRowBytesMask = 0x3FFF;
constexpr int16_t kDeviceIndexedTable = int16_t(0x8000);
constexpr int16_t kWhiteFirst = 1;

RGBColor Gray(uint16_t level) {
    return RGBColor{level, level, level};
}

// Only these two exception types become null; others pass through to the caller.
LGWorld* TryWorld(const Rect& bounds, int16_t depth, GWorldFlags flags, CTabHandle colorTable,
                  const RGBColor* backColor) {
    try {
        return new LGWorld(bounds, depth, flags, colorTable, nullptr, backColor);
    } catch (const LException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

struct PixMapView {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    unsigned char* base = nullptr;
};

// The view may be partly filled even when the answer is false, so it is usable only after true.
bool ViewOf(PixMapHandle pixMap, PixMapView& view) {
    if (!pixMap || !*pixMap)
        return false;
    Rect bounds{};
    GetPixBounds(pixMap, &bounds);
    // Reversed bounds must be refused before the casts, since a width of -1 would turn into
    // 4294967295.
    if (bounds.right < bounds.left || bounds.bottom < bounds.top)
        return false;
    view.width = uint32_t(bounds.right - bounds.left);
    view.height = uint32_t(bounds.bottom - bounds.top);
    view.rowBytes = uint32_t((**pixMap).rowBytes & kPixMapRowBytesMask);
    view.base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pixMap));
    return view.base && GetPixDepth(pixMap) == 32 && uint64_t(view.rowBytes) >= 4ull * view.width;
}

} // namespace

// With count 1 a gray value spreads over all three colours: 90 becomes 0, 90, 90, 90.
void CopyPixel_(unsigned char* dst, const unsigned char* src, int count) {
    dst[0] = 0;
    for (int i = 0; i < 3; ++i)
        dst[1 + i] = i < count ? src[i] : src[0];
}

// rowBytes applies to src alone. The output has no row padding, so dst needs width * height * 3
// bytes, 120 for a 10 by 4 image.
void UImage::XRGBToRawData(uint32_t width, uint32_t height, uint32_t rowBytes,
                           const unsigned char* src, unsigned char* dst) {
    if (!src || !dst)
        return;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* px = src + size_t(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x, px += 4, dst += 3) {
            dst[0] = px[1];
            dst[1] = px[2];
            dst[2] = px[3];
        }
    }
}

void UImage::XRGBToRawData(PixMapHandle pixMap, unsigned char* dst) {
    PixMapView v;
    if (ViewOf(pixMap, v))
        XRGBToRawData(v.width, v.height, v.rowBytes, v.base, dst);
}

// Here rowBytes is the stride of dst and src is packed. Padding after each destination row isn't
// written.
void UImage::RawDataToXRGB(uint32_t width, uint32_t height, uint32_t rowBytes,
                           const unsigned char* src, unsigned char* dst) {
    if (!src || !dst)
        return;
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char* px = dst + size_t(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x, px += 4, src += 3)
            CopyPixel_(px, src, 3);
    }
}

void UImage::RawDataToXRGB(const unsigned char* src, PixMapHandle pixMap) {
    PixMapView v;
    if (ViewOf(pixMap, v))
        RawDataToXRGB(v.width, v.height, v.rowBytes, src, v.base);
}

// Temporary memory is tried first, then the same request is repeated without that flag.
LGWorld* UImage::CreateOffscreen(const Rect& bounds, int16_t depth, CTabHandle colorTable,
                                 const RGBColor* backColor) {
    if (LGWorld* world = TryWorld(bounds, depth, useTempMem, colorTable, backColor))
        return world;
    return TryWorld(bounds, depth, 0, colorTable, backColor);
}

LGWorld* UImage::CreateOffscreen(LGWorld* source) {
    if (!source)
        return nullptr;
    Rect bounds{};
    source->GetBounds(bounds);
    LGWorld* copy = CreateOffscreen(bounds, source->GetPixelDepth(), nullptr, nullptr);
    if (copy)
        source->CopyImage(copy->GetMacGWorld(), bounds, srcCopy);
    return copy;
}

// The caller must replace its pointer with the result. If the bounds differ, the old world is
// deleted before the new one is attempted, so it is gone even when null comes back.
LGWorld* UImage::UpdateOffscreen(LGWorld* world, const Rect& bounds, const RGBColor* backColor) {
    if (world) {
        Rect current{};
        world->GetBounds(current);
        // An equal rectangle is enough for reuse: neither depth nor backColor is looked at, and
        // the old pixels remain.
        if (SameRect(current, bounds))
            return world;
        delete world;
    }
    return CreateOffscreen(bounds, 32, nullptr, backColor);
}

CTabHandle UImage::CreateCTabHandle(int16_t depth, int16_t flavor) {
    if (depth != 1 && depth != 8)
        return nullptr;
    const int count = depth == 1 ? 2 : 256;
    // ColorTable already contains one ColorSpec, hence count - 1.
    const Size bytes = Size(sizeof(ColorTable) + sizeof(ColorSpec) * (count - 1));
    auto table = reinterpret_cast<CTabHandle>(NewHandleClear(bytes));
    if (!table)
        return nullptr;
    ColorTable& ct = **table;
    ct.ctSeed = depth == 1 ? 1 : int32_t(GetCTSeed());
    ct.ctFlags = kDeviceIndexedTable;
    // ctSize holds the last index rather than the count, so 255 for 256 entries.
    ct.ctSize = int16_t(count - 1);
    const bool whiteFirst = flavor == kWhiteFirst;
    for (int e = 0; e < count; ++e) {
        ct.ctTable[e].value = int16_t(e);
        if (depth == 1) {
            // Entry 0 is white when whiteFirst is set and black otherwise; entry 1 is the
            // opposite.
            const bool white = (e == 0) == whiteFirst;
            ct.ctTable[e].rgb = Gray(white ? 65535 : 0);
        } else {
            // Multiplying by 257 stretches a byte to the full 16-bit range, so 255 becomes 65535;
            // white-first tables run downwards.
            ct.ctTable[e].rgb = Gray(uint16_t((whiteFirst ? 255 - e : e) * 257));
        }
    }
    return table;
}
