/*
 * Records pixel copies made in a port as a version 2 picture. Opening attaches a recording to the
 * current port and writes the version and header records; a bits call then builds one record in
 * memory, preceded by a clip record when the clip has changed; closing adds the end opcode and
 * rewrites the head. Everything after the ten-byte head passes through Emit, which sends it to the
 * port's procedure or collects it until closing. The recording hangs on the port, so the same port
 * must be current at opening and closing.
 */
#include "toolbox/QuickDrawPictures.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawPorts.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace fv::qd {

struct PictureRecording {
    PicHandle handle = nullptr;
    // The opcode bytes when no put-picture procedure takes them.
    std::vector<uint8_t> bytes;
    // Counts the opcode bytes whichever way they went, so ClosePicture can store a total even when
    // a procedure took them and bytes stayed empty.
    uint32_t length = 0;
    std::optional<RegionData> recordedClip;
};

} // namespace fv::qd

namespace {

using fv::qd::RegionData;

// Picture opcodes of version 2.
enum : uint16_t {
    kOpClip = 0x0001,
    kOpVersion = 0x0011,
    kOpBitsRect = 0x0090,
    kOpBitsRgn = 0x0091,
    kOpPackBitsRect = 0x0098,
    kOpPackBitsRgn = 0x0099,
    kOpDirectBitsRect = 0x009A,
    kOpDirectBitsRgn = 0x009B,
    kOpEndPic = 0x00FF,
    // The operand that follows kOpVersion, not an opcode.
    kVersion2 = 0x02FF,
    kOpHeader = 0x0C00,
};

constexpr int16_t kExtendedVersion2 = -2;
constexpr Fixed k72Dpi = 72 << 16;
constexpr int kPictHeadBytes = 10;
// Rows shorter than this are stored unpacked.
constexpr int kMinPackedRowBytes = 8;
// Longer packed rows carry a 16-bit byte count.
constexpr int kByteCountLimit = 250;
// The largest even number a short holds, so a long record is cut into pieces at word boundaries.
constexpr int16_t kMaxPutCount = 0x7FFE;

class Record {
public:
    // Values are split into bytes here, high byte first, so the stored form does not depend on the
    // host's byte order.
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v >> 8));
        U8(uint8_t(v));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v >> 16));
        U16(uint16_t(v));
    }
    void R(const Rect& r) {
        U16(uint16_t(r.top));
        U16(uint16_t(r.left));
        U16(uint16_t(r.bottom));
        U16(uint16_t(r.right));
    }
    void Bytes(const std::vector<uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void PadEven() {
        if (bytes_.size() % 2)
            U8(0);
    }
    std::vector<uint8_t>& Data() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

int16_t Clamp16(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// A region in its stored form: size, bounds, then for every row where the shape changes the
// row and the x positions where inclusion flips, each list ended by 0x7FFF, and a final 0x7FFF.
void PutRegion(Record& out, const RegionData& rgn) {
    const Rect bounds = rgn.IsEmpty() ? Rect{0, 0, 0, 0} : rgn.BoundsRect();
    if (rgn.IsEmpty() || rgn.IsRectangular()) {
        out.U16(kPictHeadBytes);
        out.R(bounds);
        return;
    }
    Record body;
    const auto& bands = rgn.Bands();
    const std::vector<int32_t> none;
    auto putRow = [&body](int32_t y, const std::vector<int32_t>& above,
                          const std::vector<int32_t>& below) {
        std::vector<int32_t> flips;
        // A row lists only the x positions that differ between the bands above and below; both
        // lists must be sorted for this. With 0 to 20 over 0 to 10, the shared row stores 10 and
        // 20, the edges of the part that ends there.
        std::set_symmetric_difference(above.begin(), above.end(), below.begin(), below.end(),
                                      std::back_inserter(flips));
        if (flips.empty())
            return;
        body.U16(uint16_t(Clamp16(y)));
        for (int32_t x : flips)
            body.U16(uint16_t(Clamp16(x)));
        body.U16(0x7FFF);
    };
    for (size_t i = 0; i < bands.size(); ++i) {
        const bool joinsAbove = i > 0 && bands[i - 1].bottom == bands[i].top;
        putRow(bands[i].top, joinsAbove ? bands[i - 1].xs : none, bands[i].xs);
        const bool joinsBelow = i + 1 < bands.size() && bands[i + 1].top == bands[i].bottom;
        // A band with a gap beneath closes itself against an empty row; a joined one is closed by
        // the next band's top row, so the shared row is not written twice.
        if (!joinsBelow)
            putRow(bands[i].bottom, bands[i].xs, none);
    }
    body.U16(0x7FFF);
    out.U16(uint16_t(kPictHeadBytes + body.Data().size()));
    out.R(bounds);
    out.Bytes(body.Data());
}

// A picture's size and frame at the start of its handle.
void StoreHead(PicHandle pic, uint32_t totalBytes, const Rect& frame) {
    auto* p = reinterpret_cast<uint8_t*>(*pic);
    // The size field takes the low 16 bits only, so a total of 70000 is stored as 4464. The handle
    // must already hold ten bytes.
    const uint16_t words[5] = {uint16_t(totalBytes), uint16_t(frame.top), uint16_t(frame.left),
                               uint16_t(frame.bottom), uint16_t(frame.right)};
    for (int i = 0; i < 5; ++i) {
        p[2 * i] = uint8_t(words[i] >> 8);
        p[2 * i + 1] = uint8_t(words[i]);
    }
}

// Hands a whole record to the port's put-picture procedure, or keeps it for the handle.
void Emit(GrafPtr port, Record& rec) {
    // The head has ten bytes and an emitted record an even length, so the next opcode starts on an
    // even offset, where playback looks for it.
    rec.PadEven();
    fv::qd::PictureRecording& pic = *port->picture;
    const std::vector<uint8_t>& data = rec.Data();
    QDPutPicUPP put = port->grafProcs ? port->grafProcs->putPicProc : nullptr;
    if (put) {
        for (size_t at = 0; at < data.size();) {
            const short n = short(std::min<size_t>(kMaxPutCount, data.size() - at));
            put(data.data() + at, n);
            at += size_t(n);
        }
    } else {
        pic.bytes.insert(pic.bytes.end(), data.begin(), data.end());
    }
    pic.length += uint32_t(data.size());
}

void RecordClipIfChanged(GrafPtr port) {
    fv::qd::PictureRecording& pic = *port->picture;
    const RegionData& clip = fv::qd::Rgn(port->clipRgn);
    if (pic.recordedClip && *pic.recordedClip == clip)
        return;
    Record rec;
    rec.U16(kOpClip);
    PutRegion(rec, clip);
    Emit(port, rec);
    // The copy is what the next call compares with, since the port's region can change behind the
    // same handle.
    pic.recordedClip = clip;
}

// The value of pixel x (counted from the row's first pixel) of a row of `depth`-bit pixels.
uint32_t IndexedPixel(const uint8_t* row, int32_t x, int depth) {
    const int64_t bit = int64_t(x) * depth;
    const uint8_t byte = row[bit / 8];
    // At depth 2, pixel 5 starts at bit 10, so it is taken from byte 1 shifted by 8 - 2 - 2 = 4.
    const int shift = 8 - depth - int(bit % 8);
    return (byte >> shift) & ((1u << depth) - 1);
}

void PutPackedRow(Record& rec, const std::vector<uint8_t>& row, int rowBytes) {
    // rowBytes is the record's field and can exceed row.size() for rows stored by plane; it alone
    // picks the form, as it does when the row is read back. Up to 250 bytes a byte count is
    // enough, because packing adds at most one flag per 128 bytes: 250 become 252 at worst.
    if (rowBytes < kMinPackedRowBytes) {
        rec.Bytes(row);
        return;
    }
    std::vector<uint8_t> packed;
    fv::qd::PackBitsRow(row.data(), row.size(), packed);
    if (rowBytes > kByteCountLimit)
        rec.U16(uint16_t(packed.size()));
    else
        rec.U8(uint8_t(packed.size()));
    rec.Bytes(packed);
}

void PutColorTable(Record& rec, CTabHandle table, int depth) {
    if (table && *table) {
        const ColorTable& ct = **table;
        rec.U32(uint32_t(ct.ctSeed));
        rec.U16(uint16_t(ct.ctFlags));
        rec.U16(uint16_t(ct.ctSize));
        for (int i = 0; i <= ct.ctSize; ++i) {
            rec.U16(uint16_t(ct.ctTable[i].value));
            rec.U16(ct.ctTable[i].rgb.red);
            rec.U16(ct.ctTable[i].rgb.green);
            rec.U16(ct.ctTable[i].rgb.blue);
        }
        return;
    }
    // Without a table the indices run from white to black, as a default 1-bit map has them.
    const int count = 1 << depth;
    rec.U32(0);
    rec.U16(0);
    rec.U16(uint16_t(count - 1));
    for (int i = 0; i < count; ++i) {
        // The divisions are exact for 1, 2, 4 and 8 bits, so the last entry is pure black: at
        // depth 2 the step is 0x5555 and the levels are 0xFFFF, 0xAAAA, 0x5555 and 0.
        const auto level = uint16_t(0xFFFF - (0xFFFF / (count - 1)) * i);
        rec.U16(uint16_t(i));
        rec.U16(level);
        rec.U16(level);
        rec.U16(level);
    }
}

// Row bytes and bounds come from the caller because the record holds the cropped copy, not the
// source map. From src come the pixel size and the resolutions, with 72 dpi in place of a zero.
void PutPixMapFields(Record& rec, const PixMap& src, int16_t rowBytes, const Rect& bounds,
                     int16_t packType, int16_t pixelType, int16_t cmpCount, int16_t cmpSize) {
    rec.U16(uint16_t(rowBytes | kPixMapFlag));
    rec.R(bounds);
    rec.U16(0); // pmVersion
    rec.U16(uint16_t(packType));
    rec.U32(0); // packSize
    rec.U32(uint32_t(src.hRes ? src.hRes : k72Dpi));
    rec.U32(uint32_t(src.vRes ? src.vRes : k72Dpi));
    rec.U16(uint16_t(pixelType));
    rec.U16(uint16_t(src.pixelSize));
    rec.U16(uint16_t(cmpCount));
    rec.U16(uint16_t(cmpSize));
    rec.U32(0); // planeBytes
    rec.U32(0); // pmTable
    rec.U32(0); // pmReserved
}

void PutPlacement(Record& rec, const Rect& srcRect, const Rect& dstRect, short mode,
                  RgnHandle maskRgn) {
    rec.R(srcRect);
    rec.R(dstRect);
    rec.U16(uint16_t(mode));
    if (maskRgn)
        PutRegion(rec, fv::qd::Rgn(maskRgn));
}

// Row y (local coordinates) of a map whose rows lie rowBytes apart from `base`.
const uint8_t* RowOf(const uint8_t* base, int rowBytes, const Rect& bounds, int32_t y) {
    // The rows asked for lie in the intersection with the map's bounds, so y - bounds.top is not
    // negative.
    return base + size_t(y - bounds.top) * size_t(rowBytes);
}

// Writes the opcode first, which already depends on the packing and the mask, then the map
// description, the placement and the rows. area serves as both bounds and source rectangle,
// because just that part of the source is stored.
void RecordIndexed(Record& rec, const BitMap* bits, bool isPixMap, int depth, const Rect& area,
                   const Rect& dstRect, short mode, RgnHandle maskRgn) {
    const int32_t w = area.right - area.left;
    const int srcRowBytes = bits->rowBytes & kRowBytesMask;
    // Rounded up to whole words: 10 pixels of 4 bits are 40 bits, (40 + 15) / 16 = 3 words or 6
    // bytes, and so stay unpacked.
    const auto rowBytes = int16_t(((w * depth + 15) / 16) * 2);
    const bool packed = rowBytes >= kMinPackedRowBytes;
    rec.U16(maskRgn ? (packed ? kOpPackBitsRgn : kOpBitsRgn)
                    : (packed ? kOpPackBitsRect : kOpBitsRect));
    if (isPixMap) {
        const auto& pm = *reinterpret_cast<const PixMap*>(bits);
        PutPixMapFields(rec, pm, rowBytes, area, 0, kIndexedPixelType, 1, int16_t(depth));
        PutColorTable(rec, pm.pmTable, depth);
    } else {
        rec.U16(uint16_t(rowBytes));
        rec.R(area);
    }
    PutPlacement(rec, area, dstRect, mode, maskRgn);
    const auto* base = reinterpret_cast<const uint8_t*>(bits->baseAddr);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const uint8_t* src = RowOf(base, srcRowBytes, bits->bounds, y);
        const int32_t x0 = area.left - bits->bounds.left;
        // Cleared for each row, as the pixels are ORed in and the padding has to be zero.
        std::fill(row.begin(), row.end(), 0);
        if (depth == 8) {
            std::memcpy(row.data(), src + x0, size_t(w));
        } else {
            // The area may begin in the middle of a source byte, so the pixels are moved one by
            // one to start at the row's first bit.
            for (int32_t x = 0; x < w; ++x) {
                const int64_t bit = int64_t(x) * depth;
                row[size_t(bit / 8)] |=
                    uint8_t(IndexedPixel(src, x0 + x, depth) << (8 - depth - int(bit % 8)));
            }
        }
        PutPackedRow(rec, row, rowBytes);
    }
}

void RecordDirect(Record& rec, const PixMap& pm, const Rect& area, const Rect& dstRect, short mode,
                  RgnHandle maskRgn) {
    const int32_t w = area.right - area.left;
    const int bytesPerPixel = pm.pixelSize / 8;
    const int srcRowBytes = pm.rowBytes & kRowBytesMask;
    const auto rowBytes = int16_t(w * bytesPerPixel);
    // 32-bit rows are packed colour plane by colour plane; 16-bit rows are kept unpacked.
    const bool planes = pm.pixelSize == 32 && rowBytes >= kMinPackedRowBytes;
    rec.U16(maskRgn ? kOpDirectBitsRgn : kOpDirectBitsRect);
    rec.U32(0x000000FF); // baseAddr
    PutPixMapFields(rec, pm, rowBytes, area, int16_t(planes ? 4 : 1), kRGBDirectPixelType, 3,
                    int16_t(pm.pixelSize == 32 ? 8 : 5));
    PutPlacement(rec, area, dstRect, mode, maskRgn);
    const auto* base = reinterpret_cast<const uint8_t*>(pm.baseAddr);
    const size_t x0 = size_t(area.left - pm.bounds.left) * size_t(bytesPerPixel);
    std::vector<uint8_t> row;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const uint8_t* src = RowOf(base, srcRowBytes, pm.bounds, y) + x0;
        if (!planes) {
            row.assign(src, src + rowBytes);
            rec.Bytes(row);
            continue;
        }
        row.resize(size_t(w) * 3);
        // The first byte of a source pixel is left out and the other three go to one plane each,
        // so with w = 2 the row is R0 R1 G0 G1 B0 B1.
        for (int32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                row[size_t(c) * size_t(w) + size_t(x)] = src[size_t(x) * 4 + 1 + size_t(c)];
        }
        // The row has w * 3 bytes while rowBytes is w * 4; the larger value must be passed, since
        // playback picks the width of the count by the record's field.
        PutPackedRow(rec, row, rowBytes);
    }
}

