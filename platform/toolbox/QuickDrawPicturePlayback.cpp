/*
 * Draws a stored picture by walking its big-endian opcodes once from front to back through a
 * bounds-checked reader. A pixel record is first decoded whole into 32-bit words together with its
 * source, destination and mode, and only then written to a temporary offscreen world and copied
 * into the current port, so a record that fails to parse draws nothing. The parsing functions
 * share the reader and leave it just past what they read, which makes the order of their calls the
 * stored format itself. DrawPicture turns the outcome into the QuickDraw error code.
 */
#include "toolbox/QuickDrawPicturePlayback.h"

#include "toolbox/Memory.h"
#include "toolbox/QuickDrawColorState.h"
#include "toolbox/QuickDrawCopyBits.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/Resources.h"

#include <array>
#include <vector>

namespace {

constexpr OSErr kBadPictErr = -11000;
constexpr uint16_t kPixMapFlag = 0x8000;
constexpr int kPictHeadBytes = 10;
constexpr int kMinPackedRowBytes = 8;
constexpr int kByteCountLimit = 250;
// Larger images are refused rather than allocated: no picture of this system comes near.
constexpr int32_t kMaxSide = 8192;
constexpr int64_t kMaxPixels = int64_t(2048) * 2048;

// Big-endian reading with every step checked against the end.
class Reader {
public:
    // The bytes are borrowed, so the caller's block must outlive the reader. p_ never passes end_,
    // which keeps the subtraction in Has from going negative.
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool Has(size_t n) const { return size_t(end_ - p_) >= n; }
    bool Skip(size_t n) {
        if (!Has(n))
            return false;
        p_ += n;
        return true;
    }
    bool U8(uint8_t& v) {
        if (!Has(1))
            return false;
        v = *p_++;
        return true;
    }
    bool U16(uint16_t& v) {
        if (!Has(2))
            return false;
        v = uint16_t(p_[0] << 8 | p_[1]);
        p_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        // A failure in the second half leaves the first two bytes consumed, so after a false
        // result the position is of no further use and the callers give up the record.
        uint16_t hi = 0, lo = 0;
        if (!U16(hi) || !U16(lo))
            return false;
        v = uint32_t(hi) << 16 | lo;
        return true;
    }
    bool R(Rect& r) {
        uint16_t t = 0, l = 0, b = 0, rt = 0;
        if (!U16(t) || !U16(l) || !U16(b) || !U16(rt))
            return false;
        r = Rect{int16_t(t), int16_t(l), int16_t(b), int16_t(rt)};
        return true;
    }
    const uint8_t* Here() const { return p_; }
    size_t Offset(const uint8_t* start) const { return size_t(p_ - start); }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

bool SkipRegion(Reader& in) {
    // The stored size counts its own two bytes and the eight of the bounds, hence the minimum of
    // 10; size - 2 is what remains after the size word.
    uint16_t size = 0;
    return in.U16(size) && size >= 10 && in.Skip(size - 2);
}

// One row of `rowBytes` bytes, packed or not; a packed row's byte count is a word when the
// record's row bytes (`recordRowBytes`) pass 250, else a byte.
bool ReadRow(Reader& in, int rowBytes, bool packed, std::vector<uint8_t>& row,
             int recordRowBytes = -1) {
    // Planar direct rows pass both lengths: 70 pixels in three planes unpack to 210 bytes, but the
    // record's row bytes are 280, so their count is a word.
    if (recordRowBytes < 0)
        recordRowBytes = rowBytes;
    row.assign(size_t(rowBytes), 0);
    if (!packed) {
        if (!in.Has(size_t(rowBytes)))
            return false;
        std::copy(in.Here(), in.Here() + rowBytes, row.begin());
        return in.Skip(size_t(rowBytes));
    }
    uint16_t count = 0;
    if (recordRowBytes > kByteCountLimit) {
        if (!in.U16(count))
            return false;
    } else {
        uint8_t c = 0;
        if (!in.U8(c))
            return false;
        count = c;
    }
    if (!in.Has(count))
        return false;
    // A reader of its own confines unpacking to this row's count, while the outer reader already
    // stands at the next row.
    Reader packedRow(in.Here(), count);
    in.Skip(count);
    size_t at = 0;
    while (packedRow.Has(1)) {
        uint8_t flag = 0;
        packedRow.U8(flag);
        // A flag below 128 copies flag + 1 literal bytes, one above 128 repeats the next byte 257
        // - flag times (254 gives 3), and 128 itself does nothing.
        if (flag < 128) {
            const size_t n = size_t(flag) + 1;
            if (!packedRow.Has(n) || at + n > row.size())
                return false;
            std::copy(packedRow.Here(), packedRow.Here() + n, row.begin() + long(at));
            packedRow.Skip(n);
            at += n;
        } else if (flag > 128) {
            const size_t n = 257 - size_t(flag);
            uint8_t value = 0;
            if (!packedRow.U8(value) || at + n > row.size())
                return false;
            std::fill(row.begin() + long(at), row.begin() + long(at + n), value);
            at += n;
        }
    }
    return at == row.size();
}

// The picture's pixels of one record, as 32-bit xRGB words, row by row.
struct Image {
    Rect bounds{};
    std::vector<uint32_t> pixels;
};

uint32_t Rgb(uint16_t r, uint16_t g, uint16_t b) {
    return uint32_t(r >> 8) << 16 | uint32_t(g >> 8) << 8 | uint32_t(b >> 8);
}

bool ValidBounds(const Rect& r) {
    // The sides are subtracted as 32-bit values because 16-bit edges can lie up to 65535 apart.
    // Both limits apply: 8192 by 512 is exactly kMaxPixels and passes, 8192 by 513 does not.
    const int32_t w = int32_t(r.right) - r.left;
    const int32_t h = int32_t(r.bottom) - r.top;
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && int64_t(w) * h <= kMaxPixels;
}

// The picture must still hold the least that `rows` rows of `rowBytes` can take (a packed row
// at least its count and two bytes per 128 of its bytes) before room is made for them.
bool HoldsRows(const Reader& in, int32_t rows, int rowBytes, bool packed) {
    // For a packed row of 256 bytes that is 1 + 2 * 2 = 5 bytes, since one flag and value pair
    // yields at most 128 bytes.
    const int64_t least = packed ? 1 + 2 * ((int64_t(rowBytes) + 127) / 128) : rowBytes;
    return in.Has(size_t(least * rows));
}

// The pixel-map fields after the bounds (version to reserved) that the drawing uses.
struct PixMapFields {
    uint16_t packType = 0;
    uint16_t pixelSize = 0;
    uint16_t cmpCount = 0;
};

// Consumes 36 bytes in stored order; the chained && keeps that order and stops at the first short
// read. The three skipped longs are the pack size and the two resolutions, the final 12 bytes the
// plane bytes, table and reserved fields.
bool ReadPixMapFields(Reader& in, PixMapFields& out) {
    uint16_t version = 0, pixelType = 0, cmpSize = 0;
    uint32_t skip32 = 0;
    return in.U16(version) && in.U16(out.packType) && in.U32(skip32) && in.U32(skip32) &&
           in.U32(skip32) && in.U16(pixelType) && in.U16(out.pixelSize) && in.U16(out.cmpCount) &&
           in.U16(cmpSize) && in.Skip(12);
}

struct Placement {
    Rect srcRect{};
    Rect dstRect{};
    uint16_t mode = 0;
};

bool ReadPlacement(Reader& in, bool withRegion, Placement& out) {
    return in.R(out.srcRect) && in.R(out.dstRect) && in.U16(out.mode) &&
           (!withRegion || SkipRegion(in));
}

// Decodes a bitmap or an indexed pixel map in record order: row bytes, bounds, map fields and
// colour table if flagged, placement, then rows. The opcode does not decide the packing; row bytes
// of 8 or more do, by the same rule the recorder writes with.
bool ReadIndexed(Reader& in, bool withRegion, Image& image, Placement& place) {
    uint16_t rowBytesWord = 0;
    if (!in.U16(rowBytesWord) || !in.R(image.bounds) || !ValidBounds(image.bounds))
        return false;
    const bool isPixMap = (rowBytesWord & kPixMapFlag) != 0;
    const int rowBytes = rowBytesWord & 0x3FFF;
    int depth = 1;
    std::array<uint32_t, 256> colors{};
    colors[0] = 0xFFFFFF; // a bitmap: 0 white, 1 black
    colors[1] = 0x000000;
    if (isPixMap) {
        PixMapFields fields;
        if (!ReadPixMapFields(in, fields))
            return false;
        const uint16_t pixelSize = fields.pixelSize;
        if (pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8)
            return false;
        depth = pixelSize;
        uint32_t seed = 0;
        uint16_t flags = 0, size = 0;
        // size is the entry count minus one, so 255 is the largest that fits the 256 colours; a
        // stored -1 reads as 65535 and is refused.
        if (!in.U32(seed) || !in.U16(flags) || !in.U16(size) || size > 255)
            return false;
        for (int i = 0; i <= size; ++i) {
            uint16_t value = 0, r = 0, g = 0, b = 0;
            if (!in.U16(value) || !in.U16(r) || !in.U16(g) || !in.U16(b))
                return false;
            // With the top flag bit set the entries are numbered by position; otherwise each names
            // its own pixel value. Either way the index stays within 0 to 255.
            const int index = (flags & 0x8000) ? i : (value & 0xFF);
            colors[size_t(index)] = Rgb(r, g, b);
        }
    }
    const int32_t w = image.bounds.right - image.bounds.left;
    const int32_t h = image.bounds.bottom - image.bounds.top;
    // This bound keeps row[bit / 8] inside the row: 10 pixels of 1 bit need at least 2 bytes.
    if (rowBytes < (w * depth + 7) / 8)
        return false;
    const bool packed = rowBytes >= kMinPackedRowBytes;
    if (!ReadPlacement(in, withRegion, place) || !HoldsRows(in, h, rowBytes, packed))
        return false;
    image.pixels.assign(size_t(w) * size_t(h), 0);
    std::vector<uint8_t> row;
    for (int32_t y = 0; y < h; ++y) {
        if (!ReadRow(in, rowBytes, packed, row))
            return false;
        for (int32_t x = 0; x < w; ++x) {
            const int64_t bit = int64_t(x) * depth;
            // Pixels fill a byte from its high bits: at depth 4, pixel 3 starts at bit 12, so byte
            // 1 is shifted by 8 - 4 - 4 = 0 and gives its low half.
            const int shift = 8 - depth - int(bit % 8);
            const uint32_t index = (row[size_t(bit / 8)] >> shift) & ((1u << depth) - 1);
            image.pixels[size_t(y) * size_t(w) + size_t(x)] = colors[index];
        }
    }
    return true;
}

// Decodes 16- and 32-bit pixels, whose colours stand in the pixels themselves, so no table follows
// the map fields. The leading base address is consumed and ignored.
bool ReadDirect(Reader& in, bool withRegion, Image& image, Placement& place) {
    uint32_t baseAddr = 0;
    uint16_t rowBytesWord = 0;
    if (!in.U32(baseAddr) || !in.U16(rowBytesWord) || !in.R(image.bounds) ||
        !ValidBounds(image.bounds))
        return false;
    const int rowBytes = rowBytesWord & 0x3FFF;
    PixMapFields fields;
    if (!ReadPixMapFields(in, fields))
        return false;
    const uint16_t packType = fields.packType;
    const uint16_t pixelSize = fields.pixelSize;
    const uint16_t cmpCount = fields.cmpCount;
    const int32_t w = image.bounds.right - image.bounds.left;
    const int32_t h = image.bounds.bottom - image.bounds.top;
    // 32-bit rows come packed plane by plane (pack type 4, or 0 for the default); 16-bit rows
    // only unpacked, as the recorder writes them.
    const bool planar =
        pixelSize == 32 && (packType == 4 || packType == 0) && rowBytes >= kMinPackedRowBytes;
    if (pixelSize == 32) {
        if (rowBytes < w * 4 || (planar && cmpCount != 3 && cmpCount != 4))
            return false;
    } else if (pixelSize == 16) {
        if (rowBytes < w * 2 || (packType != 1 && rowBytes >= kMinPackedRowBytes))
            return false;
    } else {
        return false;
    }
    if (!ReadPlacement(in, withRegion, place) ||
        !HoldsRows(in, h, planar ? w * cmpCount : rowBytes, planar))
        return false;
    image.pixels.assign(size_t(w) * size_t(h), 0);
    std::vector<uint8_t> row;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* out = image.pixels.data() + size_t(y) * size_t(w);
        if (planar) {
            const int planes = cmpCount;
            if (!ReadRow(in, w * planes, true, row, rowBytes))
                return false;
            // With four planes the first is not used as a colour, so red starts at plane 1. With w
            // = 2 and three planes a row is R0 R1 G0 G1 B0 B1.
            const int first = planes == 4 ? 1 : 0;
            for (int32_t x = 0; x < w; ++x)
                out[x] = uint32_t(row[size_t((first + 0) * w + x)]) << 16 |
                         uint32_t(row[size_t((first + 1) * w + x)]) << 8 |
                         row[size_t((first + 2) * w + x)];
            continue;
        }
        if (!ReadRow(in, rowBytes, false, row))
            return false;
        for (int32_t x = 0; x < w; ++x) {
            if (pixelSize == 32) {
                const uint8_t* p = row.data() + size_t(x) * 4;
                out[x] = uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            } else {
                const uint16_t v = uint16_t(row[size_t(x) * 2] << 8 | row[size_t(x) * 2 + 1]);
                // Widens five bits to eight by repeating the top three, so 31 becomes 255 and 16
                // becomes 132.
                const auto five = [](int c) { return uint32_t((c << 3) | (c >> 2)); };
                out[x] = five((v >> 10) & 31) << 16 | five((v >> 5) & 31) << 8 | five(v & 31);
            }
        }
    }
    return true;
}

// Copies the record's pixels into the current port, its destination mapped from the
// picture's frame onto the caller's rectangle.
void Blit(const Image& image, const Placement& place, const Rect& frame, const Rect& dstRect) {
    // The world takes the image's own bounds, so place.srcRect addresses it without translation.
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &image.bounds, nullptr, nullptr, 0) != noErr || !world)
        return;
    PixMapHandle map = GetGWorldPixMap(world);
    LockPixels(map);
    auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(map));
    const long rowBytes = GetPixRowBytes(map);
    const int32_t w = image.bounds.right - image.bounds.left;
    const int32_t h = image.bounds.bottom - image.bounds.top;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = base + y * rowBytes;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = image.pixels[size_t(y) * size_t(w) + size_t(x)];
            p[x * 4] = 0;
            p[x * 4 + 1] = uint8_t(v >> 16);
            p[x * 4 + 2] = uint8_t(v >> 8);
            p[x * 4 + 3] = uint8_t(v);
        }
    }
    // The record's destination is in frame coordinates: with a frame 0 to 100 wide drawn into 200
    // to 250, an edge at 40 lands at 200 + 40 * 50 / 100 = 220.
    Rect dst = place.dstRect;
    if (!EqualRect(&frame, &dstRect))
        MapRect(&dst, &frame, &dstRect);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    // Black on white for the copy, so that the port's colours do not tint the picture.
    fv::qd::StBlackOnWhite plain;
    CopyBits(reinterpret_cast<const BitMap*>(*map), GetPortBitMapForCopyBits(port), &place.srcRect,
             &dst, short(place.mode & 0xFF), nullptr);
    UnlockPixels(map);
    DisposeGWorld(world);
}

} // namespace

