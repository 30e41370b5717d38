/*
 * Keeps one 32-bit sheet of tab masks and paints or measures single parts of it. Initialize must
 * have filled the shared sheet before BuildPartsMask or DrawParts runs, as both throw without it;
 * Terminate drops it, and a later Initialize loads it again. GetPartsRect locates a part by its
 * table row, and the mask and drawing code work from that rectangle. RotateBits stands apart and
 * needs no sheet.
 */
#include "ui/framework/UFVDrawingUtils.h"

#include "classlib/LException.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawColorState.h"
#include "toolbox/QuickDrawPicturePlayback.h"
#include "toolbox/Resources.h"

#include <cstring>

std::unique_ptr<LGWorld> UFVDrawingUtils::sTabsParts;

namespace {

// The size of a part and the place of its top-left corner on the sheet, h counting across and v
// down.
struct SPartsPlace {
    SInt16 width;
    SInt16 height;
    SInt32 h;
    SInt32 v;
};

// Indexed by ETabsParts, so the rows must keep the enum's order. Row 2, the north tab's shadow, is
// 14 wide and 20 high at h 24, which gives left 24, top 0, right 38, bottom 20.
constexpr SPartsPlace sPartsPlace[kTabsPartsCount] = {
    {12, 20, 0, 0},   {12, 20, 12, 0},  {14, 20, 24, 0}, {20, 12, 38, 0}, {20, 12, 58, 0},
    {20, 14, 38, 12}, {20, 14, 58, 12}, {6, 6, 0, 20},   {6, 6, 6, 20},   {6, 6, 0, 26},
    {6, 6, 6, 26},    {6, 6, 12, 20},   {8, 6, 18, 20},  {6, 8, 12, 26},  {8, 8, 18, 26},
};

// Address of a 4-byte pixel, with h and v in the map's own coordinates; byte 0 is not colour, and
// bytes 1 to 3 are red, green and blue. The base and row length are read anew on each call, so the
// pointer holds only while the pixels stay in place.
const uint8_t* PixelAt(PixMapHandle map, SInt32 h, SInt32 v) {
    Rect bounds;
    GetPixBounds(map, &bounds);
    return reinterpret_cast<const uint8_t*>(GetPixBaseAddr(map)) +
           (v - bounds.top) * GetPixRowBytes(map) + (h - bounds.left) * 4;
}

// Holds a map's pixels locked for a scope, so its block must end before the map's world is
// disposed.
class StPixelsLocked {
public:
    explicit StPixelsLocked(PixMapHandle map) : mMap(map) { LockPixels(map); }
    ~StPixelsLocked() { UnlockPixels(mMap); }
    StPixelsLocked(const StPixelsLocked&) = delete;
    StPixelsLocked& operator=(const StPixelsLocked&) = delete;

private:
    PixMapHandle mMap;
};

} // namespace

void UFVDrawingUtils::Initialize() {
    if (sTabsParts)
        return;
    PicHandle picture = GetPicture(kTabsPartsPictID);
    if (!picture)
        Throw_(resNotFound);
    Rect frame;
    QDGetPictureBounds(picture, &frame);
    // Moves the picture's frame to 0,0, because the table's places count from the sheet's top-left
    // corner.
    OffsetRect(&frame, SInt16(-frame.left), SInt16(-frame.top));
    auto world = std::make_unique<LGWorld>(frame, 32);
    world->BeginDrawing();
    DrawPicture(picture, &frame);
    // Taken before EndDrawing and thrown after it, so that a failure does not leave the sheet's
    // world as the drawing target.
    const OSErr err = QDError();
    world->EndDrawing();
    if (err != noErr)
        Throw_(err);
    // The sheet is published only after a clean draw; a failed attempt leaves the pointer null and
    // Initialize can be tried again.
    sTabsParts = std::move(world);
}

void UFVDrawingUtils::Terminate() {
    sTabsParts.reset();
}

void UFVDrawingUtils::GetPartsRect(ETabsParts inPart, Rect& outRect) {
    const SPartsPlace& p = sPartsPlace[inPart];
    SetRect(&outRect, SInt16(p.h), SInt16(p.v), SInt16(p.h + p.width), SInt16(p.v + p.height));
}

