/*
 * Converts pixels between memory and RGB8, computes transfer modes, and paints shapes. PixelAccess
 * wraps one map: a raw value read from memory becomes a colour through the palette or by bit
 * shifts, and goes back the same way. TransferContext works on colours alone and touches no
 * memory. PaintShape joins the two: it clips a shape to the port, builds the context with
 * PortTransfer and sends each pixel, or a whole span at once, through Apply. Row arithmetic has no
 * range checks, so callers must clip first.
 */
#include "toolbox/QuickDrawRaster.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace fv::qd {

namespace {

// The ramp levels of the standard palette that are not multiples of 0x33.
constexpr uint8_t kRampLevels[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};

// The cube counts down from white with blue changing fastest: entry 0 is (0xFF, 0xFF, 0xFF) and
// entry 214 is (0, 0, 0x33). Its own black would be entry 215, so the loop stops short of it, four
// ramps of ten follow, and slot 255 holds black.
std::array<RGB8, 256> BuildPalette8() {
    std::array<RGB8, 256> p{};
    for (int i = 0; i < 215; ++i) {
        int r = 5 - i / 36;
        int g = 5 - (i / 6) % 6;
        int b = 5 - i % 6;
        p[i] = RGB8{uint8_t(r * 0x33), uint8_t(g * 0x33), uint8_t(b * 0x33)};
    }
    for (int k = 0; k < 10; ++k) {
        uint8_t v = kRampLevels[k];
        p[215 + k] = RGB8{v, 0, 0};
        p[225 + k] = RGB8{0, v, 0};
        p[235 + k] = RGB8{0, 0, v};
        p[245 + k] = RGB8{v, v, v};
    }
    p[255] = kBlack8;
    return p;
}

// Weighted mean in 255ths, where the 127 rounds to nearest. Weight 255 returns exactly a and
// weight 0 exactly b; a = 255, b = 0, weight 128 gives 32767 / 255 = 128.
uint8_t Mix(int a, int b, int weightA) {
    return uint8_t((a * weightA + b * (255 - weightA) + 127) / 255);
}

// Repeats the top bits in the low ones so the range stays full: 31 becomes 248 | 7 = 255, where a
// plain shift would stop at 248.
uint8_t Expand5(int v) {
    return uint8_t((v << 3) | (v >> 2));
}

int Channel(RGB8 c, int i) {
    return i == 0 ? c.r : (i == 1 ? c.g : c.b);
}
uint16_t Channel16(const RGBColor& c, int i) {
    return i == 0 ? c.red : (i == 1 ? c.green : c.blue);
}

RGB8 FromChannels(const int v[3]) {
    return RGB8{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])};
}

} // namespace

const std::array<RGB8, 256>& DefaultPalette8() {
    static const std::array<RGB8, 256> palette = BuildPalette8();
    return palette;
}

// Leaves the object not Valid() when the map is null, has no pixels or has a depth other than 1,
// 8, 16 or 32. The cast to PixMap depends on kPixMapFlag in rowBytes, since a plain BitMap has no
// pixelSize or pmTable.
PixelAccess::PixelAccess(const BitMap* bits) {
    if (!bits || !bits->baseAddr)
        return;
    const bool isPixMap = (bits->rowBytes & kPixMapFlag) != 0;
    base_ = reinterpret_cast<uint8_t*>(bits->baseAddr);
    rowBytes_ = bits->rowBytes & kRowBytesMask;
    bounds_ = Box{bits->bounds.left, bits->bounds.top, bits->bounds.right, bits->bounds.bottom};
    depth_ = 1;
    CTabHandle table = nullptr;
    if (isPixMap) {
        const auto* pm = reinterpret_cast<const PixMap*>(bits);
        depth_ = pm->pixelSize;
        table = pm->pmTable;
    }
    if (depth_ != 1 && depth_ != 8 && depth_ != 16 && depth_ != 32) {
        base_ = nullptr;
        depth_ = 0;
        return;
    }
    if (depth_ == 1) {
        palette_ = {kWhite8, kBlack8};
    } else if (depth_ == 8) {
        const auto& standard = DefaultPalette8();
        palette_.assign(standard.begin(), standard.end());
    }
    if (table && *table && depth_ <= 8) {
        const ColorTable& ct = **table;
        const ColorSpec* specs = ct.ctTable;
        int count = std::min<int>(ct.ctSize + 1, int(palette_.size()));
        for (int i = 0; i < count; ++i) {
            // With flag 0x8000 the position is the index; otherwise the low byte of value names
            // it, and an index past the palette is skipped. Entries the table does not name keep
            // their default colour.
            int index = (ct.ctFlags & 0x8000) ? i : (specs[i].value & 0xFF);
            if (index < int(palette_.size()))
                palette_[index] = ToRGB8(specs[i].rgb);
        }
    }
}

