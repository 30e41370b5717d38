/*
 * Copies a rectangle of pixels from one bitmap to another, scaling by nearest pixel, with an
 * optional region and an optional mask that blends the result into what was there. The three
 * public calls check their pointers and hand over to Transfer, which works out the destination
 * area to touch and the readable part of the source, then walks the area band by band. Colours and
 * transfer mode come from the current port, even when the destination is some other bitmap. Plain
 * 32-bit copies leave for CopyPlain32; the rest go through SourceReader and the transfer context
 * pixel by pixel.
 */
#include "toolbox/QuickDrawCopyBits.h"

#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPictures.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRaster.h"

#include <algorithm>
#include <optional>
#include <vector>

using fv::qd::Box;
using fv::qd::PixelAccess;
using fv::qd::RegionData;
using fv::qd::RegionOp;
using fv::qd::RGB8;

namespace {

// Nearest source coordinate of destination coordinate `d` when [d0, d0 + dn) is mapped from
// [s0, s0 + sn).
int32_t MapNearest(int32_t d, int32_t d0, int32_t dn, int32_t s0, int32_t sn) {
    // Maps the centre of the destination pixel, hence the doubled terms: shrinking 4 pixels to 2
    // picks source offsets 1 and 3, enlarging 2 to 4 picks 0, 0, 1, 1. The product is formed in 64
    // bits so that large coordinates do not overflow. `dn` must not be zero; Transfer returns
    // early on empty rectangles.
    return s0 + int32_t((int64_t(2) * (d - d0) + 1) * sn / (int64_t(2) * dn));
}

bool IsDark(RGB8 c) {
    // The weights add up to 10, so 1275 is half of the largest sum, 2550: a grey of 127 gives 1270
    // and is dark, 128 gives 1280 and is not.
    return int(c.r) * 3 + int(c.g) * 6 + int(c.b) < 1275;
}

// The source pixels of one copy, read before anything is written when the source and
// destination share memory.
class SourceReader {
public:
    // With `snapshot` set, the pixels of `area` are copied row by row here, so the reader must be
    // built before the first write to the destination.
    SourceReader(const PixelAccess& src, const Box& area, bool snapshot) : src_(src), area_(area) {
        if (!snapshot)
            return;
        int64_t w = area.right - area.left;
        int64_t h = area.bottom - area.top;
        copy_.reserve(size_t(w * h));
        for (int32_t y = area.top; y < area.bottom; ++y) {
            for (int32_t x = area.left; x < area.right; ++x)
                copy_.push_back(src.Read(x, y));
        }
        snapshot_ = true;
    }

    // Coordinates must lie inside `area`, since the snapshot is indexed without a check; Transfer
    // skips the others first. With an area 10 wide starting at (5, 2), pixel (7, 3) is element 1 *
    // 10 + 2 = 12.
    RGB8 Read(int32_t x, int32_t y) const {
        if (!snapshot_)
            return src_.Read(x, y);
        size_t w = size_t(area_.right - area_.left);
        return copy_[size_t(y - area_.top) * w + size_t(x - area_.left)];
    }

private:
    // Held by reference, so the PixelAccess must outlive the reader.
    const PixelAccess& src_;
    Box area_;
    bool snapshot_ = false;
    std::vector<RGB8> copy_;
};

// One source coordinate per destination coordinate of [d0, d0 + dn), nearest as MapNearest.
std::vector<int32_t> MapAxis(int32_t d0, int32_t dn, int32_t s0, int32_t sn) {
    std::vector<int32_t> map(size_t(std::max(dn, 0)));
    // At equal sizes MapNearest would give s0 + i as well, so the shortcut only saves the
    // division.
    for (int32_t i = 0; i < dn; ++i)
        map[size_t(i)] = sn == dn ? s0 + i : MapNearest(d0 + i, d0, dn, s0, sn);
    return map;
}

// Needs two 32-bit maps and an `area` inside `dstRect`, because the axis tables hold one entry per
// column and row of `dstRect` and are indexed by the offset from its corner.
void CopyPlain32(const PixelAccess& src, PixelAccess& dst, const RegionData& area,
                 const Rect& srcRect, const Rect& dstRect, const Box& srcArea) {
    const int32_t dl = dstRect.left;
    const int32_t dt = dstRect.top;
    const std::vector<int32_t> xs = MapAxis(dl, fv::qd::RectWidth(dstRect), srcRect.left,
                                            fv::qd::RectWidth(srcRect));
    const std::vector<int32_t> ys = MapAxis(dt, fv::qd::RectHeight(dstRect), srcRect.top,
                                            fv::qd::RectHeight(srcRect));
    for (const fv::qd::Band& band : area.Bands()) {
        for (int32_t y = band.top; y < band.bottom; ++y) {
            const int32_t sy = ys[size_t(y - dt)];
            if (sy < srcArea.top || sy >= srcArea.bottom)
                continue;
            // Band edges come in pairs, each a half-open span: {2, 5, 9, 12} covers columns 2 to 4
            // and 9 to 11.
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
                for (int32_t x = band.xs[i]; x < band.xs[i + 1]; ++x) {
                    const int32_t sx = xs[size_t(x - dl)];
                    if (sx < srcArea.left || sx >= srcArea.right)
                        continue;
                    const uint8_t* s = src.Pixel32(sx, sy);
                    uint8_t* d = dst.Pixel32(x, y);
                    // The first byte is cleared rather than taken from the source; the other three
                    // carry the colour.
                    d[0] = 0;
                    d[1] = s[1];
                    d[2] = s[2];
                    d[3] = s[3];
                }
            }
        }
    }
}