// Copies the part's black pixels as set bits into a 1-bit world of the part's size and lets
// BitMapToRegion turn them into a region. On each failure after NewRgn the region is disposed
// before the throw.
RgnHandle UFVDrawingUtils::BuildPartsMask(ETabsParts inPart) {
    ThrowIf_(!sTabsParts);
    RgnHandle region = NewRgn();
    if (!region)
        Throw_(MemError() != noErr ? MemError() : OSErr(memFullErr));
    Rect part;
    GetPartsRect(inPart, part);
    Rect local = part;
    OffsetRect(&local, SInt16(-part.left), SInt16(-part.top));
    GWorldPtr bits = nullptr;
    if (NewGWorld(&bits, 1, &local, nullptr, nullptr, 0) != noErr || !bits) {
        DisposeRgn(region);
        Throw_(memFullErr);
    }
    PixMapHandle parts = GetGWorldPixMap(sTabsParts->GetMacGWorld());
    PixMapHandle mask = GetGWorldPixMap(bits);
    auto* maskBase = reinterpret_cast<uint8_t*>(GetPixBaseAddr(mask));
    const long maskRow = GetPixRowBytes(mask);
    for (SInt32 v = 0; v < local.bottom; ++v) {
        for (SInt32 h = 0; h < local.right; ++h) {
            const uint8_t* p = PixelAt(parts, part.left + h, part.top + v);
            // Black means all three colour bytes are zero, so softened grey edge pixels stay out
            // of the region. Bits run from the high end of each byte: h 10 falls in byte 1 with
            // mask 0x80 >> 2, which is 0x20.
            if ((p[1] | p[2] | p[3]) == 0)
                maskBase[v * maskRow + h / 8] |= uint8_t(0x80 >> (h % 8));
        }
    }
    const OSErr err = BitMapToRegion(region, reinterpret_cast<const BitMap*>(*mask));
    DisposeGWorld(bits);
    if (err != noErr) {
        DisposeRgn(region);
        Throw_(err);
    }
    return region;
}

// Fills a temporary world of the part's size with the plain colour, then copies it through the
// sheet with CopyDeepMask: black mask pixels let the colour through fully, white ones leave the
// destination, greys mix the two.
void UFVDrawingUtils::DrawParts(ETabsParts inPart, const RGBColor& inColor,
                                const BitMap* inDestBits, const Rect& inDestRect, SInt16 inMode,
                                RgnHandle inMaskRgn) {
    ThrowIf_(!sTabsParts);
    fv::qd::StColorPenState normal;
    Rect part;
    GetPartsRect(inPart, part);
    Rect origin = part;
    OffsetRect(&origin, SInt16(-part.left), SInt16(-part.top));
    GWorldPtr color = nullptr;
    // Temporary memory is tried first and the ordinary heap second; only the second failure is
    // thrown.
    if (NewGWorld(&color, 32, &origin, nullptr, nullptr, useTempMem) != noErr || !color) {
        color = nullptr;
        ThrowIfOSErr_(NewGWorld(&color, 32, &origin, nullptr, nullptr, 0));
    }
    PixMapHandle colorMap = GetGWorldPixMap(color);
    {
        auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(colorMap));
        const long row = GetPixRowBytes(colorMap);
        for (SInt32 v = 0; v < origin.bottom; ++v)
            for (SInt32 h = 0; h < origin.right; ++h) {
                uint8_t* p = base + v * row + h * 4;
                p[0] = 0;
                // QuickDraw channels have 16 bits and the pixel 8, so the high byte is kept:
                // 0x8080 becomes 0x80.
                p[1] = uint8_t(inColor.red >> 8);
                p[2] = uint8_t(inColor.green >> 8);
                p[3] = uint8_t(inColor.blue >> 8);
            }
    }
    PixMapHandle partsMap = GetGWorldPixMap(sTabsParts->GetMacGWorld());
    {
        StPixelsLocked lockColor(colorMap);
        StPixelsLocked lockParts(partsMap);
        // The colour world counts from 0,0 while the mask is read at the part's place on the
        // sheet, hence two different rectangles of equal size.
        CopyDeepMask(reinterpret_cast<const BitMap*>(*colorMap),
                     reinterpret_cast<const BitMap*>(*partsMap), inDestBits, &origin, &part,
                     &inDestRect, inMode, inMaskRgn);
    }
    DisposeGWorld(color);
}