// Bits run from the high end of each byte: px = 10 reads byte 1 shifted right by 7 - 2 = 5. Wider
// pixels are assembled high byte first, whatever the host's byte order.
uint32_t PixelAccess::ReadRaw(int32_t x, int32_t y) const {
    const uint8_t* row = Row(y);
    int32_t px = x - bounds_.left;
    switch (depth_) {
    case 1:
        return (row[px >> 3] >> (7 - (px & 7))) & 1;
    case 8:
        return row[px];
    case 16:
        return uint32_t(row[2 * px] << 8) | row[2 * px + 1];
    default: {
        const uint8_t* p = row + 4 * size_t(px);
        return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    }
}

void PixelAccess::WriteRaw(int32_t x, int32_t y, uint32_t value) {
    uint8_t* row = Row(y);
    int32_t px = x - bounds_.left;
    switch (depth_) {
    case 1: {
        uint8_t mask = uint8_t(0x80 >> (px & 7));
        if (value & 1)
            row[px >> 3] |= mask;
        else
            row[px >> 3] &= uint8_t(~mask);
        break;
    }
    case 8:
        row[px] = uint8_t(value);
        break;
    case 16:
        row[2 * px] = uint8_t(value >> 8);
        row[2 * px + 1] = uint8_t(value);
        break;
    default: {
        uint8_t* p = row + 4 * size_t(px);
        p[0] = 0;
        p[1] = uint8_t(value >> 16);
        p[2] = uint8_t(value >> 8);
        p[3] = uint8_t(value);
        break;
    }
    }
}

RGB8 PixelAccess::ColorOfRaw(uint32_t raw) const {
    switch (depth_) {
    case 1:
    case 8:
        return raw < palette_.size() ? palette_[raw] : kBlack8;
    case 16:
        return RGB8{Expand5((raw >> 10) & 31), Expand5((raw >> 5) & 31), Expand5(raw & 31)};
    default:
        return RGB8{uint8_t(raw >> 16), uint8_t(raw >> 8), uint8_t(raw)};
    }
}

// Not const, because indexed depths fill inverse_ on demand. The palette is fixed after
// construction, so remembered answers stay valid.
uint32_t PixelAccess::RawOfColor(RGB8 c) {
    switch (depth_) {
    case 16:
        return uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | uint32_t(c.b >> 3);
    case 32:
        return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    default:
        break;
    }
    // Exact entries first; otherwise the nearest entry, remembered per 15-bit colour.
    for (size_t i = 0; i < palette_.size(); ++i) {
        if (palette_[i] == c)
            return uint32_t(i);
    }
    if (inverse_.empty())
        inverse_.assign(32768, -1);
    // Colours that share the top five bits of each channel share one slot, and the first of them
    // to arrive decides the index for the rest. The strict comparison below gives a tie to the
    // lowest index.
    size_t key = size_t(c.r >> 3) << 10 | size_t(c.g >> 3) << 5 | size_t(c.b >> 3);
    if (inverse_[key] < 0) {
        long best = LONG_MAX;
        int16_t bestIndex = 0;
        for (size_t i = 0; i < palette_.size(); ++i) {
            long dr = long(palette_[i].r) - c.r;
            long dg = long(palette_[i].g) - c.g;
            long db = long(palette_[i].b) - c.b;
            long d = dr * dr + dg * dg + db * db;
            if (d < best) {
                best = d;
                bestIndex = int16_t(i);
            }
        }
        inverse_[key] = bestIndex;
    }
    return uint32_t(inverse_[key]);
}

RGB8 TransferContext::Apply(RGB8 src, bool bitSource, bool bitSet, RGB8 dst) const {
    int m = mode & ~ditherCopy;
    if (m < 16) {
        // Boolean modes: how close the source is to black decides how much of the
        // foreground (copy, or), inversion (xor) or background (bic) the pixel receives.
        RGB8 s = bitSource ? (bitSet ? kBlack8 : kWhite8) : src;
        // Bit 2 of the mode inverts the ink and bits 0 and 1 pick the operation; the bit that
        // separates pattern from source modes plays no part. With or, black has ink 255 and gives
        // fore, white has ink 0 and leaves the destination, and a grey of 128 mixes in 127 / 255
        // of fore.
        bool inverted = (m & 4) != 0;
        int out[3];
        for (int i = 0; i < 3; ++i) {
            int ink = inverted ? Channel(s, i) : 255 - Channel(s, i);
            int d = Channel(dst, i);
            switch (m & 3) {
            case 0:
                out[i] = Mix(Channel(fore, i), Channel(back, i), ink);
                break;
            case 1:
                out[i] = Mix(Channel(fore, i), d, ink);
                break;
            case 2:
                out[i] = d ^ ink;
                break;
            default:
                out[i] = Mix(Channel(back, i), d, ink);
                break;
            }
        }
        return FromChannels(out);
    }

    RGB8 s = bitSource ? (bitSet ? fore : back) : src;
    int out[3];
    switch (m) {
    case grayishTextOr: {
        if (bitSource && !bitSet)
            return dst;
        RGB8 grey{uint8_t((fore.r + back.r) / 2), uint8_t((fore.g + back.g) / 2),
                  uint8_t((fore.b + back.b) / 2)};
        if (bitSource)
            return grey;
        TransferContext orMode = *this;
        orMode.mode = srcOr;
        orMode.fore = grey;
        return orMode.Apply(src, false, false, dst);
    }
    case hilite:
        if (bitSource && !bitSet)
            return dst;
        // Background and highlight colour swap and other colours stay, so a second pass over the
        // same pixels restores them.
        if (dst == back)
            return hiliteColor;
        if (dst == hiliteColor)
            return back;
        return dst;
    case transparent:
        return s == back ? dst : s;
    default:
        break;
    }
    for (int i = 0; i < 3; ++i) {
        int sv = Channel(s, i);
        int dv = Channel(dst, i);
        int pin = Channel16(op, i) >> 8;
        switch (m) {
        // Widening by 257 lets the 16-bit weight keep its precision: source 255, destination 0 and
        // weight 32768 give 32768, then (32768 + 128) / 257 = 128. The sum can reach 65535 *
        // 65535, which needs a 64-bit long.
        case blend: {
            long w = Channel16(op, i);
            long v16 = (long(sv) * 257 * w + long(dv) * 257 * (65535 - w)) / 65535;
            out[i] = int((v16 + 128) / 257);
            break;
        }
        case addPin:
            out[i] = std::min(sv + dv, pin);
            break;
        case addOver:
            out[i] = (sv + dv) & 0xFF;
            break;
        case subPin:
            out[i] = std::max(dv - sv, pin);
            break;
        case addMax:
            out[i] = std::max(sv, dv);
            break;
        case subOver:
            out[i] = (dv - sv) & 0xFF;
            break;
        case adMin:
            out[i] = std::min(sv, dv);
            break;
        default: // unknown modes copy
            out[i] = sv;
            break;
        }
    }
    return FromChannels(out);
}

RGB8 TransferContext::ApplyCovered(RGB8 src, bool bitSource, bool bitSet, RGB8 dst,
                                   uint8_t coverage) const {
    if (coverage == 0)
        return dst;
    RGB8 full = Apply(src, bitSource, bitSet, dst);
    if (coverage == 255)
        return full;
    return RGB8{Mix(full.r, dst.r, coverage), Mix(full.g, dst.g, coverage),
                Mix(full.b, dst.b, coverage)};
}

// Colours drop to their top bytes, but op stays 16-bit because blend uses it as a weight out of
// 65535.
TransferContext PortTransfer(GrafPtr port, int16_t mode) {
    TransferContext t;
    t.mode = mode;
    t.fore = ToRGB8(port->foreColor);
    t.back = ToRGB8(port->backColor);
    t.op = port->opColor;
    t.hiliteColor = ToRGB8(port->hiliteColor);
    return t;
}

int16_t DrawingMode(int16_t mode) {
    if (mode >= 0 && mode < 8)
        return int16_t(mode + 8);
    return mode;
}

// The pixel writes below have no bounds check, so the intersection with DrawableArea must lie
// inside the map. The early returns leave bufferDirty as it was.
void PaintShape(GrafPtr port, const RegionData& shape, const Pattern& pattern, int16_t mode) {
    if (!port->pixMap || !*port->pixMap)
        return;
    PixelAccess pixels(reinterpret_cast<const BitMap*>(*port->pixMap));
    if (!pixels.Valid())
        return;
    RegionData area = RegionData::Combine(shape, DrawableArea(port), RegionOp::Intersect);
    if (area.IsEmpty())
        return;
    TransferContext transfer = PortTransfer(port, DrawingMode(mode));
    const Box& bounds = pixels.Bounds();
    bool solidSet = true;
    bool solidClear = true;
    for (uint8_t row : pattern.pat) {
        solidSet = solidSet && row == 0xFF;
        solidClear = solidClear && row == 0x00;
    }
    int m = transfer.mode & ~ditherCopy;
    // These two modes ignore the destination, so a uniform pattern gives one colour for each pixel
    // and the black passed as destination below has no effect.
    bool sourceFree = m == patCopy || m == notPatCopy;
    for (const Band& band : area.Bands()) {
        for (int32_t y = band.top; y < band.bottom; ++y) {
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
                int32_t x0 = band.xs[i];
                int32_t x1 = band.xs[i + 1];
                if (sourceFree && (solidSet || solidClear)) {
                    // One colour for the whole span: convert it once.
                    RGB8 c = transfer.Apply(kBlack8, true, solidSet, kBlack8);
                    uint32_t raw = pixels.RawOfColor(c);
                    for (int32_t x = x0; x < x1; ++x)
                        pixels.WriteRaw(x, y, raw);
                    continue;
                }
                for (int32_t x = x0; x < x1; ++x) {
                    // The pattern is anchored to the map's top left corner, not to the shape, so
                    // shapes painted side by side line up.
                    bool bit = PatternBit(pattern, x - bounds.left, y - bounds.top);
                    pixels.Write(x, y, transfer.Apply(kBlack8, true, bit, pixels.Read(x, y)));
                }
            }
        }
    }
    port->bufferDirty = true;
}

} // namespace fv::qd