struct MaskSource {
    const BitMap* bits;
    Rect rect;
};

void Transfer(const BitMap* srcBits, const BitMap* dstBits, const Rect& srcRect,
              const Rect& dstRect, short mode, RgnHandle maskRgn, std::optional<MaskSource> mask) {
    PixelAccess src(srcBits);
    PixelAccess dst(dstBits);
    if (!src.Valid() || !dst.Valid() || EmptyRect(&srcRect) || EmptyRect(&dstRect))
        return;
    std::optional<PixelAccess> maskPixels;
    if (mask) {
        maskPixels.emplace(mask->bits);
        if (!maskPixels->Valid() || EmptyRect(&mask->rect))
            return;
    }

    GrafPtr port = fv::qd::CurrentPort();
    // Starting from the destination rectangle cut to the bitmap's bounds keeps later writes inside
    // its memory.
    RegionData area = RegionData::Combine(RegionData::FromRect(dstRect),
                                          RegionData::FromBox(dst.Bounds()), RegionOp::Intersect);
    if (maskRgn)
        area = RegionData::Combine(area, fv::qd::Rgn(maskRgn), RegionOp::Intersect);
    const PixMap& portMap = **port->pixMap;
    // The port's own clipping applies only when the destination is the port's pixel memory,
    // recognised by its base address.
    bool intoPort = portMap.baseAddr && portMap.baseAddr == dstBits->baseAddr;
    if (intoPort) {
        area = RegionData::Combine(area, fv::qd::DrawableArea(port), RegionOp::Intersect);
        port->bufferDirty = true;
    }
    if (area.IsEmpty())
        return;

    const int32_t dl = dstRect.left;
    const int32_t dt = dstRect.top;
    const int32_t dw = fv::qd::RectWidth(dstRect);
    const int32_t dh = fv::qd::RectHeight(dstRect);
    const int32_t sw = fv::qd::RectWidth(srcRect);
    const int32_t sh = fv::qd::RectHeight(srcRect);
    // Only the readable part is cut to the source's bounds; the scale still follows the full
    // `srcRect`. Destination pixels that map outside this part are skipped and keep their colour.
    Box srcArea{srcRect.left, srcRect.top, srcRect.right, srcRect.bottom};
    srcArea.left = std::max(srcArea.left, src.Bounds().left);
    srcArea.top = std::max(srcArea.top, src.Bounds().top);
    srcArea.right = std::min(srcArea.right, src.Bounds().right);
    srcArea.bottom = std::min(srcArea.bottom, src.Bounds().bottom);
    if (srcArea.IsEmpty())
        return;
    // Without the snapshot, moving a picture down one row within the same map would read rows the
    // copy has already overwritten.
    SourceReader reader(src, srcArea, src.Base() == dst.Base());

    fv::qd::TransferContext transfer = fv::qd::PortTransfer(port, mode);
    // Copying between two 32-bit maps in the plain copy mode with a black foreground and a
    // white background leaves every colour as it is: a preview's picture reaches its window
    // without colour arithmetic per pixel.
    if (!maskPixels && (mode & ~ditherCopy) == srcCopy && src.Depth() == 32 &&
        dst.Depth() == 32 && src.Base() != dst.Base() && transfer.fore == fv::qd::kBlack8 &&
        transfer.back == fv::qd::kWhite8) {
        CopyPlain32(src, dst, area, srcRect, dstRect, srcArea);
        return;
    }
    const bool bitSource = src.Depth() == 1;
    for (const fv::qd::Band& band : area.Bands()) {
        for (int32_t y = band.top; y < band.bottom; ++y) {
            int32_t sy = MapNearest(y, dt, dh, srcRect.top, sh);
            if (sy < srcArea.top || sy >= srcArea.bottom)
                continue;
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
                for (int32_t x = band.xs[i]; x < band.xs[i + 1]; ++x) {
                    int32_t sx = MapNearest(x, dl, dw, srcRect.left, sw);
                    if (sx < srcArea.left || sx >= srcArea.right)
                        continue;
                    RGB8 s = reader.Read(sx, sy);
                    RGB8 d = dst.Read(x, y);
                    // The darkness flag is worked out for 1-bit sources only and is false for
                    // deeper ones.
                    RGB8 out = transfer.Apply(s, bitSource, bitSource && IsDark(s), d);
                    if (maskPixels) {
                        const Rect& mr = mask->rect;
                        // The mask is scaled from its own rectangle, so its size may differ from
                        // the source's. Where it has no pixel, the destination stays as it is.
                        int32_t mx = MapNearest(x, dl, dw, mr.left, fv::qd::RectWidth(mr));
                        int32_t my = MapNearest(y, dt, dh, mr.top, fv::qd::RectHeight(mr));
                        if (!maskPixels->Contains(mx, my))
                            continue;
                        RGB8 m = maskPixels->Read(mx, my);
                        // Blends each channel by the mask: 0 takes the new colour, 255 keeps the
                        // old one. Adding 127 rounds to nearest: new 200, old 100 and weight 51
                        // give 46027 / 255 = 180.
                        auto mix = [](int result, int keep, int weight) {
                            return uint8_t((result * (255 - weight) + keep * weight + 127) / 255);
                        };
                        out =
                            RGB8{mix(out.r, d.r, m.r), mix(out.g, d.g, m.g), mix(out.b, d.b, m.b)};
                    }
                    dst.Write(x, y, out);
                }
            }
        }
    }
}

} // namespace

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, short mode, RgnHandle maskRgn) {
    if (!srcBits || !dstBits || !srcRect || !dstRect)
        return;
    GrafPtr port = fv::qd::CurrentPort();
    // Recording comes in addition to the drawing, and only when the destination is the current
    // port's own bitmap.
    if (fv::qd::IsRecording(port) && dstBits == GetPortBitMapForCopyBits(port))
        fv::qd::RecordBits(port, srcBits, *srcRect, *dstRect, mode, maskRgn);
    Transfer(srcBits, dstBits, *srcRect, *dstRect, mode, maskRgn, std::nullopt);
}

// Uses the plain copy mode and no region, and does not record into an open picture.
void CopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits,
              const Rect* srcRect, const Rect* maskRect, const Rect* dstRect) {
    if (!srcBits || !maskBits || !dstBits || !srcRect || !maskRect || !dstRect)
        return;
    Transfer(srcBits, dstBits, *srcRect, *dstRect, srcCopy, nullptr,
             MaskSource{maskBits, *maskRect});
}

// As CopyMask, but with the caller's mode and an optional region, where null means no further
// limit.
void CopyDeepMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits,
                  const Rect* srcRect, const Rect* maskRect, const Rect* dstRect, short mode,
                  RgnHandle maskRgn) {
    if (!srcBits || !maskBits || !dstBits || !srcRect || !maskRect || !dstRect)
        return;
    Transfer(srcBits, dstBits, *srcRect, *dstRect, mode, maskRgn, MaskSource{maskBits, *maskRect});
}
