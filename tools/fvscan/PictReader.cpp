/*
 * Decodes a PICT byte buffer into a canvas of 0xRRGGBB values and a list of the image records met.
 * ReadPict sizes the canvas from the frame and hands a Cursor to ReadOpcodes, which walks the
 * opcodes and sends image records to ReadIndexed or ReadDirect. Those check a record's fields,
 * then unpack it row by row and set pixels through Paint. The Cursor is the one shared position: a
 * helper must consume exactly its record's bytes, or the next opcode is read from the wrong place.
 * Bad data throws Bad, which ReadPict turns into false and an error text.
 */
#include "PictReader.h"

#include <algorithm>
#include <stdexcept>

namespace fv::pict {
namespace {

constexpr size_t kFileHeaderBytes = 512;

struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Big-endian reader over the caller's bytes, which must outlive it and the pointers Take returns.
// Reads go through Take, the one place that checks bounds; pos_ never passes size_, so Left cannot
// wrap.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Pos() const { return pos_; }
    size_t Left() const { return size_ - pos_; }
    const uint8_t* Take(size_t n) {
        if (n > Left())
            throw Bad("truncated");
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    uint8_t U8() { return *Take(1); }
    uint16_t U16() {
        const uint8_t* p = Take(2);
        return uint16_t(p[0] << 8 | p[1]);
    }
    int16_t S16() { return int16_t(U16()); }
    uint32_t U32() {
        const uint32_t hi = U16();
        return hi << 16 | U16();
    }
    PictRect Rect() {
        PictRect r;
        r.top = S16();
        r.left = S16();
        r.bottom = S16();
        r.right = S16();
        return r;
    }
    // Opcodes begin at even distances from the picture's size word, so one pad byte is skipped
    // after data of odd length. Example: start 512 and position 525 are 13 apart, and the next
    // opcode is read at 526.
    void AlignFrom(size_t start) {
        if ((pos_ - start) % 2)
            Take(1);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

uint32_t Rgb16(uint16_t r, uint16_t g, uint16_t b) {
    return uint32_t(r >> 8) << 16 | uint32_t(g >> 8) << 8 | uint32_t(b >> 8);
}

// The size word counts itself, so a region of 10 has 8 bytes still to read. The lower limit also
// keeps size - 2 from going below zero. The size word is put back in front, so the result holds
// the region as stored.
std::vector<uint8_t> ReadRegion(Cursor& in) {
    const uint16_t size = in.U16();
    if (size < 10)
        throw Bad("region size below 10");
    const uint8_t* rest = in.Take(size - 2);
    std::vector<uint8_t> region(size);
    region[0] = uint8_t(size >> 8);
    region[1] = uint8_t(size);
    std::copy(rest, rest + size - 2, region.begin() + 2);
    return region;
}

struct PixMapFields {
    int packType = 0;
    int pixelSize = 1;
    int cmpCount = 1;
};

// Consumes the 36 bytes that follow the map's bounds and keeps the three fields that decide how
// rows are decoded. The reads that drop their result still move the cursor and must stay.
PixMapFields ReadPixMapFields(Cursor& in) {
    PixMapFields f;
    in.U16(); // pmVersion
    f.packType = in.U16();
    in.U32(); // packSize
    in.U32(); // hRes
    in.U32(); // vRes
    in.U16(); // pixelType
    f.pixelSize = in.U16();
    f.cmpCount = in.U16();
    in.U16(); // cmpSize
    in.U32(); // planeBytes
    in.U32(); // pmTable
    in.U32(); // pmReserved
    return f;
}

// One row's bytes: stored as is below 8 row bytes, else PackBits after a byte count (two
// bytes when the row is longer than 250).
std::vector<uint8_t> ReadRow(Cursor& in, int rowBytes, size_t unpacked, bool packed) {
    if (!packed || rowBytes < 8) {
        const uint8_t* p = in.Take(unpacked);
        return std::vector<uint8_t>(p, p + unpacked);
    }
    // The width of the count depends on the map's rowBytes, not on the unpacked length: with
    // rowBytes 400 and three planes of 100 pixels, a two-byte count precedes a row that unpacks to
    // 300 bytes.
    const size_t count = rowBytes > 250 ? in.U16() : in.U8();
    const uint8_t* p = in.Take(count);
    std::vector<uint8_t> row;
    if (!UnpackBitsTo(p, count, unpacked, row))
        throw Bad("bad PackBits row");
    return row;
}

// Paint relies on this check: equal source and destination sizes let it place a pixel by a shift
// alone.
void CheckPlacement(const PictImageRecord& rec) {
    const PictRect& b = rec.bounds;
    const PictRect& s = rec.srcRect;
    if (b.Width() <= 0 || b.Height() <= 0)
        throw Bad("empty pixel map");
    if (s.left < b.left || s.top < b.top || s.right > b.right || s.bottom > b.bottom ||
        s.Width() <= 0 || s.Height() <= 0)
        throw Bad("source rectangle outside the pixel map");
    if (s.Width() != rec.dstRect.Width() || s.Height() != rec.dstRect.Height())
        throw Bad("scaled image records are not read");
}

void Paint(PictPicture& pic, const PictImageRecord& rec, int32_t x, int32_t y, uint32_t rgb) {
    // Pixel (x, y) of the map, by local coordinates, lands at the destination's position.
    if (x < rec.srcRect.left || x >= rec.srcRect.right || y < rec.srcRect.top ||
        y >= rec.srcRect.bottom)
        return;
    // Example: source left 0, destination left 20 and frame left 10 put x = 5 at canvas column 15.
    // Pixels outside the frame are dropped, which keeps the index into pixels in range.
    const int32_t fx = rec.dstRect.left + (x - rec.srcRect.left) - pic.frame.left;
    const int32_t fy = rec.dstRect.top + (y - rec.srcRect.top) - pic.frame.top;
    if (fx < 0 || fy < 0 || fx >= pic.frame.Width() || fy >= pic.frame.Height())
        return;
    pic.pixels[size_t(fy) * size_t(pic.frame.Width()) + size_t(fx)] = rgb;
}

void ReadIndexed(Cursor& in, uint16_t opcode, size_t offset, PictPicture& pic) {
    PictImageRecord rec;
    rec.opcode = opcode;
    rec.offset = offset;
    const uint16_t raw = in.U16();
    rec.rowBytes = raw & 0x3FFF;
    rec.bounds = in.Rect();
    std::vector<uint32_t> colours;
    if (raw & 0x8000) {
        const PixMapFields f = ReadPixMapFields(in);
        rec.pixelSize = f.pixelSize;
        rec.packType = f.packType;
        if (f.pixelSize != 1 && f.pixelSize != 2 && f.pixelSize != 4 && f.pixelSize != 8)
            throw Bad("indexed depth");
        in.U32(); // ctSeed
        const uint16_t flags = in.U16();
        // The table stores its entry count less one: 255 means 256 entries, and -1 gives 0 and is
        // refused.
        const int count = in.S16() + 1;
        if (count < 1 || count > 256)
            throw Bad("colour table size");
        // One slot for each value a pixel can take, so the lookup in the row loop stays in range
        // whatever the table holds. Slots the table does not fill stay black.
        colours.assign(size_t(1) << f.pixelSize, 0);
        for (int i = 0; i < count; ++i) {
            const uint16_t value = in.U16();
            const uint16_t r = in.U16(), g = in.U16(), b = in.U16();
            // With the top flag bit set, entries are numbered by position and their value field is
            // ignored. Entries beyond the depth's range are still read, to keep the cursor right,
            // but dropped.
            const size_t index = (flags & 0x8000) ? size_t(i) : value;
            if (index < colours.size())
                colours[index] = Rgb16(r, g, b);
        }
    } else {
        rec.pixelSize = 1;
        colours = {0xFFFFFF, 0x000000};
    }
    rec.srcRect = in.Rect();
    rec.dstRect = in.Rect();
    rec.mode = in.S16();
    rec.hasMask = opcode == 0x0091 || opcode == 0x0099;
    if (rec.hasMask)
        ReadRegion(in);
    CheckPlacement(rec);
    const int32_t width = rec.bounds.Width();
    // Guards the row lookup below: 10 pixels of 4 bits need 40 bits, so rowBytes must be at least
    // 5.
    if (int64_t(rec.rowBytes) * 8 < int64_t(width) * rec.pixelSize)
        throw Bad("row bytes too small");
    const bool packed = opcode == 0x0098 || opcode == 0x0099;
    for (int32_t y = rec.bounds.top; y < rec.bounds.bottom; ++y) {
        const std::vector<uint8_t> row = ReadRow(in, rec.rowBytes, size_t(rec.rowBytes), packed);
        for (int32_t i = 0; i < width; ++i) {
            const int64_t bit = int64_t(i) * rec.pixelSize;
            // Pixels are packed from the high bits down, and the depths allowed divide 8, so none
            // straddles two bytes. At 4 bits, pixel 0 has shift 4 and pixel 1 has shift 0.
            const int shift = 8 - rec.pixelSize - int(bit % 8);
            const uint32_t index = (row[size_t(bit / 8)] >> shift) & ((1u << rec.pixelSize) - 1);
            Paint(pic, rec, rec.bounds.left + i, y, colours[index]);
        }
    }
    pic.images.push_back(rec);
}

void ReadDirect(Cursor& in, uint16_t opcode, size_t offset, PictPicture& pic) {
    PictImageRecord rec;
    rec.opcode = opcode;
    rec.offset = offset;
    in.U32(); // baseAddr
    const uint16_t raw = in.U16();
    if (!(raw & 0x8000))
        throw Bad("direct pixels without a pixel map");
    rec.rowBytes = raw & 0x3FFF;
    rec.bounds = in.Rect();
    const PixMapFields f = ReadPixMapFields(in);
    rec.pixelSize = f.pixelSize;
    rec.packType = f.packType;
    if (f.pixelSize != 16 && f.pixelSize != 32)
        throw Bad("direct depth");
    rec.srcRect = in.Rect();
    rec.dstRect = in.Rect();
    rec.mode = in.S16();
    rec.hasMask = opcode == 0x009B;
    if (rec.hasMask)
        ReadRegion(in);
    CheckPlacement(rec);
    const int32_t width = rec.bounds.Width();
    const size_t w = size_t(width);
    const size_t bytesPerPixel = size_t(f.pixelSize / 8);
    if (size_t(rec.rowBytes) < w * bytesPerPixel)
        throw Bad("row bytes too small");
    // Rows under 8 bytes are stored plain whatever packType says. Of the packed forms, just 32-bit
    // pixels split into component planes are read.
    const bool unpacked = rec.rowBytes < 8 || f.packType == 1;
    if (!unpacked &&
        !(f.pixelSize == 32 && f.packType == 4 && (f.cmpCount == 3 || f.cmpCount == 4)))
        throw Bad("unsupported packing");
    for (int32_t y = rec.bounds.top; y < rec.bounds.bottom; ++y) {
        if (unpacked) {
            const std::vector<uint8_t> row = ReadRow(in, rec.rowBytes, size_t(rec.rowBytes), false);
            for (size_t i = 0; i < w; ++i) {
                const uint8_t* p = row.data() + i * bytesPerPixel;
                uint32_t rgb;
                if (f.pixelSize == 32) {
                    rgb = uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                } else {
                    const uint16_t v = uint16_t(p[0] << 8 | p[1]);
                    // Widens 5 bits to 8 by repeating the top bits below, which keeps the ends of
                    // the range: 0 gives 0, 16 gives 132 and 31 gives 255.
                    auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
                    rgb = five((v >> 10) & 31) << 16 | five((v >> 5) & 31) << 8 | five(v & 31);
                }
                Paint(pic, rec, rec.bounds.left + int32_t(i), y, rgb);
            }
            continue;
        }
        const size_t planes = size_t(f.cmpCount);
        // A packed row holds whole planes one after another, so its length is planes * w and not
        // rowBytes. For w = 100 and four planes, pixel 0 takes its red, green and blue from bytes
        // 100, 200 and 300.
        const std::vector<uint8_t> row = ReadRow(in, rec.rowBytes, planes * w, true);
        const size_t first = planes == 4 ? w : 0; // an alpha plane comes first
        for (size_t i = 0; i < w; ++i) {
            const uint32_t rgb = uint32_t(row[first + i]) << 16 |
                                 uint32_t(row[first + w + i]) << 8 | row[first + 2 * w + i];
            Paint(pic, rec, rec.bounds.left + int32_t(i), y, rgb);
        }
    }
    pic.images.push_back(rec);
}

void ReadOpcodes(Cursor& in, size_t start, PictPicture& pic) {
    if (in.U16() != 0x0011)
        throw Bad("no version opcode");
    if (in.U16() != 0x02FF)
        throw Bad("not a version 2 picture");
    pic.version = 2;
    for (;;) {
        in.AlignFrom(start);
        const size_t offset = in.Pos() - start;
        const uint16_t op = in.U16();
        switch (op) {
        case 0x0000: // NOP
        case 0x001E: // DefHilite
            break;
        case 0x0C00: {
            // Both branches consume 24 bytes, the version word included. In the extended form the
            // resolutions are 16.16 fixed point and the shift keeps the whole part: 0x00480000 is
            // 72.
            const int16_t version = in.S16();
            if (version == -2) {
                in.U16();
                pic.hRes = int32_t(in.U32() >> 16);
                pic.vRes = int32_t(in.U32() >> 16);
                pic.headerRect = in.Rect();
                in.U32();
            } else {
                in.Take(22);
            }
            break;
        }
        case 0x0001:
            pic.clips.push_back(ReadRegion(in));
            break;
        case 0x001A: // RGBFgCol
        case 0x001B: // RGBBkCol
        case 0x001F: // OpColor
            in.Take(6);
            break;
        case 0x00A0: // ShortComment
            in.Take(2);
            break;
        case 0x00A1: { // LongComment
            in.U16();
            in.Take(in.U16());
            break;
        }
        case 0x0090:
        case 0x0091:
        case 0x0098:
        case 0x0099:
            ReadIndexed(in, op, offset, pic);
            break;
        case 0x009A:
        case 0x009B:
            ReadDirect(in, op, offset, pic);
            break;
        // The only normal way out: data that end without this opcode fail in Take as truncated.
        case 0x00FF:
            return;
        default:
            throw Bad("unknown opcode " + std::to_string(op));
        }
    }
}

} // namespace

// A flag byte from 0 to 127 is followed by flag + 1 literal bytes, -1 to -127 repeats the next
// byte 1 - flag times, and -128 does nothing. Example: FE AA 01 05 06 gives AA AA AA 05 06, so
// `expected` must be 5. On false, `out` may hold a partial row.
bool UnpackBitsTo(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out) {
    out.clear();
    size_t i = 0;
    while (i < size) {
        const auto flag = int8_t(data[i++]);
        if (flag >= 0) {
            const size_t n = size_t(flag) + 1;
            if (n > size - i)
                return false;
            out.insert(out.end(), data + i, data + i + n);
            i += n;
        } else if (flag != -128) {
            if (i >= size)
                return false;
            out.insert(out.end(), size_t(1 - flag), data[i++]);
        }
        // Tested after each run, so damaged data cannot grow the row more than one run, at most
        // 128 bytes, past its expected length.
        if (out.size() > expected)
            return false;
    }
    return out.size() == expected;
}

// `out` is reset first and filled as reading goes, so after a false result it can hold part of a
// picture. Only Bad is caught: other exceptions, such as std::bad_alloc, reach the caller.
bool ReadPict(const uint8_t* data, size_t size, const PictReadOptions& options, PictPicture& out,
              std::string& error) {
    out = PictPicture{};
    try {
        size_t start = 0;
        if (options.fileHeader) {
            if (size < kFileHeaderBytes)
                throw Bad("shorter than the file header");
            start = kFileHeaderBytes;
        }
        Cursor in(data, size);
        in.Take(start);
        out.picSize = in.U16();
        out.frame = in.Rect();
        const int32_t w = out.frame.Width(), h = out.frame.Height();
        // Checked before the canvas is allocated; with the default limit a 4096 by 4096 frame just
        // passes.
        if (w <= 0 || h <= 0 || size_t(w) * size_t(h) > options.maxPixels)
            throw Bad("bad frame");
        out.pixels.assign(size_t(w) * size_t(h), 0xFFFFFF);
        ReadOpcodes(in, start, out);
        return true;
    } catch (const Bad& e) {
        error = e.what();
        return false;
    }
}

} // namespace fv::pict