// The shadow goes first so that the part covers it where they overlap. With a 10 by 10 destination
// at 0,0, a 6 by 6 corner and its 8 by 8 shadow, the shadow fills 2,2 to 10,10 and the corner 0,0
// to 6,6.
void UFVDrawingUtils::DrawPartsWithShadow(ETabsParts inPart, ETabsParts inShadowPart,
                                          const RGBColor& inColor, const BitMap* inDestBits,
                                          const Rect& inDestRect, SInt16 inMode) {
    Rect part;
    Rect shadow;
    GetPartsRect(inPart, part);
    GetPartsRect(inShadowPart, shadow);
    const Rect shadowRect{SInt16(inDestRect.bottom - (shadow.bottom - shadow.top)),
                          SInt16(inDestRect.right - (shadow.right - shadow.left)),
                          inDestRect.bottom, inDestRect.right};
    const RGBColor black{0, 0, 0};
    DrawParts(inShadowPart, black, inDestBits, shadowRect, inMode, nullptr);
    const Rect partRect{inDestRect.top, inDestRect.left,
                        SInt16(inDestRect.top + (part.bottom - part.top)),
                        SInt16(inDestRect.left + (part.right - part.left))};
    DrawParts(inPart, inColor, inDestBits, partRect, inMode, nullptr);
}

void UFVDrawingUtils::RotateBits(PixMapHandle inSrc, PixMapHandle inDest, const Rect& inSrcRect,
                                 const Rect& inDestRect) {
    const SInt32 w = inDestRect.right - inDestRect.left;
    const SInt32 h = inDestRect.bottom - inDestRect.top;
    // The destination's width must equal the source's height and the reverse; otherwise nothing is
    // copied.
    if (w != inSrcRect.bottom - inSrcRect.top || h != inSrcRect.right - inSrcRect.left)
        Throw_(paramErr);
    Rect srcBounds;
    Rect destBounds;
    GetPixBounds(inSrc, &srcBounds);
    GetPixBounds(inDest, &destBounds);
    // Both rectangles count from their own map's bounds.
    auto* destBase = reinterpret_cast<uint8_t*>(GetPixBaseAddr(inDest));
    const auto* srcBase = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(inSrc));
    const long srcRow = GetPixRowBytes(inSrc);
    const long destRow = GetPixRowBytes(inDest);
    const SInt32 srcWidth = srcBounds.right - srcBounds.left;
    const SInt32 srcHeight = srcBounds.bottom - srcBounds.top;
    const SInt32 destWidth = destBounds.right - destBounds.left;
    const SInt32 destHeight = destBounds.bottom - destBounds.top;
    for (SInt32 y = 0; y < h; ++y) {
        for (SInt32 x = 0; x < w; ++x) {
            // A destination row walks up a source column. For a source 3 wide and 2 high at 0,0,
            // destination 0,0 takes column 0 of row 1, the bottom-left pixel, and destination 1,0
            // takes the top-left one.
            const SInt32 sx = inSrcRect.left + y;
            const SInt32 sy = inSrcRect.bottom - 1 - x;
            const SInt32 dx = inDestRect.left + x;
            const SInt32 dy = inDestRect.top + y;
            // Pixels that fall outside either map are skipped, leaving the destination as it was
            // there.
            if (sx < 0 || sy < 0 || sx >= srcWidth || sy >= srcHeight || dx < 0 || dy < 0 ||
                dx >= destWidth || dy >= destHeight)
                continue;
            std::memcpy(destBase + dy * destRow + dx * 4, srcBase + sy * srcRow + sx * 4, 4);
        }
    }
}