namespace fv::qd {

bool PlayPicture(const uint8_t* data, size_t size, const Rect& dstRect) {
    Reader in(data, size);
    Rect frame{};
    uint16_t picSize = 0;
    // The stored size word is read past and not used: it has only 16 bits, so the size argument
    // sets the limit.
    if (!in.U16(picSize) || !in.R(frame) || EmptyRect(&frame))
        return false;
    const uint8_t* opcodes = in.Here();
    // A turn consumes at least an opcode word, so the loop ends at the end opcode, at the first
    // record that fails or when the bytes run out; only the end opcode returns true.
    for (;;) {
        // Version 2 opcodes are words on even offsets.
        if (in.Offset(opcodes) % 2 != 0 && !in.Skip(1))
            return false;
        uint16_t op = 0;
        if (!in.U16(op))
            return false;
        switch (op) {
        case 0x0000: // no-op
        case 0x001E: // default highlight
            break;
        case 0x0011: // version
            if (!in.Skip(2))
                return false;
            break;
        case 0x0C00: // extended header
            if (!in.Skip(24))
                return false;
            break;
        case 0x0001: // clip region
            if (!SkipRegion(in))
                return false;
            break;
        case 0x00A0: // short comment
            if (!in.Skip(2))
                return false;
            break;
        case 0x00A1: { // long comment
            uint16_t kind = 0, length = 0;
            // An odd length needs nothing extra here, as the next turn skips the pad byte.
            if (!in.U16(kind) || !in.U16(length) || !in.Skip(length))
                return false;
            break;
        }
        case 0x0090:
        case 0x0091:
        case 0x0098:
        case 0x0099: {
            Image image;
            Placement place;
            // The odd opcodes are the forms that carry a mask region after the mode.
            if (!ReadIndexed(in, (op & 1) != 0, image, place))
                return false;
            Blit(image, place, frame, dstRect);
            break;
        }
        case 0x009A:
        case 0x009B: {
            Image image;
            Placement place;
            if (!ReadDirect(in, op == 0x009B, image, place))
                return false;
            Blit(image, place, frame, dstRect);
            break;
        }
        case 0x00FF:
            return true;
        default:
            // The length of an unknown opcode's data is not known either, so nothing after it can
            // be located.
            return false;
        }
    }
}

} // namespace fv::qd

PicHandle GetPicture(short pictureID) {
    return reinterpret_cast<PicHandle>(GetResource('PICT', pictureID));
}

void DrawPicture(PicHandle myPicture, const Rect* dstRect) {
    if (!myPicture || !*myPicture || !dstRect) {
        fv::qd::SetLastError(paramErr);
        return;
    }
    const Size size = GetHandleSize(reinterpret_cast<Handle>(myPicture));
    const bool ok =
        size >= kPictHeadBytes &&
        fv::qd::PlayPicture(reinterpret_cast<const uint8_t*>(*myPicture), size_t(size), *dstRect);
    fv::qd::SetLastError(ok ? OSErr(noErr) : kBadPictErr);
}