Rect Intersect(const Rect& a, const Rect& b) {
    // Rectangles that do not meet give inverted edges here, which IsEmptyRect then reports as
    // empty.
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    return r;
}

bool IsEmptyRect(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

namespace fv::qd {

bool IsRecording(GrafPtr port) {
    return port && port->picture != nullptr;
}

void RecordBits(GrafPtr port, const BitMap* srcBits, const Rect& srcRect, const Rect& dstRect,
                short mode, RgnHandle maskRgn) {
    if (!IsRecording(port) || !srcBits || !srcBits->baseAddr)
        return;
    const bool isPixMap = (srcBits->rowBytes & kPixMapFlag) != 0;
    const int depth = isPixMap ? reinterpret_cast<const PixMap*>(srcBits)->pixelSize : 1;
    Rect area = Intersect(srcRect, srcBits->bounds);
    if (IsEmptyRect(area) || IsEmptyRect(dstRect))
        return;
    Rect dst = dstRect;
    const bool sameSize = srcRect.right - srcRect.left == dstRect.right - dstRect.left &&
                          srcRect.bottom - srcRect.top == dstRect.bottom - dstRect.top;
    // At equal sizes one source pixel is one destination pixel, so what was cropped off the source
    // comes off the same side of the destination: a source 0 to 100 cropped to 10 to 100 turns 200
    // to 300 into 210 to 300.
    if (sameSize) {
        dst.left = int16_t(dst.left + (area.left - srcRect.left));
        dst.top = int16_t(dst.top + (area.top - srcRect.top));
        dst.right = int16_t(dst.right - (srcRect.right - area.right));
        dst.bottom = int16_t(dst.bottom - (srcRect.bottom - area.bottom));
    }
    Record rec;
    switch (depth) {
    case 1:
    case 2:
    case 4:
    case 8:
        RecordIndexed(rec, srcBits, isPixMap, depth, area, dst, mode, maskRgn);
        break;
    case 16:
    case 32:
        RecordDirect(rec, *reinterpret_cast<const PixMap*>(srcBits), area, dst, mode, maskRgn);
        break;
    default:
        SetLastError(cDepthErr);
        return;
    }
    // The clip goes out before the bits it belongs to, but only after their record is built, so an
    // unsupported depth adds nothing to the picture.
    RecordClipIfChanged(port);
    Emit(port, rec);
}

// Appends to out without clearing it: 5 5 5 7 8 becomes 254 5 for the run and 1 7 8 for the
// literals. Runs and literals stop at 128 bytes, so run flags lie in 129 to 255 and literal flags
// in 0 to 127, and the value 128 is not produced.
void PackBitsRow(const uint8_t* src, size_t count, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && src[i + run] == src[i])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(257 - run)); // -(run - 1)
            out.push_back(src[i]);
            i += run;
            continue;
        }
        // A literal stretch ends where a run of three or more begins.
        size_t lit = 1;
        while (i + lit < count && lit < 128) {
            const size_t j = i + lit;
            if (j + 2 < count && src[j] == src[j + 1] && src[j] == src[j + 2])
                break;
            ++lit;
        }
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), src + i, src + i + lit);
        i += lit;
    }
}

} // namespace fv::qd

