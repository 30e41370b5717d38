// Inside QuickDraw: reading and writing pixels of bit and pixel maps, the transfer modes,
// and painting a shape into a port. Shared by the drawing, copying and text modules.
#pragma once

#include "toolbox/QuickDrawPortData.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fv::qd {

struct RGB8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const RGB8&) const = default;
};

inline RGB8 ToRGB8(const RGBColor& c) {
    return RGB8{uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)};
}
inline RGBColor ToRGBColor(RGB8 c) {
    return RGBColor{uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)};
}

constexpr RGB8 kBlack8{0, 0, 0};
constexpr RGB8 kWhite8{255, 255, 255};

// The default colour tables of indexed pixel maps: black and white for 1 bit, the standard
// 256-colour palette for 8 bits (index 0 white, index 255 black).
const std::array<RGB8, 256>& DefaultPalette8();

// One bit or pixel map, addressed by its local coordinates. Reads and writes must lie inside
// Bounds(). Indexed maps go through their colour table; writes pick the nearest entry.
class PixelAccess {
public:
    explicit PixelAccess(const BitMap* bits);

    bool Valid() const { return base_ != nullptr && depth_ != 0; }
    int Depth() const { return depth_; }
    const Box& Bounds() const { return bounds_; }
    bool Contains(int32_t x, int32_t y) const {
        return x >= bounds_.left && x < bounds_.right && y >= bounds_.top && y < bounds_.bottom;
    }
    // Same pixels in memory (for overlapping copies).
    const uint8_t* Base() const { return base_; }

    uint32_t ReadRaw(int32_t x, int32_t y) const;
    void WriteRaw(int32_t x, int32_t y, uint32_t value);
    RGB8 Read(int32_t x, int32_t y) const { return ColorOfRaw(ReadRaw(x, y)); }
    void Write(int32_t x, int32_t y, RGB8 c) { WriteRaw(x, y, RawOfColor(c)); }

    RGB8 ColorOfRaw(uint32_t raw) const;
    uint32_t RawOfColor(RGB8 c);
    // The bytes of pixel (x, y) of a 32-bit map (0, red, green, blue).
    uint8_t* Pixel32(int32_t x, int32_t y) const {
        return Row(y) + 4 * size_t(x - bounds_.left);
    }

private:
    uint8_t* Row(int32_t y) const { return base_ + size_t(y - bounds_.top) * size_t(rowBytes_); }

    uint8_t* base_ = nullptr;
    int32_t rowBytes_ = 0;
    int depth_ = 0;
    Box bounds_;
    std::vector<RGB8> palette_;
    std::vector<int16_t> inverse_; // 15-bit colour to index, -1 until looked up
};

// The transfer modes: how a source colour (or a set or clear bit of a pattern or bit map)
// and the destination make the new destination.
struct TransferContext {
    int16_t mode = srcCopy;
    RGB8 fore = kBlack8;
    RGB8 back = kWhite8;
    RGBColor op{0, 0, 0};
    RGB8 hiliteColor{153, 204, 255};

    // `bitSource`: the source is one bit (set or clear) rather than a colour.
    RGB8 Apply(RGB8 src, bool bitSource, bool bitSet, RGB8 dst) const;
    // Same, then mixed with the destination by coverage (0 = untouched, 255 = full).
    RGB8 ApplyCovered(RGB8 src, bool bitSource, bool bitSet, RGB8 dst, uint8_t coverage) const;
};

// The transfer context of a port's current colours for `mode`.
TransferContext PortTransfer(GrafPtr port, int16_t mode);

// Pattern modes for drawing: source modes become their pattern counterparts.
int16_t DrawingMode(int16_t mode);

// Paints `shape` (local coordinates of `port`) with the pattern in `mode`, clipped to the
// port's drawable area.
void PaintShape(GrafPtr port, const RegionData& shape, const Pattern& pattern, int16_t mode);

inline bool PatternBit(const Pattern& p, int32_t px, int32_t py) {
    return (p.pat[py & 7] >> (7 - (px & 7))) & 1;
}

} // namespace fv::qd