QDPutPicUPP NewQDPutPicUPP(QDPutPicProcPtr userRoutine) {
    return userRoutine;
}

void DisposeQDPutPicUPP(QDPutPicUPP) {}

void SetStdCProcs(CQDProcs* procs) {
    // A null procedure is what makes Emit keep the bytes for the handle.
    if (procs)
        procs->putPicProc = nullptr;
}

void SetPortGrafProcs(CGrafPtr port, CQDProcs* procs) {
    // The pointer itself is kept, so procs must live as long as the port uses it. It has to be set
    // before OpenCPicture if the procedure is to get the version and header records too.
    if (port)
        port->grafProcs = procs;
}

CQDProcsPtr GetPortGrafProcs(CGrafPtr port) {
    return port ? port->grafProcs : nullptr;
}

// Fails with paramErr when the current port is already recording. The handle returned holds just
// the ten-byte head until ClosePicture fills in the rest.
PicHandle OpenCPicture(const OpenCPicParams* newHeader) {
    GrafPtr port = fv::qd::CurrentPort();
    if (!newHeader || newHeader->version != kExtendedVersion2 || IsEmptyRect(newHeader->srcRect) ||
        port->picture) {
        fv::qd::SetLastError(paramErr);
        return nullptr;
    }
    auto handle = reinterpret_cast<PicHandle>(NewHandleClear(kPictHeadBytes));
    if (!handle) {
        fv::qd::SetLastError(memFullErr);
        return nullptr;
    }
    port->picture = std::make_shared<fv::qd::PictureRecording>();
    port->picture->handle = handle;
    StoreHead(handle, kPictHeadBytes, newHeader->srcRect);

    Record rec;
    rec.U16(kOpVersion);
    rec.U16(kVersion2);
    rec.U16(kOpHeader);
    rec.U16(uint16_t(kExtendedVersion2));
    rec.U16(0);
    rec.U32(uint32_t(newHeader->hRes));
    rec.U32(uint32_t(newHeader->vRes));
    rec.R(newHeader->srcRect);
    rec.U32(0);
    Emit(port, rec);
    fv::qd::SetLastError(noErr);
    return handle;
}

void ClosePicture() {
    GrafPtr port = fv::qd::CurrentPort();
    if (!port->picture)
        return;
    Record rec;
    rec.U16(kOpEndPic);
    Emit(port, rec);
    // Detached only after the end record, which Emit still has to add to it. From here on the port
    // no longer records, even if growing the handle fails.
    std::shared_ptr<fv::qd::PictureRecording> pic = std::move(port->picture);
    port->picture.reset();
    Rect frame;
    QDGetPictureBounds(pic->handle, &frame);
    const uint32_t total = kPictHeadBytes + pic->length;
    if (!pic->bytes.empty()) {
        SetHandleSize(reinterpret_cast<Handle>(pic->handle),
                      Size(kPictHeadBytes + pic->bytes.size()));
        if (MemError() != noErr) {
            fv::qd::SetLastError(memFullErr);
            return;
        }
        // The handle is dereferenced anew after SetHandleSize, since resizing may move the block.
        std::memcpy(reinterpret_cast<uint8_t*>(*pic->handle) + kPictHeadBytes, pic->bytes.data(),
                    pic->bytes.size());
    }
    StoreHead(pic->handle, total, frame);
}

// A picture still being recorded must not be disposed, because ClosePicture resizes and writes the
// same handle.
void KillPicture(PicHandle myPicture) {
    if (myPicture)
        DisposeHandle(reinterpret_cast<Handle>(myPicture));
}

Rect* QDGetPictureBounds(PicHandle picH, Rect* outRect) {
    if (!outRect)
        return nullptr;
    *outRect = Rect{0, 0, 0, 0};
    if (!picH || !*picH || GetHandleSize(reinterpret_cast<Handle>(picH)) < kPictHeadBytes)
        return outRect;
    const auto* p = reinterpret_cast<const uint8_t*>(*picH);
    auto at = [p](int i) { return int16_t(uint16_t(p[i] << 8 | p[i + 1])); };
    *outRect = Rect{at(2), at(4), at(6), at(8)};
    return outRect;
}
